// libFuzzer target: the settings files. The input is split at its NUL bytes into tdw.ini, proxy.ini and
// lastlogin.ini of a program folder of this process's own; the program's own loaders read them into the
// globals as at start-up (settings, proxy with its protected password, chart position, layer switches, the
// quick restart and the signing at close), then the file reader and its snapshot are asked directly and a
// write must read back. Every run writes all three files anew and every loader assigns each value it owns
// (from the file or its default), so what a run leaves in the globals depends on its own input only; the
// quick-restart values are reset before each run because the restart takes them over only on a match.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include "core/globals.h"
#include "fuzz/fuzzfolder.h"
#include "core/inifiles.h"
#include "platform/guarded.h"
#include "platform/inifile.h"

namespace {

std::filesystem::path folder;

void writeFile(const char* name, std::string_view bytes) { tdw::fuzz::WriteFuzzFile(folder / name, bytes); }

// Part `index` of the input, the parts separated by NUL bytes; empty past the last one.
std::string_view part(std::string_view all, int index) {
  for (int i = 0; i < index; ++i) {
    const std::size_t nul = all.find('\0');
    if (nul == std::string_view::npos) return {};
    all.remove_prefix(nul + 1);
  }
  return all.substr(0, all.find('\0'));
}

void askDirectly(const tdw::IniFile& file) {
  const tdw::IniSnapshot snapshot(file);
  for (const QString& section : {QStringLiteral("Main"), QStringLiteral("Settings"), QStringLiteral("Proxy"),
                                QStringLiteral("LastChartPosition"), QStringLiteral("")}) {
    const QStringList keys = file.readSection(section);
    if (keys != snapshot.readSection(section)) __builtin_trap();
    // Every read of the file's own reader reads the whole file: a few keys a section keep the runs quick.
    for (const QString& key : keys.mid(0, 6)) {
      if (file.readString(section, key, QStringLiteral("?")) != snapshot.readString(section, key, QStringLiteral("?")))
        __builtin_trap();
      if (file.readInteger(section, key, 7) != snapshot.readInteger(section, key, 7)) __builtin_trap();
      (void)file.readFloat(section, key, 0.5);
      (void)file.readBool(section, key, true);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication app(*argc, *argv);
  folder = tdw::fuzz::MakeFuzzFolder("tdw-ini-fuzz");
  std::filesystem::create_directories(folder / "secret");
  // The per-user key of the protected proxy password lives in this folder, not in the user's own.
  setenv("TDW_SECRET_DIR", (folder / "secret").c_str(), 1);
  params.exeFolder = QString::fromStdString(folder.string()) + QLatin1Char('/');
  tdw::setExceptionReporter([](const QString&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  writeFile("tdw.ini", part(all, 0));
  writeFile("proxy.ini", part(all, 1));
  writeFile("lastlogin.ini", part(all, 2));
  params.SessionId = QStringLiteral("1");
  params.lastLoginTime = 0;
  params.lastLoginSession = 0;
  params.lastLoginCheck = 0;

  LoadSettings();
  LoadProxySettings();
  double left = 0, right = 0, top = 0, bottom = 0;
  std::int32_t zoom = 0;
  LoadLastChartPosition(left, right, top, bottom, zoom);
  TLayerSwitches switches;
  LoadLayerSwitches(switches);
  const std::int64_t now = 1700000000;
  ApplyLastLogin(now);
  SignLastLogin();

  tdw::IniFile tdwIni(folder / "tdw.ini");
  askDirectly(tdwIni);
  tdw::IniFile proxyIni(folder / "proxy.ini");
  askDirectly(proxyIni);

  // A write keeps the rest of the file and reads back.
  try {
    tdwIni.writeString(QStringLiteral("Main"), QStringLiteral("Refresh"), QStringLiteral(" 42 "));
    if (tdwIni.readString(QStringLiteral("Main"), QStringLiteral("Refresh"), QString()) != QStringLiteral(" 42 "))
      __builtin_trap();
    tdwIni.writeInteger(QStringLiteral("Fuzz"), QStringLiteral("Number"), -5);
    if (tdwIni.readInteger(QStringLiteral("fuzz"), QStringLiteral("NUMBER"), 0) != -5) __builtin_trap();
  } catch (const tdw::IniError&) {
  }
  return 0;
}

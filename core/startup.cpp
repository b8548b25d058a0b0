#include "core/startup.h"

#include "core/datatables.h"
#include "core/globals.h"
#include "core/inifiles.h"
#include "core/tilecachefiles.h"
#include "platform/atomicfile.h"
#include "platform/gcctime.h"
#include "platform/updateengine.h"
#include "tdw_build_settings.h"

#include <QProcess>

#include <filesystem>
#include <random>
#include <system_error>

namespace {

bool startupFailed = false;
QString startupFailureReason;

}  // namespace

QString ApplicationTitle() {
  return QStringLiteral("Tidewise ") + QString::fromLatin1(tdw::build::ProgramVersion);
}

void StartupInit() {
  params.SnapshotScript = QStringLiteral("/cgi-bin/dynamic617.cgi");
  params.worldChartLoaded = false;
  params.lastUpdate = 0;  // the first poll asks for everything
  params.staticUpdate = 0;
  params.retryWait = 10;

  params.winVer = GetOSVersionText();

  // A write cut off by a kill leaves its temporary file beside the target; nothing else removes it. This
  // process holds the one-instance lock, so no other viewer is writing: every temporary file of the viewer's
  // goes, however new. Only the update records may be the launcher's, writing now; its updater clears them.
  if (!params.exeFolder.isEmpty()) {
    tdw::removeTemporaryFilesOf(params.exeFolder.toStdString(),
                                [](std::string_view target) { return !tdw::UpdateEngine::IsUpdateRecord(target); });
    // Tiles are saved the same way, below the cache folder; the tile downloaders of this process start later.
    tdw::RemoveTileTemporaries(params.exeFolder.toStdString() + "cache");
  }

  // The client number: drawn from the system's entropy, not the clock alone, so that clients started
  // in the same second differ.
  std::random_device entropy;
  std::mt19937 generator(entropy());
  std::uniform_int_distribution<std::int32_t> number(0, 2147483646);
  params.SessionId = QString::number(number(generator));

  // A restart within 100 seconds of a clean close keeps the client number of the run before.
  ApplyLastLogin(tdw::gcc_time());

  // The order matters: an older favourites section is rewritten (and the main window's list refilled)
  // before the settings are read, and a missing "json.dat" stops the start at the countries.
  LoadCountries();
  params.changeLogChanged = LoadStartupTables();
  LoadProxySettings();
  LoadNotes();
  LoadEriShipTypes();
  LoadIcons();

  params.feedRate = params.refreshInterval.load();
  params.serverHost = params.aisServer1.get();
}

namespace tdw {

bool HasUpdateOption(const QStringList& arguments) {
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (arguments[i].toLower() == QLatin1String("-u")) return true;
  }
  return false;
}

std::string ExecutableFolder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) exe = std::filesystem::current_path(ec) / "tdw";
  std::string folder = exe.parent_path().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

bool StartLauncher(const std::string& programFolder) {
  const QString folder = QString::fromStdString(programFolder);
  return QProcess::startDetached(folder + QStringLiteral("tidewise"), {}, folder);
}

void SetStartupFailure(const QString& reason) {
  if (startupFailed) return;  // the first reason is the one that stopped the start
  startupFailed = true;
  startupFailureReason = reason;
}

bool StartupFailed() { return startupFailed; }

QString StartupFailureReason() { return startupFailureReason; }

void ClearStartupFailure() {
  startupFailed = false;
  startupFailureReason.clear();
}

}  // namespace tdw

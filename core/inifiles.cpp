#include "core/inifiles.h"

#include <charconv>
#include <limits>
#include <optional>
#include <string>

#include "core/datatables.h"
#include "core/globals.h"
#include "platform/atomicfile.h"
#include "platform/inifile.h"
#include "platform/md5.h"
#include "platform/guarded.h"
#include "platform/secretstore.h"
#include "tdw_build_settings.h"

TLayerSwitches layerSwitches;

namespace {

tdw::IniFile tdwIni() { return tdw::IniFile(ProgramFilePath("tdw.ini")); }
tdw::IniFile proxyIni() { return tdw::IniFile(ProgramFilePath("proxy.ini")); }

const QString kMain = QStringLiteral("Main");
const QString kSettings = QStringLiteral("Settings");
const QString kLastChart = QStringLiteral("LastChartPosition");
const QString kDetails = QStringLiteral("Details");
const QString kProxy = QStringLiteral("Proxy");

// Reads one decimal number after any white space, as a "%d" conversion does; nullopt when there is none or it
// does not fit 32 bits.
std::optional<std::int32_t> scanInt(std::string_view& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n' ||
                             text[i] == '\v' || text[i] == '\f')) {
    ++i;
  }
  text.remove_prefix(i);
  std::size_t skip = 0;
  if (!text.empty() && text[0] == '+') skip = 1;
  std::int32_t v = 0;
  const auto [p, ec] = std::from_chars(text.data() + skip, text.data() + text.size(), v);
  if (ec != std::errc()) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(p - text.data()));
  return v;
}

}  // namespace

void LoadSettings() { LoadSettings(tdw::IniSnapshot(tdwIni())); }

void LoadSettings(const tdw::IniSnapshot& ini) {
  params.userName = ini.readString(kMain, "UserName", tdw::DefaultUserName());
  params.aisServer1 = ini.readString(kMain, "AISServer1", tdw::DefaultPrimaryServer());
  params.aisServer2 = ini.readString(kMain, "AISServer2", tdw::DefaultBackupServer());
  params.refreshInterval = ini.readInteger(kMain, "Refresh", 60);
  // The language code names a file; only a language of the language list is taken.
  const QString language = ini.readString(kMain, "Language", "en");
  settings.language = IsListedLanguage(language) ? language : QStringLiteral("en");

  settings.speedVector = ini.readInteger(kSettings, "SpeedVector", 15);
  settings.speedKmh = ini.readBool(kSettings, "SpeedKMH", false);
  settings.autoCaptions = ini.readBool(kSettings, "AutoCaptions", false);
  settings.autoFlags = ini.readBool(kSettings, "AutoFlags", false);
  settings.coordinates = ini.readInteger(kSettings, "Coordinates", 0);
  settings.antialiasing = ini.readBool(kSettings, "Antialiasing", true);
  settings.shipVis = ini.readInteger(kSettings, "ShipVis", 0);
  settings.invertedWheel = ini.readBool(kSettings, "InvertedWheel", false);
  settings.zoomSpeed = ini.readInteger(kSettings, "ZoomSpeed", 15);
  settings.utcTime = ini.readBool(kSettings, "UTCTime", false);
  settings.coastFillColor = ini.readInteger(kSettings, "CoastFillColor", 8111564);
  settings.coastLineColor = ini.readInteger(kSettings, "CoastLineColor", 6318687);
  settings.seaColor = ini.readInteger(kSettings, "SeaColor", 14808280);
  settings.satDelayIndex = ini.readInteger(kSettings, "SatDelay", 3);
  settings.dimScreen = ini.readInteger(kSettings, "DimScreen", 0);
  settings.skinName = ini.readString(kSettings, "SkinName", "Modern - Blue");
  settings.monitor = ini.readInteger(kSettings, "Monitor", 0);

  params.chartType = ini.readString(kLastChart, "LastChart", "OSM");

  // An index outside the four choices leaves the age limit as it was.
  if (const auto hours = SatDelayHours(settings.satDelayIndex)) settings.satDelay = *hours;
}

void SaveSettings() {
  tdwIni().batch([&](tdw::IniFile& ini) {
    ini.writeString(kMain, "UserName", params.userName);
    ini.writeString(kMain, "AISServer1", params.aisServer1);
    ini.writeString(kMain, "AISServer2", params.aisServer2);
    ini.writeInteger(kMain, "Refresh", params.refreshInterval);

    ini.writeInteger(kSettings, "SpeedVector", settings.speedVector);
    ini.writeBool(kSettings, "SpeedKMH", settings.speedKmh);
    ini.writeBool(kSettings, "AutoCaptions", settings.autoCaptions);
    ini.writeBool(kSettings, "AutoFlags", settings.autoFlags);
    ini.writeInteger(kSettings, "Coordinates", settings.coordinates);
    ini.writeBool(kSettings, "Antialiasing", settings.antialiasing);
    ini.writeInteger(kSettings, "ShipVis", settings.shipVis);
    ini.writeBool(kSettings, "InvertedWheel", settings.invertedWheel);
    ini.writeInteger(kSettings, "ZoomSpeed", settings.zoomSpeed);
    ini.writeBool(kSettings, "UTCTime", settings.utcTime);
    ini.writeInteger(kSettings, "CoastFillColor", settings.coastFillColor);
    ini.writeInteger(kSettings, "CoastLineColor", settings.coastLineColor);
    ini.writeInteger(kSettings, "SeaColor", settings.seaColor);
    ini.writeInteger(kSettings, "SatDelay", settings.satDelayIndex);
    ini.writeInteger(kSettings, "DimScreen", settings.dimScreen);
    ini.writeString(kSettings, "SkinName", settings.skinName);
    ini.writeInteger(kSettings, "Monitor", settings.monitor);
  });
}

void LoadProxySettings() {
  tdw::IniFile file = proxyIni();
  const tdw::IniSnapshot ini(file);
  TPROXY p;
  p.useProxy = ini.readBool(kProxy, "UseProxy", false);
  p.proxyHost = ini.readString(kProxy, "Host", "");
  p.proxyPort = ini.readInteger(kProxy, "Port", 0);
  p.proxyUserName = ini.readString(kProxy, "UserName", "");
  const QString stored = ini.readString(kProxy, "Password", "");
  const tdw::secret::Unprotected password = tdw::secret::unprotect(stored);
  p.proxyPassword = password.text;  // empty when it was protected for another user
  p.proxyBasicAuth = ini.readBool(kProxy, "BasicAuthentication", false);
  proxy.set(p);

  // A password that an older file holds in the clear is stored protected at once, not at the next save; when
  // it cannot be protected it is removed from the file all the same.
  if (password.status == tdw::secret::Status::Clear) {
    bool kept = true;
    QString protectedText;
    try {
      protectedText = tdw::secret::protect(password.text);
    } catch (const tdw::secret::SecretError&) {
      kept = false;
    }
    // A file that cannot be written is tried again at the next save.
    tdw::swallowed("proxy.ini: removing a password in the clear",
                   [&] { file.writeString(kProxy, "Password", protectedText); });
    if (!kept) tdw::reportException(QString::fromLatin1(ProxyPasswordNotKept));
  }
}

bool SaveProxySettings() {
  const TPROXY p = proxy.get();
  QString password;  // never in the clear: without a key, none
  bool kept = true;
  try {
    password = tdw::secret::protect(p.proxyPassword);
  } catch (const tdw::secret::SecretError&) {
    kept = false;
  }
  proxyIni().batch([&](tdw::IniFile& ini) {
    ini.writeBool(kProxy, "UseProxy", p.useProxy);
    ini.writeString(kProxy, "Host", p.proxyHost);
    ini.writeInteger(kProxy, "Port", p.proxyPort);
    ini.writeString(kProxy, "UserName", p.proxyUserName);
    ini.writeString(kProxy, "Password", password);
    ini.writeBool(kProxy, "BasicAuthentication", p.proxyBasicAuth);
  });
  if (!kept) tdw::reportException(QString::fromLatin1(ProxyPasswordNotKept));
  return kept;
}

void LoadLastChartPosition(double& left, double& right, double& top, double& bottom, std::int32_t& zoom) {
  const tdw::IniSnapshot ini(tdwIni());
  left = ini.readFloat(kLastChart, "LastChartLeft", 1.0);
  right = ini.readFloat(kLastChart, "LastChartRight", 2.0);
  top = ini.readFloat(kLastChart, "LastChartTop", 2.0);
  bottom = ini.readFloat(kLastChart, "LastChartBottom", 1.0);
  zoom = ini.readInteger(kLastChart, "LastZoom", -1);
}

void SaveLastChartPosition(double left, double right, double top, double bottom, std::int32_t zoom) {
  tdwIni().batch([&](tdw::IniFile& ini) {
    ini.writeFloat(kLastChart, "LastChartLeft", left);
    ini.writeFloat(kLastChart, "LastChartRight", right);
    ini.writeFloat(kLastChart, "LastChartTop", top);
    ini.writeFloat(kLastChart, "LastChartBottom", bottom);
    ini.writeString(kLastChart, "LastChart", params.chartType);
    ini.writeInteger(kLastChart, "LastZoom", zoom);
  });
}

void LoadLayerSwitches(TLayerSwitches& s) { LoadLayerSwitches(s, tdw::IniSnapshot(tdwIni())); }

void LoadLayerSwitches(TLayerSwitches& s, const tdw::IniSnapshot& ini) {
  s.chkGrid = ini.readBool(kDetails, "Grid", false);
  s.chkPorts = ini.readBool(kDetails, "Ports", false);
  s.chkRouteing = ini.readBool(kDetails, "Routeing", false);
  s.chkTWaters = ini.readBool(kDetails, "TWaters", false);
  s.chkCaptions = ini.readBool(kDetails, "Names", false);
  s.chkFlags = ini.readBool(kDetails, "Flags", false);
  s.chkDest = ini.readBool(kDetails, "Dest", false);
  s.chkCourse = ini.readBool(kDetails, "Course", false);
  s.chkSpeed = ini.readBool(kDetails, "Speed", false);
  s.chkHazMat = ini.readBool(kDetails, "HazMat", false);
  const int days = ini.readInteger(kDetails, "TrackDays", 3);
  bool* items[] = {&s.chkTrackLast12, &s.chkTrack1Day, &s.chkTrack3Day, &s.chkTrack1Week, &s.chkTrack2Weeks};
  const int values[] = {0, 1, 3, 7, 14};
  for (int i = 0; i < 5; ++i) {
    if (values[i] != days) continue;
    // Checking one radio item clears the others; a value of no item checks nothing.
    for (int j = 0; j < 5; ++j) *items[j] = i == j;
  }
}

void SaveLayerSwitches(const TLayerSwitches& s) {
  int days = 3;
  const bool items[] = {s.chkTrackLast12, s.chkTrack1Day, s.chkTrack3Day, s.chkTrack1Week, s.chkTrack2Weeks};
  const int values[] = {0, 1, 3, 7, 14};
  for (int i = 0; i < 5; ++i) {
    if (items[i]) days = values[i];
  }
  tdwIni().batch([&](tdw::IniFile& ini) {
    ini.writeBool(kDetails, "Grid", s.chkGrid);
    ini.writeBool(kDetails, "Ports", s.chkPorts);
    ini.writeBool(kDetails, "Routeing", s.chkRouteing);
    ini.writeBool(kDetails, "TWaters", s.chkTWaters);
    ini.writeBool(kDetails, "Names", s.chkCaptions);
    ini.writeBool(kDetails, "Flags", s.chkFlags);
    ini.writeBool(kDetails, "Dest", s.chkDest);
    ini.writeBool(kDetails, "Course", s.chkCourse);
    ini.writeBool(kDetails, "Speed", s.chkSpeed);
    ini.writeBool(kDetails, "HazMat", s.chkHazMat);
    ini.writeInteger(kDetails, "TrackDays", days);
  });
}

void LoadLayerSwitches() { LoadLayerSwitches(layerSwitches); }
void SaveLayerSwitches() { SaveLayerSwitches(layerSwitches); }

bool CheckChangeLog() { return CheckChangeLog(tdw::IniSnapshot(tdwIni())); }

bool CheckChangeLog(const tdw::IniSnapshot& ini) {
  const QString stored = ini.readString(kMain, "ChangeLog", "");
  QString digest = stored;
  if (const auto md5 = tdw::md5FileHex(ProgramFilePath("changelog.rtf"))) {
    digest = QString::fromStdString(*md5).toUpper();
  }
  if (digest == stored) return false;
  tdwIni().writeString(kMain, "ChangeLog", digest);
  return true;
}

bool LoadStartupTables() {
  // The older favourites form is converted by rewriting its own section only; the sections the other
  // readers take are the same in the copy and in the file.
  const tdw::IniSnapshot ini(tdwIni());
  LoadFavoriteViews(ini);
  LoadRefPoints(ini);
  LoadSettings(ini);
  LoadLayerSwitches(layerSwitches, ini);
  return CheckChangeLog(ini);
}

void ReadLastLogin(std::int32_t& time, std::int32_t& clientNumber, std::int32_t& check) {
  const auto bytes = tdw::readFileBytes(ProgramFilePath("lastlogin.ini"));
  if (!bytes) return;
  std::string_view text(*bytes);
  // Like a "%d %d %d" scan: each number that reads is stored, the first that does not ends the reading.
  std::int32_t* targets[] = {&time, &clientNumber, &check};
  for (std::int32_t* target : targets) {
    const auto v = scanInt(text);
    if (!v) return;
    *target = *v;
  }
}

void WriteLastLogin(std::int32_t time, std::int32_t clientNumber, std::int32_t check) {
  const std::string text = std::to_string(time) + "\r\n" + std::to_string(clientNumber) + "\r\n" +
                           std::to_string(check) + "\r\n";
  tdw::writeFileAtomic(ProgramFilePath("lastlogin.ini"), text);  // a file that cannot be written is skipped
}

std::int32_t LastLoginCheckValue(std::int32_t time, std::int32_t clientNumber) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(time) ^ static_cast<std::uint32_t>(clientNumber) ^
                                   tdw::build::LastLoginConstant);
}

bool ApplyLastLogin(std::int64_t now) {
  std::int32_t time = 0;
  std::int32_t number = 0;
  std::int32_t check = 0;
  ReadLastLogin(time, number, check);
  params.lastLoginTime = time;
  params.lastLoginSession = number;
  params.lastLoginCheck = check;
  const std::int64_t age = now - time;  // 64 bits: a time far in the past or future never wraps into range
  const bool adopt = age >= 0 && age <= 100 && check == LastLoginCheckValue(time, number);
  if (adopt) params.SessionId = QString::number(number);
  WriteLastLogin(time, number, 0);  // one restart only
  return adopt;
}

void SignLastLogin() {
  std::int32_t time = params.lastLoginTime;
  std::int32_t number = params.lastLoginSession;
  std::int32_t check = params.lastLoginCheck;
  ReadLastLogin(time, number, check);
  params.lastLoginTime = time;
  params.lastLoginSession = number;
  params.lastLoginCheck = LastLoginCheckValue(time, number);
  WriteLastLogin(time, number, params.lastLoginCheck);
}

// tdw.ini, proxy.ini and lastlogin.ini against the global records; the change-log check.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/globals.h"
#include "core/inifiles.h"
#include "platform/guarded.h"
#include "platform/inifile.h"
#include "platform/md5.h"
#include "platform/secretstore.h"
#include "support/containers.h"
#include "support/programfolder.h"
#include "tdw_build_settings.h"

using tdw::test::readFileBytes;
using tdw::test::writeFileBytes;

namespace {

class SettingsFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    params = TPARAMS{};
    params.exeFolder = QString::fromStdString(folder_.path().string()) + "/";
    settings = TSETTINGS{};
    proxy.set(TPROXY{});
    layerSwitches = TLayerSwitches{};
    writeFileBytes(folder_.file("lang/langs.json"),
                   R"({"lng":[{"caption":"English","flag":"gb","file":"en"},{"caption":"Deutsch","flag":"de","file":"de"}]})");
  }
  tdw::IniFile tdwIni() const { return tdw::IniFile(folder_.file("tdw.ini")); }
  tdw::test::ProgramFolder folder_;
};

}  // namespace

TEST_F(SettingsFilesTest, DefaultsWithoutFiles) {
  LoadSettings();
  EXPECT_EQ(params.userName.get(), QString(tdw::build::DefaultUser));
  EXPECT_EQ(params.aisServer1.get(), QString(tdw::build::PrimaryServer));
  EXPECT_EQ(params.aisServer2.get(), QString(tdw::build::BackupServer));
  EXPECT_EQ(params.refreshInterval, 60);
  EXPECT_EQ(settings.language, "en");
  EXPECT_EQ(settings.speedVector, 15);
  EXPECT_EQ(settings.zoomSpeed, 15);
  EXPECT_TRUE(settings.antialiasing);
  EXPECT_FALSE(settings.speedKmh);
  EXPECT_EQ(settings.satDelayIndex, 3);
  EXPECT_EQ(settings.satDelay, 24);
  EXPECT_EQ(settings.skinName, "Modern - Blue");
  EXPECT_EQ(params.chartType.get(), "OSM");
  EXPECT_EQ(settings.coastFillColor, 8111564);
  EXPECT_EQ(settings.coastLineColor, 6318687);
  EXPECT_EQ(settings.seaColor, 14808280);
  double l = 0, r = 0, t = 0, b = 0;
  std::int32_t zoom = 0;
  LoadLastChartPosition(l, r, t, b, zoom);
  EXPECT_EQ(std::vector<double>({l, r, t, b}), std::vector<double>({1.0, 2.0, 2.0, 1.0}));
  EXPECT_EQ(zoom, -1);
  LoadProxySettings();
  const TPROXY p = proxy.get();
  EXPECT_FALSE(p.useProxy);
  EXPECT_TRUE(p.proxyHost.isEmpty());
  EXPECT_EQ(p.proxyPort, 0);
  EXPECT_TRUE(p.proxyPassword.isEmpty());
  EXPECT_FALSE(std::filesystem::exists(folder_.file("tdw.ini")));  // loading writes nothing
}

TEST_F(SettingsFilesTest, EveryKeyRoundTripsAndSavesTouchOnlyTheirKeys) {
  writeFileBytes(folder_.file("tdw.ini"),
                 "[main]\r\nlanguage = de\r\nChangeLog=ABC\r\n[lastchartposition]\r\nLastChart=map\r\n"
                 "[FavoriteViews]\r\nName_0=Home\r\n");
  LoadSettings();
  EXPECT_EQ(settings.language, "de");
  EXPECT_EQ(params.chartType.get(), "map");

  params.userName = "skipper";
  params.aisServer1 = "one.example:81";
  params.aisServer2 = "two.example";
  params.refreshInterval = 300;
  settings.speedVector = 120;
  settings.speedKmh = true;
  settings.autoCaptions = true;
  settings.autoFlags = true;
  settings.coordinates = 2;
  settings.antialiasing = false;
  settings.shipVis = 1;
  settings.invertedWheel = true;
  settings.zoomSpeed = 20;
  settings.utcTime = true;
  settings.coastFillColor = 0x123456;
  settings.coastLineColor = 0x654321;
  settings.seaColor = 0xABCDEF;
  settings.satDelayIndex = 1;
  settings.dimScreen = 204;
  settings.skinName = "Modern - Dark";
  settings.monitor = 2;
  settings.language = "fr";        // not written by SaveSettings
  params.chartType = "danube";     // not written by SaveSettings
  SaveSettings();

  const tdw::IniFile ini = tdwIni();
  EXPECT_EQ(ini.readString("Main", "Language", ""), "de");
  EXPECT_EQ(ini.readString("Main", "ChangeLog", ""), "ABC");
  EXPECT_EQ(ini.readString("LastChartPosition", "LastChart", ""), "map");
  EXPECT_EQ(ini.readString("FavoriteViews", "Name_0", ""), "Home");

  settings = TSETTINGS{};
  params = TPARAMS{};
  params.exeFolder = QString::fromStdString(folder_.path().string()) + "/";
  LoadSettings();
  EXPECT_EQ(params.userName.get(), "skipper");
  EXPECT_EQ(params.aisServer1.get(), "one.example:81");
  EXPECT_EQ(params.aisServer2.get(), "two.example");
  EXPECT_EQ(params.refreshInterval, 300);
  EXPECT_EQ(settings.speedVector, 120);
  EXPECT_TRUE(settings.speedKmh && settings.autoCaptions && settings.autoFlags && settings.invertedWheel &&
              settings.utcTime);
  EXPECT_EQ(settings.coordinates, 2);
  EXPECT_FALSE(settings.antialiasing);
  EXPECT_EQ(settings.shipVis, 1);
  EXPECT_EQ(settings.zoomSpeed, 20);
  EXPECT_EQ(settings.coastFillColor, 0x123456);
  EXPECT_EQ(settings.coastLineColor, 0x654321);
  EXPECT_EQ(settings.seaColor, 0xABCDEF);
  EXPECT_EQ(settings.satDelayIndex, 1);
  EXPECT_EQ(settings.satDelay, 6);
  EXPECT_EQ(settings.dimScreen, 204);
  EXPECT_EQ(settings.skinName, "Modern - Dark");
  EXPECT_EQ(settings.monitor, 2);
  EXPECT_EQ(settings.language, "de");
  EXPECT_EQ(params.chartType.get(), "map");

  params.chartType = "world";
  SaveLastChartPosition(-1.25e7, 3.5, 0.1, -7e-3, 11);
  double l = 0, r = 0, t = 0, b = 0;
  std::int32_t zoom = 0;
  LoadLastChartPosition(l, r, t, b, zoom);
  EXPECT_EQ(std::vector<double>({l, r, t, b}), std::vector<double>({-1.25e7, 3.5, 0.1, -7e-3}));
  EXPECT_EQ(zoom, 11);
  EXPECT_EQ(tdwIni().readString("LastChartPosition", "LastChart", ""), "world");
}

TEST_F(SettingsFilesTest, OnlyListedLanguagesAreTaken) {
  for (const auto& [stored, expected] : {std::pair{"de", "de"}, {"en", "en"}, {"xx", "en"}, {"../../etc/passwd", "en"},
                                         {"de/../de", "en"}, {"DE", "en"}, {"", "en"}}) {
    tdwIni().writeString("Main", "Language", stored);
    LoadSettings();
    EXPECT_EQ(settings.language, expected) << stored;
  }
}

TEST_F(SettingsFilesTest, SatDelayOutsideTheChoicesLeavesTheAgeLimit) {
  const std::pair<int, int> cases[] = {{0, 3}, {1, 6}, {2, 12}, {3, 24}, {5, 0}, {-1, 0}};
  for (const auto& [index, hours] : cases) {
    settings.satDelay = 0;
    tdwIni().writeInteger("Settings", "SatDelay", index);
    LoadSettings();
    EXPECT_EQ(settings.satDelayIndex, index);
    EXPECT_EQ(settings.satDelay, hours) << index;
  }
  settings.satDelay = 12;
  tdwIni().writeInteger("Settings", "SatDelay", 7);
  LoadSettings();
  EXPECT_EQ(settings.satDelay, 12);
}

TEST_F(SettingsFilesTest, TrackDaysOnLoad) {
  struct Case {
    int days;
    std::array<bool, 5> items;  // Last12, 1Day, 3Day, 1Week, 2Weeks
  };
  const Case cases[] = {{0, {true, false, false, false, false}}, {1, {false, true, false, false, false}},
                        {2, {false, false, true, false, false}}, {3, {false, false, true, false, false}},
                        {7, {false, false, false, true, false}}, {14, {false, false, false, false, true}}};
  for (const auto& c : cases) {
    TLayerSwitches s;  // the form starts with chkTrack3Day checked
    tdwIni().writeInteger("Details", "TrackDays", c.days);
    LoadLayerSwitches(s);
    EXPECT_EQ((std::array<bool, 5>{s.chkTrackLast12, s.chkTrack1Day, s.chkTrack3Day, s.chkTrack1Week, s.chkTrack2Weeks}),
              c.items)
        << c.days;
  }
}

TEST_F(SettingsFilesTest, LayerSwitchesRoundTripAndTrackDaysOnSave) {
  layerSwitches.chkGrid = true;
  layerSwitches.chkTWaters = true;
  layerSwitches.chkCaptions = true;
  layerSwitches.chkHazMat = true;
  layerSwitches.chkTrack3Day = false;
  layerSwitches.chkTrack1Day = true;
  layerSwitches.chkTrack1Week = true;  // the last checked item in the order 0, 1, 3, 7, 14 wins
  SaveLayerSwitches();
  EXPECT_EQ(tdwIni().readInteger("Details", "TrackDays", 0), 7);
  EXPECT_EQ(tdwIni().readInteger("Details", "Names", 0), 1);
  layerSwitches = TLayerSwitches{};
  LoadLayerSwitches();
  EXPECT_TRUE(layerSwitches.chkGrid && layerSwitches.chkTWaters && layerSwitches.chkCaptions && layerSwitches.chkHazMat);
  EXPECT_FALSE(layerSwitches.chkPorts || layerSwitches.chkRouteing || layerSwitches.chkFlags || layerSwitches.chkDest ||
               layerSwitches.chkCourse || layerSwitches.chkSpeed);
  EXPECT_TRUE(layerSwitches.chkTrack1Week);
  EXPECT_FALSE(layerSwitches.chkTrack1Day || layerSwitches.chkTrack3Day);

  TLayerSwitches none;
  none.chkTrack3Day = false;
  SaveLayerSwitches(none);
  EXPECT_EQ(tdwIni().readInteger("Details", "TrackDays", 0), 3);
}

TEST_F(SettingsFilesTest, ProxyPasswordIsStoredProtectedOnly) {
  TPROXY p;
  p.useProxy = true;
  p.proxyHost = "proxy.local";
  p.proxyPort = 3128;
  p.proxyUserName = "me";
  p.proxyPassword = "hunter2";
  p.proxyBasicAuth = true;
  proxy.set(p);
  SaveProxySettings();
  const std::string file = readFileBytes(folder_.file("proxy.ini"));
  EXPECT_EQ(file.find("hunter2"), std::string::npos);
  EXPECT_NE(file.find("{TDWP1}"), std::string::npos);

  proxy.set(TPROXY{});
  LoadProxySettings();
  const TPROXY back = proxy.get();
  EXPECT_TRUE(back.useProxy);
  EXPECT_EQ(back.proxyHost, "proxy.local");
  EXPECT_EQ(back.proxyPort, 3128);
  EXPECT_EQ(back.proxyUserName, "me");
  EXPECT_EQ(back.proxyPassword, "hunter2");
  EXPECT_TRUE(back.proxyBasicAuth);

  // A file copied from another user loads without a password.
  folder_.switchUser("someone-else");
  LoadProxySettings();
  EXPECT_TRUE(proxy.get().proxyPassword.isEmpty());
  EXPECT_EQ(proxy.get().proxyHost, "proxy.local");

  // An empty password stays the empty text.
  p.proxyPassword.clear();
  proxy.set(p);
  SaveProxySettings();
  EXPECT_EQ(tdw::IniFile(folder_.file("proxy.ini")).readString("Proxy", "Password", "x"), "");
}

TEST_F(SettingsFilesTest, ClearPasswordOfAnOlderFileIsProtectedAtOnce) {
  writeFileBytes(folder_.file("proxy.ini"), "[Proxy]\r\nUseProxy=1\r\nHost=p\r\nPort=8080\r\nPassword=old clear\r\n");
  LoadProxySettings();
  EXPECT_EQ(proxy.get().proxyPassword, "old clear");
  const std::string file = readFileBytes(folder_.file("proxy.ini"));
  EXPECT_EQ(file.find("old clear"), std::string::npos);
  EXPECT_NE(file.find("Host=p"), std::string::npos);
  proxy.set(TPROXY{});
  LoadProxySettings();
  EXPECT_EQ(proxy.get().proxyPassword, "old clear");
}

// Without a per-user key (its folder cannot be made) no password reaches the disk, a clear one is removed, and
// the user is told; the save does not throw.
TEST_F(SettingsFilesTest, WithoutAKeyNoPasswordIsKeptOnDisk) {
  writeFileBytes(folder_.file("blocker"), "a file where the key folder would go");
  tdw::secret::setKeyFolder(folder_.file("blocker") / "keys");
  std::vector<QString> told;
  const auto previous = tdw::setExceptionReporter([&](const QString& m) { told.push_back(m); });
  struct Restore {
    tdw::ExceptionReporter previous;
    ~Restore() { tdw::setExceptionReporter(previous); }
  } restore{previous};

  writeFileBytes(folder_.file("proxy.ini"), "[Proxy]\r\nUseProxy=1\r\nHost=p\r\nPassword=old clear\r\n");
  LoadProxySettings();
  EXPECT_EQ(proxy.get().proxyPassword, "old clear");  // for this run only
  EXPECT_EQ(readFileBytes(folder_.file("proxy.ini")).find("old clear"), std::string::npos);
  EXPECT_NE(readFileBytes(folder_.file("proxy.ini")).find("Host=p"), std::string::npos);

  TPROXY p = proxy.get();
  p.proxyPassword = "hunter2";
  proxy.set(p);
  bool saved = true;
  EXPECT_NO_THROW(saved = SaveProxySettings());
  EXPECT_FALSE(saved);
  EXPECT_EQ(readFileBytes(folder_.file("proxy.ini")).find("hunter2"), std::string::npos);
  EXPECT_EQ(tdw::IniFile(folder_.file("proxy.ini")).readString("Proxy", "Password", "x"), "");
  EXPECT_EQ(tdw::IniFile(folder_.file("proxy.ini")).readString("Proxy", "Host", ""), "p");
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0], QString::fromLatin1(ProxyPasswordNotKept));
}

TEST_F(SettingsFilesTest, ChangeLogCheck) {
  EXPECT_FALSE(CheckChangeLog());  // no change log, nothing stored
  writeFileBytes(folder_.file("changelog.rtf"), "{\\rtf1 first}");
  const QString digest = QString::fromStdString(tdw::md5Hex("{\\rtf1 first}")).toUpper();
  EXPECT_TRUE(CheckChangeLog());
  EXPECT_EQ(tdwIni().readString("Main", "ChangeLog", ""), digest);
  EXPECT_FALSE(CheckChangeLog());
  std::filesystem::remove(folder_.file("changelog.rtf"));
  EXPECT_FALSE(CheckChangeLog());
  EXPECT_EQ(tdwIni().readString("Main", "ChangeLog", ""), digest);
  writeFileBytes(folder_.file("changelog.rtf"), "{\\rtf1 first}");
  tdwIni().writeString("Main", "ChangeLog", digest.toLower());  // compared as text: counts as changed once
  EXPECT_TRUE(CheckChangeLog());
  EXPECT_FALSE(CheckChangeLog());
}

TEST_F(SettingsFilesTest, QuickRestartRecord) {
  const std::int64_t now = 1700000000;
  const std::int32_t number = 123456789;
  struct Case {
    const char* what;
    bool present;
    std::int64_t age;
    bool signed_;
    bool adopted;
  };
  const Case cases[] = {
      {"signed 100 s ago", true, 100, true, true},   {"signed just now", true, 0, true, true},
      {"signed 101 s ago", true, 101, true, false},  {"time in the future", true, -1, true, false},
      {"unsigned", true, 10, false, false},          {"missing", false, 0, false, false},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(folder_.file("lastlogin.ini"));
    const auto time = static_cast<std::int32_t>(now - c.age);
    if (c.present) WriteLastLogin(time, number, c.signed_ ? LastLoginCheckValue(time, number) : 0);
    params.SessionId = "555";
    EXPECT_EQ(ApplyLastLogin(now), c.adopted) << c.what;
    EXPECT_EQ(params.SessionId, c.adopted ? "123456789" : "555") << c.what;
    std::int32_t t = -1, n = -1, k = -1;
    ReadLastLogin(t, n, k);
    if (c.present) {
      EXPECT_EQ(std::vector<std::int32_t>({t, n, k}), std::vector<std::int32_t>({time, number, 0})) << c.what;
    } else {
      EXPECT_EQ(std::vector<std::int32_t>({t, n, k}), std::vector<std::int32_t>({0, 0, 0})) << c.what;
    }
  }
  // A clean close signs the record; a restart within 100 seconds keeps the number, once.
  WriteLastLogin(static_cast<std::int32_t>(now), number, 0);
  SignLastLogin();
  EXPECT_EQ(params.lastLoginCheck, LastLoginCheckValue(static_cast<std::int32_t>(now), number));
  EXPECT_TRUE(ApplyLastLogin(now + 30));
  EXPECT_FALSE(ApplyLastLogin(now + 31));
}

TEST_F(SettingsFilesTest, LastLoginFileForms) {
  EXPECT_EQ(readFileBytes(folder_.file("lastlogin.ini")), "");
  WriteLastLogin(-5, 2147483647, -2147483647 - 1);
  EXPECT_EQ(readFileBytes(folder_.file("lastlogin.ini")), "-5\r\n2147483647\r\n-2147483648\r\n");
  struct Case {
    const char* text;
    std::vector<std::int32_t> expected;  // starting from {7, 8, 9}
  };
  const Case cases[] = {
      {"1\r\r\n2\r\r\n3\r\r\n", {1, 2, 3}},   // written in text mode twice over
      {"  4 5\t6", {4, 5, 6}},
      {"10\r\nabc\r\n12\r\n", {10, 8, 9}},    // reading ends at the first thing that is no number
      {"99999999999\r\n1\r\n2\r\n", {7, 8, 9}},
      {"", {7, 8, 9}},
  };
  for (const auto& c : cases) {
    writeFileBytes(folder_.file("lastlogin.ini"), c.text);
    std::int32_t t = 7, n = 8, k = 9;
    ReadLastLogin(t, n, k);
    EXPECT_EQ(std::vector<std::int32_t>({t, n, k}), c.expected) << c.text;
  }
}

TEST_F(SettingsFilesTest, UnwritableProgramFolderRaisesOnSave) {
  writeFileBytes(folder_.file("blocker"), "x");
  params.exeFolder = QString::fromStdString(folder_.file("blocker").string()) + "/";
  EXPECT_THROW(SaveSettings(), tdw::IniError);
  EXPECT_THROW(SaveLayerSwitches(), tdw::IniError);
  WriteLastLogin(1, 2, 3);  // skipped silently
  LoadSettings();           // every default
  EXPECT_EQ(settings.speedVector, 15);
}

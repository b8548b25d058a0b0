// The data half of the start-up on a program folder of its own.
#include "core/startup.h"
#include "platform/inifile.h"

#include "core/datatables.h"
#include "core/globals.h"
#include "core/inifiles.h"
#include "core/tgzcontainer.h"
#include "platform/gcctime.h"
#include "platform/updateengine.h"
#include "support/containers.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Fixed clock for every test: SetUp installs it, and the restart test derives each record's age
// from it, e.g. an age of 100 gives a time of 1699999900.
constexpr std::int64_t kNow = 1700000000;

// Encodes a w by h blue image as PNG bytes in memory, so icons can go into json.dat without files
// on disk and the start's loaded icon sizes can be checked against w and h.
std::string png(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(Qt::blue);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    folder_ = fs::path(dir_.path().toStdString());
    // The trailing slash matters: the start builds its file paths on this folder, as the json.dat
    // path in the missing-file message shows.
    params.exeFolder = dir_.path() + "/";
    // Freezing the clock makes the login record ages exact, so the 100 and 101 second boundary is
    // tested precisely.
    tdw::setClockForTesting([] { return kNow; });
    // Values a previous run could have left; the start-up must set each of them.
    params.lastUpdate = 5;
    params.staticUpdate = 6;
    params.retryWait = 0;
    params.worldChartLoaded = true;
    params.SessionId = "none";
    params.feedRate = -1;
    params.serverHost = "stale";
    // Cleared so that the later non-null and size checks can only pass if this start loaded the
    // countries and the anchor icon.
    CountryTable.fill(nullptr);
    anchorIcon = QImage();
  }
  void TearDown() override {
    // Drops the fixed clock again so it does not outlive the test.
    tdw::setClockForTesting({});
    params.exeFolder.clear();
  }

  // json.dat holds two countries (MIDs 211 and 244) and icons of two sizes, 16 by 16 for the
  // anchor and 7 by 7 for the objects, so each check can tell which image landed where.
  void writeJsonDat() {
    tdw::test::Members members = {
        {"cinfo.json", R"([[211,"Germany","DE",211],[244,"Netherlands","NL",244]])"},
        {"res/ICON_ANCHOR.png", png(16, 16)},
    };
    for (int i = 0; i < 6; ++i) members.emplace_back("res/ICON_OBJECT_" + std::to_string(i) + ".png", png(7, 7));
    tdw::test::writeContainer(folder_ / "json.dat", members);
  }
  void write(const std::string& name, const std::string& text) { tdw::test::writeFileBytes(folder_ / name, text); }

  QTemporaryDir dir_;
  fs::path folder_;
};

}  // namespace

TEST_F(StartupTest, SetsTheParametersAndLoadsEveryTable) {
  writeJsonDat();
  // Refresh and AISServer1 come back as feedRate 120 and serverHost h1; the CRLF line ends are
  // those of the written file.
  write("tdw.ini", "[Main]\r\nRefresh=120\r\nAISServer1=h1\r\nAISServer2=h2\r\n[Settings]\r\nSatDelay=1\r\n");
  // A change log the start has not seen before sets changeLogChanged on the first call only.
  write("changelog.rtf", "{\\rtf1 first release}");

  StartupInit();

  EXPECT_EQ(params.SnapshotScript.get(), QString("/cgi-bin/dynamic617.cgi"));
  EXPECT_FALSE(params.worldChartLoaded);
  EXPECT_EQ(params.lastUpdate, 0u);
  EXPECT_EQ(params.staticUpdate, 0u);
  EXPECT_EQ(params.retryWait, 10);
  EXPECT_FALSE(params.winVer.isEmpty());
  bool ok = false;
  const qlonglong number = params.SessionId.toLongLong(&ok);
  EXPECT_TRUE(ok) << params.SessionId.toStdString();
  EXPECT_GE(number, 0);
  EXPECT_LE(number, 2147483646);
  // Converting the number back must give the same text, which rules out leading zeros, signs or
  // spaces in the session id.
  EXPECT_EQ(params.SessionId, QString::number(number));  // plain decimal

  ASSERT_NE(CountryTable[211], nullptr);
  EXPECT_EQ(CountryTable[211]->iso, QString("DE"));
  EXPECT_EQ(settings.satDelay, 6);
  EXPECT_EQ(anchorIcon.size(), QSize(16, 16));
  for (const QImage& icon : objectIcons) EXPECT_EQ(icon.size(), QSize(7, 7));
  EXPECT_EQ(ShipTypeNames.count(8000), 1u);

  EXPECT_TRUE(params.changeLogChanged);
  EXPECT_EQ(params.feedRate, 120);
  EXPECT_EQ(params.serverHost.get(), QString("h1"));

  // The change log is shown once: the next start finds it unchanged.
  StartupInit();
  EXPECT_FALSE(params.changeLogChanged);
}

// This start holds the one-instance lock: no other viewer writes in the folder, so whatever temporary file
// a killed write left there goes, however new. The launcher's update record may be written now, and a file
// of another naming is none of ours.
TEST_F(StartupTest, TheTemporaryFilesOfCutOffWritesGoAtTheStart) {
  // Names with .tmp plus sixteen hex digits at the top of the folder go, whatever the file they
  // belong to.
  writeJsonDat();
  const std::string leftovers[] = {"tdw.ini.tmp0123456789abcdef", "myships.tmpfedcba9876543210",
                                   "notes.tmp00000000000000ff"};
  for (const auto& name : leftovers) write(name, "cut off a moment ago");
  // Same suffix, but the launcher's record is excluded by its base name and must survive.
  const std::string launcherRecord =
      tdw::UpdateEngine::SerialFileName(tdw::UpdateEngine::ListKind::WithHeader) + ".tmp0123456789abcdef";
  write(launcherRecord, "being written");
  write("notes.tmp", "not one of ours");
  // Cleanup covers only the folder itself; the same name one level down stays.
  fs::create_directory(folder_ / "sub");
  write("sub/tdw.ini.tmp0123456789abcdef", "below the folder");

  StartupInit();

  for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(folder_ / name)) << name;
  EXPECT_TRUE(fs::exists(folder_ / launcherRecord));
  EXPECT_TRUE(fs::exists(folder_ / "notes.tmp"));
  EXPECT_TRUE(fs::exists(folder_ / "sub/tdw.ini.tmp0123456789abcdef"));
}

// A kill while tiles arrive leaves their temporary files deep in the cache; the start removes them and keeps
// the tiles, files of other names and what a link leads to.
TEST_F(StartupTest, TheTileTemporariesOfCutOffSavesGoAtTheStart) {
  writeJsonDat();
  // Only names ending in .bmp.tile.tmp followed by two dot-separated numbers go; a .tmp4242
  // without the second number, or a non-tile name with both numbers, stays.
  const std::string leftovers[] = {"cache/bright_new/12/2100/1300.bmp.tile.tmp4242.7",
                                   "cache/gmap_sat/3/1/2.bmp.tile.tmp1.1"};
  const std::string kept[] = {"cache/bright_new/12/2100/1300.bmp.tile", "cache/bright_new/12/2100/notes.tmp4242.7",
                              "cache/bright_new/12/2100/1300.bmp.tile.tmp4242", "elsewhere/5.bmp.tile.tmp9.9"};
  for (const auto& name : leftovers) {
    fs::create_directories((folder_ / name).parent_path());
    write(name, "cut off");
  }
  for (const auto& name : kept) {
    fs::create_directories((folder_ / name).parent_path());
    write(name, "kept");
  }
  // The link puts a matching name under cache; it must stay, so the walk does not delete through
  // the link.
  fs::create_directory_symlink(folder_ / "elsewhere", folder_ / "cache" / "linked");

  StartupInit();

  for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(folder_ / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(folder_ / name)) << name;
}

TEST_F(StartupTest, ReadsTdwIniOnceHoweverLongItsLists) {
  writeJsonDat();
  // Twenty thousand views make repeated file reads per entry show up in the counters below.
  constexpr int kViews = 20000;
  // The older form numbers from 1 with a Number key and XMIN-style bounds; the current form
  // numbers from 0 with underscored keys. Both must yield kViews views.
  const auto views = [](bool older) {
    std::string text = older ? "[FavoriteViews]\r\nNumber=" + std::to_string(kViews) + "\r\n" : "[FavoriteViews]\r\n";
    for (int i = 0; i < kViews; ++i) {
      const std::string n = std::to_string(older ? i + 1 : i);
      text += older ? "Name" + n + "=V" + n + "\r\nXMIN" + n + "=0\r\nYMIN" + n + "=0\r\nXMAX" + n +
                          "=1000\r\nYMAX" + n + "=1000\r\n"
                    : "Name_" + n + "=V" + n + "\r\nLatMin_" + n + "=1\r\nLatMax_" + n + "=2\r\nZoom_" + n + "=6\r\n";
    }
    return text;
  };
  const struct {
    bool older;
    std::uint64_t reads;   // of ini files: tdw.ini once and proxy.ini once; the conversion writes back what was read
    std::uint64_t writes;
  } cases[] = {{false, 2, 0}, {true, 2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.older ? "older form" : "current form");
    write("tdw.ini", "[Main]\r\nRefresh=180\r\n[Details]\r\nGrid=1\r\n" + views(c.older) +
                         "[ReferencePoints]\r\nNumber=1\r\nName1=Home\r\nX1=0\r\nY1=0\r\n");
    // The counters are cumulative across calls, so each case measures its own difference.
    const std::uint64_t reads = tdw::IniFile::fileReads();
    const std::uint64_t writes = tdw::IniFile::fileWrites();
    StartupInit();
    EXPECT_EQ(tdw::IniFile::fileReads() - reads, c.reads);
    EXPECT_EQ(tdw::IniFile::fileWrites() - writes, c.writes);
    EXPECT_EQ(favoriteViews.size(), static_cast<std::size_t>(kViews));
    ASSERT_EQ(refPoints.size(), 1u);
    EXPECT_EQ(refPoints[0].name, "Home");
    EXPECT_EQ(params.refreshInterval, 180);
    EXPECT_TRUE(layerSwitches.chkGrid);
  }
}

// A record is honoured only when signed and at most 100 seconds old; a future time or an unsigned
// record gives a fresh number.
TEST_F(StartupTest, AQuickRestartKeepsTheClientNumber) {
  writeJsonDat();
  struct Case {
    const char* name;
    std::int32_t age;
    bool signedRecord;
    bool kept;
  };
  const Case cases[] = {
      {"signed 100 s ago", 100, true, true},
      {"signed just now", 0, true, true},
      {"signed 101 s ago", 101, true, false},
      {"signed in the future", -5, true, false},
      {"not signed", 10, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int32_t time = static_cast<std::int32_t>(kNow) - c.age;
    const std::int32_t stored = 1234567;
    // A check value of 0 stands for an unsigned record.
    WriteLastLogin(time, stored, c.signedRecord ? LastLoginCheckValue(time, stored) : 0);
    StartupInit();
    if (c.kept) {
      EXPECT_EQ(params.SessionId, QString("1234567"));
    } else {
      EXPECT_NE(params.SessionId, QString("1234567"));  // a fresh number (equal once in 2^31 starts)
    }
    // Whatever happened, the record serves one restart only.
    std::int32_t t = 0, n = 0, check = -1;
    // The time and number are read back unchanged, but the check comes back 0, so a second start
    // would treat the record as unsigned.
    ReadLastLogin(t, n, check);
    EXPECT_EQ(t, time);
    EXPECT_EQ(n, stored);
    EXPECT_EQ(check, 0);
  }
}

// The container error names the full path, and the parameters below show how far the start got
// before throwing.
TEST_F(StartupTest, WithoutJsonDatTheStartStopsAtTheCountries) {
  write("tdw.ini", "[Main]\r\nRefresh=300\r\nAISServer1=h1\r\n");
  // Preset so that the Refresh=300 in tdw.ini staying unapplied shows as 60.
  params.refreshInterval = 60;
  try {
    StartupInit();
    FAIL() << "no exception";
  } catch (const tdw::ContainerError& e) {
    EXPECT_EQ(std::string(e.what()), "No such file: " + (folder_ / "json.dat").string());
  }
  // What comes before the countries ran; nothing after them did.
  EXPECT_EQ(params.retryWait, 10);
  EXPECT_NE(params.SessionId, QString("none"));
  EXPECT_EQ(params.refreshInterval, 60);
  // Still the SetUp values: the ini's Main section was not applied before the throw.
  EXPECT_EQ(params.feedRate, -1);
  EXPECT_EQ(params.serverHost.get(), QString("stale"));
}

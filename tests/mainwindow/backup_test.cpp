// The backup and restore commands on the real main window: the dialogs they show, the files they write,
// and what a restore reloads.
#include "chart/trackdata.h"
#include "chart/tracks.h"
#include "core/configbackup.h"
#include "core/datatables.h"
#include "core/globals.h"
#include "core/tarreader.h"
#include "core/tgzwriter.h"
#include "mainwindow/frmmain.h"
#include "mainwindow/mainstate.h"
#include "platform/atomicfile.h"
#include "support/fakedialogs.h"
#include "support/mainwindowforms.h"
#include "support/qt_printers.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>
#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

const char* const kMyShips =
    R"([{"Text":"Ferries","Enabled":1,"Data":null,"Childs":[{"Text":"KIEL FERRY","Enabled":1,"Data":{"MMSI":211000001,"IMO":9100001},"Childs":null}]}])";
const char* const kNotes = R"([{"MMSI":211000001,"Note":"restored note"}])";

class Backup : public tdw::test::MainWindowSuite {
 protected:
  static void SetUpTestSuite() {
    // A second language, for the language of a restored tdw.ini.
    StartForms([](tdw::test::Members& members) {
      tdw::test::AddTestLanguage(members, R"("tEdtGlobalSearch": "Look for")");
    });
  }

  void SetUp() override {
    for (const char* name : {"tdw.ini", "proxy.ini", "notes", "Notes", "myships"}) fs::remove(folder() / name);
    params.userName = QStringLiteral("demo");
    secondsToUpdate = 60;
    vesselNotes.clear();
  }

  static fs::path folder() { return fs::path(params.exeFolder.toStdString()); }
  static void write(const char* name, const std::string& bytes) { ASSERT_TRUE(tdw::writeFileAtomic(folder() / name, bytes)); }
  static std::string read(const char* name) { return tdw::readFileBytes(folder() / name).value_or("<none>"); }
  static std::string backupFile(const std::string& tar) {
    const fs::path file = programFile("chosen.twb");
    EXPECT_TRUE(tdw::writeFileAtomic(file, tar));
    return file.string();
  }
  static std::string memberText(const std::string& tar, const std::string& name) {
    std::string text = "<none>";
    tdw::TTarReader r(reinterpret_cast<const std::uint8_t*>(tar.data()), static_cast<std::int64_t>(tar.size()));
    r.Walk([&](const tdw::TarHeaderInfo& e) {
      if (e.name == name) text = tar.substr(static_cast<std::size_t>(e.dataPosition), static_cast<std::size_t>(e.size));
    });
    return text;
  }
  static std::vector<std::string> memberNames(const std::string& tar) {
    std::vector<std::string> names;
    tdw::TTarReader r(reinterpret_cast<const std::uint8_t*>(tar.data()), static_cast<std::int64_t>(tar.size()));
    r.Walk([&](const tdw::TarHeaderInfo& e) { names.push_back(e.name); });
    return names;
  }
};

TEST_F(Backup, MenuEntriesAndButtons) {
  ASSERT_NE(frmMain->ddmExport, nullptr);
  ASSERT_NE(frmMain->ddmImport, nullptr);
  EXPECT_TRUE(frmMain->dropdownConfigure->actions().contains(frmMain->ddmExport));
  EXPECT_EQ(frmMain->ddmExport->text(), QStringLiteral("Backup Configuration"));
  EXPECT_EQ(frmMain->ddmImport->text(), QStringLiteral("Restore Configuration"));
  // The My Ships sheet's Export button makes a backup of My Ships alone.
  write("tdw.ini", "[Main]\nUserName=demo\n");
  write("myships", kMyShips);
  tdw::test::FakeDialogs dialogs;
  frmMain->btnExportMS->click();
  ASSERT_EQ(dialogs.saveRequests.size(), 1u);
  EXPECT_EQ(dialogs.saveRequests[0].title, QStringLiteral("Tidewise Export \"My Ships\""));
  frmMain->ddmImport->trigger();
  ASSERT_EQ(dialogs.openRequests.size(), 1u);
  EXPECT_EQ(dialogs.openRequests[0].title, QStringLiteral("Tidewise Import Settings"));
  EXPECT_EQ(dialogs.openRequests[0].filter, QStringLiteral("Tidewise Backup (*.twb)|*.twb"));
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(Backup, ExportWritesTheChosenFile) {
  write("tdw.ini", "[Main]\nUserName=demo\n");
  write("notes", kNotes);
  write("myships", kMyShips);
  const fs::path chosen = programFile("out.twb");
  tdw::test::FakeDialogs dialogs;
  dialogs.saveAnswers = {tdw::FileDialogResult{QString::fromStdString(chosen.string()), 1}};
  frmMain->actExportSettignsExecute(frmMain->ddmExport);
  ASSERT_EQ(dialogs.saveRequests.size(), 1u);
  const tdw::FileDialogRequest& r = dialogs.saveRequests[0];
  EXPECT_EQ(r.title, QStringLiteral("Tidewise Export Settings"));
  EXPECT_EQ(r.filter, QStringLiteral("Tidewise Backup (*.twb)|*.twb"));
  EXPECT_EQ(r.defaultSuffix, QStringLiteral("twb"));
  EXPECT_TRUE(r.fileName.startsWith(QStringLiteral("tdw_backup_"))) << r.fileName.toStdString();
  EXPECT_TRUE(r.fileName.endsWith(QStringLiteral(".twb")));
  EXPECT_EQ(r.fileName.size(), QStringLiteral("tdw_backup_202601010000.twb").size());
  const auto tar = tdw::readFileBytes(chosen);
  ASSERT_TRUE(tar.has_value());
  EXPECT_EQ(memberNames(*tar), (std::vector<std::string>{"tdw.ini", "Notes", "myships"}));
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(Backup, AFileThatCannotBeReadIsToldAndWhatWasAddedIsStillOffered) {
  write("tdw.ini", "[Main]\nUserName=demo\n");
  write("myships", kMyShips);
  // A regular file whose every read fails (even for the superuser): the notes.
  std::error_code ec;
  fs::create_symlink("/proc/self/mem", folder() / "notes", ec);
  ASSERT_FALSE(ec) << ec.message();
  const fs::path chosen = programFile("partial.twb");
  tdw::test::FakeDialogs dialogs;
  dialogs.saveAnswers = {tdw::FileDialogResult{QString::fromStdString(chosen.string()), 1}};
  frmMain->ddmExport->trigger();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].text.startsWith(QStringLiteral("Cannot read the file"))) << dialogs.messages[0].text.toStdString();
  ASSERT_EQ(dialogs.saveRequests.size(), 1u) << "the settings read before the notes are still a backup";
  const auto tar = tdw::readFileBytes(chosen);
  ASSERT_TRUE(tar.has_value());
  // The files after the one that failed are not looked at.
  EXPECT_EQ(memberNames(*tar), (std::vector<std::string>{"tdw.ini"}));
  fs::remove(folder() / "notes");

  // When nothing was added before the failure there is nothing to offer.
  fs::remove(folder() / "myships");
  fs::create_symlink("/proc/self/mem", folder() / "myships", ec);
  ASSERT_FALSE(ec) << ec.message();
  dialogs.messages.clear();
  frmMain->btnExportMS->click();
  ASSERT_EQ(dialogs.messages.size(), 2u);
  EXPECT_TRUE(dialogs.messages[0].text.startsWith(QStringLiteral("Cannot read the file")));
  EXPECT_EQ(dialogs.messages[1].text, QStringLiteral("Export Failed"));
  EXPECT_EQ(dialogs.saveRequests.size(), 1u);
  fs::remove(folder() / "myships");
}

TEST_F(Backup, AFullBackupHoldsTheSwitchesAndSettingsOnScreen) {
  // The file on disk as the start left it; the user then changes switches that reach it only at close.
  write("tdw.ini", "[Main]\nUserName=demo\n[Details]\nTrackDays=3\nGrid=0\n[Settings]\nSpeedKMH=0\n");
  frmMain->chkTrack2Weeks->trigger();
  frmMain->chkGrid->trigger();
  ASSERT_TRUE(frmMain->chkGrid->isChecked());
  settings.speedKmh = true;
  const fs::path chosen = programFile("now.twb");
  tdw::test::FakeDialogs dialogs;
  dialogs.saveAnswers = {tdw::FileDialogResult{QString::fromStdString(chosen.string()), 1}};
  frmMain->ddmExport->trigger();
  EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
  const auto tar = tdw::readFileBytes(chosen);
  ASSERT_TRUE(tar.has_value());
  const std::string ini = memberText(*tar, "tdw.ini");
  EXPECT_NE(ini.find("TrackDays=14"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Grid=1"), std::string::npos) << ini;
  EXPECT_NE(ini.find("SpeedKMH=1"), std::string::npos) << ini;
  EXPECT_NE(ini.find("UserName=demo"), std::string::npos) << ini;

  // Restoring it brings the switches back after they were changed again.
  frmMain->chkTrack3Day->trigger();
  frmMain->chkGrid->trigger();
  settings.speedKmh = false;
  dialogs.openAnswers = {tdw::FileDialogResult{QString::fromStdString(chosen.string()), 1}};
  frmMain->ddmImport->trigger();
  EXPECT_TRUE(frmMain->chkTrack2Weeks->isChecked());
  EXPECT_TRUE(frmMain->chkGrid->isChecked());
  EXPECT_TRUE(settings.speedKmh);

  // Back to the switches of the other tests.
  frmMain->chkTrack3Day->trigger();
  frmMain->chkGrid->trigger();
  settings.speedKmh = false;
}

// A My Ships backup leaves the settings file alone.
TEST_F(Backup, AMyShipsBackupWritesNoSettings) {
  write("myships", kMyShips);
  frmMain->chkGrid->trigger();
  tdw::test::FakeDialogs dialogs;
  dialogs.saveAnswers = {tdw::FileDialogResult{QString::fromStdString(programFile("ms.twb").string()), 1}};
  frmMain->btnExportMS->click();
  EXPECT_FALSE(fs::exists(folder() / "tdw.ini"));
  frmMain->chkGrid->trigger();
}

TEST_F(Backup, ARestoredTrackPeriodIsTickedAndAskedFor) {
  const struct {
    int days;
    QAction* TfrmMain::*item;
    TTrackPeriod period;
  } cases[] = {
      {7, &TfrmMain::chkTrack1Week, TTrackPeriod::Week1},
      {0, &TfrmMain::chkTrackLast12, TTrackPeriod::Last12Hours},
      {3, &TfrmMain::chkTrack3Day, TTrackPeriod::Days3},  // the period of the other tests
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.days);
    tdw::TTGZWriter w;
    w.AddFile("tdw.ini", "[Main]\nUserName=demo\n[Details]\nTrackDays=" + std::to_string(c.days) + "\n");
    tdw::test::FakeDialogs dialogs;
    dialogs.openAnswers = {tdw::FileDialogResult{QString::fromStdString(backupFile(w.BuildTar(tdw::TarFormat::Ustar))), 1}};
    frmMain->ddmImport->trigger();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE((frmMain->*c.item)->isChecked());
    for (QAction* other : frmMain->dropdownTrack->actions()) {
      if (other->isCheckable() && other != frmMain->*c.item) {
        EXPECT_FALSE(other->isChecked()) << other->objectName().toStdString();
      }
    }
    EXPECT_EQ(trackPeriod, c.period) << "the track request asks for the period ticked";
  }
}

TEST_F(Backup, NothingToExportFailsWithoutADialog) {
  tdw::test::FakeDialogs dialogs;
  // A full backup always holds the settings, written first; a My Ships backup without My Ships fails.
  frmMain->actExportSettignsExecute(frmMain->btnExportMS);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Export Failed"));
  // A My Ships backup while only the settings exist fails as well.
  write("tdw.ini", "[Main]\nUserName=demo\n");
  dialogs.messages.clear();
  frmMain->actExportSettignsExecute(frmMain->btnExportMS);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Export Failed"));
  EXPECT_TRUE(dialogs.saveRequests.empty());
}

TEST_F(Backup, RestoreReloadsWhatEachFileFeeds) {
  tdw::TTGZWriter w;
  w.AddFile("TDW.INI", "[Main]\nUserName=restored_user\nLanguage=xx\n[Settings]\nSkinName=Classic\n");
  w.AddFile("Notes", kNotes);
  w.AddFile("myships", kMyShips);
  tdw::test::FakeDialogs dialogs;
  dialogs.openAnswers = {tdw::FileDialogResult{QString::fromStdString(backupFile(w.BuildTar(tdw::TarFormat::Ustar))), 1}};
  frmMain->actImportSettingsExecute(frmMain->btnImportMS);
  EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();

  EXPECT_EQ(params.userName.get(), QStringLiteral("restored_user"));
  EXPECT_EQ(settings.language, QStringLiteral("xx"));
  EXPECT_EQ(translateText(QStringLiteral("tEdtGlobalSearch")), QStringLiteral("Look for"));
  EXPECT_EQ(settings.skinName, QStringLiteral("Classic"));
  EXPECT_EQ(vesselNotes, (std::map<std::uint32_t, QString>{{211000001u, QStringLiteral("restored note")}}));
  EXPECT_EQ(read("notes"), kNotes);
  EXPECT_FALSE(fs::exists(folder() / "Notes"));
  EXPECT_EQ(read("myships"), kMyShips);
  EXPECT_NE(frmMain->cbMyShipsGroups->findText(QStringLiteral("Ferries")), -1);
  // The next poll is a full snapshot in three seconds.
  EXPECT_EQ(secondsToUpdate.load(), 3);
  EXPECT_EQ(firstUpdateTime.load(), 0);

  // Back to English for the other tests.
  for (QAction* item : frmMain->ddmLanguage->actions())
    if (item->objectName() == QStringLiteral("en")) frmMain->ChangeLng(item);
}

TEST_F(Backup, RestoredAccountNameMustPassTheAccountCheck) {
  tdw::TTGZWriter w;
  w.AddFile("tdw.ini", "[Main]\nUserName=evil&key=1#\n");
  tdw::test::FakeDialogs dialogs;
  dialogs.openAnswers = {tdw::FileDialogResult{QString::fromStdString(backupFile(w.BuildTar(tdw::TarFormat::Ustar))), 1}};
  frmMain->actImportSettingsExecute(frmMain->ddmImport);
  EXPECT_EQ(params.userName.get(), QStringLiteral("demo"));
  // The file on disk holds the name in use, so the next start takes it too.
  EXPECT_NE(read("tdw.ini").find("UserName=demo"), std::string::npos) << read("tdw.ini");
  EXPECT_EQ(secondsToUpdate.load(), 3);
}

TEST_F(Backup, MyShipsBackupChangesNothingElse) {
  write("tdw.ini", "[Main]\nUserName=demo\n");
  write("notes", R"([{"MMSI":5,"Note":"mine"}])");
  vesselNotes = {{5u, QStringLiteral("mine")}};
  tdw::TTGZWriter w;
  w.AddFile("myships", kMyShips);
  tdw::test::FakeDialogs dialogs;
  dialogs.openAnswers = {tdw::FileDialogResult{QString::fromStdString(backupFile(w.BuildTar(tdw::TarFormat::Ustar))), 1}};
  frmMain->actImportSettingsExecute(frmMain->ddmImport);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(read("tdw.ini"), "[Main]\nUserName=demo\n");
  EXPECT_EQ(read("notes"), R"([{"MMSI":5,"Note":"mine"}])");
  EXPECT_EQ(vesselNotes.size(), 1u);
  EXPECT_EQ(read("myships"), kMyShips);
}

TEST_F(Backup, DamagedOrEmptyBackupsChangeNothing) {
  write("tdw.ini", "[Main]\nUserName=demo\n");
  write("myships", kMyShips);
  tdw::TTGZWriter good;
  good.AddFile("tdw.ini", "[Main]\nUserName=other\n");
  good.AddFile("myships", R"([{"Text":"Other","Enabled":1,"Data":null,"Childs":null}])");
  const std::string tar = good.BuildTar(tdw::TarFormat::Ustar);
  tdw::TTGZWriter unrelated;
  unrelated.AddFile("readme.txt", "hello");
  for (const std::string& bytes : {tar.substr(0, tar.size() / 2), std::string("no archive"), std::string(),
                                   unrelated.BuildTar(tdw::TarFormat::Ustar)}) {
    tdw::test::FakeDialogs dialogs;
    dialogs.openAnswers = {tdw::FileDialogResult{QString::fromStdString(backupFile(bytes)), 1}};
    frmMain->actImportSettingsExecute(frmMain->ddmImport);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Invalid or empty backup file"));
    EXPECT_EQ(read("tdw.ini"), "[Main]\nUserName=demo\n");
    EXPECT_EQ(read("myships"), kMyShips);
    EXPECT_EQ(params.userName.get(), QStringLiteral("demo"));
    EXPECT_EQ(secondsToUpdate.load(), 60);
  }
  // A cancelled dialog does nothing at all.
  tdw::test::FakeDialogs dialogs;
  frmMain->actImportSettingsExecute(frmMain->ddmImport);
  EXPECT_TRUE(dialogs.messages.empty());
}

}  // namespace

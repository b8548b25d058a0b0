// The Configure and Help menus on the real main window: the account name, what follows the two settings
// windows, and the help entries.
#include "maincommands_fixture.h"

#include "core/inifiles.h"
#include "mainwindow/frmchangelog.h"
#include "mainwindow/mainstate.h"
#include "platform/inifile.h"
#include "support/fakedialogs.h"
#include "support/fakemodal.h"
#include "tools/frmabout.h"
#include "tools/frmconnectionsettings.h"
#include "tools/frmquickhelp.h"
#include "tools/frmvisualizationsettings.h"
#include "widgets/skins.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QMenu>

#include <fstream>
#include <sstream>

namespace {

using tdw::test::MainCommands;

class SettingsCommands : public MainCommands {
 protected:
  void SetUp() override {
    frmMain->StopThreads();  // an accepted account name starts the poll, which would count down here
    params.userName = QStringLiteral("demo");
    secondsToUpdate = 60;
    firstUpdateTime = 1700000000;
    params.lastUpdate = 1700000000u;
    params.staticUpdate = 1700000000u;
  }
  // The countdown was set to `seconds` (a poll started by the command may have counted down since) and the
  // times that make the next poll a full one are zero.
  bool fullSnapshotAsked(int seconds) const {
    frmMain->StopThreads();
    return secondsToUpdate >= 0 && secondsToUpdate <= seconds && firstUpdateTime == 0 && params.lastUpdate == 0u &&
           params.staticUpdate == 0u;
  }
  tdw::test::FakeDialogs dlg;
  tdw::test::FakeModal modal;
};

TEST_F(SettingsCommands, TheMenusHaveEveryEntry) {
  const struct {
    QMenu* menu;
    QAction* entry;
    bool visible;
  } table[] = {{frmMain->dropdownConfigure, frmMain->ddmUserAccount, true},
               {frmMain->dropdownConfigure, frmMain->ddmConnectionSettings, true},
               {frmMain->dropdownConfigure, frmMain->ddmVisualizationSettings, true},
               {frmMain->dropdownConfigure, frmMain->ddmLanguage->menuAction(), true},
               {frmMain->dropdownHelp, frmMain->ddmHelp, true},
               {frmMain->dropdownHelp, frmMain->ddmOnlineHelp, false},
               {frmMain->dropdownHelp, frmMain->ddmChangeLog, false},
               {frmMain->dropdownHelp, frmMain->ddmHomePage, true},
               {frmMain->dropdownHelp, frmMain->ddmAboutTDW, true}};
  for (const auto& row : table) {
    ASSERT_NE(row.entry, nullptr);
    EXPECT_TRUE(row.menu->actions().contains(row.entry)) << row.entry->objectName().toStdString();
    EXPECT_EQ(row.entry->isVisible(), row.visible) << row.entry->objectName().toStdString();
  }
  // The windows each entry opens.
  const struct {
    QAction* entry;
    QDialog* window;
  } windows[] = {{frmMain->actQuickHelp, frmQuickHelp}, {frmMain->actAbout, frmAbout},
                 {frmMain->actChangeLog, frmChangeLog}, {frmMain->actConnectionSettings, frmConnectionSettings},
                 {frmMain->actVisualizationSettings, frmVisualizationSettings}};
  for (const auto& w : windows) {
    modal.shown.clear();
    w.entry->trigger();
    ASSERT_EQ(modal.shown.size(), 1u) << w.entry->objectName().toStdString();
    EXPECT_EQ(modal.shown[0], w.window);
  }
  // The web pages: http or https addresses from the settings only.
  frmMain->actHomePage->trigger();
  frmMain->ddmOnlineHelp->trigger();
  ASSERT_EQ(dlg.openedAddresses.size(), 2u);
  EXPECT_TRUE(dlg.openedAddresses[0].startsWith("http"));
  EXPECT_TRUE(dlg.openedAddresses[1].endsWith("/en/vessel-tracking-system-user-manual.html"));
  EXPECT_TRUE(dlg.messages.empty());

  // Without a browser the address is shown, to be copied.
  dlg.openedAddressesSucceed = false;
  for (QAction* entry : {frmMain->actHomePage, frmMain->ddmOnlineHelp}) {
    dlg.messages.clear();
    dlg.openedAddresses.clear();
    entry->trigger();
    ASSERT_EQ(dlg.openedAddresses.size(), 1u);
    ASSERT_EQ(dlg.messages.size(), 1u) << entry->objectName().toStdString();
    EXPECT_TRUE(dlg.messages[0].text.endsWith(dlg.openedAddresses[0])) << dlg.messages[0].text.toStdString();
  }
}

// The README tells what the Charts menu shows: every entry a user can see by its caption, and not the
// hidden one as an entry of the menu.
TEST_F(SettingsCommands, TheReadmeNamesTheChartsMenuAsItIs) {
  std::ifstream in(std::string(TDW_SOURCE_DIR) + "/README.md");
  ASSERT_TRUE(in) << "README.md";
  std::stringstream all;
  all << in.rdbuf();
  const QString readme = QString::fromStdString(all.str()).simplified();
  const qsizetype at = readme.indexOf(QLatin1String("the Charts menu shows"));
  ASSERT_GE(at, 0);
  const QString sentence = readme.mid(at, readme.indexOf(QLatin1Char('.'), at) - at);
  for (QAction* entry : {frmMain->ddmWorldChart, frmMain->ddmDanubeRiver, frmMain->ddmOSM, frmMain->ddmOSMSimple,
                         frmMain->ddmGmapSat}) {
    ASSERT_TRUE(frmMain->dropdownCharts->actions().contains(entry));
    const QString quoted = QLatin1Char('"') + entry->text() + QLatin1Char('"');
    const bool hidden = entry == frmMain->ddmOSMSimple;  // the Danube entry shows when its data does
    EXPECT_EQ(sentence.contains(quoted), !hidden) << quoted.toStdString() << " in: " << sentence.toStdString();
  }
  EXPECT_FALSE(frmMain->ddmOSMSimple->isVisible());
  EXPECT_FALSE(sentence.contains(QLatin1String("two street-map styles")));
}

TEST_F(SettingsCommands, AccountNamesAreTrimmedCheckedAndAskedAgain) {
  struct Case {
    std::vector<std::optional<QString>> answers;
    std::vector<const char*> errors;  // the messages, in order
    const char* stored;               // nullptr: nothing changes
  };
  const Case cases[] = {
      {{QString("  ab  ")}, {}, "ab"},
      {{QString("A-b_9")}, {}, "A-b_9"},
      {{QString(""), QString("a b"), QString::fromUtf8("é"), QString("a.b"), QString("ok")},
       {"eEmptyUname", "eUnameInvalidChar", "eUnameInvalidChar", "eUnameInvalidChar"},
       "ok"},
      {{QString("   "), std::nullopt}, {"eEmptyUname"}, nullptr},
      {{std::nullopt}, {}, nullptr},
  };
  for (const Case& c : cases) {
    SetUp();
    dlg.messages.clear();
    dlg.inputs.clear();
    dlg.inputAnswers.assign(c.answers.begin(), c.answers.end());
    frmMain->actUserAccount->trigger();
    ASSERT_EQ(dlg.messages.size(), c.errors.size()) << c.answers.size();
    for (std::size_t i = 0; i < c.errors.size(); ++i) {
      EXPECT_EQ(dlg.messages[i].text, translateText(QString::fromLatin1(c.errors[i])));
    }
    EXPECT_EQ(dlg.inputs[0].caption, translateText(QStringLiteral("tQueryUname")));
    EXPECT_EQ(dlg.inputs[0].text, "demo");
    if (dlg.inputs.size() > 1) {
      EXPECT_EQ(dlg.inputs[1].text, c.answers[0]->trimmed());  // as the user left it
    }
    if (!c.stored) {
      EXPECT_EQ(params.userName.get(), "demo");
      EXPECT_EQ(secondsToUpdate, 60);
      continue;
    }
    EXPECT_EQ(params.userName.get(), c.stored);
    EXPECT_EQ(tdw::IniFile(programFile("tdw.ini")).readString("Main", "UserName", ""), c.stored);
    const QByteArray name = QByteArray(c.stored);
    ASSERT_EQ(frmMain->subscribePacket.size(), 17u + name.size());
    EXPECT_EQ(std::string(frmMain->subscribePacket.begin() + 17, frmMain->subscribePacket.end()), name.toStdString());
    EXPECT_TRUE(fullSnapshotAsked(3));
  }
}

TEST_F(SettingsCommands, ConnectionSettingsAskForAFullSnapshotOnlyWhenAccepted) {
  modal.scripts.push_back([](QDialog&) { frmConnectionSettings->btnCancelClick(); });
  frmMain->actConnectionSettingsExecute();
  EXPECT_EQ(secondsToUpdate, 60);
  modal.scripts.push_back([](QDialog&) { frmConnectionSettings->btnOKClick(); });
  frmMain->actConnectionSettingsExecute();
  EXPECT_TRUE(fullSnapshotAsked(3));
}

TEST_F(SettingsCommands, VisualizationSettingsApplyOnOkAndGiveTheSkinBackOnCancel) {
  TSkinManager& skins = SkinManager();
  const QString folder = skins.SkinDirectory();
  skins.SetSkinDirectory(QStringLiteral(TDW_PROGRAM_DIR "/skins_brindlewick"));  // the shipped skins
  const QStringList names = skins.GetSkinNames();
  ASSERT_GE(names.size(), 2);
  settings.skinName = names[0];
  skins.SetSkinName(names[0]);
  settings.satDelayIndex = 3;
  // Another skin shows at once and goes back on Cancel.
  modal.scripts.push_back([&](QDialog&) {
    frmVisualizationSettings->cboxSkins->setCurrentIndex(1);
    frmVisualizationSettings->cboxSkinsChange();
    EXPECT_EQ(skins.SkinName(), names[1]);
    frmVisualizationSettings->btnCancelClick();
  });
  frmMain->actVisualizationSettingsExecute();
  EXPECT_EQ(skins.SkinName(), names[0]);
  EXPECT_EQ(secondsToUpdate, 60);

  // OK with another skin and another age limit: stored, saved and a full snapshot.
  modal.scripts.push_back([&](QDialog&) {
    frmVisualizationSettings->cboxSkins->setCurrentIndex(1);
    frmVisualizationSettings->cboxSkinsChange();
    frmVisualizationSettings->satDelayItems->button(2)->setChecked(true);
    frmVisualizationSettings->btnOKClick();
  });
  frmMain->actVisualizationSettingsExecute();
  EXPECT_EQ(settings.skinName, names[1]);
  EXPECT_EQ(settings.satDelayIndex, 2);
  EXPECT_EQ(settings.satDelay, 12);
  EXPECT_TRUE(fullSnapshotAsked(3));
  const tdw::IniFile ini(programFile("tdw.ini"));
  EXPECT_EQ(ini.readString("Settings", "SkinName", ""), names[1]);
  EXPECT_EQ(ini.readInteger("Settings", "SatDelay", -1), 2);
  skins.SetSkinName(names[0]);
  settings.skinName = names[0];
  skins.SetSkinDirectory(folder);
}

}  // namespace

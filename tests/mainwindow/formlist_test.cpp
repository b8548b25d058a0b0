// The viewer's windows as a whole: created once in their fixed order by the start-up, found by the
// translator through their language-file sections, and destroyed at exit.
#include "mainwindow/formlist.h"

#include "core/globals.h"
#include "core/startup.h"
#include "core/translator.h"
#include "support/containers.h"
#include "chart/frameatondetails.h"
#include "mainwindow/framedimscreen.h"
#include "mainwindow/frameerrormessage.h"
#include "mainwindow/framesearchresult.h"
#include "mainwindow/frmchangelog.h"
#include "mainwindow/frmmain.h"
#include "mainwindow/frmpersonalmessage.h"
#include "tools/frmabout.h"
#include "tools/frmconnectionsettings.h"
#include "tools/frmfavorites.h"
#include "tools/frmfilteraistypes.h"
#include "tools/frminmarsatdetails.h"
#include "tools/frmmanagemyships.h"
#include "tools/frmmyshipsfilter.h"
#include "tools/frmmyshipsselectgroup.h"
#include "tools/frmportimage.h"
#include "tools/frmquickhelp.h"
#include "tools/frmrefpointedit.h"
#include "tools/frmrefpoints.h"
#include "tools/frmselection.h"
#include "tools/frmshipinfo.h"
#include "tools/frmtrafficanalysis.h"
#include "tools/frmtriggers.h"
#include "tools/frmvisualizationsettings.h"
#include "widgets/framenotes.h"

#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QWidget>
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

// Every shipped JSON source (data/json/...) as a member of a json.dat, the way the data build packs them.
tdw::test::Members shippedJson() {
  // Each member is named by its path below data/json with forward slashes, so the names come out
  // the same on every platform, and it holds the file's bytes whole.
  tdw::test::Members members;
  const fs::path root = fs::path(TDW_SOURCE_DIR) / "data/json";
  // Directories are skipped and only regular files become members, in whatever order the directory
  // iterator yields them.
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    members.emplace_back(fs::relative(e.path(), root).generic_string(), tdw::test::readFileBytes(e.path()));
  }
  return members;
}

// Every test gets a fresh temporary folder as the executable folder. The global startup failure is
// cleared before and after each test, and TearDown destroys the forms, so one test's windows or
// failure never reach the next.
class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    folder_ = fs::path(dir_.path().toStdString());
    // The tests write json.dat into this folder, and the test without it expects the failure
    // reason to name json.dat.
    params.exeFolder = QString::fromStdString(folder_.string() + "/");
    // The failure state is global, so a failure left by an earlier test would otherwise show in
    // this one.
    tdw::ClearStartupFailure();
  }
  void TearDown() override {
    // This runs even when a test's assertion returned early after CreateForms had built windows.
    tdw::DestroyForms();
    tdw::ClearStartupFailure();
    params.exeFolder.clear();
  }
  // The temporary folder, with the json.dat written into it, is removed when the fixture is
  // destroyed.
  QTemporaryDir dir_;
  fs::path folder_;
};

// Pairs the object name a window must carry with the value its global pointer holds when allForms
// is called; it is a copy, so a later call is needed to see pointers change.
struct Named {
  const char* name;
  QWidget* widget;
};

// Declared here so the tests can use it; the list is defined at the end of the file.
std::vector<Named> allForms();

}  // namespace

TEST_F(FormsTest, CreatesEveryWindowOnceAndDestroysThemAll) {
  tdw::test::writeContainer(folder_ / "json.dat", shippedJson());
  // On failure, the startup's own reason is printed with the assertion.
  ASSERT_TRUE(tdw::CreateForms()) << tdw::StartupFailureReason().toStdString();
  EXPECT_TRUE(tdw::FormsCreated());

  std::set<QWidget*> distinct;
  for (const Named& f : allForms()) {
    SCOPED_TRACE(f.name);
    ASSERT_NE(f.widget, nullptr);
    EXPECT_EQ(f.widget->objectName(), QString(f.name));  // the translator finds a window by its form name
    // The main window takes the AtoN details frame as its child once it has started; the rest float free.
    if (f.widget == static_cast<QWidget*>(frameAtonDetails)) {
      EXPECT_EQ(f.widget->parentWidget(), static_cast<QWidget*>(frmMain));
    } else {
      EXPECT_EQ(f.widget->parentWidget(), nullptr);
    }
    EXPECT_TRUE(f.widget->isHidden());
    distinct.insert(f.widget);
  }
  // There are 25 entries in allForms, so 25 distinct pointers means no two names share one window.
  EXPECT_EQ(distinct.size(), 25u);
  EXPECT_EQ(frmMain->windowTitle(), ApplicationTitle());
  EXPECT_NE(qobject_cast<QMainWindow*>(frmMain), nullptr);
  EXPECT_NE(qobject_cast<QDialog*>(frmShipInfo), nullptr);

  // The main window makes frames its children; they still outlive it and are freed once.
  frameAtonDetails->setParent(frmMain);
  frameErrorMessage->setParent(frmMain);
  // After this, a fresh allForms call must read every global pointer as null, including the two
  // frames just reparented.
  tdw::DestroyForms();
  EXPECT_FALSE(tdw::FormsCreated());
  // allForms is called again here so that it reads the pointers as they are now, not as they were
  // at creation.
  for (const Named& f : allForms()) EXPECT_EQ(f.widget, nullptr) << f.name;
}

// A label shows "&&" as two ampersands unless it names a buddy (then it is one shown "&"): no caption of
// any window shows a doubled one, in English as the language file gives it.
TEST_F(FormsTest, NoCaptionShowsADoubledAmpersand) {
  tdw::test::writeContainer(folder_ / "json.dat", shippedJson());
  ASSERT_TRUE(tdw::CreateForms()) << tdw::StartupFailureReason().toStdString();
  for (const Named& f : allForms()) {
    for (const QLabel* label : f.widget->findChildren<QLabel*>()) {
      if (label->buddy()) continue;
      EXPECT_FALSE(label->text().contains(QLatin1String("&&")))
          << f.name << "." << label->objectName().toStdString() << ": " << label->text().toStdString();
    }
  }
  // This caption holds a single ampersand, so the loop above is shown to pass on a real "&" and
  // not merely because no caption has one.
  const auto* club = frmSelection->findChild<QLabel*>(QStringLiteral("lblC_PI"));
  ASSERT_NE(club, nullptr);
  EXPECT_EQ(club->text(), QStringLiteral("P&I club"));
}

TEST_F(FormsTest, EachLanguageSectionHasItsWindow) {
  tdw::test::writeContainer(folder_ / "json.dat", shippedJson());
  ASSERT_TRUE(tdw::CreateForms());
  // A few sections are checked against the exact window they must name.
  const std::pair<const char*, QWidget*> expected[] = {
      {"MainForm", frmMain}, {"ShipInfoForm", frmShipInfo}, {"TrafficAnalysisForm", frmTrafficAnalysis},
  };
  for (const auto& [section, form] : expected) EXPECT_EQ(tdw::FormOfSection(section), form) << section;
  std::set<QWidget*> distinct;
  // Every section the translator knows must map to a window, and the set's size equal to the
  // section count shows that no two sections share one.
  for (const char* section : CTranslator::FormSections) {
    QWidget* form = tdw::FormOfSection(section);
    EXPECT_NE(form, nullptr) << section;
    distinct.insert(form);
  }
  EXPECT_EQ(distinct.size(), CTranslator::FormSections.size());
  // "AboutForm" is not among the sections, and "mainform" shows that the lookup is case-sensitive.
  EXPECT_EQ(tdw::FormOfSection("AboutForm"), nullptr);
  EXPECT_EQ(tdw::FormOfSection("mainform"), nullptr);
}

// The shipped English file names only components that exist in their windows, and its titles reach them.
TEST_F(FormsTest, EnglishSectionsMatchTheWindows) {
  tdw::test::writeContainer(folder_ / "json.dat", shippedJson());
  CTranslator t;
  ASSERT_TRUE(tdw::CreateForms());
  // The translator is given the lookup so that TranslateForms can reach each window by its section
  // name.
  t.SetFormLookup(tdw::FormOfSection);

  ASSERT_NE(t.Document, nullptr);
  for (const char* section : CTranslator::FormSections) {
    SCOPED_TRACE(section);
    const cJSON* s = cJSON_GetObjectItemCaseSensitive(t.Document, section);
    ASSERT_TRUE(cJSON_IsObject(s));
    QWidget* form = tdw::FormOfSection(section);
    const cJSON* member = nullptr;
    cJSON_ArrayForEach(member, s) {
      // FormTitle holds the window's title rather than naming a component; every other member must
      // match the objectName of some descendant, compared without case, unlike the section names.
      if (QString(member->string) == "FormTitle") continue;
      bool found = false;
      for (QObject* o : form->findChildren<QObject*>()) {
        found = found || o->objectName().compare(member->string, Qt::CaseInsensitive) == 0;
      }
      EXPECT_TRUE(found) << "no component " << member->string;
    }
  }
  // After translation, the ship info window takes its title from the file, while the main window
  // keeps the application title.
  t.TranslateForms();
  EXPECT_EQ(frmShipInfo->windowTitle(), QString("Ship Info"));
  EXPECT_EQ(frmMain->windowTitle(), ApplicationTitle());
}

TEST_F(FormsTest, WithoutJsonDatTheStartStopsAfterTheMainWindow) {
  // No json.dat has been written, so the start fails.
  ASSERT_FALSE(tdw::CreateForms());
  EXPECT_FALSE(tdw::FormsCreated());
  EXPECT_TRUE(tdw::StartupFailed());
  const QString reason = tdw::StartupFailureReason();
  EXPECT_TRUE(reason.startsWith("No such file: ")) << reason.toStdString();
  EXPECT_TRUE(reason.contains("json.dat")) << reason.toStdString();
  // Per allForms' creation order, the error frame comes first and the main window sixth; both
  // exist, while the seventh (traffic analysis) and the last are never created.
  EXPECT_NE(frameErrorMessage, nullptr);
  EXPECT_NE(frmMain, nullptr);
  EXPECT_EQ(frmTrafficAnalysis, nullptr);
  EXPECT_EQ(frmPersonalMessage, nullptr);
}

namespace {

// In creation order.
std::vector<Named> allForms() {
  // The tests rely on this order: the failing start is expected to leave exactly the entries up to
  // frmMain created.
  return {
      {"frameErrorMessage", frameErrorMessage},
      {"frameAtonDetails", frameAtonDetails},
      {"frameNotes", frameNotes},
      {"frameDimScreen", frameDimScreen},
      {"frameSearchResult", frameSearchResult},
      {"frmMain", frmMain},
      {"frmTrafficAnalysis", frmTrafficAnalysis},
      {"frmTriggers", frmTriggers},
      {"frmPortImage", frmPortImage},
      {"frmConnectionSettings", frmConnectionSettings},
      {"frmVisualizationSettings", frmVisualizationSettings},
      {"frmQuickHelp", frmQuickHelp},
      {"frmChangeLog", frmChangeLog},
      {"frmAbout", frmAbout},
      {"frmFavorites", frmFavorites},
      {"frmShipInfo", frmShipInfo},
      {"frmSelection", frmSelection},
      {"frmRefPoints", frmRefPoints},
      {"frmRefPointEdit", frmRefPointEdit},
      {"frmMyshipsSelectGroup", frmMyshipsSelectGroup},
      {"frmManageMyShips", frmManageMyShips},
      {"frmFilterAISTypes", frmFilterAISTypes},
      {"frmInmarsatDetails", frmInmarsatDetails},
      {"frmMyShipsFilter", frmMyShipsFilter},
      {"frmPersonalMessage", frmPersonalMessage},
  };
}

}  // namespace

// Every tool window that lists times or has narrow captions, under each shipped skin and at its minimum
// size: no caption, header or time is cut. TDW_SCREENSHOT_DIR, when set, gets a picture of every page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTreeWidget>

#include <functional>
#include <memory>

#include "support/cuttexts.h"
#include "toolwindow_fixture.h"
#include "tools/frmmyshipsfilter.h"
#include "tools/frmselection.h"
#include "tools/frmshipinfo.h"
#include "tools/frmtrafficanalysis.h"
#include "tools/frmtriggers.h"
#include "tools/frmvisualizationsettings.h"
#include "tools/trafficdata.h"
#include "widgets/columnwidth.h"
#include "widgets/skins.h"

namespace {

// The particulars without blocking.
class ShipInfoShown : public TfrmShipInfo {
 protected:
  void runModal() override {
    show();
    runActivateForTest();
  }
};

class WindowLayouts : public tdw::test::ToolWindowFixture {
 protected:
  void SetUp() override {
    ToolWindowFixture::SetUp();
    folder_ = SkinManager().SkinDirectory();
    SkinManager().SetSkinDirectory(QStringLiteral(TDW_PROGRAM_DIR "/skins_brindlewick"));
  }
  void TearDown() override {
    SkinManager().SetSkinDirectory(folder_);
    qApp->setStyleSheet(QString());
    ToolWindowFixture::TearDown();
  }

  // Shows `window` at its minimum size under every shipped skin (by `open`, else as the window itself
  // shows), brings every page of its tab controls up in turn and checks it; `fill` runs before each check
  // (lists emptied by a page change).
  void checkEverySkin(TToolWindow& window, const QString& name, const std::function<void()>& fill,
                      const tdw::test::WholeColumns& whole = {}, const std::function<void()>& open = {}) {
    for (const QString& skin : TSkinManager::BuiltInSkins()) {
      SkinManager().SetSkinName(skin);
      if (open) {
        open();
      } else {
        if (!window.isVisible()) window.show();
        window.runActivateForTest();
      }
      window.resize(window.minimumSizeHint().expandedTo(window.minimumSize()));
      int shot = 0;
      const auto check = [&] {
        if (fill) fill();
        QApplication::processEvents();
        const QStringList cut = tdw::test::CutTexts(window, whole);
        EXPECT_TRUE(cut.isEmpty()) << name.toStdString() << " under " << skin.toStdString() << ":\n"
                                   << cut.join(QLatin1Char('\n')).toStdString();
        if (const char* dir = std::getenv("TDW_SCREENSHOT_DIR"))
          window.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("%1-%2-%3.png").arg(name, skin).arg(shot++)));
      };
      check();
      for (QTabWidget* tabs : window.findChildren<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
          if (!tabs->isTabEnabled(i)) continue;
          // The pages that hold this control first, then its page i.
          for (QWidget* w = tabs; w && w != &window; w = w->parentWidget())
            if (auto* outer = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
              outer->setCurrentWidget(w);
          tabs->setCurrentIndex(i);
          check();
        }
      }
    }
    window.hide();
  }

 private:
  QString folder_;
};

// Rows of the widest time texts in every empty list: the lists' time columns must hold them.
void fillTimes(QWidget& window, const QStringList& times, int column) {
  for (QTreeWidget* list : window.findChildren<QTreeWidget*>()) {
    if (list->topLevelItemCount() > 0) continue;
    for (const QString& time : times) {
      auto* item = new QTreeWidgetItem(list);
      item->setText(column, time);
    }
  }
}

TEST_F(WindowLayouts, TrafficAnalysisShowsWholeTimes) {
  loadAllPorts();
  TfrmTriggers triggers;
  TfrmTrafficAnalysis window;
  window.Query = [](ServerRequest&) { return false; };
  const QStringList times = tdw::TimeTextsOfAYear([](std::int64_t t) { return tdw::traffic::TrafficTimeText(t, true); });
  tdw::test::WholeColumns whole;
  for (const QTreeWidget* list : window.findChildren<QTreeWidget*>()) whole.emplace_back(list, 0);
  checkEverySkin(window, QStringLiteral("traffic"), [&] { fillTimes(window, times, 0); }, whole);
}

TEST_F(WindowLayouts, ParticularsShowWholeCaptionsAndPortCallTimes) {
  storeFleet(true);
  const auto v = Pick([](const tdw::SimVessel& s) { return s.imo != 0 && !s.sart; });
  ShipInfoShown window;
  const auto open = [&] {
    window.hide();
    window.ShowVessel(v.mmsi, v.imo);
    ASSERT_GT(window.lvPorts->topLevelItemCount(), 0);
  };
  checkEverySkin(window, QStringLiteral("particulars"), nullptr, {{window.lvPorts, 1}, {window.lvPorts, 2}}, open);
}

TEST_F(WindowLayouts, SelectionNotificationsMyShipsFilterAndSettingsShowWholeCaptions) {
  TfrmTriggers triggers;
  triggers.Query = [](ServerRequest&) { return false; };
  checkEverySkin(triggers, QStringLiteral("notifications"), nullptr);
  TfrmSelection selection;
  selection.Query = [](ServerRequest&) { return false; };
  checkEverySkin(selection, QStringLiteral("selection"), nullptr);
  TfrmMyShipsFilter filter;
  checkEverySkin(filter, QStringLiteral("myshipsfilter"), nullptr);
  TfrmVisualizationSettings settingsWindow;
  checkEverySkin(settingsWindow, QStringLiteral("settings"), nullptr);
}

}  // namespace

// The visualization settings window: loading every field, the check of the vector length on OK, the
// colours and presets, the zoom speed labels and the age limit of satellite positions.
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QImage>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include "core/datatables.h"
#include "core/globals.h"
#include "core/startup.h"
#include "core/translator.h"
#include "platform/color.h"
#include "support/fakedialogs.h"
#include "tools/frmvisualizationsettings.h"
#include "widgets/skins.h"

#include <utility>
#include <vector>

namespace {

class VisualizationSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = settings;
    settings.speedVector = 15;
    settings.speedKmh = true;
    settings.autoCaptions = true;
    settings.autoFlags = false;
    settings.coordinates = 2;
    settings.antialiasing = false;
    settings.shipVis = 1;
    settings.invertedWheel = true;
    settings.zoomSpeed = 19;
    settings.utcTime = true;
    settings.seaColor = 14808280;
    settings.coastLineColor = 6318687;
    settings.coastFillColor = 8111564;
    settings.satDelayIndex = 3;
    settings.satDelay = 24;
    window = new TfrmVisualizationSettings();
  }
  void TearDown() override {
    delete window;
    settings = saved_;
  }
  void open() {
    window->show();
    window->runActivateForTest();
  }
  // The colour a panel shows in its middle.
  static QColor shown(QWidget* panel) {
    // Grabs the panel's rendering and samples its centre pixel, so a 40 x 20 panel is read at (20,
    // 10); borders and skin padding at the edges do not affect the result.
    return panel->grab().toImage().pixelColor(panel->width() / 2, panel->height() / 2);
  }
  // Only these fields are compared: autoFlags and invertedWheel are left out.
  static bool same(const TSETTINGS& a, const TSETTINGS& b) {
    return a.speedVector == b.speedVector && a.speedKmh == b.speedKmh && a.autoCaptions == b.autoCaptions &&
           a.coordinates == b.coordinates && a.antialiasing == b.antialiasing && a.shipVis == b.shipVis &&
           a.zoomSpeed == b.zoomSpeed && a.utcTime == b.utcTime && a.seaColor == b.seaColor &&
           a.coastLineColor == b.coastLineColor && a.coastFillColor == b.coastFillColor &&
           a.satDelayIndex == b.satDelayIndex && a.satDelay == b.satDelay;
  }

  // Records the messages the window shows and answers colour picks from colorAnswers, one entry
  // per pick in order.
  tdw::test::FakeDialogs dlg;
  // Built in SetUp after the settings are written and deleted in TearDown, before the saved
  // settings are restored.
  TfrmVisualizationSettings* window = nullptr;
  TSETTINGS saved_;
};

// Expects the fields to hold the fixture's settings only after open(), which shows the window and
// runs its activation.
TEST_F(VisualizationSettingsTest, LoadsEveryFieldWithItsInversions) {
  open();
  EXPECT_EQ(window->txtVectorLen->text(), "15");
  EXPECT_TRUE(window->radioKMH->isChecked());
  EXPECT_TRUE(window->chkAutoCaptions->isChecked());
  EXPECT_EQ(window->coordinatesItems->checkedId(), 2);
  EXPECT_EQ(window->antialiasingItems->checkedId(), 1);  // antialiasing off is item 1
  EXPECT_EQ(window->shipVisItems->checkedId(), 1);
  EXPECT_TRUE(window->chkInverted->isChecked());
  EXPECT_EQ(window->trackZoomSpeed->value(), 19);
  // utcTime true is expected as item 1 of the time choice.
  EXPECT_EQ(window->timeItems->checkedId(), 1);
  EXPECT_EQ(window->satDelayItems->checkedId(), 3);
  EXPECT_EQ(window->SeaColor(), 14808280u);
  EXPECT_EQ(shown(window->pnlSeaColor), tdw::winColorToQColor(14808280));
  // Button 2 carries the 12 label; choosing it stores a satDelay of 12, as the OK test checks.
  EXPECT_EQ(window->satDelayItems->button(2)->text(), translateText(QStringLiteral("tFrmVSettingsSatDelay12")));
  EXPECT_FALSE(window->Accepted);
}

TEST_F(VisualizationSettingsTest, VectorLengthIsCheckedAndNothingIsStoredBeforeOk) {
  const struct {
    const char* text;
    bool accepted;
    int stored;
  } table[] = {{"abc", true, 10}, {"120", true, 120}, {"0", true, 0}, {"121", false, 0}, {"-1", false, 0}};
  for (const auto& row : table) {
    // An accepted row has stored its own value, so each row starts again from 15 and reloads it
    // with open().
    settings.speedVector = 15;
    open();
    window->txtVectorLen->setText(row.text);
    window->btnDefaultTDWClick();  // a preset changes only the panels
    // The preset has changed only the panels so far; the global setting keeps the fixture's colour
    // until OK.
    EXPECT_EQ(settings.seaColor, 14808280);
    window->btnOKClick();
    EXPECT_EQ(window->Accepted, row.accepted) << row.text;
    if (row.accepted) {
      EXPECT_EQ(settings.speedVector, row.stored) << row.text;
      EXPECT_EQ(settings.seaColor, 16777135);
      // Puts the fixture colour back so the next row's check before OK holds again.
      settings.seaColor = 14808280;
      continue;
    }
    EXPECT_EQ(dlg.messages.back().text, translateText(QStringLiteral("eFrmVSettingsVVector")));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->txtVectorLen->text(), row.text);  // the entries stay for correcting
    // Snapshot taken after the refused OK, to show that Cancel stores nothing either.
    const TSETTINGS before = settings;
    QTest::keyClick(window, Qt::Key_Escape);  // Cancel
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->Accepted);
    EXPECT_TRUE(same(settings, before));
    EXPECT_EQ(settings.speedVector, 15);
  }
}

TEST_F(VisualizationSettingsTest, OkStoresEveryFieldColoursZoomSpeedAndTheAgeLimit) {
  open();
  window->lblC_FastClick();  // 19 -> 20, the bar keeps 10 to 20
  EXPECT_EQ(window->trackZoomSpeed->value(), 20);
  // From 11, one step slower reaches the bar's lower end of 10.
  window->trackZoomSpeed->setValue(11);
  window->lblC_SlowClick();
  EXPECT_EQ(window->trackZoomSpeed->value(), 10);
  // The first answer goes to the sea panel; the second, nullopt, stands for the colour dialog
  // closed without a choice.
  dlg.colorAnswers = {QColor(1, 2, 3), std::nullopt};
  window->pnlSeaColorClick();
  window->pnlCoastFillColorClick();  // closed without a choice: unchanged
  EXPECT_EQ(window->SeaColor(), tdw::winRGB(1, 2, 3));
  window->radioKnots->setChecked(true);
  window->antialiasingItems->button(0)->setChecked(true);
  window->timeItems->button(0)->setChecked(true);
  window->satDelayItems->button(2)->setChecked(true);
  window->btnOKClick();
  ASSERT_TRUE(window->Accepted);
  EXPECT_FALSE(settings.speedKmh);
  EXPECT_TRUE(settings.antialiasing);
  EXPECT_FALSE(settings.utcTime);
  EXPECT_EQ(settings.zoomSpeed, 10);
  // Stored as the signed 32-bit form of the RGB value the panel holds.
  EXPECT_EQ(settings.seaColor, static_cast<std::int32_t>(tdw::winRGB(1, 2, 3)));
  EXPECT_EQ(settings.coastFillColor, 8111564);
  EXPECT_EQ(settings.satDelayIndex, 2);
  EXPECT_EQ(settings.satDelay, 12);
  // The ENC preset's values as stored.
  open();
  window->btnDefaultENCDayClick();
  EXPECT_EQ(window->SeaColor(), 14808280u);
  EXPECT_EQ(window->CoastLineColor(), 6318687u);
  EXPECT_EQ(window->CoastFillColor(), 8111564u);
}

// A skin restyles every window; the colour panels keep showing their colours, through every skin chosen
// in the window's list and back.
TEST_F(VisualizationSettingsTest, ColourPanelsKeepTheirColoursThroughEverySkin) {
  // The skin manager is shared, so its folder is saved here and restored with an empty application
  // style sheet at the end.
  TSkinManager& skins = SkinManager();
  const QString folder = skins.SkinDirectory();
  skins.SetSkinDirectory(QStringLiteral(TDW_PROGRAM_DIR "/skins_brindlewick"));
  // Recreated so the skin list is read from the shipped folder set above.
  delete window;
  window = new TfrmVisualizationSettings();  // its skin list comes from the folder
  open();
  // At least three skins are needed for the walk down and back to pass through a middle one.
  ASSERT_GE(window->cboxSkins->count(), 3);
  window->cboxSkins->setFocus();
  // Home selects the first skin, the starting point of the walk.
  QTest::keyClick(window->cboxSkins, Qt::Key_Home);
  const std::pair<QFrame*, QColor> panels[] = {{window->pnlSeaColor, tdw::winColorToQColor(14808280)},
                                               {window->pnlCoastLineColor, tdw::winColorToQColor(6318687)},
                                               {window->pnlCoastFillColor, tdw::winColorToQColor(8111564)}};
  // Down the list to its end, then back up to the first skin.
  const auto steps = static_cast<std::size_t>(window->cboxSkins->count() - 1);
  std::vector<Qt::Key> keys(steps, Qt::Key_Down);
  keys.insert(keys.end(), steps, Qt::Key_Up);
  for (const Qt::Key key : keys) {
    QTest::keyClick(window->cboxSkins, key);
    // Choosing from the list must switch the skin at once; otherwise the colour checks below would
    // test the wrong skin.
    ASSERT_EQ(skins.SkinName(), window->cboxSkins->currentText());
    for (const auto& [panel, colour] : panels)
      EXPECT_EQ(shown(panel), colour) << panel->objectName().toStdString() << " under " << skins.SkinName().toStdString();
  }
  skins.SetSkinDirectory(folder);
  qApp->setStyleSheet(QString());
}

}  // namespace

// The main window's commands for favourite views, reference points, panning, the chart's pop-up menu, the
// screenshot and the dimming, on the real main window.
#include "maincommands_fixture.h"

#include "chart/chartglobals.h"
#include "core/datatables.h"
#include "core/mercator.h"
#include "core/tilecoords.h"
#include "mainwindow/framedimscreen.h"
#include "platform/cad/cad.h"
#include "platform/gcctime.h"
#include "platform/inifile.h"
#include "support/fakedialogs.h"
#include "support/fakemodal.h"
#include "tools/frmfavorites.h"
#include "tools/frmrefpoints.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QTemporaryDir>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSlider>
#include <QTest>
#include <QToolButton>

namespace {

using tdw::test::MainCommands;

class PlacesCommands : public MainCommands {
 protected:
  void SetUp() override {
    tileMode = false;
    favoriteViews.clear();
    refPoints.clear();
    currentRefPoint = -1;
    frmMain->FillFavorites();
  }
  void TearDown() override {
    tileMode = false;
    favoriteViews.clear();
    refPoints.clear();
    currentRefPoint = -1;
    tdw::setClockForTesting(nullptr);
  }
  static void viewOf(double& left, double& bottom, double& right, double& top) {
    ASSERT_TRUE(CadGetWinRect(cadDrawing, &left, &bottom, &right, &top));
  }
  tdw::test::FakeDialogs dlg;
  tdw::test::FakeModal modal;
};

TEST_F(PlacesCommands, ShortcutsOfTheCommands) {
  const struct {
    QAction* action;
    QKeySequence key;
  } table[] = {{frmMain->actNextView, QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
               {frmMain->actPrevView, QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
               {frmMain->actPanLeft, QKeySequence(Qt::CTRL | Qt::Key_Left)},
               {frmMain->actPanRight, QKeySequence(Qt::CTRL | Qt::Key_Right)},
               {frmMain->actPanUp, QKeySequence(Qt::CTRL | Qt::Key_Up)},
               {frmMain->actPanDown, QKeySequence(Qt::CTRL | Qt::Key_Down)}};
  for (const auto& row : table) {
    ASSERT_NE(row.action, nullptr);
    EXPECT_EQ(row.action->shortcut(), row.key) << row.action->objectName().toStdString();
    EXPECT_TRUE(frmMain->actions().contains(row.action)) << row.action->objectName().toStdString();
  }
}

TEST_F(PlacesCommands, PanMovesTheViewByTheKitsCommands) {
  const struct {
    QAction* action;
    int dx, dy;  // the sign the view's centre moves by
  } table[] = {{frmMain->actPanLeft, -1, 0}, {frmMain->actPanRight, 1, 0}, {frmMain->actPanUp, 0, 1},
               {frmMain->actPanDown, 0, -1}};
  for (const auto& row : table) {
    ASSERT_TRUE(CadViewRect(cadDrawing, cadWindow, -1e6, -1e6, 1e6, 1e6));
    double l0, b0, r0, t0, l1, b1, r1, t1;
    viewOf(l0, b0, r0, t0);
    row.action->trigger();
    viewOf(l1, b1, r1, t1);
    const double mx = (l1 + r1) / 2 - (l0 + r0) / 2;
    const double my = (b1 + t1) / 2 - (b0 + t0) / 2;
    EXPECT_EQ(mx > 0 ? 1 : mx < 0 ? -1 : 0, row.dx) << row.action->objectName().toStdString();
    EXPECT_EQ(my > 0 ? 1 : my < 0 ? -1 : 0, row.dy) << row.action->objectName().toStdString();
  }
}

TEST_F(PlacesCommands, FavouritesBoxFollowsTheTableAndNextAndPreviousWrap) {
  frmMain->actNextViewExecute();  // none: nothing happens
  frmMain->actPrevViewExecute();
  EXPECT_EQ(frmMain->cmbFavorites->count(), 0);
  favoriteViews = {{"A", 10, 20, 0, 10, 15, 5, 6}, {"B", 40, 50, 10, 20, 45, 15, 6}, {"C", -10, 0, -20, -10, -5, -15, 6}};
  // The favourite views window refills the box when it closes.
  modal.scripts.push_back([](QDialog&) { frmFavorites->btnCloseClick(); });
  frmMain->actFavoritesExecute();
  ASSERT_EQ(modal.shown.size(), 1u);
  EXPECT_EQ(modal.shown[0], frmFavorites);
  ASSERT_EQ(frmMain->cmbFavorites->count(), 3);
  EXPECT_EQ(frmMain->cmbFavorites->itemText(1), "B");
  const int expected[] = {0, 1, 2, 0};
  for (int e : expected) {
    frmMain->actNextViewExecute();
    EXPECT_EQ(frmMain->cmbFavorites->currentIndex(), e);
  }
  frmMain->actPrevViewExecute();
  EXPECT_EQ(frmMain->cmbFavorites->currentIndex(), 2);  // before the first: the last
  // The vector chart shows the view's rectangle.
  double l, b, r, t;
  viewOf(l, b, r, t);
  EXPECT_LE(l, LonToX(-20, 0) + 1);
  EXPECT_GE(r, LonToX(-10, 0) - 1);
  EXPECT_LE(b, LatToY(-10, 0) + 1);
  EXPECT_GE(t, LatToY(0, 0) - 1);
}

TEST_F(PlacesCommands, ATileChartComputesAnUnknownZoomOnceAndSavesIt) {
  favoriteViews = {{"Old", 50, 51, 0, 1, 50.5, 0.5, -1}, {"Flat", 10, 10, 0, 1, 10, 0.5, -1}};
  frmMain->FillFavorites();
  tileMode = true;
  int width = 0, height = 0;
  CadGetWindowSize(cadWindow, &width, &height);
  frmMain->cmbFavorites->setCurrentIndex(0);
  frmMain->actSelectFavoriteExecute();
  EXPECT_EQ(favoriteViews[0].Zoom, FavoriteViewZoom(50, 51, height));
  const tdw::IniFile ini(programFile("tdw.ini"));
  EXPECT_EQ(ini.readInteger("FavoriteViews", "Zoom_0", 0), favoriteViews[0].Zoom);
  EXPECT_EQ(frmMain->cmbFavorites->currentIndex(), 0);  // the box kept its choice
  // A view without a span gets the widest zoom instead of a division by zero.
  frmMain->cmbFavorites->setCurrentIndex(1);
  frmMain->actSelectFavoriteExecute();
  EXPECT_EQ(favoriteViews[1].Zoom, MinTileZoom);
}

TEST_F(PlacesCommands, ReferencePointsAreSavedAndShownWhenTheWindowCloses) {
  refPoints.resize(1);
  refPoints[0].name = "Home %s %n";  // format characters in a name are text
  refPoints[0].point.SetLat(45);
  refPoints[0].point.SetLon(13);
  frmMain->lblBearing->setText("12");
  modal.scripts.push_back([](QDialog&) { frmRefPoints->lstRP->setCurrentRow(0); });
  frmMain->actRefPointsExecute();
  EXPECT_EQ(currentRefPoint, 0);
  EXPECT_NE(frmMain->lblRange->toolTip().indexOf("Home %s %n"), -1);
  EXPECT_NE(frmMain->lblBearing->toolTip().indexOf("Home %s %n"), -1);
  EXPECT_EQ(tdw::IniFile(programFile("tdw.ini")).readString("ReferencePoints", "Name1", ""), "Home %s %n");

  // Without an active point: "N/A" and the hint that says so. A click on a label opens the window.
  modal.scripts.push_back([](QDialog&) { currentRefPoint = -1; });
  QTest::mouseClick(frmMain->lblRangeCaption, Qt::LeftButton);
  EXPECT_EQ(modal.shown.size(), 2u);
  EXPECT_EQ(frmMain->lblRange->text(), "N/A");
  EXPECT_EQ(frmMain->lblBearing->text(), "N/A");
  EXPECT_EQ(frmMain->lblBearing->toolTip(), translateText(QStringLiteral("hLblNoRefPoint")));
  QTest::mousePress(frmMain->lblBearing, Qt::LeftButton);
  EXPECT_EQ(modal.shown.size(), 3u);
}

TEST_F(PlacesCommands, ScreenshotIsAPngOrABitmapByTheChosenFilterWithItsTimeStamp) {
  tdw::setClockForTesting([] { return std::int64_t{1700000000}; });
  settings.utcTime = true;
  QTemporaryDir out;
  const struct {
    int filter;
    const char* name;
    const char* format;
  } table[] = {{2, "shot.png", "png"}, {1, "shot.bmp", "bmp"}};
  for (const auto& row : table) {
    const QString file = out.path() + "/" + row.name;
    dlg.saveAnswers = {tdw::FileDialogResult{file, row.filter}};
    frmMain->actSaveScreenshotExecute();
    ASSERT_EQ(dlg.saveRequests.size(), static_cast<std::size_t>(row.filter == 2 ? 1 : 2));
    const tdw::FileDialogRequest& request = dlg.saveRequests.back();
    EXPECT_EQ(request.title, "Save screenshot as ...");
    EXPECT_EQ(request.filter, "Bitmap files (*.bmp)|*.bmp|PNG files (*.png)|*.png");
    EXPECT_EQ(request.filterIndex, 2);
    EXPECT_EQ(request.defaultSuffix, "bmp");
    EXPECT_EQ(request.folder, params.exeFolder);
    QImage image;
    ASSERT_TRUE(image.load(file, row.format)) << row.name;
    int width = 0, height = 0;
    CadGetWindowSize(cadWindow, &width, &height);
    EXPECT_EQ(image.size(), QSize(width, height));
    // The stamp's white box sits at the bottom left, 10 pixels in and 5 above the bottom.
    EXPECT_EQ(image.pixel(11, image.height() - 7) & 0xFFFFFF, 0xFFFFFFu) << row.name;
    EXPECT_NE(image.pixel(8, image.height() - 7) & 0xFFFFFF, 0xFFFFFFu) << row.name;
  }
  dlg.saveAnswers.clear();
  frmMain->actSaveScreenshotExecute();  // cancelled: nothing written
  EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), 2);
}

TEST_F(PlacesCommands, PopUpCopyAndDimming) {
  frmMain->coordinatesText = "45 30.000 N 013 15.000 E";
  frmMain->popupRB_CopyCoordinates->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "45 30.000 N 013 15.000 E");
  EXPECT_TRUE(frmMain->popupRB->actions().contains(frmMain->popupRB_ZoomIn));
  EXPECT_TRUE(frmMain->popupRB->actions().contains(frmMain->popupRB_ZoomExtents));
  EXPECT_TRUE(frmMain->popupRB->actions().contains(frmMain->popupRB_MeasureFromShip));

  ASSERT_NE(frameDimScreen, nullptr);
  const bool shown = frameDimScreen->Shown();
  frmMain->btnDimClick();
  EXPECT_NE(frameDimScreen->Shown(), shown);
  frmMain->btnDimClick();
  EXPECT_EQ(frameDimScreen->Shown(), shown);
  const struct {
    QAction* entry;
    int position;
  } presets[] = {{frmMain->Night, 70}, {frmMain->MaxDim, frameDimScreen->trackBar->maximum()},
                 {frmMain->Day, 0}, {frmMain->MinDim, frameDimScreen->trackBar->minimum()}};
  for (const auto& p : presets) {
    p.entry->trigger();
    EXPECT_EQ(frameDimScreen->trackBar->value(), p.position) << p.entry->objectName().toStdString();
  }

}

}  // namespace

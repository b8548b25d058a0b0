// The favourite views window: adding the chart's view, renaming, deleting and reordering, and the save and
// refill of the main window's box when it closes.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "chart/chartglobals.h"
#include "core/datatables.h"
#include "core/mercator.h"
#include "core/tilecoords.h"
#include "core/translator.h"
#include "platform/cad/cad.h"
#include "platform/checkedformat.h"
#include "platform/inifile.h"
#include "support/fakedialogs.h"
#include "support/programfolder.h"
#include "tools/frmfavorites.h"

namespace {

class FavoritesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    favoriteViews.clear();
    favoriteViewsRefresh = [this] { ++refreshed; };
    tileMode = false;
    cadDrawing = CadCreate();
    cadWindow = CadWndCreate(cadDrawing, nullptr, 4, 0, 0, 800, 600);
    ASSERT_NE(cadWindow, 0u);
    window = new TfrmFavorites();
  }
  void TearDown() override {
    delete window;
    CadDelete(cadDrawing);
    cadDrawing = cadWindow = 0;
    favoriteViews.clear();
    favoriteViewsRefresh = nullptr;
    tileMode = false;
  }
  void open() {
    window->show();
    window->runActivateForTest();
  }
  QStringList listed() const {
    QStringList names;
    for (int i = 0; i < window->lstFav->count(); ++i) names << window->lstFav->item(i)->text();
    return names;
  }
  QStringList table() const {
    QStringList names;
    for (const TFAVORITES& v : favoriteViews) names << v.name;
    return names;
  }
  static TFAVORITES view(const char* name, double latMin) { return {name, latMin, latMin + 1, 0, 1, latMin + 0.5, 0.5, 5}; }

  tdw::test::ProgramFolder folder;
  tdw::test::FakeDialogs dlg;
  TfrmFavorites* window = nullptr;
  int refreshed = 0;
};

TEST_F(FavoritesTest, AddsTheChartsViewUnderTheTypedName) {
  ASSERT_TRUE(CadViewRect(cadDrawing, cadWindow, LonToX(-10, 1), LatToY(50, 1), LonToX(10, 1), LatToY(60, 1)));
  double left = 0, bottom = 0, right = 0, top = 0;
  ASSERT_TRUE(CadGetWinRect(cadDrawing, &left, &bottom, &right, &top));
  open();
  dlg.inputAnswers = {QStringLiteral("North Sea"), QString(), std::nullopt, QStringLiteral("  ")};
  for (int i = 0; i < 4; ++i) window->btnAddClick();
  ASSERT_EQ(dlg.inputs.size(), 4u);
  EXPECT_EQ(dlg.inputs[0].caption, translateText("tFavoriteViews_NewName"));
  EXPECT_EQ(dlg.inputs[0].prompt, translateText("tFavoriteViews_Name"));
  EXPECT_EQ(dlg.inputs[0].text, "");
  // An empty answer and Cancel add nothing; a name of blanks is a name.
  EXPECT_EQ(table(), (QStringList{"North Sea", "  "}));
  EXPECT_EQ(listed(), table());
  const TFAVORITES& v = favoriteViews[0];
  EXPECT_DOUBLE_EQ(v.LatMax, YToLat(top, 1));
  EXPECT_DOUBLE_EQ(v.LatMin, YToLat(bottom, 1));
  EXPECT_DOUBLE_EQ(v.LonMin, XToLon(left, 1));
  EXPECT_DOUBLE_EQ(v.LonMax, XToLon(right, 1));
  EXPECT_DOUBLE_EQ(v.CLat, (v.LatMin + v.LatMax) / 2);
  EXPECT_DOUBLE_EQ(v.CLon, (v.LonMin + v.LonMax) / 2);
  EXPECT_EQ(v.Zoom, FavoriteViewZoom(v.LatMin, v.LatMax, 600));

  // On a tile chart the zoom is the tile zoom in use.
  tileMode = true;
  TileZoom = 7;
  dlg.inputAnswers = {QStringLiteral("Tiles")};
  window->btnAddClick();
  EXPECT_EQ(favoriteViews.back().Zoom, 7);
  EXPECT_EQ(refreshed, 0);  // nothing is saved before the window closes
}

TEST_F(FavoritesTest, AViewOfTheWorldInALowWindowKeepsItsOwnZoom) {
  // A window a third as high as wide shows the whole height of the world: log2(300 x 360 / 170) - 8 = 1.3,
  // a zoom wider than any tile chart has. The entry keeps it; the tile chart keeps within its zooms itself.
  CadDelete(cadDrawing);
  cadDrawing = CadCreate();
  cadWindow = CadWndCreate(cadDrawing, nullptr, 4, 0, 0, 900, 300);
  ASSERT_NE(cadWindow, 0u);
  ASSERT_TRUE(CadViewRect(cadDrawing, cadWindow, LonToX(-170, 1), LatToY(-85, 1), LonToX(170, 1), LatToY(85, 1)));
  open();
  dlg.inputAnswers = {QStringLiteral("World")};
  QTest::mouseClick(window->btnAdd, Qt::LeftButton);
  ASSERT_EQ(favoriteViews.size(), 1u);
  const TFAVORITES& v = favoriteViews[0];
  ASSERT_NEAR(v.LatMax - v.LatMin, 170, 0.5);
  EXPECT_EQ(v.Zoom, 1);
}

TEST_F(FavoritesTest, RenameDeleteAndMoveKeepListAndTableInStep) {
  favoriteViews = {view("A", 10), view("B", 20), view("C", 30)};
  open();
  EXPECT_EQ(listed(), (QStringList{"A", "B", "C"}));

  // Without a selection: the message, nothing changes.
  window->btnChangeClick();
  window->btnDeleteClick();
  window->btnUpClick();
  window->btnDownClick();
  ASSERT_EQ(dlg.messages.size(), 2u);
  EXPECT_EQ(dlg.messages[0].text, translateText("eFavoriteViews_NotSelected"));
  EXPECT_TRUE(dlg.inputs.empty());
  EXPECT_TRUE(dlg.questions.empty());

  window->lstFav->setCurrentRow(0);
  window->btnUpClick();  // the first one does not move up
  EXPECT_EQ(table(), (QStringList{"A", "B", "C"}));
  window->btnDownClick();
  EXPECT_EQ(table(), (QStringList{"B", "A", "C"}));
  EXPECT_EQ(window->lstFav->currentRow(), 1);  // the selection moves with the view
  EXPECT_DOUBLE_EQ(favoriteViews[1].LatMin, 10);  // every field moved
  window->btnDownClick();
  window->btnDownClick();  // the last one does not move down
  EXPECT_EQ(table(), (QStringList{"B", "C", "A"}));
  EXPECT_EQ(listed(), table());

  // Renaming: the present name is offered; an empty answer and Cancel keep it.
  dlg.inputAnswers = {QString(), std::nullopt, QStringLiteral("Home")};
  for (int i = 0; i < 3; ++i) window->btnChangeClick();
  EXPECT_EQ(dlg.inputs[0].text, "A");
  EXPECT_EQ(table(), (QStringList{"B", "C", "Home"}));
  EXPECT_EQ(listed(), table());

  // Deleting asks with the name filled into the language file's text; only Yes deletes.
  window->lstFav->setCurrentRow(1);
  dlg.yesNoAnswers = {false, true};
  window->btnDeleteClick();
  EXPECT_EQ(table().size(), 3);
  window->btnDeleteClick();
  ASSERT_EQ(dlg.questions.size(), 2u);
  EXPECT_EQ(dlg.questions[0].text, tdw::FormatChecked(translateText(QStringLiteral("tFavoriteViews_Delete")), {"C"}));
  EXPECT_EQ(table(), (QStringList{"B", "Home"}));
  EXPECT_EQ(listed(), table());
}

TEST_F(FavoritesTest, ClosingSavesTheTableAndRefillsTheMainWindowsBox) {
  favoriteViews = {view("A", 10), view("B", 20)};
  open();
  window->lstFav->setCurrentRow(0);
  window->btnDownClick();
  QTest::keyClick(window, Qt::Key_Escape);  // Esc is Close
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(refreshed, 1);
  favoriteViews.clear();
  LoadFavoriteViews();
  EXPECT_EQ(table(), (QStringList{"B", "A"}));

  // Deleting the only views and closing leaves an empty section.
  open();
  dlg.yesNoAnswers = {true, true};
  for (int i = 0; i < 2; ++i) {
    window->lstFav->setCurrentRow(0);
    window->btnDeleteClick();
  }
  window->btnCloseClick();
  EXPECT_EQ(refreshed, 2);
  const tdw::IniFile ini(folder.file("tdw.ini"));
  EXPECT_TRUE(ini.sectionExists("FavoriteViews"));
  EXPECT_TRUE(ini.readSection("FavoriteViews").isEmpty());
}

}  // namespace

// The ship-type filter window: OK, Cancel and Esc, the states at opening, and what the chart is told.
#include "tools/frmfilteraistypes.h"

#include "support/fakedialogs.h"
#include "tools/linklabel.h"

#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// One window lives for the whole test, so each opening sees the states the previous OK or Cancel
// left. dialogs_ is declared first, so it is built before the window and destroyed after it.
class FilterAisTypesTest : public ::testing::Test {
 protected:
  void open() {
    window_.show();
    window_.runActivateForTest();
  }
  // check sets the item's state directly on the list; nothing counts until OK confirms it.
  void check(int item, bool on) { window_.SelectedTypes->item(item)->setCheckState(on ? Qt::Checked : Qt::Unchecked); }
  bool checked(int item) const { return window_.SelectedTypes->item(item)->checkState() == Qt::Checked; }

  tdw::test::FakeDialogs dialogs_;
  TfrmFilterAISTypes window_;
};

TEST_F(FilterAisTypesTest, StartsWithNothingCheckedAndOkWithNothingCheckedStaysOpen) {
  // There are eight items, one per category.
  ASSERT_EQ(window_.SelectedTypes->count(), 8);
  EXPECT_EQ(window_.SelectedTypes->item(5)->text(), QStringLiteral("Tug, Pilot, Aux"));
  open();
  window_.btnOKClick();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_TRUE(window_.isVisible());
  EXPECT_EQ(window_.CheckedCount, 0);
}

TEST_F(FilterAisTypesTest, OkConfirmsTheChoiceAndTellsWhetherItChanged) {
  open();
  check(4, true);  // Fishing
  // IsTypeShown follows only the confirmed choice, so a checked item has no effect before OK.
  EXPECT_FALSE(window_.IsTypeShown(30));  // not before OK
  window_.btnOKClick();
  EXPECT_FALSE(window_.isVisible());
  EXPECT_TRUE(window_.Changed);
  EXPECT_FALSE(window_.Cancelled);
  EXPECT_EQ(window_.CheckedCount, 1);
  // By the category table, type 30 alone falls in category 4, and 31 falls in 6, so it stays
  // hidden.
  EXPECT_TRUE(window_.IsTypeShown(30));
  EXPECT_FALSE(window_.IsTypeShown(31));

  open();
  window_.btnOKClick();
  // OK with the same states as at the opening leaves Changed false.
  EXPECT_FALSE(window_.Changed);  // the main window does not redraw
}

TEST_F(FilterAisTypesTest, CancelAndEscRestoreTheStatesOfTheOpening) {
  open();
  check(0, true);
  check(7, true);
  // By the category table, item 0 holds types 70 to 79 and item 7 holds 0 to 19. So 80 is hidden
  // and 75 is shown below.
  window_.btnOKClick();

  open();
  window_.lblCheckAllClick();
  window_.btnCancelClick();
  EXPECT_TRUE(window_.Cancelled);
  EXPECT_EQ(window_.CheckedCount, 2);
  EXPECT_TRUE(checked(0) && checked(7) && !checked(1));
  EXPECT_FALSE(window_.IsTypeShown(80));

  // A refused OK, then Esc: back to the opening, and the message box did not make a new opening.
  open();
  // Unchecking everything makes OK refuse with a message while the window stays open. Esc
  // afterwards still restores items 0 and 7.
  window_.lblUnCheckAllClick();
  window_.btnOKClick();
  EXPECT_TRUE(window_.isVisible());
  QTest::keyClick(&window_, Qt::Key_Escape);
  EXPECT_FALSE(window_.isVisible());
  EXPECT_TRUE(window_.Cancelled);
  EXPECT_EQ(window_.CheckedCount, 2);
  EXPECT_TRUE(checked(0) && checked(7));
  EXPECT_TRUE(window_.IsTypeShown(75));
}

TEST_F(FilterAisTypesTest, ADoubleClickTogglesTheCurrentItemAndTheLinksLightUp) {
  open();
  window_.SelectedTypes->setCurrentRow(3);
  // The double click toggles the current row's item, so a second one unchecks it again.
  window_.SelectedTypesDblClick();
  EXPECT_TRUE(checked(3));
  window_.SelectedTypesDblClick();
  EXPECT_FALSE(checked(3));

  EXPECT_FALSE(window_.lblCheckAll->Highlighted());
  // ChangeColor sets the highlighted state, which the style sheet shows as an underline.
  window_.lblCheckAll->ChangeColor();
  EXPECT_TRUE(window_.lblCheckAll->Highlighted());
  EXPECT_TRUE(window_.lblCheckAll->styleSheet().contains(QStringLiteral("underline")));
}

}  // namespace

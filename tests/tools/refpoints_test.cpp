// The reference point windows: the list with the active point, New, Edit, Up, Down and Delete, and the editor
// with its checks and its title-bar close that keeps the point.
#include <gtest/gtest.h>

#include <QTest>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include "chart/chartglobals.h"
#include "core/datatables.h"
#include "core/translator.h"
#include "platform/checkedformat.h"
#include "platform/textformat.h"
#include "support/fakedialogs.h"
#include "support/fakemodal.h"
#include "tools/frmrefpointedit.h"
#include "tools/frmrefpoints.h"

namespace {

// Clears the global refPoints and currentRefPoint before and after each test, so that no test sees
// another's points. FakeDialogs records messages and questions and takes its yes/no answers from
// yesNoAnswers. FakeModal records each modal window in shown and runs the next callback from
// scripts against it.
class RefPointsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tdw::setUserDecimalSeparator(u'.');
    refPoints.clear();
    currentRefPoint = -1;
    // The list is expected to open this editor instance, as the check modal.shown[0] == editor
    // shows.
    editor = new TfrmRefPointEdit();
    list = new TfrmRefPoints();
  }
  void TearDown() override {
    delete list;
    delete editor;
    refPoints.clear();
    currentRefPoint = -1;
  }
  static TREFPOINT point(const char* name, double lat, double lon) {
    TREFPOINT r;
    r.name = name;
    r.point.SetLat(lat);
    r.point.SetLon(lon);
    return r;
  }
  // Tests fill refPoints first and then call open. Only after the activation step does the list
  // show the points.
  void open() {
    list->show();
    list->runActivateForTest();
  }
  QStringList listed() const {
    QStringList names;
    for (int i = 0; i < list->lstRP->count(); ++i) names << list->lstRP->item(i)->text();
    return names;
  }
  // Returns the row of the first selected item, or -1 when nothing is selected.
  int selected() const {
    const auto items = list->lstRP->selectedItems();
    return items.isEmpty() ? -1 : list->lstRP->row(items.front());
  }
  // Fills the editor's fields as a user types them.
  void type(const char* name, const char* latD, const char* latM, bool south, const char* lonD, const char* lonM,
            bool west) {
    editor->txtName->setText(name);
    editor->txtLatD->setText(latD);
    editor->txtLatM->setText(latM);
    (south ? editor->radioS : editor->radioN)->setChecked(true);
    editor->txtLonD->setText(lonD);
    editor->txtLonM->setText(lonM);
    (west ? editor->radioW : editor->radioE)->setChecked(true);
  }

  tdw::test::FakeDialogs dlg;
  tdw::test::FakeModal modal;
  TfrmRefPointEdit* editor = nullptr;
  TfrmRefPoints* list = nullptr;
};

// New appends "<NEW POINT>" at 0, 0 and opens the editor. A close through the title bar keeps that
// entry. It becomes the active point (index 1), and the list row and the name label are updated to
// match.
TEST_F(RefPointsTest, NewPointClosedByTheTitleBarStaysActiveAtZero) {
  refPoints = {point("Home", 45, 13)};
  open();
  EXPECT_EQ(selected(), -1);  // nothing selected at opening, the labels keep their texts
  EXPECT_EQ(list->lblRPName->text(), "N/A");
  // close() stands in for the title-bar button: neither OK nor any other button of the editor is
  // pressed.
  modal.scripts.push_back([](QDialog& w) { w.close(); });
  list->btnNewClick();
  ASSERT_EQ(modal.shown.size(), 1u);
  EXPECT_EQ(modal.shown[0], editor);
  ASSERT_EQ(refPoints.size(), 2u);
  EXPECT_EQ(refPoints[1].name, "<NEW POINT>");
  EXPECT_EQ(refPoints[1].point.GetLat(), 0);
  EXPECT_EQ(refPoints[1].point.GetLon(), 0);
  EXPECT_EQ(currentRefPoint, 1);
  EXPECT_EQ(selected(), 1);
  EXPECT_EQ(listed(), (QStringList{"Home", "<NEW POINT>"}));
  EXPECT_EQ(list->lblRPName->text(), "<NEW POINT>");
}

// The editor opens with its first field, the name, focused and selected: typing replaces the name.
TEST_F(RefPointsTest, EditorOpensWithTheNameFocused) {
  refPoints = {point("Home", 45, 13)};
  open();
  list->lstRP->setCurrentRow(0);
  QWidget* focused = nullptr;
  // The focused widget is captured before typing. keyClicks goes to that widget, so "Harbour"
  // replaces "Home" only if the name field has focus with its text selected.
  modal.scripts.push_back([&](QDialog& w) {
    focused = w.focusWidget();
    if (focused) QTest::keyClicks(focused, "Harbour");
    editor->btnOKClick();
  });
  list->btnChangeClick();
  ASSERT_EQ(modal.shown.size(), 1u);
  EXPECT_EQ(focused, editor->txtName);
  EXPECT_EQ(refPoints[0].name, "Harbour");
}

TEST_F(RefPointsTest, EditorShowsThePointAndStoresOnlyAfterItsChecks) {
  // These values match the SplitDegrees cases: the editor shows south, 0 degrees and 30 minutes,
  // and east, 13 degrees and 0 minutes.
  refPoints = {point("Home", -0.5, 12.99999999)};
  open();
  list->lstRP->setCurrentRow(0);  // a click makes the point active
  EXPECT_EQ(currentRefPoint, 0);
  EXPECT_EQ(list->lblRPLat->text(), refPoints[0].point.LatText(0));
  modal.scripts.push_back([this](QDialog&) {
    EXPECT_EQ(editor->txtName->text(), "Home");
    EXPECT_TRUE(editor->radioS->isChecked());
    EXPECT_EQ(editor->txtLatD->text(), "0");
    EXPECT_EQ(editor->txtLatM->text(), "30");
    EXPECT_TRUE(editor->radioE->isChecked());
    EXPECT_EQ(editor->txtLonD->text(), "13");
    EXPECT_EQ(editor->txtLonM->text(), "0");
    // 180 degrees and 30 minutes east is off the globe: refused with a message, the window stays open.
    type("  Harbour ", "45", "59.9999", false, "180", "30", false);
    editor->btnOKClick();
    // Exactly one message, the window still visible and the old name still stored: nothing is
    // written to refPoints until the checks pass.
    ASSERT_EQ(dlg.messages.size(), 1u);
    EXPECT_EQ(dlg.messages[0].text, translateText(QStringLiteral("eRefPointsEdit_LonM")));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(refPoints[0].name, "Home");
    // 180 degrees and 0 minutes west passes and is stored as -180. The latitude is stored as 45 +
    // 59.9999 / 60.
    type("  Harbour ", "45", "59.9999", false, "180", "0", true);
    editor->btnOKClick();
    EXPECT_FALSE(editor->isVisible());
  });
  list->btnChangeClick();
  EXPECT_EQ(refPoints[0].name, "  Harbour ");  // stored as typed
  EXPECT_DOUBLE_EQ(refPoints[0].point.GetLat(), 45 + 59.9999 / 60);
  EXPECT_DOUBLE_EQ(refPoints[0].point.GetLon(), -180);
  EXPECT_EQ(listed(), (QStringList{"  Harbour "}));
  EXPECT_EQ(list->lblRPName->text(), "  Harbour ");
  EXPECT_EQ(list->lblRPLon->text(), refPoints[0].point.LonText(0));

  // A wrong entry and then the title bar: the point keeps its values.
  modal.scripts.push_back([this](QDialog& w) {
    type("Other", "90", "0", false, "0", "0", false);
    editor->btnOKClick();
    EXPECT_TRUE(editor->isVisible());
    // The refused entry (latitude 90) is followed by a title-bar close, so the name stored before
    // stays.
    w.close();
  });
  list->btnChangeClick();
  EXPECT_EQ(dlg.messages.back().text, translateText(QStringLiteral("eRefPointsEdit_LatD")));
  EXPECT_EQ(refPoints[0].name, "  Harbour ");
}

TEST_F(RefPointsTest, UpAndDownMoveTheActivePointWithItsEntry) {
  refPoints = {point("A", 1, 1), point("B", 2, 2), point("C", 3, 3)};
  open();
  // Nothing is selected yet. Change and Delete each report a message, and the first of them is
  // eRefPoints_NotSelected. No editor is shown.
  list->btnChangeClick();
  list->btnDeleteClick();
  ASSERT_EQ(dlg.messages.size(), 2u);
  EXPECT_EQ(dlg.messages[0].text, translateText(QStringLiteral("eRefPoints_NotSelected")));
  EXPECT_TRUE(modal.shown.empty());

  list->lstRP->setCurrentRow(1);
  // Up swaps the selected entry with the one above it, and currentRefPoint follows the moved
  // point. Here "B" goes from index 1 to 0, together with its coordinates.
  list->btnUpClick();
  EXPECT_EQ(listed(), (QStringList{"B", "A", "C"}));
  EXPECT_EQ(currentRefPoint, 0);
  EXPECT_EQ(refPoints[static_cast<std::size_t>(currentRefPoint)].name, "B");
  EXPECT_EQ(refPoints[0].point.GetLat(), 2);
  list->btnUpClick();  // already first
  EXPECT_EQ(currentRefPoint, 0);
  // Selecting row 2 makes it active. Down on the last row leaves the order alone, and
  // currentRefPoint stays 2.
  list->lstRP->setCurrentRow(2);
  list->btnDownClick();  // already last
  EXPECT_EQ(listed(), (QStringList{"B", "A", "C"}));
  EXPECT_EQ(currentRefPoint, 2);
  list->lstRP->setCurrentRow(1);
  // "A" moves from row 1 to row 2. It remains both active and selected, and the name label shows
  // it.
  list->btnDownClick();
  EXPECT_EQ(listed(), (QStringList{"B", "C", "A"}));
  EXPECT_EQ(currentRefPoint, 2);
  EXPECT_EQ(selected(), 2);
  EXPECT_EQ(list->lblRPName->text(), "A");
}

// After a delete, the point before the deleted one is selected. Deleting the first point selects
// the new first row when two remain, as in {3, 0, 0}. When one point or none remains, nothing is
// selected, as in {2, 0, -1} and {1, 0, -1}, and currentRefPoint becomes -1 with an empty name
// label.
TEST_F(RefPointsTest, DeleteSelectsThePointBeforeOrNoneAfterTheFirstOfTwo) {
  struct Case {
    int count;
    int deleted;
    int selectedAfter;
  };
  const Case cases[] = {{2, 0, -1}, {2, 1, 0}, {3, 0, 0}, {3, 2, 1}, {1, 0, -1}};
  for (const Case& c : cases) {
    refPoints.clear();
    // Each point is named by its index, so the question text formatted with
    // QString::number(c.deleted) matches the deleted point's name.
    for (int i = 0; i < c.count; ++i) refPoints.push_back(point(QByteArray::number(i).constData(), i, i));
    open();
    list->lstRP->setCurrentRow(c.deleted);
    // A single Yes answers the confirmation that btnDeleteClick asks.
    dlg.yesNoAnswers = {true};
    list->btnDeleteClick();
    EXPECT_EQ(dlg.questions.back().text,
              tdw::FormatChecked(translateText(QStringLiteral("tRefPoints_Delete")), {QString::number(c.deleted)}));
    EXPECT_EQ(static_cast<int>(refPoints.size()), c.count - 1);
    EXPECT_EQ(list->lstRP->count(), c.count - 1);
    EXPECT_EQ(selected(), c.selectedAfter) << c.count << " " << c.deleted;
    EXPECT_EQ(currentRefPoint, c.selectedAfter) << c.count << " " << c.deleted;
    if (c.selectedAfter < 0) {
      EXPECT_TRUE(list->lblRPName->text().isEmpty());
    }
    // Closes the list so that the next case's open() starts it again with the new refPoints.
    list->btnCloseClick();
  }
  // No answers Yes: nothing is deleted.
  refPoints = {point("Kept", 1, 1)};
  open();
  list->lstRP->setCurrentRow(0);
  list->btnDeleteClick();
  EXPECT_EQ(refPoints.size(), 1u);
}

}  // namespace

// The My Ships manager, the group picker and the My Ships filter as the user works them: the context
// menu and its questions, renaming, drag and drop, the picker's answer, the filter's OK and Cancel.
#include "tools/frmmanagemyships.h"
#include "tools/frmmyshipsfilter.h"
#include "tools/frmmyshipsselectgroup.h"
#include "tools/myshipstreeview.h"

#include "platform/atomicfile.h"
#include "support/fakedialogs.h"
#include "support/programfolder.h"
#include "widgets/windowcalls.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace {

// "First" (enabled) has f1 with MMSI 100 and IMO 9100. "Second" (disabled) has s1 and s2 with
// MMSIs 200 and 201. "Third" (enabled) has no vessels.
const char* const kThreeGroups = R"([
 {"Text":"First","Enabled":1,"Data":null,"Childs":[{"Text":"f1","Enabled":1,"Data":{"MMSI":100,"IMO":9100},"Childs":null}]},
 {"Text":"Second","Enabled":0,"Data":null,"Childs":[{"Text":"s1","Enabled":1,"Data":{"MMSI":200,"IMO":0},"Childs":null},
                                                 {"Text":"s2","Enabled":1,"Data":{"MMSI":201,"IMO":0},"Childs":null}]},
 {"Text":"Third","Enabled":1,"Data":null,"Childs":null}])";

class MyShipsWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // failWhenUnscripted turns any dialog the test did not script an answer for into a test
    // failure. The file is written before the three windows are created.
    dialogs_.failWhenUnscripted = true;
    std::ofstream(folder_.file("myships"), std::ios::binary) << kThreeGroups;
    picker_ = std::make_unique<TfrmMyshipsSelectGroup>();
    manager_ = std::make_unique<TfrmManageMyShips>();
    filter_ = std::make_unique<TfrmMyShipsFilter>();
  }
  void TearDown() override {
    // The windows are destroyed in the reverse order of their creation.
    filter_.reset();
    manager_.reset();
    picker_.reset();
  }
  QTreeWidget* tree() const { return manager_->MyShipsTree; }
  QTreeWidgetItem* group(int i) const { return tree()->topLevelItem(i); }
  std::string file() const { return tdw::readFileBytes(folder_.file("myships")).value_or(""); }
  void show(TToolWindow& w) {
    w.show();
    // The window is shown and its activation handling is run at once. The picker and filter checks
    // read their lists only after this.
    w.runActivateForTest();
  }

  tdw::test::ProgramFolder folder_;
  tdw::test::FakeDialogs dialogs_;
  std::unique_ptr<TfrmMyshipsSelectGroup> picker_;
  std::unique_ptr<TfrmManageMyShips> manager_;
  std::unique_ptr<TfrmMyShipsFilter> filter_;
};

TEST_F(MyShipsWindowsTest, TheFirstGroupCannotBeRenamedDeletedOrDragged) {
  manager_->PreparePopUp(group(0));
  // For the first group, "Rename" is shown but disabled, and "Delete" is disabled.
  EXPECT_TRUE(manager_->treePopUpRenameGroup->isVisible());
  EXPECT_FALSE(manager_->treePopUpRenameGroup->isEnabled());
  EXPECT_FALSE(manager_->treePopUpDeleteGroup->isEnabled());
  manager_->treePopUpDeleteGroupClick();  // even when called, nothing is asked or deleted
  EXPECT_TRUE(dialogs_.questions.empty());
  EXPECT_EQ(tree()->topLevelItemCount(), 3);

  show(*manager_);
  tree()->editItem(group(0));
  // No line editor opens for the first group or for a vessel.
  EXPECT_EQ(tree()->findChild<QLineEdit*>(), nullptr);
  tree()->editItem(group(1)->child(0));  // nor is a vessel
  EXPECT_EQ(tree()->findChild<QLineEdit*>(), nullptr);
  tree()->editItem(group(1));
  auto* editor = tree()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  // The editor limits a group name to 299 characters, the same length the JSON reader cuts long
  // names to.
  EXPECT_EQ(editor->maxLength(), 299);
}

TEST_F(MyShipsWindowsTest, DeletingNeedsAnExplicitYes) {
  manager_->PreparePopUp(group(1));
  EXPECT_TRUE(manager_->treePopUpDeleteGroup->isEnabled());
  dialogs_.failWhenUnscripted = false;
  // A question dismissed without an answer counts as No, so the group stays.
  manager_->treePopUpDeleteGroupClick();  // the question dismissed (Esc, the title bar): no answer
  dialogs_.failWhenUnscripted = true;
  ASSERT_EQ(dialogs_.questions.size(), 1u);
  EXPECT_EQ(dialogs_.questions[0].title, QStringLiteral("Delete Group"));
  EXPECT_EQ(dialogs_.questions[0].text, QStringLiteral("Do you want to delete selected group and all vessels?"));
  EXPECT_EQ(tree()->topLevelItemCount(), 3);
  dialogs_.yesNoAnswers = {true};
  manager_->treePopUpDeleteGroupClick();
  EXPECT_EQ(tree()->topLevelItemCount(), 2);
  // "Second" is deleted together with its vessels, so "Third" moves up to index 1.
  EXPECT_EQ(group(1)->text(0), QStringLiteral("Third"));

  manager_->PreparePopUp(group(0)->child(0));
  EXPECT_TRUE(manager_->treePopUpDeleteVessel->isVisible());
  dialogs_.yesNoAnswers = {false};
  manager_->treePopUpDeleteVesselClick();
  EXPECT_EQ(group(0)->childCount(), 1);
  dialogs_.yesNoAnswers = {true};
  manager_->treePopUpDeleteVesselClick();
  EXPECT_EQ(group(0)->childCount(), 0);
  EXPECT_EQ(dialogs_.questions.back().text, QStringLiteral("Do you want to delete selected vessel?"));
}

TEST_F(MyShipsWindowsTest, ChangesMadeInTheManagerAreSavedWhenItCloses) {
  show(*manager_);
  dialogs_.inputAnswers = {QString()};
  // An empty name still creates a group. The new group is enabled and placed at the end.
  manager_->treePopUpAddGroupClick();  // an empty name is a group too
  ASSERT_EQ(dialogs_.inputs.size(), 1u);
  EXPECT_EQ(dialogs_.inputs[0].caption, QStringLiteral("Add new group"));
  EXPECT_EQ(dialogs_.inputs[0].prompt, QStringLiteral("Enter group name"));
  // std::nullopt stands for the input dialog's Cancel.
  dialogs_.inputAnswers = {std::nullopt};
  manager_->treePopUpAddGroupClick();  // Cancel adds nothing
  ASSERT_EQ(tree()->topLevelItemCount(), 4);
  EXPECT_TRUE(MyShipNodeEnabled(group(3)));
  manager_->PreparePopUp(group(1));
  manager_->treePopUpGroupEnabledClick();
  // Toggling "Second" to enabled does not count yet: the enabled-only answer changes only after
  // the save.
  EXPECT_EQ(manager_->IsMyShip(200, true), 0);  // counts from the save on
  const std::string before = file();

  // OK hides the manager and saves the tree, so both the file and the enabled answer change.
  manager_->btnOKClick();
  EXPECT_FALSE(manager_->isVisible());
  EXPECT_NE(file(), before);
  EXPECT_EQ(manager_->IsMyShip(200, true), 1);
  ASSERT_EQ(tree()->topLevelItemCount(), 4);
  EXPECT_EQ(group(3)->text(0), QString());
  EXPECT_NE(file().find("\"Text\":\t\"\""), std::string::npos);
}

TEST_F(MyShipsWindowsTest, DragAndDropMovesGroupsAndVesselsByTheRules) {
  show(*manager_);
  tree()->expandAll();
  const auto middleOf = [this](QTreeWidgetItem* node, int dy) {
    const QRect r = tree()->visualItemRect(node);
    // The point is 10 px in from the row's left edge, at its middle plus dy: a negative dy is the
    // upper half and a positive dy the lower half.
    return QPoint(r.left() + 10, r.top() + r.height() / 2 + dy);
  };
  // A vessel of "Second" onto "Third": moves there.
  tree()->setCurrentItem(group(1)->child(1));
  // The current item is what is being dragged. A vessel may not be dropped on its own group.
  EXPECT_FALSE(static_cast<TMyShipsTreeView*>(tree())->DragOverAt(middleOf(group(1), 0)));  // its own group
  // s2 is now the only vessel in "Third".
  EXPECT_TRUE(static_cast<TMyShipsTreeView*>(tree())->DropAt(middleOf(group(2), 0)));
  EXPECT_EQ(group(2)->child(0)->text(0), QStringLiteral("s2"));
  // "Third" onto the upper half of "First": never before the first group.
  tree()->setCurrentItem(group(2));
  // Nothing may go before the first group, so the upper half of "First" is refused.
  EXPECT_FALSE(static_cast<TMyShipsTreeView*>(tree())->DropAt(middleOf(group(0), -2)));
  // Onto the upper half of "Second": before it, still expanded.
  EXPECT_TRUE(static_cast<TMyShipsTreeView*>(tree())->DropAt(middleOf(group(1), -2)));
  EXPECT_EQ(group(1)->text(0), QStringLiteral("Third"));
  EXPECT_TRUE(group(1)->isExpanded());
  // The first group is never dragged.
  tree()->setCurrentItem(group(0));
  // "First" cannot be dragged, even over the lower half of another group.
  EXPECT_FALSE(static_cast<TMyShipsTreeView*>(tree())->DragOverAt(middleOf(group(2), 2)));
}

TEST_F(MyShipsWindowsTest, AGroupDroppedOnAVesselMovesAfterThatVesselsGroup) {
  show(*manager_);
  tree()->expandAll();
  QCoreApplication::processEvents();
  // A drop as the mouse makes it: the dragged rows' data entering, moving over and dropped on the view.
  const auto dropOn = [this](QTreeWidgetItem* dragged, QTreeWidgetItem* over) {
    tree()->setCurrentItem(dragged);
    // The mime data is built from the current row, the same way a real drag would build it.
    std::unique_ptr<QMimeData> data(tree()->model()->mimeData({tree()->currentIndex()}));
    const QPoint at = tree()->visualItemRect(over).center();
    QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree()->viewport(), &enter);
    QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree()->viewport(), &move);
    const bool accepted = move.isAccepted();
    QDropEvent drop(QPointF(at), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree()->viewport(), &drop);
    // The result is whether the view accepted the move event. The drop event is sent either way.
    return accepted;
  };
  const auto groups = [this] {
    QStringList names;
    for (int g = 0; g < tree()->topLevelItemCount(); ++g) names << group(g)->text(0);
    return names.join(',');
  };
  // "Third" onto a vessel of "First": after "First".
  EXPECT_TRUE(dropOn(group(2), group(0)->child(0)));
  // A group dropped on a vessel lands after that vessel's group, and no vessels change owner.
  EXPECT_EQ(groups(), QStringLiteral("First,Third,Second"));
  // "First"'s vessels are still its own, and "Third" took none.
  EXPECT_EQ(group(0)->childCount(), 1);
  EXPECT_EQ(group(1)->childCount(), 0);
  // "Third" onto a vessel of "Second": after "Second", the end.
  EXPECT_TRUE(dropOn(group(1), group(2)->child(1)));
  EXPECT_EQ(groups(), QStringLiteral("First,Second,Third"));
  // The moved group stays the current item.
  EXPECT_EQ(tree()->currentItem(), group(2));
  // "Second" onto one of its own vessels: nothing moves.
  dropOn(group(1), group(1)->child(0));
  EXPECT_EQ(groups(), QStringLiteral("First,Second,Third"));
  EXPECT_EQ(group(1)->childCount(), 2);
}

TEST_F(MyShipsWindowsTest, ADoubleClickOnAVesselOpensItsParticulars) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> opened;
  const auto saved = toolWindowCalls.shipInfo;
  toolWindowCalls.shipInfo = [&](std::uint32_t mmsi, std::uint32_t imo) { opened.emplace_back(mmsi, imo); };
  manager_->MyShipsTreeDblClick(group(0));
  // A double click on a group does nothing. On a vessel it opens the particulars with its MMSI and
  // IMO, here 100 and 9100.
  manager_->MyShipsTreeDblClick(group(0)->child(0));
  // The global shipInfo hook is restored so later tests see the original.
  toolWindowCalls.shipInfo = saved;
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], std::make_pair(100u, 9100u));
}

TEST_F(MyShipsWindowsTest, ThePickerOffersTheGroupsInOrderAndItsCancelChoosesNone) {
  show(*picker_);
  ASSERT_EQ(picker_->cbGroups->count(), 3);
  EXPECT_EQ(picker_->cbGroups->itemText(2), QStringLiteral("Third"));
  EXPECT_EQ(picker_->cbGroups->currentIndex(), 0);
  picker_->cbGroups->setCurrentIndex(1);
  picker_->btnOKClick();
  // OK stores the manager tree's own node as the chosen group and closes the picker.
  EXPECT_EQ(picker_->SelectedGroup, group(1));
  EXPECT_FALSE(picker_->isVisible());

  show(*picker_);
  // Showing the picker again clears the previous choice.
  EXPECT_EQ(picker_->SelectedGroup, nullptr);
  picker_->bntCanelClick();
  EXPECT_EQ(picker_->SelectedGroup, nullptr);

  // Esc is Cancel.
  show(*picker_);
  QTest::keyClick(picker_.get(), Qt::Key_Escape);
  EXPECT_FALSE(picker_->isVisible());
  EXPECT_EQ(picker_->SelectedGroup, nullptr);
}

TEST_F(MyShipsWindowsTest, TheFilterRefusesOkWithNoGroupCheckedAndItsCancelReadsTheFileBack) {
  show(*filter_);
  ASSERT_EQ(filter_->lstMyShips->count(), 3);
  // Two groups are checked because "First" and "Third" are enabled in the file.
  EXPECT_EQ(filter_->CheckedCount, 2);
  EXPECT_EQ(filter_->lstMyShips->item(1)->checkState(), Qt::Unchecked);

  filter_->lblAllClick(false);
  EXPECT_EQ(filter_->CheckedCount, 0);
  // The check boxes write straight into the manager's tree nodes, before any OK.
  EXPECT_FALSE(MyShipNodeEnabled(group(0)));
  filter_->btnOKClick();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  // OK with no group checked shows one message and keeps the filter open.
  EXPECT_TRUE(filter_->isVisible());

  filter_->lstMyShips->item(1)->setCheckState(Qt::Checked);  // as a click on the box
  EXPECT_EQ(filter_->CheckedCount, 1);
  EXPECT_TRUE(MyShipNodeEnabled(group(1)));
  // Cancel reads the file back, which restores the loaded states: "First" enabled and "Second"
  // disabled.
  filter_->btnCancelClick();
  EXPECT_TRUE(filter_->Cancelled);
  EXPECT_FALSE(filter_->isVisible());
  EXPECT_TRUE(MyShipNodeEnabled(group(0)));
  EXPECT_FALSE(MyShipNodeEnabled(group(1)));
  EXPECT_EQ(manager_->IsMyShip(200, true), 0);
}

TEST_F(MyShipsWindowsTest, TheFiltersOkKeepsTheNewStatesAndItsCloseSavesThem) {
  show(*filter_);
  filter_->lblAllClick(true);
  EXPECT_EQ(filter_->CheckedCount, 3);
  filter_->btnOKClick();
  EXPECT_FALSE(filter_->Cancelled);
  EXPECT_FALSE(filter_->isVisible());
  EXPECT_EQ(manager_->IsMyShip(200, true), 1);
  // OK saved the all-enabled states, so no "Enabled" of 0 remains in the file. The fixture's
  // vessels are all enabled too.
  EXPECT_EQ(file().find("\"Enabled\":\t0"), std::string::npos);

  // Esc acts as Cancel: the states come back from the file.
  show(*filter_);
  filter_->lblAllClick(false);
  // Esc acts as Cancel and reads back the file saved by the previous OK, so "Second" stays
  // enabled.
  QTest::keyClick(filter_.get(), Qt::Key_Escape);
  EXPECT_TRUE(filter_->Cancelled);
  EXPECT_TRUE(MyShipNodeEnabled(group(1)));
}

TEST_F(MyShipsWindowsTest, ADoubleClickTogglesOnceAndNotAfterACheckBoxClick) {
  show(*filter_);
  QListWidgetItem* second = filter_->lstMyShips->item(1);
  filter_->lstMyShips->setCurrentItem(second);
  filter_->lstMyShipsMouseDown();
  // A mouse-down followed by a double click toggles the item once: "Second" goes from unchecked to
  // checked.
  filter_->lstMyShipsDblClick();
  EXPECT_EQ(second->checkState(), Qt::Checked);
  EXPECT_EQ(filter_->CheckedCount, 3);

  filter_->lstMyShipsMouseDown();
  second->setCheckState(Qt::Unchecked);  // the box was clicked ...
  // The box changed between the mouse-down and the double click, so the double click leaves it as
  // the box click set it.
  filter_->lstMyShipsDblClick();         // ... and the double click that follows does not undo it
  EXPECT_EQ(second->checkState(), Qt::Unchecked);
  EXPECT_EQ(filter_->CheckedCount, 2);
}

}  // namespace

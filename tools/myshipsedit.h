// The editing rules of the My Ships manager, apart from its window: which context-menu entries a node
// offers, where a drag may drop, and what a drop moves. The first group is fixed: it is never renamed,
// deleted or moved, and no group goes before it. UI thread only.
#pragma once

class QTreeWidget;
class QTreeWidgetItem;

namespace tdw {

// Visible entries of the manager's context menu, and the enabled state of the two that can be off.
struct MyShipsMenu {
  bool addGroupVisible = false;
  bool renameGroupVisible = false;
  bool deleteGroupVisible = false;
  bool groupEnabledVisible = false;
  bool deleteVesselVisible = false;
  bool renameGroupEnabled = true;
  bool deleteGroupEnabled = true;
};
// The menu over `node` (null: off any node).
MyShipsMenu MyShipsMenuFor(const QTreeWidget* tree, const QTreeWidgetItem* node);

// Whether a group's name may be edited: every group but the first; never a vessel.
bool MyShipsNodeEditable(const QTreeWidget* tree, const QTreeWidgetItem* node);

// Where the cursor is during a drag: the node under it (null for none), whether it is below the last
// item, and its height against the middle of the row of that node's group, the drop's target (negative
// above, 0 on it, positive below; the middle is the row's top plus half its height, rounded toward
// zero). Over a vessel that row is its group's, above the cursor.
struct MyShipsDropPoint {
  QTreeWidgetItem* under = nullptr;
  bool belowItems = false;
  int fromMiddle = 0;
};

// The group of a node: itself for a group, its parent for a vessel; null for none.
QTreeWidgetItem* MyShipsGroupOf(QTreeWidgetItem* node);

// Drag over: whether `dragged` may be dropped there.
bool MyShipsDropAllowed(const QTreeWidget* tree, const QTreeWidgetItem* dragged, const MyShipsDropPoint& at);

// What a drop does, and doing it. A moved group keeps its expanded state; a moved vessel goes to the
// end of its new group, whose vessels are then sorted by name. True when something moved.
enum class MyShipsMove { None, GroupBefore, GroupAfter, GroupToEnd, VesselToGroup };
struct MyShipsDropPlan {
  MyShipsMove move = MyShipsMove::None;
  QTreeWidgetItem* target = nullptr;  // the group before or after which, or into which, it moves
};
MyShipsDropPlan MyShipsPlanDrop(const QTreeWidget* tree, QTreeWidgetItem* dragged, const MyShipsDropPoint& at);
bool MyShipsApplyDrop(QTreeWidget* tree, QTreeWidgetItem* dragged, const MyShipsDropPlan& plan);

}  // namespace tdw

/*
 * Reads a node's place in the tree to decide the context menu, whether a name may be edited and
 * whether and how a drag may drop, then carries out the planned move. A node is a group when it
 * has no parent, and the first group is the top-level item at index 0. MyShipsDropAllowed answers
 * during drag-over, MyShipsPlanDrop turns the drop point into a move and target, and only
 * MyShipsApplyDrop changes the tree.
 */
#include "tools/myshipsedit.h"

#include "tools/jsontree.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace tdw {

namespace {

bool IsGroup(const QTreeWidgetItem* node) { return node && !node->parent(); }

bool IsFirstGroup(const QTreeWidget* tree, const QTreeWidgetItem* node) {
  // The cast only suits the Qt signature; the node is not changed.
  return IsGroup(node) && tree->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(node)) == 0;
}

}  // namespace

MyShipsMenu MyShipsMenuFor(const QTreeWidget* tree, const QTreeWidgetItem* node) {
  MyShipsMenu m;
  if (!node) {
    m.addGroupVisible = true;
  } else if (!IsGroup(node)) {
    m.deleteVesselVisible = true;
  } else {
    m.addGroupVisible = m.renameGroupVisible = m.deleteGroupVisible = m.groupEnabledVisible = true;
    // The first group shows rename and delete but greys them out.
    m.renameGroupEnabled = m.deleteGroupEnabled = !IsFirstGroup(tree, node);
  }
  return m;
}

bool MyShipsNodeEditable(const QTreeWidget* tree, const QTreeWidgetItem* node) {
  return IsGroup(node) && !IsFirstGroup(tree, node);
}

QTreeWidgetItem* MyShipsGroupOf(QTreeWidgetItem* node) {
  if (!node) return nullptr;
  while (node->parent()) node = node->parent();
  return node;
}

bool MyShipsDropAllowed(const QTreeWidget* tree, const QTreeWidgetItem* dragged, const MyShipsDropPoint& at) {
  if (!dragged || IsFirstGroup(tree, dragged)) return false;
  if (IsGroup(dragged)) return true;
  // A vessel may not be dropped below the items or into its own group; with no node under the
  // cursor the group is null, so the drag is allowed but MyShipsPlanDrop yields no move.
  return !at.belowItems && MyShipsGroupOf(at.under) != dragged->parent();
}

MyShipsDropPlan MyShipsPlanDrop(const QTreeWidget* tree, QTreeWidgetItem* dragged, const MyShipsDropPoint& at) {
  if (!dragged || at.under == dragged || !MyShipsDropAllowed(tree, dragged, at)) return {};
  if (!IsGroup(dragged)) {
    QTreeWidgetItem* group = MyShipsGroupOf(at.under);
    if (!group) return {};
    return {MyShipsMove::VesselToGroup, group};
  }
  const int count = tree->topLevelItemCount();
  const int from = tree->indexOfTopLevelItem(dragged);
  if (!at.under) {
    // With 3 groups, a group at index 2 is already last and gives no move; one at index 1 moves to
    // the end.
    if (at.belowItems && from != count - 1) return {MyShipsMove::GroupToEnd, nullptr};
    return {};
  }
  // Over a vessel the target is its group, as for a dragged vessel.
  QTreeWidgetItem* target = MyShipsGroupOf(at.under);
  if (target == dragged) return {};
  const int to = tree->indexOfTopLevelItem(target);
  if (at.fromMiddle < 0) {
    // For groups A, B, C, dragging C above B gives GroupBefore B, while dragging B above C gives
    // nothing, as B already sits just before C.
    if (to == 0 || from == to - 1) return {};  // never before the first group; already there
    return {MyShipsMove::GroupBefore, target};
  }
  if (at.fromMiddle > 0) {
    // For groups A, B, C, dragging C below A gives GroupAfter A; dragging B below A gives nothing.
    if (from == to + 1) return {};  // already its next sibling
    return {MyShipsMove::GroupAfter, target};
  }
  return {};
}

bool MyShipsApplyDrop(QTreeWidget* tree, QTreeWidgetItem* dragged, const MyShipsDropPlan& plan) {
  if (plan.move == MyShipsMove::None || !dragged) return false;
  if (plan.move == MyShipsMove::VesselToGroup) {
    QTreeWidgetItem* parent = dragged->parent();
    if (!parent || !plan.target) return false;
    // The vessel is taken from its old group before it is added to the new one, because an item
    // has a single parent.
    parent->takeChild(parent->indexOfChild(dragged));
    plan.target->addChild(dragged);
    SortMyShipChildren(plan.target);
    return true;
  }
  // Read before the group leaves the tree and set again once it is back, so it stays open or
  // closed as before.
  const bool expanded = dragged->isExpanded();
  tree->takeTopLevelItem(tree->indexOfTopLevelItem(dragged));
  switch (plan.move) {
    case MyShipsMove::GroupBefore:
      // The target's index is read after the take: for A, B, C with B dropped after C, the take
      // leaves A, C, C is at 1, and B is inserted at 2.
      tree->insertTopLevelItem(tree->indexOfTopLevelItem(plan.target), dragged);
      break;
    case MyShipsMove::GroupAfter:
      tree->insertTopLevelItem(tree->indexOfTopLevelItem(plan.target) + 1, dragged);
      break;
    default:
      tree->addTopLevelItem(dragged);
      break;
  }
  dragged->setExpanded(expanded);
  return true;
}

}  // namespace tdw

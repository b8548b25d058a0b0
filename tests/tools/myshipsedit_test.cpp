// The manager's editing rules: the context menu over each kind of node, and what a drag may drop
// and move.
#include "tools/myshipsedit.h"

#include "tools/myshiprecord.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using tdw::MyShipsDropPoint;
using tdw::MyShipsMove;

// Groups G0 to G3, each with vessels "<g>a" and "<g>b".
class MyShipsEditTest : public ::testing::Test {
 protected:
  // SetUp is also called between the table cases below to rebuild the four groups after
  // tree_.clear().
  void SetUp() override {
    for (int g = 0; g < 4; ++g) {
      QTreeWidgetItem* group = NewMyShipNode(QStringLiteral("G%1").arg(g), true);
      tree_.addTopLevelItem(group);
      group->addChild(NewMyShipNode(QStringLiteral("%1a").arg(g), true));
      group->addChild(NewMyShipNode(QStringLiteral("%1b").arg(g), true));
    }
  }
  QTreeWidgetItem* group(int g) const { return tree_.topLevelItem(g); }
  QTreeWidgetItem* vessel(int g, int v) const { return group(g)->child(v); }
  // The result has the form "G0(0a,0b)G1(...)": each group followed by its vessels in view order.
  std::string order() const {
    std::string out;
    for (int g = 0; g < tree_.topLevelItemCount(); ++g) {
      out += group(g)->text(0).toStdString() + "(";
      for (int v = 0; v < group(g)->childCount(); ++v) out += (v ? "," : "") + vessel(g, v)->text(0).toStdString();
      out += ")";
    }
    return out;
  }
  // Plans and applies; true when something moved.
  bool drop(QTreeWidgetItem* dragged, const MyShipsDropPoint& at) {
    // The plan is made first and its result is handed to the apply step. The apply step returns
    // false when the plan moves nothing.
    return tdw::MyShipsApplyDrop(&tree_, dragged, tdw::MyShipsPlanDrop(&tree_, dragged, at));
  }

  QTreeWidget tree_;
};

// The first group and another group differ only in the last two values, which the loop checks as
// renameGroupEnabled and deleteGroupEnabled. The first group's items are shown but cannot be used.
TEST_F(MyShipsEditTest, TheContextMenuOffersWhatFitsTheNode) {
  const struct {
    const char* where;
    QTreeWidgetItem* node;
    tdw::MyShipsMenu expected;
  } cases[] = {
      {"off any node", nullptr, {true, false, false, false, false, true, true}},
      {"a vessel", vessel(1, 0), {false, false, false, false, true, true, true}},
      {"the first group", group(0), {true, true, true, true, false, false, false}},
      {"another group", group(2), {true, true, true, true, false, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    const tdw::MyShipsMenu m = tdw::MyShipsMenuFor(&tree_, c.node);
    EXPECT_EQ(m.addGroupVisible, c.expected.addGroupVisible);
    EXPECT_EQ(m.renameGroupVisible, c.expected.renameGroupVisible);
    EXPECT_EQ(m.deleteGroupVisible, c.expected.deleteGroupVisible);
    EXPECT_EQ(m.groupEnabledVisible, c.expected.groupEnabledVisible);
    EXPECT_EQ(m.deleteVesselVisible, c.expected.deleteVesselVisible);
    EXPECT_EQ(m.renameGroupEnabled, c.expected.renameGroupEnabled);
    EXPECT_EQ(m.deleteGroupEnabled, c.expected.deleteGroupEnabled);
  }
  // Only groups after the first one can be edited in place. The first group and vessels cannot.
  EXPECT_FALSE(tdw::MyShipsNodeEditable(&tree_, group(0)));
  EXPECT_TRUE(tdw::MyShipsNodeEditable(&tree_, group(3)));
  EXPECT_FALSE(tdw::MyShipsNodeEditable(&tree_, vessel(3, 0)));
}

// A negative fromMiddle means the upper half of the row, so the group drops before the target. A
// positive value means the lower half, so it drops after the target. Zero moves nothing. For
// example, dragging G1 into the lower half of G3 gives G0G2G3G1.
TEST_F(MyShipsEditTest, GroupDropsMoveByTheHalfOfTheTargetRow) {
  const std::string start = "G0(0a,0b)G1(1a,1b)G2(2a,2b)G3(3a,3b)";
  const struct {
    const char* what;
    int dragged;
    int under;  // -1: below the items
    int fromMiddle;  // from the middle of the target group's row
    const char* expected;
    // Over a vessel, the group lands right after that vessel's group whatever the half, which is
    // why those cases use 30.
    int underVessel = -1;  // over that vessel of group `under` instead of the group's own row
  } cases[] = {
      {"upper half of a later group", 1, 3, -1, "G0G2G1G3"},
      {"lower half of a later group", 1, 3, 1, "G0G2G3G1"},
      {"upper half of an earlier group", 3, 1, -2, "G0G3G1G2"},
      {"lower half of an earlier group", 3, 1, 4, "G0G1G3G2"},
      {"exactly on the middle", 1, 3, 0, nullptr},
      {"upper half of the first group", 2, 0, -1, nullptr},
      {"lower half of the first group", 2, 0, 1, "G0G2G1G3"},
      {"already the next sibling", 2, 1, 1, nullptr},
      {"already just before", 1, 2, -1, nullptr},
      {"onto itself", 2, 2, -1, nullptr},
      {"below the items", 1, -1, 0, "G0G2G3G1"},
      {"below the items when already last", 3, -1, 0, nullptr},
      {"the first group itself", 0, 3, 1, nullptr},
      {"onto a vessel of a later group", 1, 3, 30, "G0G2G3G1", 0},
      {"onto a vessel of an earlier group", 3, 1, 30, "G0G1G3G2", 1},
      {"onto a vessel of the first group", 3, 0, 30, "G0G3G1G2", 1},
      {"onto one of its own vessels", 2, 2, 30, nullptr, 0},
      {"onto a vessel of the group it follows", 2, 1, 30, nullptr, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MyShipsDropPoint at;
    // The drop point is one of three things: nothing (with belowItems set), a group's row, or the
    // row of a vessel of group `under`.
    at.under = c.under < 0 ? nullptr : c.underVessel < 0 ? group(c.under) : vessel(c.under, c.underVessel);
    at.belowItems = c.under < 0;
    at.fromMiddle = c.fromMiddle;
    QTreeWidgetItem* dragged = group(c.dragged);
    // The group is expanded before the drop so the check below can see that the move keeps it
    // expanded.
    dragged->setExpanded(true);
    const bool moved = drop(dragged, at);
    std::string groups;
    for (int g = 0; g < tree_.topLevelItemCount(); ++g) groups += group(g)->text(0).toStdString();
    if (c.expected) {
      EXPECT_TRUE(moved);
      EXPECT_EQ(groups, c.expected);
      EXPECT_TRUE(dragged->isExpanded());
      EXPECT_EQ(dragged->childCount(), 2);  // the vessels travel with their group
    } else {
      EXPECT_FALSE(moved);
      // A refused or no-op drop leaves the order of both groups and vessels untouched.
      EXPECT_EQ(order(), start);
    }
    // Every case changes the tree, so it is rebuilt before the next case.
    tree_.clear();
    SetUp();
  }
}

TEST_F(MyShipsEditTest, AVesselMovesToTheEndOfAnotherGroupWhichIsThenSorted) {
  MyShipsDropPoint at;
  at.under = vessel(2, 1);  // over a vessel: its group is the target
  EXPECT_TRUE(drop(vessel(0, 0), at));
  // The vessel joins G2 and the group is re-sorted, so "0a" comes before "2a".
  EXPECT_EQ(order(), "G0(0b)G1(1a,1b)G2(0a,2a,2b)G3(3a,3b)");

  at.under = group(3);
  at.fromMiddle = -3;  // the half does not matter for a vessel
  EXPECT_TRUE(drop(vessel(1, 1), at));
  EXPECT_EQ(order(), "G0(0b)G1(1a)G2(0a,2a,2b)G3(1b,3a,3b)");
}

TEST_F(MyShipsEditTest, AVesselIsNotDroppedOnItsOwnGroupNorBelowTheItemsNorWhereNoGroupIs) {
  const std::string start = order();
  MyShipsDropPoint own;
  own.under = vessel(1, 1);
  EXPECT_FALSE(tdw::MyShipsDropAllowed(&tree_, vessel(1, 0), own));
  // Dropping onto the group that already holds the vessel is refused, whether over a sibling
  // vessel or over the group's own row.
  EXPECT_FALSE(drop(vessel(1, 0), own));
  own.under = group(1);
  EXPECT_FALSE(drop(vessel(1, 0), own));

  MyShipsDropPoint below;
  below.belowItems = true;
  EXPECT_FALSE(tdw::MyShipsDropAllowed(&tree_, vessel(1, 0), below));
  EXPECT_FALSE(drop(vessel(1, 0), below));

  MyShipsDropPoint nowhere;  // above the items
  EXPECT_TRUE(tdw::MyShipsDropAllowed(&tree_, vessel(1, 0), nowhere));
  // An empty drop point passes the allowed check, but there is no target group, so nothing moves.
  EXPECT_FALSE(drop(vessel(1, 0), nowhere));
  EXPECT_EQ(order(), start);

  // The first group may take vessels, but never be dragged itself.
  MyShipsDropPoint first;
  first.under = group(0);
  EXPECT_TRUE(tdw::MyShipsDropAllowed(&tree_, vessel(3, 0), first));
  // With belowItems set, the first group may not be dropped even there.
  EXPECT_FALSE(tdw::MyShipsDropAllowed(&tree_, group(0), below));
}

}  // namespace

// Two My Ships trees of some size for the tests of the file that kill a process while it saves.
#pragma once

#include "tools/jsontree.h"

#include <QTreeWidget>

namespace tdw::test {

// `groups` groups of `vessels` vessels each, with names that need escapes; the records belong to `tree`.
inline void BuildMyShipsTree(QTreeWidget& view, CJsonTree& tree, int groups, int vessels) {
  view.clear();
  for (int g = 0; g < groups; ++g) {
    QTreeWidgetItem* group = NewMyShipNode(QStringLiteral("Gruppe %1 \u00e4\u00f6").arg(g), g % 2 == 0);
    view.addTopLevelItem(group);
    for (int v = 0; v < vessels; ++v) {
      QTreeWidgetItem* node = NewMyShipNode(QStringLiteral("Schiff %1/%2 \u00df").arg(g).arg(v), true);
      TMyShipRecord r;
      r.MMSI = 200000000u + static_cast<std::uint32_t>(g * 10000 + v);
      r.IMO = 9000000u + static_cast<std::uint32_t>(v);
      SetMyShipRecord(node, tree.NewRecord(r));
      group->addChild(node);
    }
  }
}

// The two trees the saver writes in turn.
inline void BuildSaverTreeA(QTreeWidget& view, CJsonTree& tree) { BuildMyShipsTree(view, tree, 4, 600); }
inline void BuildSaverTreeB(QTreeWidget& view, CJsonTree& tree) { BuildMyShipsTree(view, tree, 3, 900); }

}  // namespace tdw::test

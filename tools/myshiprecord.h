// One vessel of My Ships as the tree of groups holds it, and how a tree node carries it: a group node
// (top level) has no record, each of its children is a vessel whose record hangs on the node.
//
// The records belong to the tree's file binding (CJsonTree) and die at its next load, together with
// the nodes. Whoever keeps something of the tree across a load keeps a copy or a group's id, never a
// node or record pointer.
#pragma once

#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <atomic>
#include <cstdint>

struct TMyShipRecord {
  std::uint32_t MMSI = 0;
  std::uint32_t IMO = 0;            // 0: none; the main window's list fills it from the vessel store
  std::uint8_t inStore = 0;         // the main window's list sets it: 1 while the store holds the vessel
  std::uint8_t groupEnabled = 0;    // the Enabled state of the vessel's group
};

// The record of a vessel node (its data in column 0 under this role), or null for a group.
inline constexpr int kMyShipRecordRole = Qt::UserRole + 1;
inline TMyShipRecord* MyShipRecordOf(const QTreeWidgetItem* node) {
  if (!node) return nullptr;
  return reinterpret_cast<TMyShipRecord*>(node->data(0, kMyShipRecordRole).value<quintptr>());
}
inline void SetMyShipRecord(QTreeWidgetItem* node, TMyShipRecord* record) {
  if (node) node->setData(0, kMyShipRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(record)));
}

// A node's Enabled state (for a group: its vessels are shown under the My Ships show filter).
inline constexpr int kMyShipEnabledRole = Qt::UserRole + 4;
inline bool MyShipNodeEnabled(const QTreeWidgetItem* node) {
  return node && node->data(0, kMyShipEnabledRole).toBool();
}
inline void SetMyShipNodeEnabled(QTreeWidgetItem* node, bool enabled) {
  if (node) node->setData(0, kMyShipEnabledRole, enabled);
}

// Every node gets an id of its own when it is made, unique for the run of the program, so that the
// main window's group box and the filter's list can name a group without holding its node.
inline constexpr int kMyShipNodeIdRole = Qt::UserRole + 5;
inline qint64 MyShipNodeId(const QTreeWidgetItem* node) {
  return node ? node->data(0, kMyShipNodeIdRole).toLongLong() : 0;
}
inline QTreeWidgetItem* NewMyShipNode(const QString& text, bool enabled) {
  static std::atomic<qint64> lastId{0};
  auto* node = new QTreeWidgetItem(QStringList{text});
  node->setFlags(node->flags() | Qt::ItemIsEditable);  // the manager's editor decides which names change
  SetMyShipNodeEnabled(node, enabled);
  node->setData(0, kMyShipNodeIdRole, ++lastId);
  return node;
}
// The group (top-level node) of that id, or null when the tree holds none (any more).
inline QTreeWidgetItem* FindMyShipGroup(const QTreeWidget* tree, qint64 id) {
  if (!tree || id == 0) return nullptr;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    if (MyShipNodeId(tree->topLevelItem(i)) == id) return tree->topLevelItem(i);
  }
  return nullptr;
}

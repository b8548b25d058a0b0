// One vessel of My Ships as the tree of groups holds it, and how a tree node carries it: a group node
// (top level) has no record, each of its children is a vessel whose record hangs on the node.
#pragma once

#include <QTreeWidgetItem>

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

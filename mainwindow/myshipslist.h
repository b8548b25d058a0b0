// The My Ships sheet's list: one row a vessel of the chosen group, drawn in two lines (name; then
// destination and ETA, "Unknown" or "N/A"), tinted by whether the vessel store holds it.
#pragma once

#include "tools/myshiprecord.h"

#include <QStyledItemDelegate>

#include <optional>

class QListWidget;

// Roles of a list item's copy of its vessel's record (the tree's records die at its next load).
inline constexpr int kMyShipsListMmsiRole = Qt::UserRole + 2;
inline constexpr int kMyShipsListImoRole = Qt::UserRole + 6;
inline constexpr int kMyShipsListInStoreRole = Qt::UserRole + 7;

// Refills the list with the vessels of a group node (its children in tree order), marks each
// record with whether the store holds the vessel and takes a missing IMO number from the store.
// The rows keep copies of the records.
void FillMyShipsList(QListWidget* list, const QTreeWidgetItem* group);
// The record copy of a row; nothing for no row or a vessel without record.
std::optional<TMyShipRecord> MyShipsListRecord(const QListWidget* list, int row);

// Draws the rows (30 pixels high).
class TMyShipsDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  static constexpr int kRowHeight = 30;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

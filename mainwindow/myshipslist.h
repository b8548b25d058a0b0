// The My Ships sheet's list: one row a vessel of the chosen group, drawn in two lines (name; then
// destination and ETA, "Unknown" or "N/A"), tinted by whether the vessel store holds it.
#pragma once

#include <QStyledItemDelegate>

class QListWidget;
class QTreeWidgetItem;
struct TMyShipRecord;

// Role of a list item's TMyShipRecord pointer.
inline constexpr int kMyShipsListRecordRole = Qt::UserRole + 2;

// Refills the list with the vessels of a group node (its children in tree order), marks each
// record with whether the store holds the vessel and takes a missing IMO number from the store.
void FillMyShipsList(QListWidget* list, const QTreeWidgetItem* group);
// The record of a row, or null.
TMyShipRecord* MyShipsListRecord(const QListWidget* list, int row);

// Draws the rows (30 pixels high).
class TMyShipsDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  static constexpr int kRowHeight = 30;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

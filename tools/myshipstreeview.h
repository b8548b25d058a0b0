// The manager's tree view: groups drawn in their Enabled colours, names edited in place only where the
// editing rules allow (every group but the first, 299 characters at most), and drag and drop that moves
// groups and vessels by those rules instead of Qt's own moves. The dragged node is the selected one.
#pragma once

#include <QStyledItemDelegate>
#include <QTreeWidget>

// Group nodes bold: enabled ones green (#008000) on lime (#00FF00) when selected, disabled ones struck
// out in maroon (#800000) on red (#FF0000) when selected. Vessel nodes as the style draws them.
class TMyShipsTreeDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class TMyShipsTreeView : public QTreeWidget {
  Q_OBJECT
 public:
  explicit TMyShipsTreeView(QWidget* parent);

  // The drag steps on their own, for the window's tests: whether a drop at `pos` (viewport
  // coordinates) is allowed, and the drop itself (true when something moved).
  bool DragOverAt(const QPoint& pos) const;
  bool DropAt(const QPoint& pos);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

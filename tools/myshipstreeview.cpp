/*
 * Draws and edits the manager's tree and carries its drag and drop. The delegate paints top-level
 * rows itself and hands child rows to the style. It gives no editor where tdw::MyShipsNodeEditable
 * refuses the node. The view turns each pointer position into a drop point and passes it, with the
 * current item as the dragged node, to the tdw drop rules, which decide whether the drop is
 * allowed and carry out the move. A drag therefore relies on the node being moved being the
 * current item when the drop arrives.
 */
#include "tools/myshipstreeview.h"

#include "platform/guarded.h"
#include "tools/myshiprecord.h"
#include "tools/myshipsedit.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>

namespace {

// Takes the index's internal pointer as its tree item, as a QTreeWidget's own model stores it, so
// the editing rules can be asked about the node itself.
QTreeWidgetItem* NodeOf(const QModelIndex& index) {
  return static_cast<QTreeWidgetItem*>(index.internalPointer());
}

}  // namespace

void TMyShipsTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // A row with a valid parent is a child row and gets the style's drawing unchanged; only
  // top-level rows get the bold, coloured text below.
  if (index.parent().isValid()) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  QStyleOptionViewItem opt(option);
  initStyleOption(&opt, index);
  const bool enabled = index.data(kMyShipEnabledRole).toBool();
  // Read before the selected bit is cleared below, because the highlight is drawn here in the
  // group's own colour.
  const bool selected = (opt.state & QStyle::State_Selected) != 0;
  const QString text = opt.text;
  const QWidget* widget = opt.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  // The style draws the row without text or selection; the group's own colours go on top.
  opt.text.clear();
  opt.state &= ~QStyle::State_Selected;
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
  QFont font = opt.font;
  font.setBold(true);
  font.setStrikeOut(!enabled);
  // The text is put back only so that subElementRect lays out the text area as the style would for
  // this row.
  opt.text = text;
  const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
  painter->save();
  painter->setFont(font);
  // The box the bold text really covers, so the selection fill hugs the text (2 pixels wider on
  // each side, clipped to the row) instead of filling the whole row.
  const QRect used = painter->fontMetrics().boundingRect(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
  if (selected) painter->fillRect(used.adjusted(-2, 0, 2, 0) & opt.rect, enabled ? QColor(0x00, 0xFF, 0x00) : QColor(0xFF, 0x00, 0x00));
  painter->setPen(enabled ? QColor(0x00, 0x80, 0x00) : QColor(0x80, 0x00, 0x00));
  painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
  painter->restore();
}

QWidget* TMyShipsTreeDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
  const auto* view = qobject_cast<const QTreeWidget*>(option.widget);
  // Returning null leaves the edit trigger without effect, both when the widget is no QTreeWidget
  // and when the rules forbid renaming this node.
  if (!view || !tdw::MyShipsNodeEditable(view, NodeOf(index))) return nullptr;
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setMaxLength(299);  // what the file keeps
  return editor;
}

// Editing starts only on a click on an already selected row or on the edit key, so a plain click
// just selects. Qt's drop indicator is off because the drop's place comes from PointAt and the tdw
// rules, not from Qt's above, below or on.
TMyShipsTreeView::TMyShipsTreeView(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setIndentation(19);
  setItemDelegate(new TMyShipsTreeDelegate(this));
  setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  setDragEnabled(true);
  setAcceptDrops(true);
  // Drag events arrive at the viewport, so it must accept drops as well as the view.
  viewport()->setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDropIndicatorShown(false);
  setAutoScroll(true);
}

namespace {

// The offset is measured against the row of the group that holds the node under the pointer, which
// is another row when that node is a vessel. Example: a group row from y 40, 20 high, has its
// middle at 40 + 10 = 50, so a pointer at y 45 gives -5 and one at y 58 gives 8.
tdw::MyShipsDropPoint PointAt(const QTreeWidget* view, const QPoint& pos) {
  tdw::MyShipsDropPoint at;
  at.under = view->itemAt(pos);
  if (!at.under) {
    // With no item under the pointer, any y of 0 or more counts as below the rows; fromMiddle
    // keeps the struct's default.
    at.belowItems = pos.y() >= 0;
    return at;
  }
  const QRect row = view->visualItemRect(tdw::MyShipsGroupOf(at.under));
  at.fromMiddle = pos.y() - (row.top() + row.height() / 2);
  return at;
}

}  // namespace

bool TMyShipsTreeView::DragOverAt(const QPoint& pos) const {
  return tdw::MyShipsDropAllowed(this, currentItem(), PointAt(this, pos));
}

bool TMyShipsTreeView::DropAt(const QPoint& pos) {
  QTreeWidgetItem* dragged = currentItem();
  // The plan is worked out first and then applied; when the apply reports nothing moved, the
  // selection and the viewport are left alone.
  const tdw::MyShipsDropPlan plan = tdw::MyShipsPlanDrop(this, dragged, PointAt(this, pos));
  if (!tdw::MyShipsApplyDrop(this, dragged, plan)) return false;
  // The dragged node is made current again, so that the next drag still starts from it.
  setCurrentItem(dragged);
  viewport()->update();
  return true;
}

void TMyShipsTreeView::dragEnterEvent(QDragEnterEvent* event) {
  // Only the tree's own nodes are dragged here.
  if (event->source() == this || event->mimeData()->hasFormat(mimeTypes().value(0))) {
    // A drag from elsewhere is accepted only when it carries the view's first MIME type.
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TMyShipsTreeView::dragMoveEvent(QDragMoveEvent* event) {
  QTreeWidget::dragMoveEvent(event);  // scrolls at the edges
  // The base call's own accept decision is overwritten: acceptance comes only from the rules, and
  // the action is always a move.
  const bool allowed = DragOverAt(event->position().toPoint());
  event->setDropAction(Qt::MoveAction);
  event->setAccepted(allowed);
}

void TMyShipsTreeView::dropEvent(QDropEvent* event) {
  // The event is accepted below whatever DropAt returns.
  tdw::guarded([&] { DropAt(event->position().toPoint()); });
  // The move is done; a copy action keeps the drag's source from removing the dragged rows.
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

/*
 * Shows a SelectionGrid in a QTableView without copying its rows. TSelectionGridModel reads cells
 * live from the grid and maps Qt row r to grid row r + 1. SelectionCellDelegate paints the row
 * numbers and flag pictures. SortArrowHeader asks the view for the grid's sort state and the arrow
 * picture. The window changes the grid first and then calls RowsChanged or SortStateChanged, so
 * the model resets and the header repaints. The model keeps a reference to the view's headers_, so
 * SetHeaders only has to announce the change.
 */
#include "tools/selectiongridview.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

#include "core/datatables.h"
#include "widgets/columnwidth.h"

using namespace tdw::selection;

namespace {

// Starting widths in pixels, indexed by GridColumn; SetHeaders and the ETA rule in the constructor
// can only widen them.
constexpr int ColumnWidths[GridColumns] = {39, 143, 155, 151, 153, 86, 79};

}  // namespace

// The grid's rows as a table model: Qt's row r is the grid's row r + 1.
class TSelectionGridModel final : public QAbstractTableModel {
 public:
  TSelectionGridModel(const SelectionGrid& grid, const std::array<QString, GridColumns>& headers, QObject* parent)
      : QAbstractTableModel(parent), grid_(grid), headers_(headers) {}

  // RowCount includes the header, so the view always shows at least MinRows - 1 rows. That is 14
  // rows even when nothing is listed, and the rows past ListedCount hold no GridRow.
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : grid_.RowCount() - 1; }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : GridColumns; }

  QVariant data(const QModelIndex& index, int role) const override {
    // Qt row r is grid row r + 1; Row gives null for the empty padding rows, which then show
    // nothing in any role.
    const GridRow* row = grid_.Row(index.row() + 1);
    if (!row) return {};
    switch (role) {
      case Qt::DisplayRole:
        return row->cells[static_cast<std::size_t>(index.column())];
      case TSelectionGridView::RowNumberRole:
        // Qt row 0 gives "1.", Qt row 9 gives "10."; the delegate draws this in place of the MMSI
        // text.
        return index.column() == ColMmsi ? QVariant(QString::number(index.row() + 1) + QLatin1Char('.')) : QVariant();
      case TSelectionGridView::FlagRole:
        // The mid comes from the listed row, so it is bounds-checked, and a table slot may be
        // null; either way the cell gets no picture.
        if (index.column() == ColFlag && row->mid < kCountryCount && CountryTable[row->mid]) {
          return CountryTable[row->mid]->flag;
        }
        return {};
      default:
        return {};
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || section < 0 || section >= GridColumns) return {};
    if (role == Qt::DisplayRole) return headers_[static_cast<std::size_t>(section)];
    return {};
  }

  // Rows are read live from the grid, so a full reset is the only notice given after a fill, sort
  // or clear.
  void reset() {
    beginResetModel();
    endResetModel();
  }
  // Announces every column so the header re-reads captions from the view's headers_ array.
  void headersChanged() { emit headerDataChanged(Qt::Horizontal, 0, GridColumns - 1); }

 private:
  // Owned by the window and read on every data() call; it must outlive the model.
  const SelectionGrid& grid_;
  // Refers to the view's own array, so assigning new headers there is visible here without a copy.
  const std::array<QString, GridColumns>& headers_;
};

namespace {

// Column 0 shows the row number instead of the MMSI, right-aligned 2 pixels from the right edge;
// column 3 the flag picture 2 pixels from the left and the name 6 pixels right of it (5 pixels
// from the left without a picture).
class SelectionCellDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Only listed rows have a row-number text and valid display data, so the padding rows and
  // ordinary cells use the default painting.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QString number = index.data(TSelectionGridView::RowNumberRole).toString();
    const bool numberCell = index.column() == ColMmsi && !number.isEmpty();
    const bool flagCell = index.column() == ColFlag && index.data(Qt::DisplayRole).isValid();
    if (!numberCell && !flagCell) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    QStyleOptionViewItem opt(option);
    // The background and selection are drawn with the text blanked, and the text is then drawn by
    // hand at the custom position.
    initStyleOption(&opt, index);
    const QString text = opt.text;
    opt.text.clear();
    const QWidget* widget = opt.widget;
    // Without a widget there is no style, so only the text is drawn.
    QStyle* style = widget ? widget->style() : nullptr;
    if (style) style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    const bool selected = (opt.state & QStyle::State_Selected) != 0;
    // Matches the colour the default painting would use, so selected rows stay readable.
    painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(opt.font);
    const QRect r = opt.rect;
    if (numberCell) {
      painter->drawText(r.adjusted(0, 0, -2, 0), Qt::AlignRight | Qt::AlignVCenter, number);
      return;
    }
    const QImage flag = index.data(TSelectionGridView::FlagRole).value<QImage>();
    // With a 20-pixel-wide flag and the cell starting at x = 100, the picture sits at x = 102 and
    // the text starts at 128; without a flag the text starts at 105.
    int textLeft = r.left() + 5;
    if (!flag.isNull()) {
      painter->drawImage(r.left() + 2, r.top() + (r.height() - flag.height()) / 2, flag);
      textLeft = r.left() + 2 + flag.width() + 6;
    }
    // Clamped to 0 so a column narrower than the flag never gives a negative text width.
    painter->drawText(QRect(textLeft, r.top(), std::max(0, r.right() - textLeft), r.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, text);
  }
};

// The header draws the sort arrow over the sorted column's section, 2 pixels from the left and 5
// from the top, after the sections themselves.
class SortArrowHeader final : public QHeaderView {
 public:
  explicit SortArrowHeader(TSelectionGridView* view) : QHeaderView(Qt::Horizontal, view), view_(view) {}

 protected:
  // The base paint runs first so the arrow lands on top of the section; -1 (no sort) and hidden
  // sections draw nothing.
  void paintEvent(QPaintEvent* event) override {
    QHeaderView::paintEvent(event);
    const int column = view_->Grid().SortColumn();
    if (column < 0 || column >= count() || isSectionHidden(column)) return;
    const QImage& arrow = view_->Arrow(view_->Grid().ArrowUp());
    if (arrow.isNull()) return;
    QPainter painter(viewport());
    // Uses viewport coordinates, so the arrow follows horizontal scrolling and resized sections.
    painter.drawImage(sectionViewportPosition(column) + 2, 5, arrow);
  }

 private:
  TSelectionGridView* view_;
};

}  // namespace

// The model is built in the initializer list; headers_ is declared before model_, so the reference
// the model takes is already constructed.
TSelectionGridView::TSelectionGridView(const SelectionGrid& grid, QWidget* parent)
    : QTableView(parent), grid_(grid), model_(new TSelectionGridModel(grid, headers_, this)) {
  // Installed before setModel so the model is attached to the arrow-drawing header.
  setHorizontalHeader(new SortArrowHeader(this));
  setModel(model_);
  setItemDelegate(new SelectionCellDelegate(this));
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Row height is fixed at 20 pixels regardless of font.
  verticalHeader()->setDefaultSectionSize(20);
  QHeaderView* header = horizontalHeader();
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setSectionsClickable(true);
  header->setHighlightSections(false);
  header->setDefaultAlignment(Qt::AlignHCenter | Qt::AlignTop);
  header->setSortIndicatorShown(false);
  header->setStretchLastSection(true);
  header->setMouseTracking(true);
  // Design widths first; the ETA column may be widened afterwards to fit a full ETA text.
  for (int c = 0; c < GridColumns; ++c) setColumnWidth(c, ColumnWidths[c]);
  // The ETA column's design width is too narrow for a whole ETA text in most fonts.
  setColumnWidth(ColEta, std::max(ColumnWidths[ColEta], fontMetrics().horizontalAdvance(QStringLiteral("00 May 00:00")) + 10));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setContextMenuPolicy(Qt::PreventContextMenu);  // the window opens its menu on the right press
  setWordWrap(false);
  setCornerButtonEnabled(false);
}

// Columns only ever widen here, so widths the user dragged larger survive a change of captions.
void TSelectionGridView::SetHeaders(const std::array<QString, GridColumns>& headers) {
  headers_ = headers;
  model_->headersChanged();
  // A caption is never cut: its column widens to hold it and the sort arrow at its left.
  constexpr int arrowRoom = 12;
  for (int c = 0; c < GridColumns; ++c) {
    // The width ColumnWidthFor gives for the caption on this header, plus 12 pixels for the arrow
    // drawn at the section's left edge.
    const int needed = tdw::ColumnWidthFor(*horizontalHeader(), {headers_[static_cast<std::size_t>(c)]}, 0) + arrowRoom;
    if (columnWidth(c) < needed) setColumnWidth(c, needed);
  }
}

void TSelectionGridView::SetArrows(const QImage& up, const QImage& down) {
  upArrow_ = up;
  downArrow_ = down;
  // Only the header shows the arrows, so only its viewport is repainted.
  horizontalHeader()->viewport()->update();
}

// The current cell is read before the reset because the reset drops it. Without keepCurrent, or
// when no cell was current, row 1 column 0 becomes current; a kept row past the new row count is
// ignored by SetCurrentCell.
void TSelectionGridView::RowsChanged(bool keepCurrent) {
  const int current = CurrentGridRow();
  const int column = currentIndex().isValid() ? currentIndex().column() : 0;
  // Suspends painting so the reset and the cursor move show as a single repaint.
  setUpdatesEnabled(false);
  model_->reset();
  SetCurrentCell(keepCurrent && current > 0 ? current : 1, keepCurrent ? column : 0);
  setUpdatesEnabled(true);
  // A sort changes rows and arrow together, so the header is repainted here too.
  SortStateChanged();
}

void TSelectionGridView::SortStateChanged() {
  horizontalHeader()->viewport()->update();
  viewport()->update();
}

// Padding rows are valid indexes, so this can return a row above ListedCount for which Row() is
// null.
int TSelectionGridView::GridRowAt(const QPoint& viewportPoint) const {
  const QModelIndex index = indexAt(viewportPoint);
  return index.isValid() ? index.row() + 1 : -1;
}

// 0 is never a listed row, so callers can treat it as no selection.
int TSelectionGridView::CurrentGridRow() const {
  const QModelIndex index = currentIndex();
  return index.isValid() ? index.row() + 1 : 0;
}

// Grid row 0 (the header) maps to Qt row -1, and an index out of range is invalid; either call
// does nothing.
void TSelectionGridView::SetCurrentCell(int gridRow, int column) {
  const QModelIndex index = model_->index(gridRow - 1, column);
  if (index.isValid()) setCurrentIndex(index);
}

// The model count: the grid's RowCount less the header.
int TSelectionGridView::ViewRowCount() const { return model_->rowCount(); }

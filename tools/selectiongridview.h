// The selection's result grid on the screen: a table view over a tdw::selection::SelectionGrid (the
// window owns the grid; the view reads it through a small model and copies nothing), with the row
// numbers in column 0, the flag pictures in column 3 and the sort arrow on the sorted column's
// header. The selection window tells it when the rows or the sort state changed and handles its
// presses. UI thread only.
#pragma once

#include <QImage>
#include <QTableView>

#include <array>

#include "tools/selectiongrid.h"

class TSelectionGridModel;

class TSelectionGridView : public QTableView {
  Q_OBJECT
 public:
  // Item data roles of the model beside the cell texts.
  static constexpr int RowNumberRole = Qt::UserRole + 1;  // "n." on listed rows (column 0)
  static constexpr int FlagRole = Qt::UserRole + 2;       // the flag picture (column 3)

  // Shows `grid`, which must outlive the view.
  TSelectionGridView(const tdw::selection::SelectionGrid& grid, QWidget* parent = nullptr);

  // The header texts of the seven columns.
  void SetHeaders(const std::array<QString, tdw::selection::GridColumns>& headers);
  const std::array<QString, tdw::selection::GridColumns>& Headers() const { return headers_; }
  // The pictures of the sort arrow (up: ascending).
  void SetArrows(const QImage& up, const QImage& down);

  // After the grid's rows changed (fill, sort, clear): shown with redrawing suspended and repainted
  // once; the current cell becomes row 1, column 0 unless `keepCurrent`.
  void RowsChanged(bool keepCurrent = false);
  // After a change of the sort state only: the header repainted.
  void SortStateChanged();

  // The grid row (Qt's first row is grid row 1) under a point of the viewport; -1 off the rows.
  int GridRowAt(const QPoint& viewportPoint) const;
  // The grid row of the current cell; 0 without one.
  int CurrentGridRow() const;
  // Makes a grid row (1 and on) and column the current cell.
  void SetCurrentCell(int gridRow, int column);
  // Rows of the view below the header (the grid's rows in all, less the header).
  int ViewRowCount() const;

  const tdw::selection::SelectionGrid& Grid() const { return grid_; }
  const QImage& Arrow(bool up) const { return up ? upArrow_ : downArrow_; }

 private:
  const tdw::selection::SelectionGrid& grid_;
  std::array<QString, tdw::selection::GridColumns> headers_;  // before the model, which reads them
  QImage upArrow_;
  QImage downArrow_;
  TSelectionGridModel* model_;
};

// The rows of the selection's result grid without the grid: filling them from the selected vessels
// of the store, sorting by a column, the clipboard texts and which row commands apply.
//
// Row numbers count as the grid shows them: row 0 is the header, rows 1 to ListedCount() hold the
// listed vessels, and the grid has at least MinRows rows in all. A row holds the vessel's MMSI and
// the numbers it was listed with, never a pointer into the store: snapshots remove vessels while the
// grid stands, so whoever needs the vessel looks it up again by MMSI. UI thread only.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "tools/myshipsbook.h"

class CVessel;
class CVessels;

namespace tdw::selection {

inline constexpr int GridColumns = 7;
inline constexpr int MinRows = 15;  // header included

enum GridColumn {
  ColMmsi = 0,
  ColName = 1,
  ColType = 2,
  ColFlag = 3,
  ColDestination = 4,
  ColEta = 5,
  ColImo = 6,
};

struct GridRow {
  std::uint32_t mmsi = 0;
  std::uint32_t imo = 0;
  std::int32_t eta = 0;   // packed, as listed
  std::uint16_t mid = 0;  // the MMSI's country, for the flag picture
  std::array<QString, GridColumns> cells;
};

// The row of one vessel as the columns show it.
GridRow RowOfVessel(const CVessel& vessel);

class SelectionGrid {
 public:
  // The selected vessels of the store in MMSI order; the sort state is left as it is.
  void Fill(const CVessels& store);
  // No listed rows; the sort state reset.
  void Clear();
  // No column sorted.
  void ResetSort() { sortColumn_ = ascendingColumn_ = -1; }

  // Sorts by column 1 to 6 (others do nothing and return false): ascending, unless this column was
  // the last one sorted ascending, then descending. Rows with equal keys keep the order of their MMSI
  // texts (reversed when descending). Columns 1 to 4 sort by their trimmed text without regard to
  // case, 5 by the packed ETA and 6 by the IMO number, both read from the store (as listed when the
  // vessel has left it).
  bool Sort(int column, const CVessels& store);

  int SortColumn() const { return sortColumn_; }
  int AscendingColumn() const { return ascendingColumn_; }
  // Which arrow the sort column's header shows.
  bool ArrowUp() const { return sortColumn_ == ascendingColumn_; }

  // Rows in all, the header included: MinRows, or one more than the listed rows when that is larger.
  int RowCount() const;
  int ListedCount() const { return static_cast<int>(rows_.size()); }
  // A listed row (1 to ListedCount()); null for the header and the empty rows.
  const GridRow* Row(int row) const;
  // A cell's text; empty for the header and the empty rows.
  QString Cell(int row, int column) const;

  // Cells 1 to 6 of a row, each followed by a line break.
  QString CopyRowText(int row) const;
  // Every row, the header (`headers`) first: columns 1 to 5 joined by tabs, a line break after each.
  QString CopyAllText(const std::array<QString, GridColumns>& headers) const;

 private:
  std::vector<GridRow> rows_;
  int sortColumn_ = -1;
  int ascendingColumn_ = -1;
};

// "Add to My Ships" of a listed row: an MMSI that is not 0 and not yet one of My Ships.
bool CanAddToMyShips(const GridRow* row, const std::function<bool(std::uint32_t)>& isMyShip);
// "Add Notification": the vessel is in the store with a seven-digit IMO number.
bool CanAddNotification(const GridRow* row, const CVessels& store);
// "Add All to My Ships": the listed rows whose vessel is in the store and not yet one of My Ships
// (MMSI 0 skipped), in grid order, with the store's IMO and name.
std::vector<tdw::MyShipToAdd> ShipsToAdd(const SelectionGrid& grid, const CVessels& store,
                                         const std::function<bool(std::uint32_t)>& isMyShip);

}  // namespace tdw::selection

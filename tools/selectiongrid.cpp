/*
 * Holds the selection's rows for the grid window. Fill copies each selected vessel of the store
 * into display texts plus its raw MMSI, IMO, ETA and MID; the grid then sorts the rows, gives
 * cells by row number and builds clipboard text. Row 0 is the header, so data row n is rows_[n -
 * 1], and RowCount never falls below MinRows. The sort and the add helpers look vessels up again
 * in the store by MMSI, so a vessel gone since Fill falls back to its copied values or is skipped.
 */
#include "tools/selectiongrid.h"

#include <algorithm>
#include <numeric>

#include "core/datatables.h"
#include "core/vessels.h"
#include "tools/triggersdata.h"

namespace tdw::selection {

GridRow RowOfVessel(const CVessel& v) {
  GridRow row;
  row.mmsi = v.MMSI;
  row.imo = v.IMO;
  row.eta = v.eta;
  row.mid = GetMIDFromMMSI(v.MMSI);
  row.cells[ColMmsi] = QString::number(v.MMSI);
  row.cells[ColName] = v.Name();
  row.cells[ColType] = GetShipTypeName(v.shipType);
  row.cells[ColFlag] = tdw::triggers::CountryNameOf(row.mid);
  row.cells[ColDestination] = v.Destination();
  row.cells[ColEta] = FormatEta(v.eta);
  // A vessel without an IMO shows "n/a" rather than 0.
  row.cells[ColImo] = v.IMO == 0 ? QStringLiteral("n/a") : QString::number(v.IMO);
  return row;
}

void SelectionGrid::Fill(const CVessels& store) {
  // Fill keeps the sort state; only Clear resets it.
  rows_.clear();
  for (const auto& [mmsi, v] : store.VesselMap)
    if (v->selected) rows_.push_back(RowOfVessel(*v));
}

void SelectionGrid::Clear() {
  rows_.clear();
  ResetSort();
}

bool SelectionGrid::Sort(int column, const CVessels& store) {
  // Column 0 (MMSI) and columns past IMO cannot be sorted; the call then changes nothing and
  // returns false.
  if (column < ColName || column > ColImo) return false;
  sortColumn_ = column;
  // One key a row: a text for columns 1 to 4, a number for 5 and 6.
  std::vector<QString> texts(rows_.size());
  std::vector<std::int64_t> numbers(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const GridRow& row = rows_[i];
    if (column <= ColDestination) {
      texts[i] = row.cells[static_cast<std::size_t>(column)].trimmed();
      continue;
    }
    const CVessel* v = store.Find(row.mmsi);
    // ETA and IMO come from the store while the vessel is still there, else from the values copied
    // at Fill.
    numbers[i] = column == ColEta ? (v ? v->eta : row.eta) : (v ? v->IMO : row.imo);
  }
  const auto compareKeys = [&](std::size_t a, std::size_t b) {
    if (column <= ColDestination) return texts[a].compare(texts[b], Qt::CaseInsensitive);
    return numbers[a] < numbers[b] ? -1 : numbers[a] > numbers[b] ? 1 : 0;
  };
  std::vector<std::size_t> order(rows_.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (const int byKey = compareKeys(a, b); byKey != 0) return byKey < 0;
    // Ties fall back to the MMSI text compared as text, not as a number, so "123" sorts before
    // "45".
    return rows_[a].cells[ColMmsi].compare(rows_[b].cells[ColMmsi], Qt::CaseInsensitive) < 0;
  });
  // Sorting again by the column last sorted ascending reverses the whole order, ties included.
  // ascendingColumn_ then becomes -1, so the next sort on that column is ascending again.
  const bool descending = column == ascendingColumn_;
  if (descending) std::reverse(order.begin(), order.end());
  std::vector<GridRow> sorted;
  sorted.reserve(rows_.size());
  for (std::size_t i : order) sorted.push_back(std::move(rows_[i]));
  rows_ = std::move(sorted);
  ascendingColumn_ = descending ? -1 : column;
  return true;
}

// One more than the listed rows, for the header row.
int SelectionGrid::RowCount() const { return std::max(MinRows, ListedCount() + 1); }

const GridRow* SelectionGrid::Row(int row) const {
  // Row 0 (the header) and rows past the listed ones give null.
  return row >= 1 && row <= ListedCount() ? &rows_[static_cast<std::size_t>(row - 1)] : nullptr;
}

QString SelectionGrid::Cell(int row, int column) const {
  const GridRow* r = Row(row);
  return r && column >= 0 && column < GridColumns ? r->cells[static_cast<std::size_t>(column)] : QString();
}

QString SelectionGrid::CopyRowText(int row) const {
  QString text;
  // One value a line, from Name through IMO, leaving out the MMSI.
  for (int column = ColName; column <= ColImo; ++column) text += Cell(row, column) + QLatin1Char('\n');
  return text;
}

QString SelectionGrid::CopyAllText(const std::array<QString, GridColumns>& headers) const {
  QString text;
  for (int row = 0; row < RowCount(); ++row) {
    // Tab-separated, from Name through ETA. Row 0 takes the headers, and the padding rows up to
    // MinRows come out as empty cells joined by tabs.
    for (int column = ColName; column <= ColEta; ++column) {
      if (column > ColName) text += QLatin1Char('\t');
      text += row == 0 ? headers[static_cast<std::size_t>(column)] : Cell(row, column);
    }
    text += QLatin1Char('\n');
  }
  return text;
}

bool CanAddToMyShips(const GridRow* row, const std::function<bool(std::uint32_t)>& isMyShip) {
  // Without an isMyShip test, no vessel counts as already added; MMSI 0 is never offered.
  return row && row->mmsi != 0 && !(isMyShip && isMyShip(row->mmsi));
}

bool CanAddNotification(const GridRow* row, const CVessels& store) {
  const CVessel* v = row ? store.Find(row->mmsi) : nullptr;
  // Needs the vessel still in the store and its current IMO accepted by tdw::triggers::ImoIsValid.
  return v && tdw::triggers::ImoIsValid(v->IMO);
}

std::vector<tdw::MyShipToAdd> ShipsToAdd(const SelectionGrid& grid, const CVessels& store,
                                         const std::function<bool(std::uint32_t)>& isMyShip) {
  std::vector<tdw::MyShipToAdd> list;
  for (int row = 1; row <= grid.ListedCount(); ++row) {
    const GridRow* r = grid.Row(row);
    if (!r || r->mmsi == 0) continue;
    const CVessel* v = store.Find(r->mmsi);
    // Rows whose vessel has left the store, or that are already among My Ships, are skipped; the
    // MMSI, IMO and name are taken from the store, not from the grid's copied texts.
    if (!v || (isMyShip && isMyShip(r->mmsi))) continue;
    list.push_back({v->MMSI, v->IMO, v->Name()});
  }
  return list;
}

}  // namespace tdw::selection

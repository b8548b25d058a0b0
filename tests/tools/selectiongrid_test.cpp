// The result grid's rows without the grid: filling, sorting, the clipboard texts and which row
// commands apply.
#include "tools/selectiongrid.h"

#include <gtest/gtest.h>

#include <set>

#include "core/vessels.h"
#include "support/qt_printers.h"

using namespace tdw::selection;

namespace {

// Exercises the selection grid against a real vessel store. The fixture adds vessels to store_,
// and each test calls Fill to copy the selected ones into grid_. The tests then check cells, sort
// clicks, clipboard texts or the row-command helpers. Rows are numbered from 1, so Row(0) gives
// null. The grid keeps its cell texts while the sort and row commands look vessels up in the store
// again, so several tests change or clear store_ after Fill to see which side a result comes from.
class SelectionRows : public ::testing::Test {
 protected:
  // Inserts a vessel with ship type 70 and returns the stored copy, so its selected flag, which
  // Fill checks, is set after insertion; EXPECT_TRUE fails the test if AddOrUpdate returns false.
  CVessel& add(std::uint32_t mmsi, const char* name, const char* destination, std::uint32_t imo = 0,
               std::int32_t eta = 1569, bool selected = true) {
    CVessel r;
    r.MMSI = mmsi;
    r.IMO = imo;
    r.SetName(QString::fromLatin1(name));
    r.SetDestination(QString::fromLatin1(destination));
    r.eta = eta;
    r.shipType = 70;
    EXPECT_TRUE(store_.AddOrUpdate(mmsi, r, true));
    CVessel* v = store_.Find(mmsi);
    v->selected = selected;
    return *v;
  }
  // Column `column` of the listed rows, top to bottom.
  QStringList column(int column) const {
    QStringList out;
    // Reads only rows 1 to ListedCount, so the blank padding rows up to RowCount never appear in
    // the result.
    for (int row = 1; row <= grid_.ListedCount(); ++row) out << grid_.Cell(row, column);
    return out;
  }
  // Builds the expected column from Latin-1 literals so each check compares two QStringLists.
  static QStringList list(std::initializer_list<const char*> texts) {
    QStringList out;
    for (const char* t : texts) out << QString::fromLatin1(t);
    return out;
  }

  // store_ is both the source the grid is filled from and the place the sort and row commands look
  // vessels up again.
  CVessels store_;
  SelectionGrid grid_;
};

TEST_F(SelectionRows, FillListsTheSelectedVesselsInMmsiOrder) {
  add(244000003, "HOLLANDIA", "ROTTERDAM", 9100003, (7 << 16) | (14 << 11) | (6 << 6) | 30);
  add(211000001, "NORDIC", "HAMBURG", 0);
  add(230000002, "NOT SELECTED", "X", 0, 1569, false);
  // Fill takes only selected vessels and orders them by MMSI, not by insertion: 244000003 was
  // added first yet lands in row 2.
  grid_.Fill(store_);
  ASSERT_EQ(grid_.ListedCount(), 2);
  EXPECT_EQ(grid_.RowCount(), MinRows);
  EXPECT_EQ(column(ColMmsi), list({"211000001", "244000003"}));
  // IMO 0 is shown as n/a rather than as a number.
  EXPECT_EQ(column(ColImo), list({"n/a", "9100003"}));
  EXPECT_EQ(grid_.Cell(2, ColEta), FormatEta(store_.Find(244000003)->eta));
  EXPECT_EQ(grid_.Cell(2, ColType), GetShipTypeName(70));
  // Row is 1-based: 0 and the row after the last listed one give null, and Cell on such a row is
  // empty.
  EXPECT_EQ(grid_.Row(0), nullptr);
  EXPECT_EQ(grid_.Row(3), nullptr);
  EXPECT_TRUE(grid_.Cell(3, ColName).isEmpty());
}

TEST_F(SelectionRows, RowCountGrowsPastFourteenVessels) {
  for (std::uint32_t i = 0; i < 20; ++i) {
    add(211000000 + i, "V", "D");
    grid_.Fill(store_);
    // RowCount counts the header row plus the listed rows, with 15 as the floor: after i+1 vessels
    // it is max(15, i+2), so it first grows at 15 vessels, to 16.
    EXPECT_EQ(grid_.RowCount(), std::max(15, static_cast<int>(i) + 2)) << i;
  }
  // Clear empties the list but keeps the 15-row floor.
  grid_.Clear();
  EXPECT_EQ(grid_.ListedCount(), 0);
  EXPECT_EQ(grid_.RowCount(), 15);
}

TEST_F(SelectionRows, HeaderClicksSortAscendingDescendingAscending) {
  add(211000001, "B", "X", 9300000);
  add(211000002, "C", "X", 9100000);
  add(211000003, "A", "X", 0);
  grid_.Fill(store_);
  EXPECT_EQ(grid_.SortColumn(), -1);
  // Each entry is one header click, then the IMO column it must produce and the arrow direction;
  // clicking the same column toggles, switching column starts ascending.
  const struct {
    int column;
    std::initializer_list<const char*> imos;
    bool up;
  } clicks[] = {
      {ColImo, {"n/a", "9100000", "9300000"}, true},
      {ColImo, {"9300000", "9100000", "n/a"}, false},
      {ColImo, {"n/a", "9100000", "9300000"}, true},
      {ColName, {"n/a", "9300000", "9100000"}, true},  // another header sorts ascending
      {ColImo, {"n/a", "9100000", "9300000"}, true},
  };
  for (const auto& c : clicks) {
    ASSERT_TRUE(grid_.Sort(c.column, store_));
    // The IMO column is checked after every click; IMO 0 (n/a) sorts as the smallest.
    EXPECT_EQ(column(ColImo), list(c.imos));
    EXPECT_EQ(grid_.SortColumn(), c.column);
    EXPECT_EQ(grid_.ArrowUp(), c.up);
  }
  EXPECT_FALSE(grid_.Sort(ColMmsi, store_));  // column 0 does not sort
  // Column 7 is past the last column, so Sort refuses it too.
  EXPECT_FALSE(grid_.Sort(7, store_));
  // ResetSort clears both the sorted column and the column remembered as ascending, so the next
  // click starts over.
  grid_.ResetSort();
  EXPECT_EQ(grid_.SortColumn(), -1);
  EXPECT_EQ(grid_.AscendingColumn(), -1);
}

TEST_F(SelectionRows, EqualKeysKeepTheirMmsiOrderAndKeysArePlainTexts) {
  add(311000009, "ANNA", "Rotterdam");
  add(211000005, "anna 2", "rotterdam ");
  add(211000001, "Anna", "ROTTERDAM");
  add(244000001, "BERTA", "A@@@B\nC");
  add(244000002, "ANNA-B", "  aachen");
  grid_.Fill(store_);
  // Ascending on destination the comparison ignores case and surrounding spaces: the three
  // ROTTERDAM spellings tie and keep MMSI order, and "  aachen" lands after "A@@@B".
  grid_.Sort(ColDestination, store_);
  EXPECT_EQ(column(ColMmsi), list({"244000001", "244000002", "211000001", "211000005", "311000009"}));
  EXPECT_EQ(grid_.Cell(1, ColDestination), QStringLiteral("A@@@B\nC"));  // cells stay whole
  // A second click on the same header reverses the whole order, ties included, so the three
  // ROTTERDAM rows come out in reverse MMSI order.
  grid_.Sort(ColDestination, store_);
  EXPECT_EQ(column(ColMmsi), list({"311000009", "211000005", "211000001", "244000002", "244000001"}));
  // A name sorts before the longer names it begins.
  grid_.Sort(ColName, store_);
  // Anna and ANNA tie and stay in MMSI order, 211000001 before 311000009.
  EXPECT_EQ(column(ColName), list({"Anna", "ANNA", "anna 2", "ANNA-B", "BERTA"}));
}

TEST_F(SelectionRows, EtaAndImoSortByTheStoreNumbers) {
  add(211000001, "A", "X", 99999999, (12 << 16) | (1 << 11));
  add(211000002, "B", "X", 9000000, (1 << 16) | (31 << 11));
  add(211000003, "C", "X", 1234567, (6 << 16) | (1 << 11));
  grid_.Fill(store_);
  grid_.Sort(ColImo, store_);
  EXPECT_EQ(column(ColName), list({"C", "B", "A"}));  // numbers, not texts of unequal length
  grid_.Sort(ColEta, store_);
  // Ascending ETA follows the packed values: B's high part is 1, C's 6 and A's 12.
  EXPECT_EQ(column(ColName), list({"B", "C", "A"}));
  // The store's ETA counts; a vessel that left it sorts by the ETA it was listed with.
  store_.Find(211000001)->eta = 0;
  // Clicking Name first makes the following ETA click ascending again instead of toggling; with
  // A's store ETA now 0 it sorts first.
  grid_.Sort(ColName, store_);
  grid_.Sort(ColEta, store_);
  EXPECT_EQ(column(ColName), list({"A", "B", "C"}));
  // With the store empty each row falls back to the ETA it had when listed, restoring B, C, A.
  store_.Clear();
  grid_.Sort(ColName, store_);
  grid_.Sort(ColEta, store_);
  EXPECT_EQ(column(ColName), list({"B", "C", "A"}));
}

TEST_F(SelectionRows, CopyTexts) {
  add(211000001, "NORDIC", "HAMBURG", 9100001);
  add(211000002, "SECOND", "BREMEN");
  add(211000003, "THIRD", "KIEL");
  grid_.Fill(store_);
  const GridRow& first = *grid_.Row(1);
  // CopyRowText puts a newline after each of cells 1 to 6 and leaves out cell 0, the MMSI, hence
  // six breaks.
  EXPECT_EQ(grid_.CopyRowText(1), first.cells[1] + "\n" + first.cells[2] + "\n" + first.cells[3] + "\n" +
                                      first.cells[4] + "\n" + first.cells[5] + "\n" + first.cells[6] + "\n");
  EXPECT_EQ(grid_.CopyRowText(1).count(QLatin1Char('\n')), 6);
  const std::array<QString, GridColumns> headers = {"MMSI", "Name", "Type", "Flag", "Destination", "ETA", "IMO"};
  // CopyAllText uses only the Name through ETA headers; its 15 lines are the header and the 14
  // grid rows, each ended by a newline.
  const QStringList lines = grid_.CopyAllText(headers).split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 16);  // 15 lines and the empty text after the last break
  EXPECT_EQ(lines[0], QStringLiteral("Name\tType\tFlag\tDestination\tETA"));
  EXPECT_EQ(lines[1], first.cells[1] + "\t" + first.cells[2] + "\t" + first.cells[3] + "\t" + first.cells[4] + "\t" +
                          first.cells[5]);
  // Rows 4 to 14 hold no vessel and print as five empty cells joined by four tabs.
  for (int i = 4; i < 15; ++i) EXPECT_EQ(lines[i], QStringLiteral("\t\t\t\t")) << i;
  EXPECT_TRUE(lines[15].isEmpty());
}

TEST_F(SelectionRows, RowCommandsApplyToListedVesselsInTheStore) {
  add(211000001, "OWN", "X", 9100001);
  add(211000002, "NEW", "X", 999999);
  add(211000003, "GONE", "X", 9100003);
  add(211000004, "TEN DIGITS", "X", 10000000);
  grid_.Fill(store_);
  const std::set<std::uint32_t> mine = {211000001};
  const auto isMyShip = [&](std::uint32_t mmsi) { return mine.count(mmsi) > 0; };
  // Row 1 is already in mine and row 5 is past the listed rows (null), so only row 2 may be added.
  EXPECT_FALSE(CanAddToMyShips(grid_.Row(1), isMyShip));
  EXPECT_TRUE(CanAddToMyShips(grid_.Row(2), isMyShip));
  EXPECT_FALSE(CanAddToMyShips(grid_.Row(5), isMyShip));
  // In these cases a notification needs an IMO of seven digits: 9100001 passes, 999999 and
  // 10000000 fail, and a null row never passes.
  EXPECT_TRUE(CanAddNotification(grid_.Row(1), store_));
  EXPECT_FALSE(CanAddNotification(grid_.Row(2), store_));  // six digits
  EXPECT_FALSE(CanAddNotification(grid_.Row(4), store_));  // eight digits
  EXPECT_FALSE(CanAddNotification(nullptr, store_));

  CVessel zero;
  zero.MMSI = 0;
  ASSERT_TRUE(store_.AddOrUpdate(0, zero, true));
  store_.Find(0)->selected = true;
  grid_.Fill(store_);  // MMSI 0 is listed first
  ASSERT_EQ(grid_.ListedCount(), 5);
  // MMSI 0 is not in mine, yet its row cannot be added.
  EXPECT_FALSE(CanAddToMyShips(grid_.Row(1), isMyShip));
  // Gone since the grid was filled: still listed, but Add All passes it over.
  store_.Clear();
  // The rebuilt store holds every listed MMSI except 211000003, with new IMOs and names, so
  // results show store data rather than the listed cells.
  for (std::uint32_t m : {0u, 211000001u, 211000002u, 211000004u}) {
    CVessel r;
    r.MMSI = m;
    r.IMO = m == 211000004u ? 10000000 : 5;
    r.SetName(QStringLiteral("N%1").arg(m));
    ASSERT_TRUE(store_.AddOrUpdate(m, r, true));
  }
  // Row 4 is 211000003, which is no longer in the store.
  EXPECT_FALSE(CanAddNotification(grid_.Row(4), store_));
  // ShipsToAdd walks the listed rows and drops the MMSI 0 row, the own ship and the one missing
  // from the store; the eight-digit IMO does not stop 211000004.
  const auto ships = ShipsToAdd(grid_, store_, isMyShip);
  ASSERT_EQ(ships.size(), 2u);
  EXPECT_EQ(ships[0].MMSI, 211000002u);
  EXPECT_EQ(ships[0].IMO, 5u);
  EXPECT_EQ(ships[0].name, QStringLiteral("N211000002"));
  EXPECT_EQ(ships[1].MMSI, 211000004u);
  // An empty grid yields no ships.
  EXPECT_TRUE(ShipsToAdd(SelectionGrid{}, store_, isMyShip).empty());
}

}  // namespace

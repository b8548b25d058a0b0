// The selection window against the stand-in server and a vessel store filled from its fleet: each
// criterion selects what the server and the store hold, the failures change no flags, the type and
// destination boxes, the port kept across a chart load, and the result grid's sorting and row
// commands.
#include "tools/frmselection.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <cjson/cJSON.h>

#include <algorithm>
#include <memory>
#include <set>

#include "core/datatables.h"
#include "core/globals.h"
#include "core/mercator.h"
#include "core/translator.h"
#include "core/vessels.h"
#include "dataserver/infokinds_fixture.h"
#include "support/fakedialogs.h"
#include "support/qt_printers.h"
#include "tools/frmtriggers.h"
#include "tools/selectiongridview.h"
#include "tools/trafficdata.h"
#include "tools/triggersdata.h"
#include "toolwindow_fixture.h"

using namespace tdw::selection;

namespace {

// Maps an MMSI through its MID to the country table's name, or an empty string where the table has
// no entry. Flags are compared with it.
QString countryName(std::uint32_t mmsi) {
  const std::uint16_t mid = GetMIDFromMMSI(mmsi);
  return CountryTable[mid] ? CountryTable[mid]->name : QString();
}

// The fixture loads every port, fills the vessel store from the fleet and routes every callback of
// the window into its own counters and lists. Tests can then count server queries, fail the server
// with serverDown, and see which vessels the window asked to show, centre or add.
class SelectionWindow : public tdw::test::ToolWindowFixture {
 public:  // the criteria tables' lambdas take the fixture
  void SetUp() override {
    ToolWindowFixture::SetUp();
    loadAllPorts();
    storeFleet(false);
    // The triggers window is created before the selection window and destroyed after it.
    triggers_ = std::make_unique<TfrmTriggers>();
    window_ = std::make_unique<TfrmSelection>();
    // Every request is counted. While serverDown is set it fails without reaching ServerQuery.
    window_->Query = [this](ServerRequest& r) {
      ++queries;
      return serverDown ? false : ServerQuery(r);
    };
    window_->ShowShipInfo = [this](std::uint32_t mmsi, std::uint32_t imo) { shipInfo.emplace_back(mmsi, imo); };
    window_->CenterOnVessel = [this](std::uint32_t mmsi) { centred.push_back(mmsi); };
    window_->ShowTriggers = [this] { ++triggersShown; };
    // Answers from myShips, which a test fills to mark a vessel as one of My Ships already.
    window_->IsMyShip = [this](std::uint32_t mmsi) { return myShips.count(mmsi) > 0; };
    window_->AddShip = [this](std::uint32_t mmsi, std::uint32_t, const QString&) { added.push_back({mmsi}); };
    window_->AddShips = [this](const std::vector<tdw::MyShipToAdd>& list) { addedAll.push_back(list); };
    window_->SetClipboardText = [this](const QString& text) { clipboard = text; };
    // Each test begins with the window shown and activated.
    open();
  }
  void TearDown() override {
    // The windows are destroyed before the base fixture's own TearDown. selectionImoList is
    // emptied last, so the next test does not start with the list a search left.
    window_.reset();
    triggers_.reset();
    ToolWindowFixture::TearDown();
    selectionImoList.clear();
  }

  TfrmSelection& w() { return *window_; }
  void open() {
    w().show();
    w().runActivateForTest();
  }
  // accept hides the dialog, so the following open runs the activation again, as a new showing
  // would.
  void reopen() {
    w().accept();
    open();
  }

  // Reads the store's selected flags, which are what a search changes, rather than the grid.
  std::set<std::uint32_t> selected() const {
    std::set<std::uint32_t> out;
    for (const auto& [mmsi, v] : store_->VesselMap)
      if (v->selected) out.insert(mmsi);
    return out;
  }
  std::set<std::uint32_t> fleetWhere(const std::function<bool(const tdw::SimVessel&)>& pred) {
    std::set<std::uint32_t> out;
    for (const auto& v : Fleet())
      if (pred(v)) out.insert(v.mmsi);
    return out;
  }
  // The store's vessels whose IMO number the server names for these criteria, asked directly.
  std::set<std::uint32_t> serverSelects(const char* criteriaJson) {
    // The criteria go straight to the server as rkSelection, with no window in between. The
    // reply's IMO numbers are then mapped back to the fleet's MMSIs.
    const infotest::JsonPtr reply = Query(rkSelection, cJSON_Parse(criteriaJson));
    std::set<double> imos;
    const cJSON* list = cJSON_GetObjectItemCaseSensitive(reply.get(), "imo_array");
    EXPECT_TRUE(cJSON_IsArray(list)) << criteriaJson;
    // A missing list adds nothing, and the failed EXPECT above reports it.
    for (const cJSON* i = list ? list->child : nullptr; i; i = i->next) imos.insert(i->valuedouble);
    // Vessels with IMO 0 never match, whatever the server returns.
    return fleetWhere([&](const tdw::SimVessel& v) { return v.imo && imos.count(v.imo); });
  }
  void search() { w().btnSearchClick(); }
  // Sets the index, then calls the given change handler directly, the way the tests drive the
  // dependent boxes.
  void choose(QComboBox* box, int index, void (TfrmSelection::*change)() = nullptr) {
    box->setCurrentIndex(index);
    if (change) (w().*change)();
  }
  void chooseByText(QComboBox* box, const QString& text, void (TfrmSelection::*change)() = nullptr) {
    const int at = box->findText(text);
    // The text must be found past the first entry, so a missing text (-1) or the top entry stops
    // the helper.
    ASSERT_GT(at, 0) << text.toStdString();
    choose(box, at, change);
  }
  CVessels* store() { return store_.get(); }
  // A viewport point on a grid row (1 and on).
  QPoint rowPoint(int row, int column = 1) const {
    auto* grid = window_->resultGrid;
    // Grid rows count from 1 here and view rows from 0, hence row - 1. The 3 pixel offset puts the
    // point inside the cell.
    return QPoint(grid->columnViewportPosition(column) + 3, grid->rowViewportPosition(row - 1) + 3);
  }
  QString gridColumn(int column, int rows) const {
    QStringList out;
    // Cell takes the same 1-based row numbers, so the columns read match the listed rows.
    for (int row = 1; row <= rows; ++row) out << window_->Grid().Cell(row, column);
    return out.join(QLatin1Char(','));
  }

  tdw::test::FakeDialogs dialogs;
  int queries = 0;
  bool serverDown = false;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> shipInfo;
  std::vector<std::uint32_t> centred;
  int triggersShown = 0;
  std::set<std::uint32_t> myShips;
  std::vector<std::uint32_t> added;
  std::vector<std::vector<tdw::MyShipToAdd>> addedAll;
  QString clipboard;

 private:
  std::unique_ptr<TfrmTriggers> triggers_;
  std::unique_ptr<TfrmSelection> window_;
};

TEST_F(SelectionWindow, ServerCriteriaSelectTheVesselsTheServerNames) {
  // Each case fills some window fields and gives the criteria the server should receive. The
  // blanks in " 20000 " still mean 20000, and unused bounds appear as -1 with empty texts.
  const struct {
    const char* what;
    std::function<void(TfrmSelection&)> fill;
    const char* criteria;
  } cases[] = {
      {"gross tonnage from", [](TfrmSelection& s) { s.txtGrossFrom->setText(" 20000 "); },
       R"({"dwtFrom":-1,"dwtTo":-1,"gtFrom":20000,"gtTo":-1,"OOM":"","PI":"","CS":"","TYPE":""})"},
      {"deadweight between", [](TfrmSelection& s) {
         s.txtDeadweightFrom->setText("5000");
         s.txtDeadweightTo->setText("60000");
       },
       R"({"dwtFrom":5000,"dwtTo":60000,"gtFrom":-1,"gtTo":-1,"OOM":"","PI":"","CS":"","TYPE":""})"},
  };
  for (const auto& c : cases) {
    // Reset before each case leaves only that case's fields filled.
    w().btnResetClick();
    c.fill(w());
    search();
    const auto expected = serverSelects(c.criteria);
    // A non-empty expectation keeps a case from passing with nothing selected on both sides.
    EXPECT_FALSE(expected.empty()) << c.what;
    EXPECT_EQ(selected(), expected) << c.what;
    // The count field, the count label and the grid's listed rows must all agree with the server's
    // set.
    EXPECT_EQ(w().SelectedCount, static_cast<int>(expected.size())) << c.what;
    EXPECT_EQ(w().lblT_VesselsCnt->text(), QString::number(expected.size())) << c.what;
    EXPECT_EQ(w().Grid().ListedCount(), static_cast<int>(expected.size())) << c.what;
  }
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(SelectionWindow, CompanyTextsAndTheTypeBoxesGoToTheServer) {
  // A manager's name as the particulars of a registered vessel give it.
  const auto someone = Pick([](const tdw::SimVessel& v) { return v.imo != 0; });
  // Full vessel info for a vessel with an IMO supplies a real manager name. Its first six letters
  // are typed after two blanks, while the server criteria use them bare.
  cJSON* q = cJSON_CreateObject();
  cJSON_AddNumberToObject(q, "MMSI", someone.mmsi);
  const infotest::JsonPtr particulars = Query(rkFullVesselInfo, q);
  const std::string manager = infotest::Str(cJSON_GetArrayItem(particulars.get(), 0), "MANAGER_NAME");
  // More than six letters make the part a true prefix rather than the whole name.
  ASSERT_GT(manager.size(), 6u);
  const std::string part = manager.substr(0, 6);
  w().txtOOM->setText(QString::fromStdString("  " + part));
  search();
  const auto byManager = serverSelects(
      (R"({"dwtFrom":-1,"dwtTo":-1,"gtFrom":-1,"gtTo":-1,"OOM":")" + part + R"(","PI":"","CS":"","TYPE":""})").c_str());
  EXPECT_TRUE(byManager.count(someone.mmsi));
  EXPECT_EQ(selected(), byManager);

  // Tankers > Oil > the deepest chosen box is sent.
  w().btnResetClick();
  // Choosing Tankers enables only the third level, and the search sends the second level's code
  // A1.
  chooseByText(w().cbTypeL2, "Tankers", &TfrmSelection::cbTypeL2Change);
  EXPECT_TRUE(w().cbTypeL3->isEnabled());
  EXPECT_FALSE(w().cbTypeL4->isEnabled());
  search();
  EXPECT_EQ(w().Criteria.query.TYPE, QStringLiteral("A1"));
  EXPECT_EQ(selected(), serverSelects(R"({"dwtFrom":-1,"dwtTo":-1,"gtFrom":-1,"gtTo":-1,"OOM":"","PI":"","CS":"","TYPE":"A1"})"));
  chooseByText(w().cbTypeL3, "Oil", &TfrmSelection::cbTypeL3Change);
  EXPECT_TRUE(w().cbTypeL4->isEnabled());
  EXPECT_EQ(w().cbTypeL4->itemText(1), QStringLiteral("Crude oil tanker"));
  chooseByText(w().cbTypeL4, "Oil products tanker");
  search();
  // Once the fourth level is chosen, its code A13B is sent, the deepest box chosen.
  EXPECT_EQ(w().Criteria.query.TYPE, QStringLiteral("A13B"));
  // A new first level empties the lower boxes.
  chooseByText(w().cbTypeL2, "Bulk carriers", &TfrmSelection::cbTypeL2Change);
  // A count of 1 leaves only the first entry.
  EXPECT_EQ(w().cbTypeL4->count(), 1);
  EXPECT_FALSE(w().cbTypeL4->isEnabled());
  EXPECT_EQ(w().cbTypeL3->itemText(1), QStringLiteral("Bulk dry"));
  EXPECT_EQ(w().cbTypeL3->itemData(1).toString(), QStringLiteral("A21"));
}

TEST_F(SelectionWindow, LocalCriteriaSelectWhatTheStoreHolds) {
  // The vessel has a destination and a name, so the name, flag and destination cases each have at
  // least one vessel that meets them.
  const auto first = Pick([](const tdw::SimVessel& v) { return !v.destPort.empty() && !v.name.empty(); });
  const QString flag = countryName(first.mmsi);
  ASSERT_FALSE(flag.isEmpty());
  const QString code = QString::fromStdString(first.destPort);
  const int port = FindPortByCode(code);
  ASSERT_GE(port, 0);
  // The port's mid gives its country. That country's ISO code is matched against the first two
  // letters of destination codes.
  const std::uint16_t portCountry = portList[std::size_t(port)].mid;
  const QString iso = CountryTable[portCountry]->iso;
  // Three letters from inside the name, lowered, since the name rule compares without case.
  const QString namePart = QString::fromStdString(first.name.substr(1, 3)).toLower();

  // Length is dimA plus dimB and beam is dimC plus dimD. The fleet's draught is in tenths, so 8
  // metres is compared with 80.
  const struct {
    const char* what;
    std::function<void(SelectionWindow&)> fill;
    std::function<bool(const tdw::SimVessel&)> meets;
  } cases[] = {
      {"length from", [](SelectionWindow& t) { t.w().txtLengthFrom->setText("200"); },
       [](const tdw::SimVessel& v) { return v.dimA + v.dimB >= 200; }},
      {"beam between", [](SelectionWindow& t) {
         t.w().txtBeamFrom->setText("20");
         t.w().txtBeamTo->setText("32");
       },
       [](const tdw::SimVessel& v) { return v.dimC + v.dimD >= 20 && v.dimC + v.dimD <= 32; }},
      {"draught to, in whole metres", [](SelectionWindow& t) { t.w().txtDraughtTo->setText("8"); },
       [](const tdw::SimVessel& v) { return v.draught <= 80; }},
      {"part of the name", [&](SelectionWindow& t) { t.w().lblVesselName->setText(namePart); },
       [&](const tdw::SimVessel& v) { return QString::fromStdString(v.name).toLower().contains(namePart); }},
      {"flag", [&](SelectionWindow& t) { t.chooseByText(t.w().cbFlag, flag); },
       [&](const tdw::SimVessel& v) { return countryName(v.mmsi) == flag; }},
      {"destination country, all its ports", [&](SelectionWindow& t) {
         // The destination country alone selects vessels bound for any of its ports.
         t.chooseByText(t.w().cbDestCountry, CountryTable[portCountry]->name, &TfrmSelection::cbDestCountryChange);
       },
       [&](const tdw::SimVessel& v) { return !v.destPort.empty() && QString::fromStdString(v.destPort).left(2) == iso; }},
      {"destination port", [&](SelectionWindow& t) {
         t.chooseByText(t.w().cbDestCountry, CountryTable[portCountry]->name, &TfrmSelection::cbDestCountryChange);
         // The port box is filled by the country's change handler, so the country is chosen first.
         t.chooseByText(t.w().cbDestPort, portList[std::size_t(port)].name);
       },
       [&](const tdw::SimVessel& v) { return v.destPort == first.destPort; }},
      {"length and flag", [&](SelectionWindow& t) {
         t.w().txtLengthTo->setText("150");
         t.chooseByText(t.w().cbFlag, flag);
       },
       [&](const tdw::SimVessel& v) { return v.dimA + v.dimB <= 150 && countryName(v.mmsi) == flag; }},
  };
  // Reset before each case keeps the cases from combining.
  for (const auto& c : cases) {
    w().btnResetClick();
    c.fill(*this);
    search();
    const auto expected = fleetWhere(c.meets);
    EXPECT_FALSE(expected.empty()) << c.what;
    EXPECT_EQ(selected(), expected) << c.what;
    EXPECT_EQ(w().SelectedCount, static_cast<int>(expected.size())) << c.what;
  }
  // Zero queries shows these criteria are applied to the store alone.
  EXPECT_EQ(queries, 0) << "local criteria ask the server nothing";
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(SelectionWindow, BothKindsTogetherAndAppend) {
  w().txtGrossFrom->setText("20000");
  w().txtLengthTo->setText("250");
  search();
  const auto byTonnage =
      serverSelects(R"({"dwtFrom":-1,"dwtTo":-1,"gtFrom":20000,"gtTo":-1,"OOM":"","PI":"","CS":"","TYPE":""})");
  const auto shortOnes = fleetWhere([](const tdw::SimVessel& v) { return v.dimA + v.dimB <= 250; });
  std::set<std::uint32_t> both;
  // Both kinds apply together, so only vessels in both sets are selected; std::set_intersection
  // needs the sorted std::set order.
  std::set_intersection(byTonnage.begin(), byTonnage.end(), shortOnes.begin(), shortOnes.end(),
                        std::inserter(both, both.end()));
  ASSERT_FALSE(both.empty());
  EXPECT_EQ(selected(), both);

  // Append: the same search again changes nothing, another one adds its vessels.
  w().chkAppend->setChecked(true);
  // Appending the same search again must not grow the count.
  search();
  EXPECT_EQ(w().SelectedCount, static_cast<int>(both.size()));
  w().txtGrossFrom->clear();
  w().txtLengthTo->clear();
  // 15 metres is 150 in the fleet's draught unit, as in the filter below.
  w().txtDraughtFrom->setText("15");
  search();
  std::set<std::uint32_t> all = both;
  for (std::uint32_t m : fleetWhere([](const tdw::SimVessel& v) { return v.draught >= 150; })) all.insert(m);
  EXPECT_EQ(selected(), all);
  EXPECT_EQ(w().SelectedCount, static_cast<int>(all.size()));
  EXPECT_EQ(w().Grid().ListedCount(), static_cast<int>(all.size()));
}

TEST_F(SelectionWindow, WrongOrMissingCriteriaChangeNothing) {
  w().txtLengthFrom->setText("200");
  search();
  const auto before = selected();
  ASSERT_FALSE(before.empty());
  // A fraction, a negative and letters are each refused with the same message, and the length
  // search's selection stays.
  for (const char* wrong : {"8.5", "-1", "abc"}) {
    w().txtDraughtFrom->setText(QString::fromLatin1(wrong));
    search();
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_EQ(dialogs.messages.back().text, translateText(QStringLiteral("eFrmSelectionWrongCriteria"))) << wrong;
    EXPECT_EQ(selected(), before) << wrong;
  }
  w().btnResetClick();
  // Reset clears the selection, the count, the label, the fields and the grid together.
  EXPECT_TRUE(selected().empty());
  EXPECT_EQ(w().SelectedCount, 0);
  EXPECT_EQ(w().lblT_VesselsCnt->text(), QStringLiteral("0"));
  EXPECT_TRUE(w().txtDraughtFrom->text().isEmpty());
  EXPECT_EQ(w().Grid().ListedCount(), 0);
  // With every field empty the search is refused before any query.
  search();
  EXPECT_EQ(dialogs.messages.back().text, translateText(QStringLiteral("eFrmSelectionNoCriteria")));
  EXPECT_EQ(queries, 0);
}

TEST_F(SelectionWindow, AFailedServerQueryKeepsTheSelection) {
  w().txtLengthFrom->setText("200");
  search();
  const auto before = selected();
  ASSERT_FALSE(before.empty());
  const int count = w().SelectedCount;
  w().txtLengthFrom->clear();
  w().txtGrossFrom->setText("20000");

  // Query now returns false, the failure case.
  serverDown = true;
  search();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, translateText(QStringLiteral("eFrmSelectionServer")));
  EXPECT_EQ(selected(), before);
  EXPECT_EQ(w().SelectedCount, count);
  EXPECT_EQ(w().Grid().ListedCount(), count);

  // The server's error text is shown as it came, and nothing changes either.
  serverDown = false;
  // A reply with an error key has its text shown as it came, markup included.
  w().Query = [](ServerRequest& r) {
    r.output = R"({"error":"Invalid <b>criteria</b>"})";
    return true;
  };
  search();
  ASSERT_EQ(dialogs.messages.size(), 2u);
  EXPECT_EQ(dialogs.messages[1].text, QStringLiteral("Invalid <b>criteria</b>"));
  EXPECT_EQ(selected(), before);
  // A reply without imo_array counts as a server failure and leaves selectionImoList empty.
  w().Query = [](ServerRequest& r) {
    r.output = R"({"imo": []})";
    return true;
  };
  search();
  ASSERT_EQ(dialogs.messages.size(), 3u);
  EXPECT_EQ(dialogs.messages[2].text, translateText(QStringLiteral("eFrmSelectionServer")));
  EXPECT_EQ(selected(), before);
  EXPECT_TRUE(selectionImoList.empty());
}

TEST_F(SelectionWindow, TheChosenPortIsKeptAcrossAChartLoad) {
  const auto heading = Pick([](const tdw::SimVessel& v) { return !v.destPort.empty(); });
  const QString code = QString::fromStdString(heading.destPort);
  // The port is copied before LoadPortsInBox replaces portList, because the old index names
  // another port afterwards.
  const TPortInfo port = portList[std::size_t(FindPortByCode(code))];
  chooseByText(w().cbDestCountry, CountryTable[port.mid]->name, &TfrmSelection::cbDestCountryChange);
  chooseByText(w().cbDestPort, port.name);
  search();
  const auto expected = fleetWhere([&](const tdw::SimVessel& v) { return v.destPort == heading.destPort; });
  EXPECT_EQ(selected(), expected);

  // A chart of a smaller area: the table is another one and the old index names another port.
  const int oldIndex = FindPortByCode(code);
  // Only ports within 2e6 chart units of the port are loaded, so the table shrinks and the port's
  // index changes.
  ASSERT_TRUE(LoadPortsInBox(port.x - 2e6, port.y - 2e6, port.x + 2e6, port.y + 2e6));
  ASSERT_NE(FindPortByCode(code), oldIndex);
  reopen();
  EXPECT_EQ(w().cbDestCountry->currentText(), CountryTable[port.mid]->name);
  EXPECT_EQ(w().cbDestPort->currentData().toString(), code);
  // Every country in the destination box after the first entry has at least one port in the new
  // table.
  for (int i = 1; i < w().cbDestCountry->count(); ++i)
    EXPECT_FALSE(tdw::traffic::PortsOfCountry(portList, w().cbDestCountry->itemData(i).toInt()).empty());
  search();
  EXPECT_EQ(selected(), expected);

  // A chart without the port: every destination again.
  ASSERT_TRUE(LoadPortsInBox(-1, -1, 1, 1));
  reopen();
  EXPECT_EQ(w().cbDestCountry->currentIndex(), 0);
  EXPECT_FALSE(w().cbDestPort->isEnabled());
  // Restores the full port table for the rest of the test.
  loadAllPorts();
}

TEST_F(SelectionWindow, TheGridSortsCopiesAndOffersItsRowCommands) {
  w().txtLengthFrom->setText("250");
  search();
  const int n = w().SelectedCount;
  ASSERT_GT(n, 3);
  auto* grid = w().resultGrid;
  // The grid shows at least 14 rows, with empty ones below fewer results.
  EXPECT_EQ(grid->ViewRowCount(), std::max(14, n));
  // Column 0 shows row numbers such as "1.".
  EXPECT_EQ(grid->model()->data(grid->model()->index(0, 0), TSelectionGridView::RowNumberRole).toString(),
            QStringLiteral("1."));

  // Header presses: IMO ascending, descending, ascending; column 0 does not sort.
  std::vector<std::uint32_t> imos;
  // The IMOs are read through the store by MMSI and sorted, giving the column an ascending sort
  // must show.
  for (int row = 1; row <= n; ++row) imos.push_back(store()->Find(w().Grid().Row(row)->mmsi)->IMO);
  std::sort(imos.begin(), imos.end());
  const auto imoColumn = [&] {
    std::vector<std::uint32_t> out;
    for (int row = 1; row <= n; ++row) out.push_back(w().Grid().Row(row)->imo);
    return out;
  };
  // The first press on a column sorts it ascending and a second descends; ArrowUp tells which.
  emit grid->horizontalHeader()->sectionPressed(ColImo);
  EXPECT_EQ(imoColumn(), imos);
  EXPECT_TRUE(w().Grid().ArrowUp());
  emit grid->horizontalHeader()->sectionPressed(ColImo);
  EXPECT_EQ(imoColumn(), std::vector<std::uint32_t>(imos.rbegin(), imos.rend()));
  EXPECT_FALSE(w().Grid().ArrowUp());
  // A press on the MMSI column leaves the sort column at IMO.
  emit grid->horizontalHeader()->sectionPressed(ColMmsi);
  EXPECT_EQ(w().Grid().SortColumn(), ColImo);
  // Showing the window again and searching reset the sort state.
  reopen();
  EXPECT_EQ(w().Grid().SortColumn(), -1);

  // The right press opens the menu only on a listed row and moves the current cell there.
  EXPECT_FALSE(w().resultGridMouseDown(Qt::RightButton, QPoint(3, -5)));
  const std::uint32_t second = w().Grid().Row(2)->mmsi;
  // The second row's vessel counts as one of My Ships, so the add command is disabled for it.
  myShips.insert(second);
  ASSERT_TRUE(w().resultGridMouseDown(Qt::RightButton, rowPoint(2)));
  w().gridMenu->hide();
  EXPECT_EQ(grid->CurrentGridRow(), 2);
  EXPECT_FALSE(w().gridAddToMyShips->isEnabled()) << "already one of My Ships";
  // Adding a notification is enabled only for a vessel whose IMO passes ImoIsValid.
  EXPECT_EQ(w().gridAddNotification->isEnabled(), tdw::triggers::ImoIsValid(store()->Find(second)->IMO));

  w().gridMenuCopyRowClick();
  EXPECT_EQ(clipboard, w().Grid().CopyRowText(2));
  w().gridMenuCopyAllClick();
  // The copy holds a header line plus one line for each of at least 14 grid rows, so max(15, n +
  // 1) newlines.
  EXPECT_EQ(clipboard.count(QLatin1Char('\n')), std::max(15, n + 1));
  EXPECT_TRUE(clipboard.startsWith(QStringLiteral("Name\tType\tFlag\tDestination\tETA\n")));

  w().gridMenuInfoClick();
  ASSERT_EQ(shipInfo.size(), 1u);
  EXPECT_EQ(shipInfo[0].first, second);

  w().gridAllAddToMyShipsClick();
  ASSERT_EQ(addedAll.size(), 1u);
  // The second row's vessel is already in My Ships, so n - 1 vessels are added.
  EXPECT_EQ(addedAll[0].size(), static_cast<std::size_t>(n - 1)) << "all but the one already in My Ships";

  // A double click centres only after a left press on a data row.
  w().resultGridMouseDown(Qt::LeftButton, QPoint(3, -5));
  w().resultGridDblClick();
  EXPECT_TRUE(centred.empty());
  w().resultGridMouseDown(Qt::LeftButton, rowPoint(2));
  w().resultGridDblClick();
  EXPECT_EQ(centred, std::vector<std::uint32_t>{second});
}

TEST_F(SelectionWindow, AddNotificationPresetsTheNotificationsWindow) {
  // The vessel has a valid IMO and a destination in the port table, so the notification can be
  // preset with the port and its country.
  const auto v = Pick([](const tdw::SimVessel& s) {
    return tdw::triggers::ImoIsValid(s.imo) && !s.destPort.empty() && FindPortByCode(QString::fromStdString(s.destPort)) >= 0;
  });
  w().lblVesselName->setText(QString::fromStdString(v.name));
  search();
  int row = 1;
  while (row <= w().SelectedCount && w().Grid().Row(row)->mmsi != v.mmsi) ++row;
  ASSERT_LE(row, w().SelectedCount);
  ASSERT_TRUE(w().resultGridMouseDown(Qt::RightButton, rowPoint(row)));
  w().gridMenu->hide();
  EXPECT_TRUE(w().gridAddNotification->isEnabled());
  w().gridAddNotificationClick();
  EXPECT_EQ(triggersShown, 1);
  // The notifications window receives the IMO, the port code and the port's country.
  EXPECT_EQ(frmTriggers->edtIMO->text(), QString::number(v.imo));
  const TPortInfo& port = portList[std::size_t(FindPortByCode(QString::fromStdString(v.destPort)))];
  EXPECT_EQ(frmTriggers->PortLocode, port.code);
  EXPECT_EQ(frmTriggers->PortCountry, port.mid);

  // A vessel that has left the store gets nothing.
  store()->Clear();
  w().gridAddNotificationClick();
  w().gridMenuInfoClick();
  EXPECT_EQ(triggersShown, 1);
  EXPECT_TRUE(shipInfo.empty());
}

TEST_F(SelectionWindow, EscapeClosesLikeOk) {
  // The Escape key press is delivered as an event, and the dialog ends Accepted rather than
  // rejected.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(&w(), &esc);
  EXPECT_FALSE(w().isVisible());
  EXPECT_EQ(w().result(), QDialog::Accepted);
}

}  // namespace

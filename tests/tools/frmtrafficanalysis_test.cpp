// The traffic analysis window against the stand-in server and a vessel store filled from its fleet:
// opening for a port, the lazy page loads and tonnages, the chart move, the port kept across a chart
// load, the context menu's notification preset, the double click and the transit zones.
#include "tools/frmtrafficanalysis.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <cjson/cJSON.h>

#include <functional>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>

#include "core/datatables.h"
#include "core/globals.h"
#include "core/mercator.h"
#include "core/translator.h"
#include "core/vessels.h"
#include "dataserver/infokinds_fixture.h"
#include "support/fakedialogs.h"
#include "support/qt_printers.h"
#include "support/xlsreaders.h"
#include "toolwindow_fixture.h"
#include "tools/frmtriggers.h"
#include "widgets/windowcalls.h"

using namespace tdw::traffic;

namespace {

using infotest::QueryOf;

// The traffic window with its outside calls (server, chart move, particulars, notifications)
// replaced by recorders, so each test can count what the window asked for.
class TrafficWindow : public tdw::test::ToolWindowFixture {
 protected:
  // Tile mode is off, the full port table is loaded and the vessel store is filled from the fleet.
  // The triggers window is created before the traffic window and kept for the whole test; the
  // notification test reads frmTriggers.
  void SetUp() override {
    ToolWindowFixture::SetUp();
    tileMode = false;
    loadAllPorts();
    storeFleet(true);
    triggers_ = std::make_unique<TfrmTriggers>();
    window_ = std::make_unique<TfrmTrafficAnalysis>();
    // Every server request is logged as (kind, query JSON) before being passed on to ServerQuery,
    // so the window still gets real answers and count() can tally requests of each kind.
    window_->Query = [this](ServerRequest& r) {
      sent.push_back({r.kind, QueryOf(r.body)});
      return ServerQuery(r);
    };
    // Records the port code instead of moving the chart; the opening test expects this list to
    // stay empty.
    window_->MoveMap = [this](const TPortInfo& port) { moves.push_back(port.code); };
    // Records the numbers and returns positionShown. A true result means a position was shown, and
    // the double-click test expects the window to close then.
    window_->ShowShipInfo = [this](std::uint32_t mmsi, std::uint32_t imo) {
      shipInfo.emplace_back(mmsi, imo);
      return positionShown;
    };
    window_->ShowTriggers = [this] { triggersShown++; };
  }
  // Destroys the traffic window before the triggers window, then runs the base TearDown.
  void TearDown() override {
    window_.reset();
    triggers_.reset();
    ToolWindowFixture::TearDown();
  }

  // The viewer's index of the server's port with the most arrivals and departures.
  int busyPort() {
    // Codes are gathered inside withSimulation, and the queries are made after that callback has
    // returned.
    std::vector<std::string> codes;
    server->withSimulation([&](tdw::Simulation& s) {
      for (const auto& p : s.ports()) codes.push_back(p.code);
    });
    int best = -1;
    int bestCalls = 0;
    for (const auto& code : codes) {
      const int index = FindPortByCode(QString::fromStdString(code));
      // Skips ports missing from the viewer's table and ports whose country has no name.
      if (index < 0 || tdw::triggers::CountryNameOf(portList[std::size_t(index)].mid).isEmpty()) continue;
      cJSON* q = cJSON_CreateObject();
      cJSON_AddStringToObject(q, "LOCODE", code.c_str());
      const auto reply = Query(rkArrivalsDepartures, q);
      // A reply that is not an array counts as zero calls.
      const int calls = cJSON_IsArray(reply.get()) ? cJSON_GetArraySize(reply.get()) : 0;
      // Strictly greater, so ties keep the earlier port. The result is -1 if no port has any call.
      if (calls > bestCalls) {
        best = index;
        bestCalls = calls;
      }
    }
    return best;
  }

  TfrmTrafficAnalysis& w() { return *window_; }
  // MoveMapToPort is set false after SetPort and before the window is shown and activated; the
  // opening test expects no chart move.
  void open(int port) {
    w().SetPort(port);
    w().MoveMapToPort = false;
    w().show();
    w().runActivateForTest();
  }
  std::size_t count(int kind) const {
    return static_cast<std::size_t>(std::count_if(sent.begin(), sent.end(), [kind](const auto& s) { return s.first == kind; }));
  }
  // Opens a page of the port's lists from the keyboard: the arrow keys on the focused tab bar.
  void openPage(int page) {
    // Steps one tab at a time with the arrow keys, so each page passed on the way also becomes
    // current. The ASSERT leaves this helper, not the test, if a key changes nothing, which stops
    // the loop.
    QTabBar* bar = w().pageControlShips->tabBar();
    bar->setFocus();
    while (w().pageControlShips->currentIndex() != page) {
      const int before = w().pageControlShips->currentIndex();
      QTest::keyClick(bar, before < page ? Qt::Key_Right : Qt::Key_Left);
      ASSERT_NE(w().pageControlShips->currentIndex(), before) << "the tab bar took no key";
    }
  }
  // Chooses a transit zone as a user does, by the keyboard on the list.
  void chooseTransit(int position) {
    // Moves one entry at a time, so each zone between the old and the new position is chosen on
    // the way. An ASSERT failure returns from this helper only.
    w().cbTransits->setFocus();
    while (w().cbTransits->currentIndex() != position) {
      const int before = w().cbTransits->currentIndex();
      QTest::keyClick(w().cbTransits, before < position ? Qt::Key_Down : Qt::Key_Up);
      ASSERT_NE(w().cbTransits->currentIndex(), before) << "the list took no key";
    }
  }

  // Each server request in the order it was sent, as (request kind, query JSON text).
  std::vector<std::pair<int, std::string>> sent;
  std::vector<QString> moves;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> shipInfo;
  // What ShowShipInfo returns; it starts false so a double click leaves the window open.
  bool positionShown = false;
  int triggersShown = 0;

 private:
  // Declared before window_, but TearDown resets window_ first explicitly.
  std::unique_ptr<TfrmTriggers> triggers_;
  std::unique_ptr<TfrmTrafficAnalysis> window_;
};

}  // namespace

TEST_F(TrafficWindow, OpeningForAPortListsItsTrafficWithoutMovingTheChart) {
  // The busiest port has arrivals or departures, so pages 1 and 3 have rows to show.
  const int port = busyPort();
  ASSERT_GE(port, 0);
  const TPortInfo info = portList[std::size_t(port)];
  open(port);
  EXPECT_EQ(w().cbDestCountry->currentData().toInt(), info.mid);
  EXPECT_EQ(w().cbDestPort->currentData().toInt(), port);
  EXPECT_TRUE(moves.empty()) << "the port of the opening is not moved to";
  EXPECT_TRUE(w().btnExport->isEnabled());
  EXPECT_EQ(count(rkArrivalsDepartures), 0u) << "the server's lists wait for their pages";

  // Expected vessels: those of the store heading for the port.
  std::size_t heading = 0;
  // A bool added to a count adds 0 or 1, so this counts the stored vessels whose destination is
  // the port's code.
  for (const auto& [mmsi, v] : vessels->VesselMap) heading += v->DestPort() == info.code;
  EXPECT_EQ(w().Rows(w().lstExpected).size(), heading);
  EXPECT_EQ(w().lstExpected->topLevelItemCount(), static_cast<int>(heading));

  openPage(1);
  // Opening page 1 sends the single arrivals and departures request; page 3 shows the other half
  // of the same answer, so its count stays at 1.
  EXPECT_EQ(count(rkArrivalsDepartures), 1u);
  const std::size_t calls = w().Rows(w().lstArrivals).size() + w().Rows(w().lstDepartures).size();
  EXPECT_GT(calls, 0u);
  openPage(3);
  EXPECT_EQ(count(rkArrivalsDepartures), 1u) << "asked once per port choice";
  openPage(2);
  EXPECT_EQ(count(rkVesselsInPort), 1u);

  // Each IMO number is asked for once a showing, whichever list shows it.
  std::multiset<std::string> asked;
  // Each tonnage query is a JSON array of IMO numbers. Counting them in a multiset shows that no
  // IMO is asked for twice during the showing, even when it appears in several lists.
  for (const auto& [kind, query] : sent) {
    if (kind != rkTonnage) continue;
    JsonPtr imos(cJSON_Parse(query.c_str()));
    const cJSON* e = nullptr;
    cJSON_ArrayForEach(e, imos.get()) asked.insert(std::to_string(static_cast<long long>(e->valuedouble)));
  }
  for (const auto& imo : asked) EXPECT_EQ(asked.count(imo), 1u) << imo;
  // Uses the arrivals rows, or the departures rows when there are no arrivals.
  const auto& arrivals = w().Rows(w().lstArrivals).empty() ? w().Rows(w().lstDepartures) : w().Rows(w().lstArrivals);
  ASSERT_FALSE(arrivals.empty());
  EXPECT_TRUE(arrivals.front().hasTonnage);
  EXPECT_EQ(w().lstArrivals->columnCount(), 7);

  // Another port of the same country moves the chart.
  const int other = w().cbDestPort->currentIndex() == 0 ? 1 : 0;
  // Only when the country has more than one port. The other port is index 1 if index 0 is current,
  // and index 0 otherwise.
  if (w().cbDestPort->count() > 1) {
    w().cbDestPort->setCurrentIndex(other);
    w().cbDestPortChange();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], portList[std::size_t(w().PortIndex)].code);
    EXPECT_TRUE(w().Rows(w().lstArrivals).empty()) << "a new port empties the server's lists";
  }

  // Rejecting empties the server's lists and the GT/DWT cache, so the next showing asks again.
  w().reject();
  EXPECT_TRUE(w().Rows(w().lstArrivals).empty());
  EXPECT_TRUE(w().Rows(w().lstInPorts).empty());
  EXPECT_TRUE(w().GtDwtCache.Empty());
}

TEST_F(TrafficWindow, NoPortChosenEmptiesTheExpectedListAndDisablesExport) {
  const int port = busyPort();
  open(port);
  // Index 0 of the country list selects no country.
  w().cbDestCountry->setCurrentIndex(0);
  w().cbDestCountryChange();
  EXPECT_EQ(w().PortIndex, -1);
  EXPECT_TRUE(w().Rows(w().lstExpected).empty()) << "the previous port's vessels do not stay";
  EXPECT_FALSE(w().btnExport->isEnabled());
  EXPECT_FALSE(w().cbDestPort->isEnabled());
}

TEST_F(TrafficWindow, APortKeptAcrossAChartLoadIsFoundAgainByItsCode) {
  const int port = busyPort();
  // The code is saved now, because the index will point elsewhere once the port table changes.
  const QString code = portList[std::size_t(port)].code;
  open(port);
  w().reject();

  // A chart of another area: the port table is shorter and the index names another port or none.
  const TPortInfo& p = portList[std::size_t(port)];
  // A box 2e6 units around the port in each direction. The next assertion makes sure the index
  // actually changed, so the test really shows that the port is found again by its code.
  ASSERT_TRUE(LoadPortsInBox(p.x - 2e6, p.y - 2e6, p.x + 2e6, p.y + 2e6));
  ASSERT_NE(FindPortByCode(code), port);
  w().MoveMapToPort = false;
  w().show();  // Tools > Traffic Analysis: the last port
  w().runActivateForTest();
  ASSERT_GE(w().PortIndex, 0);
  EXPECT_EQ(portList[std::size_t(w().PortIndex)].code, code);
  EXPECT_EQ(w().cbDestPort->currentData().toInt(), w().PortIndex);
  // Starts at 1 to skip the no-country entry; every other country must have at least one port in
  // the new table.
  for (int i = 1; i < w().cbDestCountry->count(); ++i) {
    const int country = w().cbDestCountry->itemData(i).toInt();
    EXPECT_FALSE(PortsOfCountry(portList, country).empty()) << "only countries of the new table";
  }
  w().reject();

  // A chart without the port: none is chosen.
  ASSERT_TRUE(LoadPortsInBox(-1, -1, 1, 1));
  w().show();
  w().runActivateForTest();
  EXPECT_EQ(w().PortIndex, -1);
  EXPECT_EQ(w().cbDestCountry->currentIndex(), 0);
  w().reject();
  // Puts the full port table back for the rest of the test and the fixture.
  loadAllPorts();
}

TEST_F(TrafficWindow, ContextMenuPresetsTheNotificationsAndDoubleClickOpensTheParticulars) {
  const int port = busyPort();
  open(port);
  openPage(1);
  // Uses whichever of arrivals and departures has rows, and makes its page current so its items
  // have real positions on screen.
  QTreeWidget* list = w().Rows(w().lstArrivals).empty() ? w().lstDepartures : w().lstArrivals;
  w().pageControlShips->setCurrentWidget(list->parentWidget());
  ASSERT_GT(list->topLevelItemCount(), 0);
  // A point just above the bottom of the viewport, under the rows, opens no menu.
  EXPECT_FALSE(w().lstContextPopup(list, QPoint(5, list->viewport()->height() - 2))) << "no menu over empty space";

  const QRect first = list->visualItemRect(list->topLevelItem(0));
  ASSERT_TRUE(w().lstContextPopup(list, first.center()));
  const TTrafficRow row = w().Rows(list)[0];
  EXPECT_EQ(w().PopupImo, row.imo);
  // Add Notification is enabled only when the row's IMO number passes ImoIsValid.
  EXPECT_EQ(w().gridAddNotification->isEnabled(), tdw::triggers::ImoIsValid(row.imo));
  w().pmGridPopUp->hide();
  // A fixed IMO number is set before the click, so the expected text in the triggers window does
  // not depend on which row came first.
  w().PopupImo = 9123456;
  w().gridAddNotificationClick();
  EXPECT_EQ(triggersShown, 1);
  EXPECT_EQ(frmTriggers->edtIMO->text(), QString("9123456"));
  EXPECT_EQ(frmTriggers->PortLocode, portList[std::size_t(port)].code);
  EXPECT_EQ(frmTriggers->PortCountry, portList[std::size_t(port)].mid);

  w().listDblClick(list, 0);
  ASSERT_EQ(shipInfo.size(), 1u);
  EXPECT_EQ(shipInfo[0], std::make_pair(row.mmsi, row.imo));
  EXPECT_TRUE(w().isVisible());
  positionShown = true;
  // With positionShown true, the double click closes the window.
  w().listDblClick(list, 0);
  EXPECT_FALSE(w().isVisible()) << "a shown position closes the window";
  // Row 99999 does not exist: no call is recorded, so the count stays at the two from the valid
  // clicks.
  w().listDblClick(list, 99999);
  EXPECT_EQ(shipInfo.size(), 2u);
}

TEST_F(TrafficWindow, TransitZonesLoadOnceAndFillEntriesAndExits) {
  // -1 opens the window with no port, which leaves the country list on its first entry.
  open(-1);
  EXPECT_EQ(w().cbDestCountry->currentIndex(), 0);
  w().pControlPT->setCurrentIndex(1);
  // Opening the transit page asks for the zone list once.
  EXPECT_EQ(count(rkTransits), 1u);
  EXPECT_FALSE(w().btnExport->isEnabled());
  ASSERT_GT(w().cbTransits->count(), 1);
  std::size_t events = 0;
  // Tries zones in order until one has entries or exits, and stops at the first that does.
  for (int i = 1; i < w().cbTransits->count() && events == 0; ++i) {
    chooseTransit(i);
    events = w().Rows(w().lstEnter).size() + w().Rows(w().lstExit).size();
  }
  EXPECT_GT(events, 0u);
  EXPECT_TRUE(w().btnExport->isEnabled());
  const std::size_t asked = count(rkArrivalsDepartures);
  // Back to the prompt in one key (the arrow keys would load each zone on the way): the zone's traffic goes,
  // and the server is not asked.
  w().cbTransits->setFocus();
  // Home jumps straight to the prompt at index 0, so no zone in between is chosen.
  QTest::keyClick(w().cbTransits, Qt::Key_Home);
  ASSERT_EQ(w().cbTransits->currentIndex(), 0);
  EXPECT_TRUE(w().Rows(w().lstEnter).empty());
  EXPECT_TRUE(w().Rows(w().lstExit).empty());
  EXPECT_EQ(w().lstEnter->topLevelItemCount() + w().lstExit->topLevelItemCount(), 0);
  EXPECT_FALSE(w().btnExport->isEnabled());
  // No further arrivals and departures request was sent for the prompt.
  EXPECT_EQ(count(rkArrivalsDepartures), asked);
  w().pControlPT->setCurrentIndex(0);
  w().pControlPT->setCurrentIndex(1);
  EXPECT_EQ(count(rkTransits), 1u) << "the zone list is kept";
  w().reject();
  EXPECT_TRUE(w().Rows(w().lstEnter).empty());
}

TEST_F(TrafficWindow, CtrlTabLoadsThePageItOpens) {
  const int port = busyPort();
  ASSERT_GE(port, 0);
  open(port);
  w().pageControlShips->setFocus();
  // Ctrl+Tab on the tab widget moves to the next page, and the page it opens loads its lists just
  // as the arrow keys do.
  QTest::keyClick(w().pageControlShips, Qt::Key_Tab, Qt::ControlModifier);
  ASSERT_EQ(w().pageControlShips->currentIndex(), 1);
  EXPECT_EQ(count(rkArrivalsDepartures), 1u);
  EXPECT_GT(w().Rows(w().lstArrivals).size() + w().Rows(w().lstDepartures).size(), 0u);
  QTest::keyClick(w().pageControlShips, Qt::Key_Tab, Qt::ControlModifier);
  ASSERT_EQ(w().pageControlShips->currentIndex(), 2);
  EXPECT_EQ(count(rkVesselsInPort), 1u);
  // The tree shows exactly the rows the window holds for the in-port list.
  EXPECT_EQ(w().lstInPorts->topLevelItemCount(), static_cast<int>(w().Rows(w().lstInPorts).size()));
}

TEST_F(TrafficWindow, AFailingTransitRequestIsReportedByTheClassOfItsException) {
  open(-1);
  w().pControlPT->setCurrentIndex(1);
  ASSERT_GT(w().cbTransits->count(), 1);
  tdw::test::FakeDialogs dialogs;
  // Each case throws a different kind of value. The message names the exception's class ("int" for
  // a thrown int), never its what() text.
  const struct {
    std::function<void()> fail;
    const char* shown;
  } cases[] = {
      {[] { throw std::runtime_error("the text is not shown"); }, "std::runtime_error"},
      {[] { throw std::bad_alloc(); }, "std::bad_alloc"},
      {[] { throw 7; }, "int"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    // Going back to index 0 asks no server, as the transit-zone test shows, so it does not reach
    // the throwing Query. The next choice of 1 is then always a change.
    chooseTransit(0);
    // The hook fails on every request after this point, so the request for zone 1 is the one that
    // throws.
    w().Query = [&c](ServerRequest&) -> bool {
      c.fail();
      return false;
    };
    // Cleared so each case counts only its own message.
    dialogs.messages.clear();
    chooseTransit(1);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, QString::fromLatin1(c.shown));
    EXPECT_EQ(dialogs.messages[0].kind, tdw::MessageKind::Error);
    EXPECT_TRUE(w().cbTransits->isEnabled()) << "the list is given back after the failure";
  }
}

TEST_F(TrafficWindow, ShowPortOpensThroughTheToolWindowCalls) {
  ASSERT_TRUE(toolWindowCalls.trafficAnalysis);
  // The window registers itself as frmTrafficAnalysis and in toolWindowCalls.
  EXPECT_EQ(frmTrafficAnalysis, &w());
}

namespace {

// xlrd's cells of one sheet by (row, column).
std::map<std::pair<int, int>, QJsonArray> cellsOf(const QJsonObject& sheet) {
  // Each cell array holds its row at [0] and its column at [1]. The tests read [2] as the type,
  // [3] as the value and [4] as the format index. A repeated position keeps the last cell.
  std::map<std::pair<int, int>, QJsonArray> cells;
  for (const auto& c : sheet["cells"].toArray()) cells[{c.toArray()[0].toInt(), c.toArray()[1].toInt()}] = c.toArray();
  return cells;
}

}  // namespace

TEST_F(TrafficWindow, ExportsWriteASheetAListInTheReportLook) {
  const int port = busyPort();
  // The port's server lists have not been requested yet; the export asks for them.
  open(port);  // the server's lists are still unasked: the export asks for them
  const QString portName = w().cbDestPort->currentText();
  const QString country = w().cbDestCountry->currentText();
  QTemporaryDir out;
  // A name without an extension gets ".xls". "upper.XLS" becomes "upper.XLS.xls", so the extension
  // check is case-sensitive. A name that already ends in ".xls" is kept as it is.
  const struct {
    bool ports;
    QString chosen;  // as the dialog gives it
    QString written;
  } cases[] = {{true, out.filePath("ports"), out.filePath("ports.xls")},
               {true, out.filePath("upper.XLS"), out.filePath("upper.XLS.xls")},
               {false, out.filePath("transit.xls"), out.filePath("transit.xls")}};
  // Two port exports and one transit export. The transit case first chooses the first zone that
  // has entries.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written.toStdString());
    w().pControlPT->setCurrentIndex(c.ports ? 0 : 1);
    if (!c.ports) {
      for (int i = 1; i < w().cbTransits->count() && w().Rows(w().lstEnter).empty(); ++i) {
        w().cbTransits->setCurrentIndex(i);
        w().cbTransitsChange();
      }
    }
    tdw::test::FakeDialogs dlg;
    // One answer: the chosen path with filter index 1.
    dlg.saveAnswers = {tdw::FileDialogResult{c.chosen, 1}};
    w().btnExportClick();
    ASSERT_EQ(dlg.saveRequests.size(), 1u);
    EXPECT_EQ(dlg.saveRequests[0].filter, "Microsoft Excel - Spreadsheet (*.xls)|*.xls");
    const QString base = c.ports ? portName + "-" + country : w().cbTransits->currentText();
    EXPECT_TRUE(dlg.saveRequests[0].fileName.startsWith(QString(base).replace('/', '_')));
    // The suggested name ends with a hyphen, eight digits and ".xls", after the port and country
    // or the zone name with '/' replaced by '_'.
    EXPECT_TRUE(QRegularExpression("-\\d{8}\\.xls$").match(dlg.saveRequests[0].fileName).hasMatch());
    EXPECT_TRUE(dlg.messages.empty());

    const QJsonObject read = tdw::test::readWithXlrd(c.written.toStdString());
    ASSERT_FALSE(read.contains("error")) << read["error"].toString().toStdString();
    EXPECT_EQ(read["warnings"].toString(), QString());
    EXPECT_EQ(read["palette"].toObject()["30"].toArray(), QJsonArray({119, 119, 170}));
    const QJsonArray sheets = read["sheets"].toArray();
    // One sheet per list, in this order; the port export has four sheets and the transit export
    // two.
    const std::vector<QTreeWidget*> lists = c.ports ? std::vector<QTreeWidget*>{w().lstExpected, w().lstArrivals,
                                                                                 w().lstInPorts, w().lstDepartures}
                                                    : std::vector<QTreeWidget*>{w().lstEnter, w().lstExit};
    const QStringList names = c.ports ? QStringList{"Expected", "Arrivals", "In Port", "Departures"}
                                      : QStringList{"Enter", "Exit"};
    const QString where = portName + " (" + country + ")";
    const QString transit = w().cbTransits->currentText();
    const QStringList titles =
        c.ports ? QStringList{"Expected ships - " + where, "Ship arrivals - " + where + " for last 72 hours",
                              "Ships in port - " + where, "Ship departures - " + where + " for last 72 hours"}
                : QStringList{"Inbound traffic - " + transit + " for last 72 hours",
                              "Outbound traffic - " + transit + " for last 72 hours"};
    ASSERT_EQ(sheets.size(), static_cast<qsizetype>(lists.size()));
    // Index of the last column: 6 for ports (seven columns including GT and DWT) and 4 for
    // transits.
    const int last = c.ports ? 6 : 4;
    std::size_t listed = 0;
    for (std::size_t s = 0; s < lists.size(); ++s) {
      SCOPED_TRACE(names[s].toStdString());
      const QJsonObject sheet = sheets[static_cast<qsizetype>(s)].toObject();
      const TTrafficRows& rows = w().Rows(lists[s]);
      listed += rows.size();
      const int n = static_cast<int>(rows.size());
      EXPECT_EQ(sheet["name"].toString(), names[s]);
      EXPECT_EQ(sheet["ncols"].toInt(), last + 1);
      // Title, "generated" line and header take rows 0 to 2, so rows come from n plus 3: 10
      // vessels give 13 rows.
      EXPECT_EQ(sheet["nrows"].toInt(), n + 3);
      EXPECT_EQ(sheet["defcolwidth"].toInt(), 8);
      EXPECT_EQ(sheet["colwidths"].toObject()["1"].toInt(), 7680);
      EXPECT_EQ(sheet["colwidths"].toObject()["3"].toInt(), 3840);
      // xlrd merged ranges give rows and columns as half-open intervals, so the title row and the
      // "generated" row each span columns 0 to last.
      EXPECT_EQ(sheet["merged"].toArray(), QJsonArray({QJsonArray({0, 1, 0, last + 1}), QJsonArray({1, 2, 0, last + 1})}));
      auto cells = cellsOf(sheet);
      const auto at = [&cells](int r, int col) { return cells[std::make_pair(r, col)]; };
      // Looks up a cell's format through the index held at position [4] of the cell.
      const auto xf = [&](int r, int col) {
        return read["xfs"].toObject()[QString::number(at(r, col)[4].toInt())].toObject();
      };
      EXPECT_EQ(at(0, 0)[3].toString(), titles[static_cast<qsizetype>(s)]);
      EXPECT_EQ(xf(0, 0)["font"].toObject()["weight"].toInt(), 800);
      EXPECT_EQ(xf(0, 0)["fill"].toInt(), 30);
      EXPECT_TRUE(at(1, 0)[3].toString().startsWith("Report generated by Tidewise on "));
      EXPECT_TRUE(xf(1, 0)["font"].toObject()["italic"].toBool());
      EXPECT_EQ(xf(1, 0)["font"].toObject()["height"].toInt(), 160);
      // Headers copy the tree's column texts, and the frame's bottom border sits under row n + 2,
      // which is the header row when the list is empty.
      for (int col = 0; col <= last; ++col) {
        EXPECT_EQ(at(2, col)[3].toString(), lists[s]->headerItem()->text(col));
        EXPECT_EQ(xf(2, col)["font"].toObject()["weight"].toInt(), 700);
        // The frame's bottom under the last row (the header row of an empty list).
        EXPECT_EQ(xf(n + 2, col)["borders"].toObject()["bottom"].toArray(), QJsonArray({2, 30}));
      }
      // Every row, from the title down, has the frame border on its first and last columns.
      for (int r = 0; r < n + 3; ++r) {
        EXPECT_EQ(xf(r, 0)["borders"].toObject()["left"].toArray(), QJsonArray({2, 30})) << r;
        EXPECT_EQ(xf(r, last)["borders"].toObject()["right"].toArray(), QJsonArray({2, 30})) << r;
      }
      // Row i of the list is sheet row i + 3, and the IMO number is written as a number cell.
      for (int i = 0; i < n; ++i) {
        const TTrafficRow& row = rows[static_cast<std::size_t>(i)];
        EXPECT_EQ(at(i + 3, 0)[3].toString(), row.caption);
        EXPECT_EQ(at(i + 3, 1)[3].toString(), row.name);
        EXPECT_EQ(at(i + 3, 2)[3].toString(), row.flag);
        EXPECT_EQ(at(i + 3, 3)[2].toString(), "number");
        EXPECT_EQ(at(i + 3, 3)[3].toDouble(), row.imo);
        EXPECT_EQ(at(i + 3, 4)[3].toString(), row.destination);
        if (c.ports) {
          // GT and DWT are written as numbers; the list text " 12345" becomes 12345.
          EXPECT_EQ(at(i + 3, 5)[3].toDouble(), row.gt.trimmed().toInt());
          EXPECT_EQ(at(i + 3, 6)[3].toDouble(), row.dwt.trimmed().toInt());
        }
      }
    }
    EXPECT_GT(listed, 0u);
    if (c.ports) {
      // Across both port exports the lists were asked for only once, because the second export
      // reuses the answers.
      EXPECT_EQ(count(rkArrivalsDepartures), 1u) << "the export asked for the lists it needed, once";
      EXPECT_EQ(count(rkVesselsInPort), 1u);
    }
  }

  // A cancelled dialog writes nothing; a file that cannot be written says so.
  tdw::test::FakeDialogs dlg;
  // The first answer cancels, so nothing is written and no message appears. The second names a
  // path in a folder that does not exist, and the export reports "Export failed".
  dlg.saveAnswers = {std::nullopt, tdw::FileDialogResult{out.filePath("missing/folder/x.xls"), 1}};
  w().btnExportClick();
  EXPECT_TRUE(dlg.messages.empty());
  w().btnExportClick();
  ASSERT_EQ(dlg.messages.size(), 1u);
  EXPECT_EQ(dlg.messages[0].text, "Export failed");
}

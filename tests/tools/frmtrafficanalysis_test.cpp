// The traffic analysis window against the stand-in server and a vessel store filled from its fleet:
// opening for a port, the lazy page loads and tonnages, the chart move, the port kept across a chart
// load, the context menu's notification preset, the double click and the transit zones.
#include "tools/frmtrafficanalysis.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <cjson/cJSON.h>

#include <memory>
#include <set>

#include "core/datatables.h"
#include "core/globals.h"
#include "core/mercator.h"
#include "core/translator.h"
#include "core/vessels.h"
#include "dataserver/infokinds_fixture.h"
#include "mainwindow/detailspanel.h"
#include "support/qt_printers.h"
#include "tools/frmtriggers.h"

using namespace tdw::traffic;

namespace {

std::string queryOf(const std::string& envelope) {
  JsonPtr root(cJSON_Parse(envelope.c_str()));
  const cJSON* q = cJSON_GetObjectItemCaseSensitive(root.get(), "query");
  if (!q) return "<none>";
  char* s = cJSON_PrintUnformatted(q);
  std::string out = s;
  cJSON_free(s);
  return out;
}

class TrafficWindow : public infotest::InfoKinds {
 protected:
  void SetUp() override {
    InfoKinds::SetUp();
    savedFolder_ = params.exeFolder;
    params.exeFolder = QStringLiteral(TDW_PROGRAM_DIR "/");
    if (!CountryTable[211]) LoadCountries();
    tileMode = false;
    loadAllPorts();
    translator_ = std::make_unique<CTranslator>();
    savedStore_ = vessels;
    store_ = std::make_unique<CVessels>();
    vessels = store_.get();
    for (const auto& v : Fleet()) {
      ASSERT_TRUE(store_->AddOrUpdate(v.mmsi, infotest::StoreRecord(v), true));
      store_->Find(v.mmsi)->inChart = true;
    }
    triggers_ = std::make_unique<TfrmTriggers>();
    window_ = std::make_unique<TfrmTrafficAnalysis>();
    window_->Query = [this](ServerRequest& r) {
      sent.push_back({r.kind, queryOf(r.body)});
      return ServerQuery(r);
    };
    window_->MoveMap = [this](const TPortInfo& port) { moves.push_back(port.code); };
    window_->ShowShipInfo = [this](std::uint32_t mmsi, std::uint32_t imo) {
      shipInfo.emplace_back(mmsi, imo);
      return positionShown;
    };
    window_->ShowTriggers = [this] { triggersShown++; };
  }
  void TearDown() override {
    window_.reset();
    triggers_.reset();
    vessels = savedStore_;
    store_.reset();
    translator_.reset();
    params.exeFolder = savedFolder_;
    InfoKinds::TearDown();
  }

  static void loadAllPorts() {
    const double half = LonToX(180, 1);
    ASSERT_TRUE(LoadPortsInBox(-half, -LatToY(85, 1), half, LatToY(85, 1)));
  }

  // The viewer's index of the server's port with the most arrivals and departures.
  int busyPort() {
    std::vector<std::string> codes;
    server->withSimulation([&](tdw::Simulation& s) {
      for (const auto& p : s.ports()) codes.push_back(p.code);
    });
    int best = -1;
    int bestCalls = 0;
    for (const auto& code : codes) {
      const int index = FindPortByCode(QString::fromStdString(code));
      if (index < 0 || tdw::triggers::CountryNameOf(portList[std::size_t(index)].mid).isEmpty()) continue;
      cJSON* q = cJSON_CreateObject();
      cJSON_AddStringToObject(q, "LOCODE", code.c_str());
      const auto reply = Query(rkArrivalsDepartures, q);
      const int calls = cJSON_IsArray(reply.get()) ? cJSON_GetArraySize(reply.get()) : 0;
      if (calls > bestCalls) {
        best = index;
        bestCalls = calls;
      }
    }
    return best;
  }

  TfrmTrafficAnalysis& w() { return *window_; }
  void open(int port) {
    w().SetPort(port);
    w().MoveMapToPort = false;
    w().show();
    w().runActivateForTest();
  }
  std::size_t count(int kind) const {
    return static_cast<std::size_t>(std::count_if(sent.begin(), sent.end(), [kind](const auto& s) { return s.first == kind; }));
  }
  // Opens a page of the port's lists as a click on its tab does.
  void openPage(int page) {
    w().pageControlShips->setCurrentIndex(page);
    w().pageControlShipsChange();
  }

  std::vector<std::pair<int, std::string>> sent;
  std::vector<QString> moves;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> shipInfo;
  bool positionShown = false;
  int triggersShown = 0;

 private:
  QString savedFolder_;
  CVessels* savedStore_ = nullptr;
  std::unique_ptr<CVessels> store_;
  std::unique_ptr<CTranslator> translator_;
  std::unique_ptr<TfrmTriggers> triggers_;
  std::unique_ptr<TfrmTrafficAnalysis> window_;
};

}  // namespace

TEST_F(TrafficWindow, OpeningForAPortListsItsTrafficWithoutMovingTheChart) {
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
  for (const auto& [mmsi, v] : vessels->VesselMap) heading += v->destPort == info.code;
  EXPECT_EQ(w().Rows(w().lstExpected).size(), heading);
  EXPECT_EQ(w().lstExpected->topLevelItemCount(), static_cast<int>(heading));

  openPage(1);
  EXPECT_EQ(count(rkArrivalsDepartures), 1u);
  const std::size_t calls = w().Rows(w().lstArrivals).size() + w().Rows(w().lstDepartures).size();
  EXPECT_GT(calls, 0u);
  openPage(3);
  EXPECT_EQ(count(rkArrivalsDepartures), 1u) << "asked once per port choice";
  openPage(2);
  EXPECT_EQ(count(rkVesselsInPort), 1u);

  // Each IMO number is asked for once a showing, whichever list shows it.
  std::multiset<std::string> asked;
  for (const auto& [kind, query] : sent) {
    if (kind != rkTonnage) continue;
    JsonPtr imos(cJSON_Parse(query.c_str()));
    const cJSON* e = nullptr;
    cJSON_ArrayForEach(e, imos.get()) asked.insert(std::to_string(static_cast<long long>(e->valuedouble)));
  }
  for (const auto& imo : asked) EXPECT_EQ(asked.count(imo), 1u) << imo;
  const auto& arrivals = w().Rows(w().lstArrivals).empty() ? w().Rows(w().lstDepartures) : w().Rows(w().lstArrivals);
  ASSERT_FALSE(arrivals.empty());
  EXPECT_TRUE(arrivals.front().hasTonnage);
  EXPECT_EQ(w().lstArrivals->columnCount(), 7);

  // Another port of the same country moves the chart.
  const int other = w().cbDestPort->currentIndex() == 0 ? 1 : 0;
  if (w().cbDestPort->count() > 1) {
    w().cbDestPort->setCurrentIndex(other);
    w().cbDestPortChange();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], portList[std::size_t(w().PortIndex)].code);
    EXPECT_TRUE(w().Rows(w().lstArrivals).empty()) << "a new port empties the server's lists";
  }

  w().reject();
  EXPECT_TRUE(w().Rows(w().lstArrivals).empty());
  EXPECT_TRUE(w().Rows(w().lstInPorts).empty());
  EXPECT_TRUE(w().GtDwtCache.Empty());
}

TEST_F(TrafficWindow, NoPortChosenEmptiesTheExpectedListAndDisablesExport) {
  const int port = busyPort();
  open(port);
  w().cbDestCountry->setCurrentIndex(0);
  w().cbDestCountryChange();
  EXPECT_EQ(w().PortIndex, -1);
  EXPECT_TRUE(w().Rows(w().lstExpected).empty()) << "the previous port's vessels do not stay";
  EXPECT_FALSE(w().btnExport->isEnabled());
  EXPECT_FALSE(w().cbDestPort->isEnabled());
}

TEST_F(TrafficWindow, APortKeptAcrossAChartLoadIsFoundAgainByItsCode) {
  const int port = busyPort();
  const QString code = portList[std::size_t(port)].code;
  open(port);
  w().reject();

  // A chart of another area: the port table is shorter and the index names another port or none.
  const TPortInfo& p = portList[std::size_t(port)];
  ASSERT_TRUE(LoadPortsInBox(p.x - 2e6, p.y - 2e6, p.x + 2e6, p.y + 2e6));
  ASSERT_NE(FindPortByCode(code), port);
  w().MoveMapToPort = false;
  w().show();  // Tools > Traffic Analysis: the last port
  w().runActivateForTest();
  ASSERT_GE(w().PortIndex, 0);
  EXPECT_EQ(portList[std::size_t(w().PortIndex)].code, code);
  EXPECT_EQ(w().cbDestPort->currentData().toInt(), w().PortIndex);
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
  loadAllPorts();
}

TEST_F(TrafficWindow, ContextMenuPresetsTheNotificationsAndDoubleClickOpensTheParticulars) {
  const int port = busyPort();
  open(port);
  openPage(1);
  QTreeWidget* list = w().Rows(w().lstArrivals).empty() ? w().lstDepartures : w().lstArrivals;
  w().pageControlShips->setCurrentWidget(list->parentWidget());
  ASSERT_GT(list->topLevelItemCount(), 0);
  EXPECT_FALSE(w().lstContextPopup(list, QPoint(5, list->viewport()->height() - 2))) << "no menu over empty space";

  const QRect first = list->visualItemRect(list->topLevelItem(0));
  ASSERT_TRUE(w().lstContextPopup(list, first.center()));
  const TTrafficRow row = w().Rows(list)[0];
  EXPECT_EQ(w().PopupImo, row.imo);
  EXPECT_EQ(w().gridAddNotification->isEnabled(), tdw::triggers::ImoIsValid(row.imo));
  w().pmGridPopUp->hide();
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
  w().listDblClick(list, 0);
  EXPECT_FALSE(w().isVisible()) << "a shown position closes the window";
  w().listDblClick(list, 99999);
  EXPECT_EQ(shipInfo.size(), 2u);
}

TEST_F(TrafficWindow, TransitZonesLoadOnceAndFillEntriesAndExits) {
  open(-1);
  EXPECT_EQ(w().cbDestCountry->currentIndex(), 0);
  w().pControlPT->setCurrentIndex(1);
  EXPECT_EQ(count(rkTransits), 1u);
  EXPECT_FALSE(w().btnExport->isEnabled());
  ASSERT_GT(w().cbTransits->count(), 1);
  std::size_t events = 0;
  for (int i = 1; i < w().cbTransits->count() && events == 0; ++i) {
    w().cbTransits->setCurrentIndex(i);
    w().cbTransitsChange();
    events = w().Rows(w().lstEnter).size() + w().Rows(w().lstExit).size();
  }
  EXPECT_GT(events, 0u);
  EXPECT_TRUE(w().btnExport->isEnabled());
  w().pControlPT->setCurrentIndex(0);
  w().pControlPT->setCurrentIndex(1);
  EXPECT_EQ(count(rkTransits), 1u) << "the zone list is kept";
  w().reject();
  EXPECT_TRUE(w().Rows(w().lstEnter).empty());
}

TEST_F(TrafficWindow, ShowPortOpensThroughTheToolWindowCalls) {
  ASSERT_TRUE(toolWindowCalls.trafficAnalysis);
  EXPECT_EQ(frmTrafficAnalysis, &w());
}

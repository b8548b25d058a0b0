// The viewer as a whole against the stand-in data server: the real main window with its poll and live
// threads, started the way the program starts it, on a program folder of its own.
#include "chart/chartengine.h"
#include "chart/chartglobals.h"
#include "chart/mousetools.h"
#include "chart/osmrender.h"
#include "core/globals.h"
#include "core/datatables.h"
#include "core/inifiles.h"
#include "core/mercator.h"
#include "core/protocols.h"
#include "core/startup.h"
#include "core/tgzwriter.h"
#include "core/tilecoords.h"
#include "core/translator.h"
#include "core/vessels.h"
#include "core/webupdater.h"
#include "dataserver/dataserver.h"
#include "mainwindow/frameerrormessage.h"
#include "mainwindow/formlist.h"
#include "mainwindow/detailspanel.h"
#include "mainwindow/frmmain.h"
#include "mainwindow/mainstate.h"
#include "platform/atomicfile.h"
#include "platform/checkedformat.h"
#include "platform/guarded.h"
#include "platform/cad/cad.h"
#include "platform/udpclient.h"
#include "support/eventwait.h"
#include "support/fakedialogs.h"
#include "support/fakemodal.h"
#include "support/loopback_http.h"
#include "support/qt_printers.h"
#include "support/standinserver.h"
#include "tdw_build_settings.h"
#include "tools/aistypecategories.h"
#include "tools/frmfilteraistypes.h"
#include "tools/frmmanagemyships.h"
#include "tools/frmmyshipsfilter.h"
#include "tools/frmselection.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::atomic<std::uint32_t> serverClock{1700000000u};

struct ServerPosition {
  double lat = 0, lon = 0;
};

class ViewerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    serverClock = 1700000000u;
    ASSERT_TRUE(dir_.isValid());
    const fs::path programDir(TDW_PROGRAM_DIR);
    for (const char* name : {"json.dat", "map.dat", "world.dat", "objects.dat"}) {
      std::error_code ec;
      fs::copy_file(programDir / name, folder() / name, ec);
      ASSERT_FALSE(ec) << name << ": " << ec.message();
    }
    params.exeFolder = dir_.path() + QLatin1Char('/');
    // The launcher's own update check is not under test here.
    tdw::launcherUpdateChecked = true;
    vesselsDrawn = false;  // left set by windows of earlier tests in this process
    tdw::resetSwallowedFailures();
  }

  void TearDown() override {
    if (frmMain) tdw::DestroyForms();
    // A normal run, from the start to the close, lets no failure go.
    EXPECT_EQ(tdw::swallowedFailures(), 0u) << tdw::lastSwallowedFailure().toStdString();
    translator_.reset();
    tdw::ClearStartupFailure();
    params.exeFolder.clear();
    params.lastUpdate = 0u;
    params.staticUpdate = 0u;
    firstUpdateTime = 0;
    liveOn = false;
    downloadBusy = false;
    if (vessels) vessels->Clear();
  }

  fs::path folder() const { return fs::path(dir_.path().toStdString()); }

  static tdw::DataServer::Options serverOptions(std::uint64_t seed = 3) {
    tdw::DataServer::Options o = tdw::test::standInOptions(300, seed, [] { return serverClock.load(); });
    o.rateSeconds = 1;
    return o;
  }

  void writeIni(const std::string& primary, const std::string& backup) {
    std::ofstream ini(folder() / "tdw.ini");
    ini << "[Main]\nAISServer1=" << primary << "\nAISServer2=" << backup << "\nRefresh=1\n"
        << "[LastChartPosition]\nLastChart=map\n";
  }

  // Starts the viewer's windows as the program does; the live socket goes to the given server port.
  void startViewer(int udpPort = 0) {
    translator_ = std::make_unique<CTranslator>();
    translator_->SetFormLookup(tdw::FormOfSection);
    tdw::ClearStartupFailure();
    ASSERT_TRUE(tdw::CreateForms()) << tdw::StartupFailureReason().toStdString();
    ASSERT_NE(frmMain, nullptr);
    if (udpPort > 0) frmMain->udpClient->setPort(static_cast<std::uint16_t>(udpPort));
    // The fleets here pass the clock check of a placing step, and a busy machine would cut a placing into
    // turns of the event loop; the steps of these tests read the chart right after each change.
    frmMain->placingStep = PlacingStepLimit::Unlimited();
    frmMain->resize(1200, 800);
    frmMain->show();
  }

  static std::map<std::uint32_t, ServerPosition> fleetOf(tdw::DataServer& server) {
    std::map<std::uint32_t, ServerPosition> out;
    server.withSimulation([&](tdw::Simulation& s) {
      for (const auto& v : s.vessels()) out[v.mmsi] = {v.lat, v.lon};
    });
    return out;
  }

  // Vessels of the store that stand where the server has them (within the wire's resolution).
  static int vesselsAt(const std::map<std::uint32_t, ServerPosition>& fleet) {
    int n = 0;
    for (const auto& [mmsi, p] : fleet) {
      const CVessel* v = vessels ? vessels->Find(mmsi) : nullptr;
      if (v && std::abs(v->GetLat() - p.lat) < 2.0 / 600000 && std::abs(v->GetLon() - p.lon) < 2.0 / 600000) ++n;
    }
    return n;
  }

  // Waits until the first snapshot's fleet is in the store and on the chart, then holds the polls and
  // clears the details panel's vessel, so that only the steps of the test change what is shown.
  static void waitForTheFleetDrawn(std::size_t fleetSize) {
    ASSERT_TRUE(tdw::test::waitUntil(
        [&] { return vessels && vessels->GetCount() == static_cast<int>(fleetSize) && vesselsDrawn; }, 30000));
    secondsToUpdate = 100000;  // no poll redraws the chart between the steps
    ASSERT_TRUE(tdw::test::waitUntil([&] { return !downloadBusy; }, 10000));
    selectedMmsi = -1;
  }

  // The vessels whose picture is visible on the ships layer.
  static std::set<std::uint32_t> shownVessels() {
    std::set<std::uint32_t> out;
    for (const auto& entry : vessels->VesselMap) {
      const CVessel& v = *entry.second;
      if (v.chartEntity && CadEntityGetLayer(v.chartEntity) == shipsLayer && CadEntityGetVisible(v.chartEntity))
        out.insert(v.MMSI);
    }
    return out;
  }

  static int drawnVessels() {
    int n = 0;
    if (!vessels) return 0;
    for (const auto& entry : vessels->VesselMap) {
      if (entry.second->chartEntity && CadEntityGetLayer(entry.second->chartEntity) == shipsLayer) ++n;
    }
    return n;
  }

  QTemporaryDir dir_;
  std::unique_ptr<CTranslator> translator_;
};

TEST_F(ViewerRun, FirstPollFillsTheChartAndTheNextOneMovesTheVessels) {
  tdw::DataServer server(serverOptions());
  ASSERT_TRUE(server.start()) << server.errorText();
  writeIni(server.hostPort(), server.hostPort());
  startViewer();
  EXPECT_TRUE(frmMain->UpdateThreadRunning());

  const auto before = fleetOf(server);
  const int fleetSize = static_cast<int>(before.size());
  ASSERT_TRUE(tdw::test::waitUntil([&] { return vessels && vessels->GetCount() == fleetSize && vesselsDrawn; },
                                   30000))
      << "store holds " << (vessels ? vessels->GetCount() : -1) << " of " << fleetSize;
  EXPECT_EQ(vesselsAt(before), fleetSize);
  EXPECT_EQ(drawnVessels(), fleetSize);
  EXPECT_EQ(frmMain->sbVessels->text(), QString::number(fleetSize));
  EXPECT_FALSE(frameErrorMessage->Shown());

  // Ten minutes later on the server: the next (incremental) poll brings the new positions.
  serverClock += 600;
  const auto after = fleetOf(server);
  int moved = 0;
  for (const auto& [mmsi, p] : after) moved += p.lat != before.at(mmsi).lat || p.lon != before.at(mmsi).lon;
  ASSERT_GT(moved, fleetSize / 4);
  secondsToUpdate = 1;
  ASSERT_TRUE(tdw::test::waitUntil([&] { return vesselsAt(after) == fleetSize; }, 30000))
      << vesselsAt(after) << " of " << fleetSize << " at their new positions";
  EXPECT_EQ(drawnVessels(), fleetSize);
  EXPECT_EQ(params.lastUpdate.load(), serverClock.load());
}

TEST_F(ViewerRun, KilledPrimaryFailsOverToTheBackup) {
  auto primary = std::make_unique<tdw::DataServer>(serverOptions(3));
  tdw::DataServer backup(serverOptions(3));
  ASSERT_TRUE(primary->start()) << primary->errorText();
  ASSERT_TRUE(backup.start()) << backup.errorText();
  const QString primaryHost = QString::fromStdString(primary->hostPort());
  const QString backupHost = QString::fromStdString(backup.hostPort());
  writeIni(primary->hostPort(), backup.hostPort());
  startViewer();
  ASSERT_TRUE(tdw::test::waitUntil([&] { return vessels && vessels->GetCount() > 0 && vesselsDrawn; }, 30000));
  EXPECT_EQ(params.serverHost.get(), primaryHost);
  EXPECT_EQ(backup.snapshotRequests(), 0u);

  primary.reset();  // the primary goes away between two polls
  secondsToUpdate = 1;
  ASSERT_TRUE(tdw::test::waitUntil([&] { return params.serverHost.get() == backupHost; }, 30000));
  // The failed poll shows the connection error; the retry on the backup succeeds and removes it.
  EXPECT_TRUE(tdw::test::waitUntil([&] { return frameErrorMessage->Shown(); }, 5000));
  serverClock += 120;
  ASSERT_TRUE(tdw::test::waitUntil([&] { return backup.snapshotRequests() > 0 && !downloadBusy; }, 30000));
  ASSERT_TRUE(tdw::test::waitUntil([&] { return !frameErrorMessage->Shown(); }, 10000));
  const auto fleet = fleetOf(backup);
  EXPECT_TRUE(tdw::test::waitUntil([&] { return vesselsAt(fleet) == static_cast<int>(fleet.size()); }, 10000));
}

TEST_F(ViewerRun, LiveDatagramMovesOneVesselWhenZoomedIn) {
  tdw::DataServer server(serverOptions(5));
  ASSERT_TRUE(server.start()) << server.errorText();
  writeIni(server.hostPort(), server.hostPort());
  startViewer(server.udpPort());
  const auto fleet = fleetOf(server);
  ASSERT_TRUE(tdw::test::waitUntil([&] { return vessels && vessels->GetCount() == static_cast<int>(fleet.size()); },
                                   30000));
  EXPECT_FALSE(liveOn.load());  // the whole world is far too wide for live positions

  // Zoom in on one moving vessel until the chart asks for live positions.
  std::uint32_t target = 0;
  double speed = 0;
  server.withSimulation([&](tdw::Simulation& s) {
    for (const auto& v : s.vessels()) {
      if (!v.satellite && v.speed > speed && std::abs(v.lat) < 60) {
        target = v.mmsi;
        speed = v.speed;
      }
    }
  });
  ASSERT_NE(target, 0u);
  const CVessel* shown = vessels->Find(target);
  ASSERT_NE(shown, nullptr);
  const double x = shown->GetX(), y = shown->GetY();
  CadViewRect(cadDrawing, cadWindow, x - 2000, y - 1500, x + 2000, y + 1500);
  CadUpdate(cadDrawing);
  ASSERT_TRUE(tdw::test::waitUntil([&] { return liveOn.load() && server.subscriberCount() == 1; }, 15000))
      << "view scale " << viewScale;

  // A minute later the server sends the vessel's new position as a datagram.
  serverClock += 60;
  const ServerPosition moved = fleetOf(server).at(target);
  ASSERT_TRUE(moved.lat != fleet.at(target).lat || moved.lon != fleet.at(target).lon);
  secondsToUpdate = 1000;  // no poll may bring the position instead
  ASSERT_TRUE(tdw::test::waitUntil([&] { return !downloadBusy; }, 10000));
  ASSERT_GT(server.pumpLive(), 0u);
  ASSERT_TRUE(tdw::test::waitUntil(
      [&] {
        const CVessel* v = vessels->Find(target);
        return v && std::abs(v->GetLat() - moved.lat) < 2.0 / 600000 && std::abs(v->GetLon() - moved.lon) < 2.0 / 600000;
      },
      10000));
  // The vessel's picture on the chart went with it.
  const CVessel* v = vessels->Find(target);
  ASSERT_NE(v->chartEntity, 0);
  double px = 0, py = 0;
  ASSERT_TRUE(CadPointGetCoord(v->chartEntity, &px, &py, nullptr));
  EXPECT_NEAR(px, v->GetX(), 1e-6);
  EXPECT_NEAR(py, v->GetY(), 1e-6);
}

// A view restored zoomed in asks for live positions before the first poll has shown the server the key,
// so the server drops that subscription; the first good poll asks again, and the datagrams come.
TEST_F(ViewerRun, LiveViewRestoredAtTheStartIsSubscribedOnceTheServerKnowsTheKey) {
  tdw::DataServer server(serverOptions(5));
  ASSERT_TRUE(server.start()) << server.errorText();
  std::uint32_t target = 0;
  double speed = 0, lat = 0, lon = 0;
  server.withSimulation([&](tdw::Simulation& s) {
    for (const auto& v : s.vessels()) {
      if (!v.satellite && v.speed > speed && std::abs(v.lat) < 60) {
        target = v.mmsi;
        speed = v.speed;
        lat = v.lat;
        lon = v.lon;
      }
    }
  });
  ASSERT_NE(target, 0u);
  {
    const double x = LonToX(lon, 0), y = LatToY(lat, 0);
    std::ofstream ini(folder() / "tdw.ini");
    ini.precision(17);
    ini << "[Main]\nAISServer1=" << server.hostPort() << "\nAISServer2=" << server.hostPort()
        << "\nRefresh=1\n[LastChartPosition]\nLastChart=map\nLastChartLeft=" << x - 2000
        << "\nLastChartRight=" << x + 2000 << "\nLastChartTop=" << y + 1500 << "\nLastChartBottom=" << y - 1500
        << "\nLastZoom=-1\n";
  }
  startViewer(server.udpPort());
  ASSERT_TRUE(tdw::test::waitUntil([&] { return liveOn.load() && server.subscriberCount() == 1; }, 20000))
      << "live " << liveOn.load() << ", " << server.subscriberCount() << " subscriptions, " << server.snapshotRequests()
      << " polls";
  ASSERT_TRUE(tdw::test::waitUntil([&] { return vessels->Find(target) != nullptr && !downloadBusy; }, 20000));
  secondsToUpdate = 1000;  // no poll may bring the position instead
  serverClock += 60;
  const ServerPosition moved = fleetOf(server).at(target);
  ASSERT_GT(server.pumpLive(), 0u);
  EXPECT_TRUE(tdw::test::waitUntil(
      [&] {
        const CVessel* v = vessels->Find(target);
        return v && std::abs(v->GetLat() - moved.lat) < 2.0 / 600000 && std::abs(v->GetLon() - moved.lon) < 2.0 / 600000;
      },
      10000));
}

// A chart whose data is not in the program folder (here the Danube chart's) is not offered, a start
// that asks for it opens the world chart, and a switch to it changes nothing of the chart shown.
TEST_F(ViewerRun, ChartThatCannotBeLoadedChangesNothing) {
  tdw::DataServer server(serverOptions());
  ASSERT_TRUE(server.start()) << server.errorText();
  {
    std::ofstream ini(folder() / "tdw.ini");
    ini << "[Main]\nAISServer1=" << server.hostPort() << "\nAISServer2=" << server.hostPort()
        << "\nRefresh=1\n[LastChartPosition]\nLastChart=danube\n";
  }
  ASSERT_FALSE(fs::exists(folder() / "danube.dat"));
  tdw::test::FakeDialogs dlg;
  startViewer();
  EXPECT_FALSE(frmMain->ddmDanubeRiver->isVisible());
  EXPECT_EQ(params.chartType.get(), QStringLiteral("map"));
  EXPECT_FALSE(frmMain->ddmWorldChart->isEnabled());  // the mark of the chart shown
  EXPECT_TRUE(dlg.messages.empty());

  // On a tile chart, whose mode, projection and renderer the failed switch would have to undo.
  frmMain->btnClickLoadMap(frmMain->ddmOSM);
  ASSERT_EQ(params.chartType.get(), QStringLiteral("OSM"));
  ASSERT_TRUE(tileMode.load());
  ASSERT_NE(TileRenderer, nullptr);
  const TOSMRender* renderer = TileRenderer;
  ASSERT_FALSE(portList.empty());
  const double portX = portList.front().x, portY = portList.front().y;
  const TChartRect extent = chartExtent;
  double l0 = 0, b0 = 0, r0 = 0, t0 = 0;
  ASSERT_TRUE(CadGetWinRect(cadDrawing, &l0, &b0, &r0, &t0));
  ASSERT_TRUE(tdw::test::waitUntil([&] { return !downloadBusy; }, 10000));
  const std::uint32_t lastUpdate = params.lastUpdate.load();
  const int stored = vessels->GetCount();

  frmMain->btnClickLoadMap(frmMain->ddmDanubeRiver);
  ASSERT_EQ(dlg.messages.size(), 1u);
  EXPECT_EQ(dlg.messages[0].kind, tdw::MessageKind::Error);
  EXPECT_TRUE(dlg.messages[0].text.contains(QStringLiteral("danube.dat"))) << dlg.messages[0].text.toStdString();
  EXPECT_EQ(params.chartType.get(), QStringLiteral("OSM"));
  EXPECT_TRUE(tileMode.load());
  EXPECT_EQ(TileRenderer, renderer);
  EXPECT_EQ(portList.front().x, portX);
  EXPECT_EQ(portList.front().y, portY);
  EXPECT_EQ(chartExtent.left, extent.left);
  EXPECT_EQ(chartExtent.top, extent.top);
  EXPECT_EQ(vessels->GetCount(), stored);
  EXPECT_EQ(params.lastUpdate.load(), lastUpdate);  // no full snapshot asked for
  double l1 = 0, b1 = 0, r1 = 0, t1 = 0;
  ASSERT_TRUE(CadGetWinRect(cadDrawing, &l1, &b1, &r1, &t1));
  EXPECT_EQ(l1, l0);
  EXPECT_EQ(t1, t0);
  // The menu still marks the chart shown.
  EXPECT_FALSE(frmMain->ddmOSM->isEnabled());
  for (QAction* a : {frmMain->ddmWorldChart, frmMain->ddmGmapSat}) EXPECT_TRUE(a->isEnabled());
  EXPECT_FALSE(frmMain->btnZoomWindow->isEnabled());
}

// A chart switch turns the reference point off: the status bar's bearing and range, which followed the
// pointer, say so as the details panel does, on the tile chart and back on the vector chart.
TEST_F(ViewerRun, ChartSwitchClearsTheBearingAndRangeOfTheStatusBar) {
  tdw::DataServer server(serverOptions());
  ASSERT_TRUE(server.start()) << server.errorText();
  writeIni(server.hostPort(), server.hostPort());
  startViewer();
  refPoints.resize(1);
  refPoints[0].name = QStringLiteral("Home");
  refPoints[0].point.SetLat(54);
  refPoints[0].point.SetLon(8);
  currentRefPoint = 0;
  QWidget* chart = CadWndGetWidget(cadWindow);
  ASSERT_NE(chart, nullptr);
  QTest::mouseMove(frmMain->windowHandle(), chart->mapTo(frmMain, chart->rect().center() + QPoint(7, 3)));
  ASSERT_EQ(frmMain->lblBearing->text(), statusBearingText);
  ASSERT_FALSE(statusBearingText.isEmpty());
  EXPECT_TRUE(frmMain->lblRange->text().endsWith(QLatin1String(" NM"))) << frmMain->lblRange->text().toStdString();

  for (QAction* next : {frmMain->ddmOSM, frmMain->ddmWorldChart}) {
    next->trigger();
    EXPECT_EQ(currentRefPoint, -1);
    EXPECT_EQ(frmMain->lblBearing->text(), QStringLiteral("N/A")) << next->objectName().toStdString();
    EXPECT_EQ(frmMain->lblRange->text(), QStringLiteral("N/A")) << next->objectName().toStdString();
    EXPECT_EQ(frmMain->lblRange->toolTip(), translateText(QStringLiteral("hLblNoRefPoint")));
  }
  EXPECT_TRUE(frmMain->lblBearing->isVisible());
  refPoints.clear();
}

// A chart load empties the store and drops the selection: the details panel is cleared as when nothing
// is selected, on the way to a tile chart and back to the vector chart.
TEST_F(ViewerRun, ChartLoadClearsTheDetailsPanel) {
  tdw::DataServer server(serverOptions(3));
  ASSERT_TRUE(server.start()) << server.errorText();
  writeIni(server.hostPort(), server.hostPort());
  startViewer();
  const std::uint32_t target = fleetOf(server).begin()->first;
  QLabel* const values[] = {frmMain->lblD_Name, frmMain->lblD_MMSI, frmMain->lblD_Type,  frmMain->lblSSLat,
                            frmMain->lblSSLon,  frmMain->lblSSSOG,  frmMain->lblTimeStamp, frmMain->lblD_Status};
  for (QAction* next : {frmMain->ddmOSM, frmMain->ddmWorldChart}) {
    SCOPED_TRACE(next->objectName().toStdString());
    ASSERT_TRUE(tdw::test::waitUntil([&] { return vessels->Find(target) != nullptr && !downloadBusy; }, 20000));
    frmMain->ShowVesselDetails(static_cast<std::int32_t>(target));
    ASSERT_EQ(frmMain->lblD_MMSI->text(), QString::number(target));
    ASSERT_TRUE(frmMain->btnInfo->isEnabled());
    ASSERT_TRUE(frmMain->btnNotes->isVisibleTo(frmMain));
    next->trigger();  // the panel is looked at before the event loop runs the next poll
    EXPECT_EQ(selectedMmsi, -1);
    for (QLabel* value : values) EXPECT_EQ(value->text(), QString()) << value->objectName().toStdString();
    EXPECT_TRUE(frmMain->imgThumb->pixmap().isNull());
    EXPECT_FALSE(frmMain->btnNotes->isVisibleTo(frmMain));
    EXPECT_FALSE(frmMain->btnInfo->isEnabled());
    EXPECT_FALSE(frmMain->btnTrack->isEnabled());
    RequestFullSnapshot(1);  // the store fills again for the next round
  }
}

// The last view on a tile chart is checked against the whole tiling: a view far north of every port and
// mark opens where it was, at its zoom.
TEST_F(ViewerRun, LastViewOnATileChartOpensWhereItWas) {
  tdw::DataServer server(serverOptions());
  ASSERT_TRUE(server.start()) << server.errorText();
  constexpr int zoom = 10;
  const double l = LonToCanvasX(-41, zoom), r = LonToCanvasX(-39, zoom);
  const double t = LatToCanvasY(84.1, zoom), b = LatToCanvasY(83.9, zoom);
  {
    std::ofstream ini(folder() / "tdw.ini");
    ini.precision(17);
    ini << "[Main]\nAISServer1=" << server.hostPort() << "\nAISServer2=" << server.hostPort()
        << "\nRefresh=1\n[LastChartPosition]\nLastChart=OSM\nLastChartLeft=" << l << "\nLastChartRight=" << r
        << "\nLastChartTop=" << t << "\nLastChartBottom=" << b << "\nLastZoom=" << zoom << "\n";
  }
  startViewer();
  ASSERT_EQ(params.chartType.get(), QStringLiteral("OSM"));
  const auto viewCentre = [](double& lat, double& lon, double& unitsPerPixel) {
    double vl = 0, vb = 0, vr = 0, vt = 0;
    int w = 0, h = 0;
    if (!CadGetWinRect(cadDrawing, &vl, &vb, &vr, &vt) || !CadGetWindowSize(cadWindow, &w, &h) || w <= 0) return false;
    lat = CanvasYToLat((vt + vb) / 2, zoom);
    lon = CanvasXToLon((vl + vr) / 2, zoom);
    unitsPerPixel = (vr - vl) / w;
    return true;
  };
  double lat = 0, lon = 0, scale = 0;
  ASSERT_TRUE(tdw::test::waitUntil([&] { return viewCentre(lat, lon, scale) && std::abs(lat - 84) < 0.05; }, 10000))
      << "the view opened at " << lat << ", " << lon;
  EXPECT_NEAR(lon, -40, 0.05);
  EXPECT_NEAR(scale, std::ldexp(1.0, 18 - zoom), 1e-6);
}

// The view saved at the close opens again at the next start with its centre within a pixel (a window of
// another shape shows more or less around it), and stays there start after start without a touch.
TEST_F(ViewerRun, SavedViewOpensWhereItWasStartAfterStart) {
  tdw::DataServer server(serverOptions());
  ASSERT_TRUE(server.start()) << server.errorText();
  struct Case {
    const char* chart;
    int zoom;  // -1: the vector chart
    double west, east, south, north;
  };
  const Case cases[] = {
      {"map", -1, 24.70, 24.80, 59.435, 59.49},   // a harbour on the vector chart
      {"OSM", 13, 24.70, 24.80, 59.435, 59.49},   // the same on the street map
      {"OSM", 6, 10, 30, 52, 62},                 // a sea, where the projection stretches a lot northward
      {"GOOGLESAT", 8, -10, -2, 43, 47},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.chart) + " at zoom " + std::to_string(c.zoom));
    const bool tiles = c.zoom > -1;
    const double l = tiles ? LonToCanvasX(c.west, c.zoom) : LonToX(c.west, 1);
    const double r = tiles ? LonToCanvasX(c.east, c.zoom) : LonToX(c.east, 1);
    const double t = tiles ? LatToCanvasY(c.north, c.zoom) : LatToY(c.north, 1);
    const double b = tiles ? LatToCanvasY(c.south, c.zoom) : LatToY(c.south, 1);
    {
      std::ofstream ini(folder() / "tdw.ini");
      ini.precision(17);
      ini << "[Main]\nAISServer1=" << server.hostPort() << "\nAISServer2=" << server.hostPort()
          << "\nRefresh=1\n[LastChartPosition]\nLastChart=" << c.chart << "\nLastChartLeft=" << l
          << "\nLastChartRight=" << r << "\nLastChartTop=" << t << "\nLastChartBottom=" << b
          << "\nLastZoom=" << c.zoom << "\n";
    }
    double pixel = 0;  // chart units a pixel of the view restored
    std::array<double, 4> previous{};
    for (int start = 1; start <= 3; ++start) {
      SCOPED_TRACE("start " + std::to_string(start));
      startViewer();
      ASSERT_EQ(params.chartType.get(), QString::fromLatin1(c.chart));
      ASSERT_TRUE(tdw::test::waitUntil([] { return CadWndFrameCount(cadWindow) > 0 && !chartRedrawPending; }, 10000));
      for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
      int w = 0, h = 0;
      ASSERT_TRUE(CadGetWindowSize(cadWindow, &w, &h));
      ASSERT_GT(w, 0);
      pixel = CadGetViewScale(cadDrawing);
      if (tiles) {
        EXPECT_EQ(TileZoom.load(), c.zoom);
      }
      frmMain->close();
      tdw::DestroyForms();
      translator_.reset();
      std::array<double, 4> saved{};  // left, right, top, bottom
      std::int32_t zoom = -2;
      LoadLastChartPosition(saved[0], saved[1], saved[2], saved[3], zoom);
      EXPECT_EQ(zoom, c.zoom);
      EXPECT_NEAR((saved[0] + saved[1]) / 2, (l + r) / 2, pixel);
      EXPECT_NEAR((saved[2] + saved[3]) / 2, (t + b) / 2, pixel);
      if (start > 1) {
        // Still: the same edges as after the start before.
        for (std::size_t i = 0; i < saved.size(); ++i) EXPECT_NEAR(saved[i], previous[i], pixel / 2) << i;
      }
      previous = saved;
    }
  }
}

// A restore that names another chart than the one on screen: the snapshots go on naming the chart shown,
// the close keeps the restored chart and its edges, and the next start opens that chart there.
TEST_F(ViewerRun, ARestoredLastChartIsTheChartOfTheNextStart) {
  tdw::DataServer server(serverOptions());
  ASSERT_TRUE(server.start()) << server.errorText();
  writeIni(server.hostPort(), server.hostPort());
  startViewer();
  ASSERT_EQ(params.chartType.get(), QStringLiteral("map"));
  ASSERT_TRUE(tdw::test::waitUntil([&] { return vesselsDrawn && !downloadBusy; }, 30000));

  constexpr int zoom = 9;
  const double l = LonToCanvasX(20, zoom), r = LonToCanvasX(22, zoom);
  const double t = LatToCanvasY(56, zoom), b = LatToCanvasY(55, zoom);
  std::ostringstream restored;
  restored.precision(17);
  restored << "[Main]\nAISServer1=" << server.hostPort() << "\nAISServer2=" << server.hostPort()
           << "\nRefresh=1\n[LastChartPosition]\nLastChart=OSM\nLastChartLeft=" << l << "\nLastChartRight=" << r
           << "\nLastChartTop=" << t << "\nLastChartBottom=" << b << "\nLastZoom=" << zoom << "\n";
  tdw::TTGZWriter backup;
  backup.AddFile("tdw.ini", restored.str());
  const fs::path file = folder() / "restore.twb";
  ASSERT_TRUE(tdw::writeFileAtomic(file, backup.BuildTar(tdw::TarFormat::Ustar)));
  {
    tdw::test::FakeDialogs dialogs;
    dialogs.openAnswers = {tdw::FileDialogResult{QString::fromStdString(file.string()), 1}};
    frmMain->ddmImport->trigger();
    EXPECT_TRUE(dialogs.messages.empty());
  }
  EXPECT_EQ(params.chartType.get(), QStringLiteral("map")) << "the chart on screen";
  EXPECT_NE(SnapshotUrl("").find("&map=map&"), std::string::npos) << SnapshotUrl("");

  frmMain->close();
  double sl = 0, sr = 0, st = 0, sb = 0;
  std::int32_t sz = 0;
  LoadLastChartPosition(sl, sr, st, sb, sz);
  params.chartType = QString();
  LoadSettings();
  EXPECT_EQ(params.chartType.get(), QStringLiteral("OSM"));
  EXPECT_DOUBLE_EQ(sl, l);
  EXPECT_DOUBLE_EQ(sr, r);
  EXPECT_DOUBLE_EQ(st, t);
  EXPECT_DOUBLE_EQ(sb, b);
  EXPECT_EQ(sz, zoom);

  tdw::DestroyForms();
  translator_.reset();
  startViewer();
  ASSERT_EQ(params.chartType.get(), QStringLiteral("OSM"));
  ASSERT_TRUE(tileMode.load());
  double lat = 0, lon = 0;
  ASSERT_TRUE(tdw::test::waitUntil(
      [&] {
        double vl = 0, vb = 0, vr = 0, vt = 0;
        if (!CadGetWinRect(cadDrawing, &vl, &vb, &vr, &vt)) return false;
        lat = CanvasYToLat((vt + vb) / 2, zoom);
        lon = CanvasXToLon((vl + vr) / 2, zoom);
        return TileZoom.load() == zoom && std::abs(lon - 21) < 0.05;
      },
      10000))
      << "the view opened at " << lat << ", " << lon << " zoom " << TileZoom.load();
  EXPECT_NEAR(lat, (CanvasYToLat(t, zoom) + CanvasYToLat(b, zoom)) / 2, 0.05);
}

TEST_F(ViewerRun, ServerErrorCodeShowsTheErrorFrame) {
  auto options = serverOptions();
  options.accounts = {{"somebody-else", tdw::build::UserKey, false, {}}};
  tdw::DataServer server(options);
  ASSERT_TRUE(server.start()) << server.errorText();
  writeIni(server.hostPort(), server.hostPort());
  startViewer();
  ASSERT_TRUE(tdw::test::waitUntil([&] { return frameErrorMessage->Shown(); }, 30000));
  const TError error = translateError(static_cast<int>(tdw::ServerError::InvalidUserName));
  ASSERT_FALSE(error.value.isEmpty());
  EXPECT_EQ(frameErrorMessage->lblTitle->text(), error.value);
  EXPECT_EQ(frameErrorMessage->lblMsg->text(), error.hint);
  EXPECT_EQ(frameErrorMessage->parentWidget(), frmMain);
  EXPECT_EQ(vessels->GetCount(), 0);
}

TEST_F(ViewerRun, CleanCloseMarkSurvivesAPollDuringTheClose) {
  tdw::DataServer server(serverOptions());
  ASSERT_TRUE(server.start()) << server.errorText();
  writeIni(server.hostPort(), server.hostPort());
  startViewer();
  ASSERT_TRUE(tdw::test::waitUntil([&] { return vesselsDrawn && !downloadBusy; }, 30000));
  const auto readMark = [] {
    std::int32_t time = -1, number = -1, check = -1;
    ReadLastLogin(time, number, check);
    return std::array<std::int32_t, 3>{time, number, check};
  };
  // While running, each poll leaves an unsigned mark.
  EXPECT_EQ(readMark()[2], 0);

  frmMain->close();
  const auto mark = readMark();
  EXPECT_EQ(mark[2], LastLoginCheckValue(mark[0], mark[1]));
  // The threads stop only when the window is destroyed: a poll that ends in between keeps the mark.
  const std::size_t polls = server.snapshotRequests();
  secondsToUpdate = 0;
  ASSERT_TRUE(tdw::test::waitUntil([&] { return server.snapshotRequests() > polls && !downloadBusy; }, 30000));
  tdw::DestroyForms();
  EXPECT_EQ(readMark(), mark);
}

TEST_F(ViewerRun, ClosingDuringADownloadDoesNotHang) {
  // A server that takes the snapshot request and never answers it.
  tdw::test::LoopbackHttp stalled;
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  std::atomic<int> requests{0};
  stalled.server().Get(".*", [&](const httplib::Request&, httplib::Response& response) {
    ++requests;
    std::unique_lock lock(mutex);
    released.wait_for(lock, tdw::test::scaled(60s), [&] { return release; });
    response.status = 503;
  });
  stalled.start();
  writeIni(stalled.hostPort(), stalled.hostPort());
  startViewer();
  ASSERT_TRUE(tdw::test::waitUntil([&] { return requests > 0 && downloadBusy; }, 30000));

  const auto start = std::chrono::steady_clock::now();
  frmMain->close();
  tdw::DestroyForms();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(frmMain, nullptr);
  // A guard against a hang, not a speed goal: the stalled request must not keep the window from closing.
  EXPECT_LT(took, tdw::test::scaled(15s));
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  released.notify_all();
}

// The show filter's My Ships and AIS Type choices decide which vessels the chart shows; the filter
// dialogs are answered as the user would, through their own buttons.
TEST_F(ViewerRun, ShowFilterShowsTheVesselsOfEnabledMyShipsGroupsAndOfTheChosenTypes) {
  tdw::DataServer server(serverOptions(7));
  ASSERT_TRUE(server.start()) << server.errorText();
  writeIni(server.hostPort(), server.hostPort());
  const auto fleet = fleetOf(server);
  ASSERT_GE(fleet.size(), 4u);
  auto it = fleet.begin();
  const std::uint32_t a = (it++)->first, b = (it++)->first, c = (it++)->first, d = (it++)->first;
  {
    const auto vessel = [](const char* name, std::uint32_t mmsi) {
      return std::string(R"({"Text":")") + name + R"(","Enabled":1,"Data":{"MMSI":)" + std::to_string(mmsi) +
             R"(,"IMO":0},"Childs":null})";
    };
    std::ofstream(folder() / "myships")
        << R"([{"Text":"Mine","Enabled":1,"Data":null,"Childs":[)" << vessel("A", a) << "," << vessel("B", b)
        << R"(]},{"Text":"Others","Enabled":0,"Data":null,"Childs":[)" << vessel("C", c) << "]}]";
  }
  tdw::test::FakeDialogs dialogs;
  startViewer();
  ASSERT_NO_FATAL_FAILURE(waitForTheFleetDrawn(fleet.size()));
  const auto shown = [] { return shownVessels(); };
  frmMain->actShowSelectedOnlyExecute();
  EXPECT_EQ(shown().size(), fleet.size());

  // The My Ships filter dialog, answered by `answer` through its buttons instead of its modal loop.
  std::function<void(TfrmMyShipsFilter&)> answer;
  bool pausedWhileOpen = false;
  toolWindowCalls.myShipsFilter = [&](QPoint) {
    pausedWhileOpen = filterDialogOpen;
    frmMyShipsFilter->show();
    frmMyShipsFilter->runActivateForTest();
    answer(*frmMyShipsFilter);
    return !frmMyShipsFilter->Cancelled;
  };
  answer = [](TfrmMyShipsFilter& f) { f.btnOKClick(); };
  QTest::mouseClick(frmMain->chkMyShips, Qt::LeftButton);
  EXPECT_TRUE(frmMain->chkMyShips->isChecked());
  EXPECT_TRUE(pausedWhileOpen);
  EXPECT_FALSE(filterDialogOpen);
  EXPECT_EQ(shown(), (std::set<std::uint32_t>{a, b}));

  answer = [](TfrmMyShipsFilter& f) {
    f.lstMyShips->item(1)->setCheckState(Qt::Checked);  // "Others"
    f.btnOKClick();
  };
  QTest::mouseClick(frmMain->chkMyShips, Qt::LeftButton);
  EXPECT_EQ(shown(), (std::set<std::uint32_t>{a, b, c}));

  // Cancel swallows the press and keeps what the file holds.
  answer = [](TfrmMyShipsFilter& f) {
    f.lblAllClick(false);
    f.btnCancelClick();
  };
  QTest::mouseClick(frmMain->chkMyShips, Qt::LeftButton);
  EXPECT_TRUE(frmMain->chkMyShips->isChecked());
  EXPECT_EQ(shown(), (std::set<std::uint32_t>{a, b, c}));

  // "Add to My Ships" on the selected vessel; with two groups the picker's choice is the first.
  frmManageMyShips->Book().hooks().chooseGroup = [] { return frmManageMyShips->MyShipsTree->topLevelItem(0); };
  selectedMmsi = d;
  frmMain->actAddToMyShipsExecute();
  EXPECT_EQ(frmManageMyShips->IsMyShip(d, true), 1);
  EXPECT_EQ(frmMain->lstMyShips->count(), 3);  // the sheet shows the first group
  selectedMmsi = -1;
  frmMain->actShowSelectedOnlyExecute();
  EXPECT_EQ(shown(), (std::set<std::uint32_t>{a, b, c, d}));

  // AIS Type: only the category of vessel a.
  const std::uint8_t typeOfA = vessels->Find(a)->shipType;
  toolWindowCalls.typeFilter = [&](QPoint, bool& changed) {
    frmFilterAISTypes->show();
    frmFilterAISTypes->runActivateForTest();
    frmFilterAISTypes->SelectedTypes->item(tdw::AisTypeCategory(typeOfA))->setCheckState(Qt::Checked);
    frmFilterAISTypes->btnOKClick();
    changed = frmFilterAISTypes->Changed;
    return !frmFilterAISTypes->Cancelled;
  };
  QTest::mouseClick(frmMain->chkFilter, Qt::LeftButton);
  EXPECT_TRUE(frmMain->chkFilter->isChecked());
  std::set<std::uint32_t> sameCategory;
  for (const auto& entry : vessels->VesselMap) {
    if (tdw::AisTypeCategory(entry.second->shipType) == tdw::AisTypeCategory(typeOfA)) sameCategory.insert(entry.first);
  }
  EXPECT_EQ(shown(), sameCategory);
  EXPECT_LT(sameCategory.size(), fleet.size());

  // Back to My Ships, then every group switched off in the manager: the filter falls back to all.
  answer = [](TfrmMyShipsFilter& f) { f.btnOKClick(); };
  QTest::mouseClick(frmMain->chkMyShips, Qt::LeftButton);
  ASSERT_TRUE(frmMain->chkMyShips->isChecked());
  toolWindowCalls.manageMyShips = [] {
    for (int i = 0; i < frmManageMyShips->MyShipsTree->topLevelItemCount(); ++i)
      SetMyShipNodeEnabled(frmManageMyShips->MyShipsTree->topLevelItem(i), false);
    frmManageMyShips->SaveTree();
  };
  frmMain->btnManageMyShipsClick();
  ASSERT_FALSE(dialogs.messages.empty());
  EXPECT_EQ(dialogs.messages.back().text, translateText(QStringLiteral("eMyShipsDisabled")));
  EXPECT_TRUE(frmMain->chkAllShips->isChecked());
  EXPECT_EQ(shown().size(), fleet.size());

  // What the file holds after a restart of the viewer.
  tdw::DestroyForms();
  translator_.reset();
  startViewer();
  EXPECT_EQ(frmManageMyShips->IsMyShip(d, false), 1);
  EXPECT_EQ(frmManageMyShips->IsMyShip(c, true), 0);
  EXPECT_EQ(frmManageMyShips->MyShipsTree->topLevelItemCount(), 2);
}

TEST_F(ViewerRun, SelectionButtonPausesThePollsCountsAndShowsTheSelectedVessels) {
  tdw::DataServer server(serverOptions(5));
  ASSERT_TRUE(server.start()) << server.errorText();
  writeIni(server.hostPort(), server.hostPort());
  const auto fleet = fleetOf(server);
  tdw::test::FakeDialogs dialogs;
  startViewer();
  ASSERT_NO_FATAL_FAILURE(waitForTheFleetDrawn(fleet.size()));
  const auto shown = [] { return shownVessels(); };
  const auto caption = [](std::size_t count) {
    return tdw::FormatChecked(translateText(QStringLiteral("fBtnSelection")), {QString::number(count)});
  };
  frmMain->chkSelection->setChecked(true);
  EXPECT_TRUE(shown().empty());

  // The window, answered through its controls instead of its modal loop.
  tdw::test::FakeModal modal;
  bool pausedWhileOpen = false;
  modal.scripts.push_back([&](QDialog&) {
    pausedWhileOpen = filterDialogOpen;
    frmSelection->txtLengthFrom->setText(QStringLiteral("150"));
    frmSelection->btnSearchClick();
    frmSelection->btnOKClick();
  });
  QTest::mouseClick(frmMain->btnSelection, Qt::LeftButton);
  ASSERT_EQ(modal.shown.size(), 1u);
  EXPECT_TRUE(pausedWhileOpen);
  EXPECT_FALSE(filterDialogOpen);
  std::set<std::uint32_t> longOnes;
  for (const auto& entry : vessels->VesselMap)
    if (entry.second->dimA + entry.second->dimB >= 150) longOnes.insert(entry.first);
  ASSERT_FALSE(longOnes.empty());
  EXPECT_LT(longOnes.size(), fleet.size());
  EXPECT_EQ(shown(), longOnes);
  EXPECT_EQ(frmMain->btnSelection->text(), caption(longOnes.size()));
  EXPECT_NE(caption(1), translateText(QStringLiteral("fBtnSelection")));  // the count is filled in

  // Clear All empties the chart of the selected vessels; a window that fails still resumes the polls.
  modal.scripts.push_back([&](QDialog&) {
    frmSelection->btnResetClick();
    frmSelection->btnOKClick();
  });
  frmMain->actSelectionExecute();
  EXPECT_TRUE(shown().empty());
  EXPECT_EQ(frmMain->btnSelection->text(), caption(0));
  modal.scripts.push_back([&](QDialog&) { throw std::runtime_error("window failed"); });
  EXPECT_THROW(frmMain->actSelectionExecute(), std::runtime_error);
  EXPECT_FALSE(filterDialogOpen);
  EXPECT_TRUE(dialogs.messages.empty());
}

}  // namespace

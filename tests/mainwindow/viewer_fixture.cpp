/*
 * Runs viewer tests against a local data server that is started once per suite with a demo account
 * and a clock that reads the global Now. Each test's SetUp points the client settings and HTTP
 * clients at that server and pins the client clock to Now. It then makes sure the ships and track
 * layers and linetypes exist, and clears the store, ships layer, tracks, selection, ports and
 * notes. TearDown clears the same state and releases the clock. Helpers pick a vessel from the
 * server's simulated fleet and copy it into the store, with an image place on the ships layer.
 */
#include "viewer_fixture.h"

#include "chart/chartglobals.h"
#include "chart/tracks.h"
#include "core/datatables.h"
#include "core/globals.h"
#include "core/protocols.h"
#include "mainwindow/detailspanel.h"
#include "mainwindow/frmmain.h"
#include "mainwindow/mainstate.h"
#include "platform/cad/cad.h"
#include "platform/gcctime.h"
#include "support/standinserver.h"
#include "tdw_build_settings.h"

namespace tdw::test {

// Shared by every test in the suite; it is created in SetUpTestSuite and released in
// TearDownTestSuite.
std::unique_ptr<tdw::DataServer> ViewerFixture::server_;

void ViewerFixture::SetUpTestSuite() {
  StartForms();
  // If the forms failed to start, the server is not started.
  if (HasFatalFailure()) return;

  tdw::DataServer::Options o = standInOptions(300, 7, [] { return Now; });
  o.accounts = {demoAccount()};
  server_ = std::make_unique<tdw::DataServer>(std::move(o));
  ASSERT_TRUE(server_->start()) << server_->errorText();
}

void ViewerFixture::TearDownTestSuite() {
  DestroyHttpClients();
  server_.reset();
  EndForms();
  params.serverHost = QString();
}

void ViewerFixture::SetUp() {
  ASSERT_NE(frmMain, nullptr);
  ASSERT_NE(vessels, nullptr);
  params.serverHost = QString::fromStdString(server_->hostPort());
  params.userName = QStringLiteral("demo");
  params.userKey = QString::fromLatin1(tdw::build::UserKey);
  proxy.set(TPROXY{});
  CreateHttpClients(true);
  // Reads the same Now as the server's clock, so the client and the server agree on the time.
  tdw::setClockForTesting([] { return static_cast<std::int64_t>(Now); });
  settings.utcTime = true;
  settings.coordinates = 2;
  tileMode = false;
  // A layer handle whose name reads back empty is added again; otherwise the layer from an earlier
  // test is reused.
  if (shipsLayer == 0 || CadLayerGetName(shipsLayer).empty())
    shipsLayer = CadAddLayer(cadDrawing, kShipsLayerName, 1, 0, 1);
  if (trackLayer == 0 || CadLayerGetName(trackLayer).empty())
    trackLayer = CadAddLayer(cadDrawing, kTrackLayerName, 1, 0, 1);
  if (solidLinetype == 0) solidLinetype = CadGetCurLinetype(cadDrawing);
  if (trackDashLinetype == 0) trackDashLinetype = CadAddLinetype(cadDrawing, "TrackDash", "DASH 5,5");
  SetChartExtent(-85, -180, 85, 180);
  vessels->Clear();
  CadLayerEraseEntities(shipsLayer);
  ClearTracks();
  trackHistoryMode = false;
  historyMmsi = 0;
  historyMarkTime = 0;
  selectedMmsi = -1;
  portList.clear();
  vesselNotes.clear();
}

void ViewerFixture::TearDown() {
  ClearTracks();
  trackHistoryMode = false;
  selectedMmsi = -1;
  if (vessels) vessels->Clear();
  CadLayerEraseEntities(shipsLayer);
  portList.clear();
  vesselNotes.clear();
  tdw::setClockForTesting({});
}

tdw::SimVessel ViewerFixture::simVessel(const std::function<bool(const tdw::SimVessel&)>& pred) {
  const auto fleet = server_->withSimulation([](tdw::Simulation& s) { return s.vessels(); });
  for (const auto& v : fleet)
    if (pred(v)) return v;
  // With no match, the test fails but goes on with a default-built vessel.
  ADD_FAILURE() << "no such vessel in the fleet";
  return {};
}

tdw::SimVessel ViewerFixture::sailingVessel() {
  return simVessel([](const tdw::SimVessel& s) {
    return !s.sart && !s.satellite && s.speed > 8 && s.role == tdw::SimVessel::Role::Roaming && s.imo != 0;
  });
}

CVessel* ViewerFixture::storeSimVessel(const tdw::SimVessel& sim, bool inChart) {
  CVessel r = CVessel::MakeRecord();
  r.SetLat(sim.lat);
  r.SetLon(sim.lon);
  r.SetCourse(sim.course);
  r.SetSpeed(sim.speed);
  r.IMO = sim.imo;
  r.shipType = sim.shipType;
  r.SetName(QString::fromLatin1(sim.name.c_str()));
  r.SetDestination(QString::fromLatin1(sim.destination.c_str()));
  r.SetDestPort(QString::fromLatin1(sim.destPort.c_str()));
  r.reportTime = sim.reportTime;
  // Returns null when the store refuses the record, and then no place is added.
  if (!vessels->AddOrUpdate(sim.mmsi, r, true)) return nullptr;
  CVessel* v = vessels->Find(sim.mmsi);
  v->inChart = inChart;
  v->reportTime = sim.reportTime;  // the store reckons it from the snapshot's time and the age
  CadSetCurLayer(cadDrawing, shipsLayer);
  // The place goes on the current layer, so the ships layer is made current first. Its image id is
  // the vessel's slot, as placement expects of a vessel's own place.
  v->chartEntity = CadAddImagePlace(cadDrawing, v->slot, v->GetX(), v->GetY());
  return v;
}

}  // namespace tdw::test

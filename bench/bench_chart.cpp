// Speed of a chart frame: vessels blended from their pre-rendered symbols (a crowded sea at a scale
// with symbols and no texts), a closer view where every vessel carries its caption and lines, and the
// viewer's tile chart with the stand-in server's fleet of 200000.
#include "chart/chartengine.h"
#include "chart/chartglobals.h"
#include "chart/chartpaint.h"
#include "core/globals.h"
#include "core/mercator.h"
#include "chart/osmrender.h"
#include "chart/tiledownloader.h"
#include "core/snapshot.h"
#include "core/tilecoords.h"
#include "core/vessels.h"
#include "dataserver/fairway.h"
#include "dataserver/landmask.h"
#include "dataserver/simulation.h"
#include "dataserver/snapshotwriter.h"
#include "dataserver/tiles.h"
#include "mainwindow/vesselplacing.h"
#include "platform/cad/cad.h"
#include "platform/gcctime.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <filesystem>
#include <optional>
#include <random>
#include <string>

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 1000;

CVessels& store() {
  static CVessels* s = new CVessels();
  return *s;
}

// A chart window over 0..12 E, 50..56 N with n vessels placed at random in it.
void setUpChart(int n, double lonSpan) {
  CadResetSettings();
  settings = TSETTINGS{};
  settings.seaColor = 0xF0E0D0;
  vessels = &store();
  vessels->Clear();
  CreateCadEngine();
  CreateCadWindow(nullptr, 0, 0, kWidth, kHeight);
  shipsLayer = CadAddLayer(cadDrawing, kShipsLayerName, 1, 0, 1);
  CadSetCurLayer(cadDrawing, shipsLayer);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> lat(53 - lonSpan / 4, 53 + lonSpan / 4), lon(6 - lonSpan / 2, 6 + lonSpan / 2),
      course(0, 359.9), speed(0, 25);
  for (int i = 0; i < n; ++i) {
    CVessel r = CVessel::MakeRecord();
    r.SetLat(lat(rng));
    r.SetLon(lon(rng));
    r.SetCourse(course(rng));
    r.SetSpeed(speed(rng));
    r.heading = 511;
    r.shipType = static_cast<std::uint8_t>(60 + i % 40);
    r.SetName(QStringLiteral("VESSEL %1").arg(i));
    r.SetDestination(QStringLiteral("ROTTERDAM"));
    const auto mmsi = 211000000u + static_cast<std::uint32_t>(i);
    vessels->AddOrUpdate(mmsi, r, true);
    if (CVessel* v = vessels->Find(mmsi)) v->chartEntity = CadAddImagePlace(cadDrawing, v->slot, v->GetX(), v->GetY());
  }
  const double x0 = LonToX(6 - lonSpan / 2, 1), x1 = LonToX(6 + lonSpan / 2, 1);
  const double y0 = LatToY(53 - lonSpan / 4, 1), y1 = LatToY(53 + lonSpan / 4, 1);
  CadViewRect(cadDrawing, cadWindow, x0, y0, x1, y1);
}

void tearDownChart() {
  CadDelete(cadDrawing);
  cadDrawing = cadWindow = 0;
  FreeChartOverlay();
  vessels->Clear();
}

void BM_FrameOfSymbols(benchmark::State& state) {
  setUpChart(static_cast<int>(state.range(0)), 12);
  for (auto _ : state) benchmark::DoNotOptimize(CadWndRender(cadWindow));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  tearDownChart();
}
BENCHMARK(BM_FrameOfSymbols)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_FrameOfLabelledVessels(benchmark::State& state) {
  setUpChart(static_cast<int>(state.range(0)), 1.5);
  chartSwitches.chkCaptions.checked = true;
  chartSwitches.chkCourse.checked = true;
  chartSwitches.chkDest.checked = true;
  chartSwitches.chkSpeed.checked = true;
  settings.speedVector = 6;
  for (auto _ : state) benchmark::DoNotOptimize(CadWndRender(cadWindow));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  chartSwitches = TChartSwitches{};
  tearDownChart();
}
BENCHMARK(BM_FrameOfLabelledVessels)->Arg(2000)->Unit(benchmark::kMillisecond);

// ---- the tile chart with the stand-in server's fleet ---------------------------------------------------
//
// A frame of the viewer's chart as it shows the demo server's 200000 vessels: a 1660 x 1001 window on a
// street-map tile chart whose tiles are all in the cache, the store filled from the server's full
// snapshot and every vessel in the chart placed on the ships layer as the main window places them
// after a poll. Argument 0 is the whole world (zoom 2, as the chart opens), any other
// argument that many chart units a pixel centred on 40 N 10 E. Counters: the vessels drawn and the
// frames' tiles.

constexpr int kViewerWidth = 1660;
constexpr int kViewerHeight = 1001;
constexpr std::uint32_t kFleetTime = 1700000000u;

struct Fleet {
  std::string snapshot;
  Fleet() {
    tdw::LandMask land;
    const auto landFile = tdw::LandMask::defaultFile();
    const bool haveLand = !landFile.empty() && land.loadFile(landFile);
    const auto rivers = haveLand ? tdw::LoadDefaultRiverNetwork() : std::nullopt;
    tdw::Simulation::Options o;
    o.vesselCount = 200000;
    o.seed = 1;
    o.startTime = kFleetTime;
    o.land = haveLand ? &land : nullptr;
    o.rivers = rivers ? &*rivers : nullptr;
    o.ports = tdw::LoadDefaultPorts();
    tdw::Simulation sim(std::move(o));
    tdw::SnapshotWriter w(tdw::SnapshotWriter::Parameters(60, kFleetTime), "");
    w.beginPositions();
    for (const auto& v : sim.vessels())
      if (v.sart) w.addPosition(v, kFleetTime);
    w.beginFull();
    for (const auto& v : sim.vessels())
      if (!v.sart) w.addFull(v, kFleetTime);
    snapshot = w.finish();
  }
};

const Fleet& fleet() {
  static const Fleet f;
  return f;
}

// The tiles a view needs, drawn by the stand-in server and saved into the cache as a download would.
void fillTileCache(const std::string& cache, const tdw::CoastTiles& coast, int zoom) {
  const TilePos pos = CanvasToTilePos(CadGetWinLeft(cadDrawing), CadGetWinTop(cadDrawing), zoom);
  const int n = 1 << zoom;
  const int columns = (kViewerWidth + pos.pixelX + 255) / 256, rows = (kViewerHeight + pos.pixelY + 255) / 256;
  const std::int64_t now = tdw::gcc_time();
  for (int i = 0; i < columns; ++i) {
    for (int j = 0; j < rows; ++j) {
      const int x = pos.tileX + i, y = pos.tileY + j;
      if (x < 0 || x >= n || y < 0 || y >= n) continue;
      const std::string file = TileCachePath(cache, zoom, x, y);
      std::filesystem::create_directories(std::filesystem::path(file).parent_path());
      SaveTileFile(coast.encode(tdw::TileStyle::Bright, zoom, x, y), 0, file, now);
    }
  }
}

void BM_TileChartFrame200k(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0));
  const Fleet& f = fleet();
  QTemporaryDir dir;
  CadResetSettings();
  settings = TSETTINGS{};
  settings.seaColor = 0xF0E0D0;
  params.exeFolder = dir.path() + QLatin1Char('/');
  params.lastUpdate = kFleetTime;
  settings.satDelay = 3;
  vessels = &store();
  vessels->Clear();
  tileMode = true;
  CreateCadEngine();
  CreateCadWindow(nullptr, 0, 0, kViewerWidth, kViewerHeight);
  if (!InitChart(QStringLiteral("OSM"), false)) {
    state.SkipWithError("no tile chart");
    return;
  }
  // The chart's own source, without its server: every tile the frames need is cached below.
  const QString cacheFolder = TileRenderer->cacheFolder;
  delete TileRenderer;
  new TOSMRender(cacheFolder, QString(), 0, nullptr);
  shipsLayer = CadAddLayer(cadDrawing, kShipsLayerName, 1, 0, 1);

  SnapshotBatch batch;
  SnapshotHead head;
  if (!DecodeSnapshot(f.snapshot.data(), f.snapshot.size(), kFleetTime, head, batch)) {
    state.SkipWithError("snapshot not decoded");
    return;
  }
  vessels->MergeSnapshot(batch);
  PlaceStoreVessels(*vessels, cadDrawing, shipsLayer, VesselShowRules{}, -1);  // as the main window places them
  const int placed = CadLayerGetEntityCount(shipsLayer);

  if (scale == 0) {
    ZoomToWorld();
  } else {
    const double cx = LonToX(10, 0), cy = LatToY(40, 0);
    CadViewRect(cadDrawing, cadWindow, cx - kViewerWidth * scale / 2, cy - kViewerHeight * scale / 2,
                cx + kViewerWidth * scale / 2, cy + kViewerHeight * scale / 2);
  }
  tdw::CoastTiles coast;
  coast.load(tdw::DefaultChartFolder());
  fillTileCache(cacheFolder.toStdString(), coast, TileZoomForScale(CadGetViewScale(cadDrawing)));

  CadWndRender(cadWindow);  // the first frame reads the tiles
  for (auto _ : state) benchmark::DoNotOptimize(CadWndRender(cadWindow));
  if (!TileRenderer->downloader->QueuedRequests().empty()) state.SkipWithError("a tile of the view was missing");
  state.counters["scale"] = CadGetViewScale(cadDrawing);
  state.counters["placed"] = placed;
  state.counters["drawn"] = vesselsDrawnCount;
  delete TileRenderer;
  tileMode = false;
  tearDownChart();
}
BENCHMARK(BM_TileChartFrame200k)->Arg(0)->Arg(16384)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace

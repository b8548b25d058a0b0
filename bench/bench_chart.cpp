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
#include "bench/benchsupport.h"
#include "mainwindow/vesselplacing.h"
#include "platform/cad/cad.h"
#include "platform/gcctime.h"
#include "platform/gzip.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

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

// The stand-in server's fleet of 200000 as the server runs it: its land mask and rivers (when the program
// folder has them) keep the vessels at sea and on the rivers.
struct ServerFleet {
  tdw::LandMask land;
  std::optional<tdw::LaneNetwork> rivers;
  std::unique_ptr<tdw::Simulation> sim;
  ServerFleet() {
    const auto landFile = tdw::LandMask::defaultFile();
    const bool haveLand = !landFile.empty() && land.loadFile(landFile);
    if (haveLand) rivers = tdw::LoadDefaultRiverNetwork();
    tdw::Simulation::Options o;
    o.vesselCount = 200000;
    o.seed = 1;
    o.startTime = kFleetTime;
    o.land = haveLand ? &land : nullptr;
    o.rivers = rivers ? &*rivers : nullptr;
    o.ports = tdw::LoadDefaultPorts();
    sim = std::make_unique<tdw::Simulation>(std::move(o));
  }
};

struct Fleet {
  std::string snapshot;
  Fleet() {
    const ServerFleet server;
    tdw::SnapshotWriter w(tdw::SnapshotWriter::Parameters(60, kFleetTime), "");
    w.beginPositions();
    for (const auto& v : server.sim->vessels())
      if (v.sart) w.addPosition(v, kFleetTime);
    w.beginFull();
    for (const auto& v : server.sim->vessels())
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

// The viewer's chart without vessels in a 1660 x 1001 window: the engine, the window, and the vector world
// chart or the street-map tile chart loaded as the chart switch loads them, with the program folder given.
// The tile chart's renderer is its own source without its server: the tiles its frames need are put in its
// cache beforehand.
bool loadViewerChart(bool tiles, const QString& programFolder) {
  CadResetSettings();
  settings = TSETTINGS{};
  settings.seaColor = 0xF0E0D0;
  settings.zoomSpeed = 15;
  params.exeFolder = programFolder;
  params.lastUpdate = kFleetTime;
  settings.satDelay = 3;
  vessels = &store();
  vessels->Clear();
  tileMode = tiles;
  CreateCadEngine();
  CreateCadWindow(nullptr, 0, 0, kViewerWidth, kViewerHeight);
  if (!InitChart(tiles ? QStringLiteral("OSM") : QStringLiteral("map"), !tiles)) return false;
  if (tiles) {
    const QString cacheFolder = TileRenderer->cacheFolder;
    delete TileRenderer;
    new TOSMRender(cacheFolder, QString(), 0, nullptr);
  }
  shipsLayer = CadAddLayer(cadDrawing, kShipsLayerName, 1, 0, 1);
  return true;
}

// The tile chart in the program folder dir with the server's fleet merged and placed on the ships layer as
// the main window places them after a poll; false, the benchmark skipped, when it cannot be made.
bool loadFleetTileChart(benchmark::State& state, const QTemporaryDir& dir) {
  if (!loadViewerChart(true, dir.path() + QLatin1Char('/'))) {
    state.SkipWithError("no tile chart");
    return false;
  }
  const Fleet& f = fleet();
  SnapshotBatch batch;
  SnapshotHead head;
  if (!DecodeSnapshot(f.snapshot.data(), f.snapshot.size(), kFleetTime, head, batch)) {
    state.SkipWithError("snapshot not decoded");
    return false;
  }
  vessels->MergeSnapshot(batch);
  PlaceStoreVessels(*vessels, cadDrawing, shipsLayer, VesselShowRules{}, -1);
  return true;
}

void BM_TileChartFrame200k(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0));
  QTemporaryDir dir;
  if (!loadFleetTileChart(state, dir)) return;
  const QString cacheFolder = TileRenderer->cacheFolder;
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

// ---- frames of a wheel walk ---------------------------------------------------------------------------
//
// The frames the viewer draws while the wheel walks the street-map tile chart at 200000 vessels: a 1660 x
// 1001 window over the Strait of Dover at tile zoom 4, ten wheel notches in at the lane (to zoom 14) and
// ten out, the stand-in server's fleet placed. The tiles come as they come to the viewer: its download
// workers fetch them from a tile server on this machine (the stand-in server's PNGs, encoded
// beforehand), decode them and write them into the disk cache, and the renderer starts each walk with
// an empty cache and none in memory. A frame is drawn after each notch, and then one each time tiles
// have arrived, as the redraw the viewer's tile message asks for, until the view's tiles are all in.
// BM_FloorZoomWalk200k walks with every tile of the walk already decoded in memory: one frame a notch,
// the kit's frame and the tiles' copy. Counters over every frame of every walk: `p90_ms`, `max_ms`,
// `median_ms` and `frames`.

constexpr int kZoomWalkStartZoom = 4;
constexpr int kZoomWalkNotches = 10;
constexpr double kZoomWalkLat = 51.05, kZoomWalkLon = 1.45;  // the traffic lanes of the strait

// The walk: `frame` runs at the start and after every notch.
void zoomWalk(const std::function<void()>& frame) {
  ZoomToTileRect(kZoomWalkLat, kZoomWalkLon, kZoomWalkStartZoom);
  frame();
  double wx = 0, wy = 0;
  CadCoordModelToWin(cadDrawing, LonToX(kZoomWalkLon, 0), LatToY(kZoomWalkLat, 0), &wx, &wy);
  const int cx = std::clamp(static_cast<int>(wx), 0, kViewerWidth - 1);
  const int cy = std::clamp(static_cast<int>(wy), 0, kViewerHeight - 1);
  for (const int delta : {120, -120})
    for (int i = 0; i < kZoomWalkNotches; ++i) {
      CadWndFeedMouseWheel(cadWindow, 0, cx, cy, delta);
      frame();
    }
}

// The tiles of a view: zoom, x, y.
std::vector<std::array<int, 3>> viewTiles(int zoom) {
  const TilePos pos = CanvasToTilePos(CadGetWinLeft(cadDrawing), CadGetWinTop(cadDrawing), zoom);
  const int n = 1 << zoom;
  const int columns = (kViewerWidth + pos.pixelX + 255) / 256, rows = (kViewerHeight + pos.pixelY + 255) / 256;
  std::vector<std::array<int, 3>> tiles;
  for (int i = 0; i < columns; ++i)
    for (int j = 0; j < rows; ++j) {
      const int x = pos.tileX + i, y = pos.tileY + j;
      if (x >= 0 && x < n && y >= 0 && y < n) tiles.push_back({zoom, x, y});
    }
  return tiles;
}

// A tile server on this machine with the PNGs of the walk: /tiles/zoom/x/y.png.
struct WalkTileServer {
  httplib::Server http;
  std::thread thread;
  std::map<std::array<int, 3>, std::string> pngs;
  int port = 0;
  WalkTileServer() {
    http.new_task_queue = [] { return new httplib::ThreadPool(8); };
    http.Get(R"(/tiles/(\d+)/(\d+)/(\d+)\.png)", [this](const httplib::Request& req, httplib::Response& res) {
      const std::array<int, 3> key{std::stoi(req.matches[1]), std::stoi(req.matches[2]), std::stoi(req.matches[3])};
      const auto it = pngs.find(key);
      if (it == pngs.end()) {
        res.status = 404;
        return;
      }
      res.set_content(it->second, "image/png");
    });
    port = http.bind_to_any_port("127.0.0.1");
  }
  void start() {
    thread = std::thread([this] { http.listen_after_bind(); });
  }
  ~WalkTileServer() {
    if (!thread.joinable()) return;
    while (!http.is_running()) std::this_thread::yield();
    http.stop();
    thread.join();
  }
  QString base() const { return QStringLiteral("http://127.0.0.1:%1/tiles/").arg(port); }
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto k = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size())));
  return v[std::min(k > 0 ? k - 1 : 0, v.size() - 1)];
}

void zoomWalk200k(benchmark::State& state, bool decoded) {
  QTemporaryDir dir;
  if (!loadFleetTileChart(state, dir)) return;

  WalkTileServer server;
  {
    tdw::CoastTiles coast;
    coast.load(tdw::DefaultChartFolder());
    zoomWalk([&] {
      for (const auto& t : viewTiles(TileZoomForScale(CadGetViewScale(cadDrawing))))
        if (!server.pngs.count(t)) server.pngs[t] = coast.encode(tdw::TileStyle::Bright, t[0], t[1], t[2]);
    });
  }
  server.start();
  const QString cacheFolder = TileRenderer->cacheFolder;
  const auto freshRenderer = [&] {
    delete TileRenderer;
    std::error_code ec;
    std::filesystem::remove_all(cacheFolder.toStdString(), ec);
    auto* r = new TOSMRender(cacheFolder, server.base(), 0, nullptr);
    if (decoded) r->minKeptTiles = 1024;  // room for every tile of the walk
    return r;
  };
  // Frames until the view's tiles are all in: one now, then one each time tiles have arrived.
  std::vector<double> frames;
  bool timing = false;
  const auto framesOfStep = [&] {
    TImageDownloader& d = *TileRenderer->downloader;
    std::uint64_t seen = d.TilesSaved();
    for (bool first = true;; first = false) {
      if (!first) {
        while (d.TilesSaved() == seen && !d.QueuedRequests().empty())
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (d.TilesSaved() == seen) break;
        seen = d.TilesSaved();
      }
      const auto start = std::chrono::steady_clock::now();
      CadWndRender(cadWindow);
      if (timing)
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
  };
  if (decoded) {
    freshRenderer();
    zoomWalk(framesOfStep);
  }

  bool missing = false;
  double walkMs = 0;
  for (auto _ : state) {
    if (!decoded) freshRenderer();
    const std::size_t before = frames.size();
    timing = true;
    zoomWalk(framesOfStep);
    timing = false;
    if (TileRenderer->TileFileReads() + TileRenderer->TilesFromMemory() == 0) missing = true;
    double ms = 0;
    for (std::size_t i = before; i < frames.size(); ++i) ms += frames[i];
    walkMs += ms;
    state.SetIterationTime(ms / 1000);
  }
  if (!decoded && TileRenderer->downloader->TilesSaved() < server.pngs.size() / 2) missing = true;
  if (missing) state.SkipWithError("the walk's tiles did not arrive");
  state.counters["p90_ms"] = percentile(frames, 0.9);
  state.counters["max_ms"] = percentile(frames, 1.0);
  state.counters["median_ms"] = percentile(frames, 0.5);
  state.counters["frames"] = static_cast<double>(frames.size());
  state.counters["tiles"] = static_cast<double>(server.pngs.size());
  state.counters["frame_ms_a_walk"] = walkMs / static_cast<double>(state.iterations());
  delete TileRenderer;
  tileMode = false;
  tearDownChart();
}

void BM_ZoomWalk200k(benchmark::State& state) { zoomWalk200k(state, false); }
BENCHMARK(BM_ZoomWalk200k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FloorZoomWalk200k(benchmark::State& state) { zoomWalk200k(state, true); }
BENCHMARK(BM_FloorZoomWalk200k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- memory while the user zooms and pans -------------------------------------------------------------
//
// What the viewer keeps a vessel while the user zooms and pans with polls going on. The stand-in server's
// 200000 vessels arrive as the poll thread and the UI thread take them (a poll a minute: a full snapshot
// first and every sixth poll, as the viewer asks every five minutes, else what changed since the last), are
// placed on the ships layer after every poll, and the chart in a 1660 x 1001 window is walked as a user
// walks it: the wheel from the whole world down to close range over the Strait of Dover, a drag at every
// other level, and the wheel back out; a frame after every step, and a poll every few steps. The walk is
// taken three times. Argument 0: the vector world chart; 1: the street-map tile chart (every tile the walk shows is
// cached on disk beforehand, as a download would have left it).
//
// Counters, in bytes a vessel: the heap the allocator reports in use and the store's mapping, over what the
// loaded chart held before the first poll: after the first three polls and their frame, after each phase of
// the first walk and after the second and the third walk; the most of these (`bytes_per_vessel`); what the
// walks added in all (`growth_per_vessel`) and what the last one added (`last_walk_growth_per_vessel`: a
// viewer that keeps something a frame, a poll or a view shows it here); and, of the first figure, what the
// first frame kept for the frames after it (`first_frame_per_vessel`).
// The decoded tiles the tile renderer keeps are bounded by a count of tiles whatever the fleet: they are
// left out of those and counted apart (`kept_tiles_MB`, `kept_tiles_per_vessel`).

constexpr int kWalkPollEvery = 8;  // steps between two polls during a walk
constexpr int kWalkPolls = 3 + 3 * 11;  // enough for three walks of the vector chart

// The polls of the benchmark as the server answers them, compressed as they travel.
struct WalkPolls {
  std::vector<std::string> compressed;
  std::vector<std::uint32_t> times;
  WalkPolls() {
    ServerFleet server;
    for (int k = 0; k < kWalkPolls; ++k) {
      const std::uint32_t t = kFleetTime + 60u * static_cast<std::uint32_t>(k);
      server.sim->advanceTo(t);
      const std::uint32_t since = k % 6 == 0 ? 0 : t - 60;  // lastupdate and staticupdate of the request
      compressed.push_back(tdw::gzip(tdw::WriteSimulationSnapshot(*server.sim, since, since, 3, 60, ""), 1));
      times.push_back(t);
    }
  }
};

const WalkPolls& walkPolls() {
  static const WalkPolls p;
  return p;
}

// The viewer's side of the polls: the poll thread's stream and batch, and what the main window does with a
// snapshot (placing, and the purge of erased places that its timer runs once the chart has been left idle).
struct ViewerPolls {
  const WalkPolls& polls;
  int next = 0;
  int erased = 0;
  tdw::MemoryStream stream;
  SnapshotBatch batch;
  explicit ViewerPolls(const WalkPolls& p) : polls(p) {}
  bool poll() {
    if (next >= static_cast<int>(polls.compressed.size())) return true;  // the walk outran the polls made
    const std::size_t k = static_cast<std::size_t>(next++);
    if (!tdw::bench::takeSnapshot(polls.compressed[k], polls.times[k], stream, batch, *vessels)) return false;
    erased += PlaceStoreVessels(*vessels, cadDrawing, shipsLayer, VesselShowRules{}, -1);
    return true;
  }
  void idle() {
    if (erased > 50000) CadPurge(cadDrawing, 3);
    erased = 0;
  }
};

// One walk: `step` runs at the whole world where the walk begins and after every wheel notch and every move
// of a drag (it draws the frame the viewer would draw there); `phase` after the way in with its drags (0) and
// after the way out (1).
void walkChart(bool tiles, const std::function<void()>& step, const std::function<void(int)>& phase) {
  ZoomToWorld();  // every walk begins at the whole world, so that each shows the same views
  step();
  double wx = 0, wy = 0;
  CadCoordModelToWin(cadDrawing, LonToX(1.5, 0), LatToY(51.0, 0), &wx, &wy);
  const int cx = std::clamp(static_cast<int>(wx), 0, kViewerWidth - 1);
  const int cy = std::clamp(static_cast<int>(wy), 0, kViewerHeight - 1);
  // Close range: tile zoom 14, or about 12 metres a pixel.
  const double closest = tiles ? 16.0 : 12.0;
  int notches = 0;
  for (; notches < 40 && CadGetViewScale(cadDrawing) > closest * 1.01; ++notches) {
    CadWndFeedMouseWheel(cadWindow, 0, cx, cy, 120);
    step();
    if (notches % 2 == 1) {
      // A drag of 300 by 180 pixels in four moves, back and forth from one level to the next.
      const int sign = (notches / 2) % 2 == 0 ? 1 : -1;
      CadWndFeedMouseDown(cadWindow, CAD_BUTTON_LEFT, 0, cx, cy);
      for (int m = 1; m <= 4; ++m) {
        CadWndFeedMouseMove(cadWindow, CAD_BUTTON_LEFT, 0, cx + sign * 75 * m, cy + sign * 45 * m);
        step();
      }
      CadWndFeedMouseUp(cadWindow, CAD_BUTTON_LEFT, 0, cx + sign * 300, cy + sign * 180);
    }
  }
  phase(0);
  for (int i = 0; i < notches; ++i) {
    CadWndFeedMouseWheel(cadWindow, 0, cx, cy, -120);
    step();
  }
  phase(1);
}

void BM_BytesPerVesselZoomPan200k(benchmark::State& state) {
  const bool tiles = state.range(0) != 0;
  const WalkPolls& polls = walkPolls();
  QTemporaryDir dir;
  const QString programFolder =
      tiles ? dir.path() + QLatin1Char('/') : QString::fromStdString(tdw::DefaultChartFolder().string()) + QLatin1Char('/');
  if (!loadViewerChart(tiles, programFolder)) {
    state.SkipWithError("no chart");
    return;
  }
  if (tiles) {
    // The walk once without vessels, to cache every tile it shows; then a renderer that has kept none.
    tdw::CoastTiles coast;
    coast.load(tdw::DefaultChartFolder());
    const std::string cache = TileRenderer->cacheFolder.toStdString();
    const auto fill = [&] {
      fillTileCache(cache, coast, TileZoomForScale(CadGetViewScale(cadDrawing)));
      CadWndRender(cadWindow);
    };
    walkChart(true, fill, [](int) {});
    const QString cacheFolder = TileRenderer->cacheFolder;
    delete TileRenderer;
    new TOSMRender(cacheFolder, QString(), 0, nullptr);
  }
  ZoomToWorld();
  CadWndRender(cadWindow);

  constexpr double kFleet = 200000;
  const auto keptTileBytes = [] {
    return TileRenderer ? static_cast<double>(TileRenderer->KeptTiles()) * 256 * 256 * 4 : 0.0;
  };
  std::vector<std::pair<std::string, double>> figures;
  double missedTiles = 0, walkGrowth = 0;
  for (auto _ : state) {
    const double before = static_cast<double>(tdw::bench::heapInUse()) - keptTileBytes();
    const auto perVessel = [&] {
      return (static_cast<double>(tdw::bench::heapInUse() + vessels->MappedBytesInUse()) - keptTileBytes() - before) /
             kFleet;
    };
    {
      ViewerPolls viewer(polls);
      for (int i = 0; i < 3; ++i)
        if (!viewer.poll()) state.SkipWithError("a snapshot did not unpack");
      const double beforeFrame = perVessel();
      CadWndRender(cadWindow);
      figures.emplace_back("after_polls", perVessel());
      // What the first frame keeps for the next: the kit's lists of the places it drew and of their symbols.
      state.counters["first_frame_per_vessel"] = figures.back().second - beforeFrame;
      int steps = 0;
      const auto step = [&] {
        CadWndRender(cadWindow);
        if (TileRenderer) missedTiles += static_cast<double>(TileRenderer->downloader->QueuedRequests().size());
        if (++steps % kWalkPollEvery == 0 && !viewer.poll()) state.SkipWithError("a snapshot did not unpack");
      };
      walkChart(tiles, step, [&](int phase) {
        figures.emplace_back(phase == 0 ? "after_zoom_in_and_drags" : "after_zoom_out", perVessel());
      });
      viewer.idle();
      for (const char* name : {"after_second_walk", "after_third_walk"}) {
        const double start = perVessel();
        walkChart(tiles, step, [&](int phase) {
          if (phase == 1) figures.emplace_back(name, perVessel());
        });
        viewer.idle();
        walkGrowth = figures.back().second - start;
      }
      state.counters["payload_per_vessel"] = static_cast<double>(viewer.stream.bytes().capacity()) / kFleet;
      state.counters["polls"] = viewer.next;
      state.counters["steps"] = steps;
    }
  }
  for (const auto& [name, value] : figures) state.counters[name] = value;
  double most = 0;
  for (const auto& f : figures) most = std::max(most, f.second);
  state.counters["bytes_per_vessel"] = most;
  state.counters["growth_per_vessel"] = figures.back().second - figures.front().second;
  state.counters["last_walk_growth_per_vessel"] = walkGrowth;
  state.counters["kept_tiles"] = TileRenderer ? static_cast<double>(TileRenderer->KeptTiles()) : 0.0;
  state.counters["kept_tiles_MB"] = keptTileBytes() / 1e6;
  state.counters["kept_tiles_per_vessel"] = keptTileBytes() / kFleet;
  state.counters["vessels"] = vessels->GetCount();
  if (missedTiles > 0) state.SkipWithError("a tile of the walk was missing");
  if (TileRenderer) delete TileRenderer;
  tileMode = false;
  tearDownChart();
}
BENCHMARK(BM_BytesPerVesselZoomPan200k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

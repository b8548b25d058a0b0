// Speed of the tile cache: a cached tile from its file to the pixels of the chart surface (what every
// paint does for each visible tile), against decoding the same tile's PNG alone (what a download costs);
// and how long stopping the downloader takes while all eight workers are inside transfers.
#include "chart/osmrender.h"
#include "chart/tiledownloader.h"
#include "core/globals.h"
#include "dataserver/tiles.h"
#include "platform/cad/cad.h"
#include "platform/gcctime.h"
#include "platform/imagecodec.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <httplib.h>

#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Tile (4, 2) of zoom 3 of the stand-in server's street-map style: the North Sea and the Baltic, a tile
// with coasts in it as real ones have.
const std::string& samplePng() {
  static const std::string png = [] {
    tdw::CoastTiles tiles;
    tiles.load(tdw::DefaultChartFolder());
    return tiles.encode(tdw::TileStyle::Bright, 3, 4, 2);
  }();
  return png;
}

void BM_TilePngDecode(benchmark::State& state) {
  const std::string& png = samplePng();
  tdw::Picture picture;
  for (auto _ : state) {
    if (!tdw::decodePng(png, picture)) state.SkipWithError("no PNG");
    benchmark::DoNotOptimize(picture.pixels.data());
  }
  state.counters["png_bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_TilePngDecode);

void BM_TileCacheHit(benchmark::State& state) {
  QTemporaryDir dir;
  const std::string cache = dir.path().toStdString() + "/cache/bright_new";
  const std::int64_t now = tdw::gcc_time();
  const std::string file = TileCachePath(cache, 3, 4, 2);
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  if (!SaveTileFile(samplePng(), 0, file, now)) {
    state.SkipWithError("tile not saved");
    return;
  }
  TOSMRender renderer(QString::fromStdString(cache), QString(), 0, nullptr);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 256, 256);
  CadDC dc = tdw::cad::imageDC(cairo_create(surface), surface);
  for (auto _ : state) {
    renderer.DrawTiles(dc, 256, 256, 3, 4, 2, 0, 0);
    benchmark::DoNotOptimize(dc.pixels[128 * dc.stride + 512]);
  }
  if (!renderer.downloader->QueuedRequests().empty()) state.SkipWithError("the tile was not drawn from the cache");
  cairo_destroy(dc.cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_TileCacheHit);

// A server that holds every tile request until it is released.
struct StallingServer {
  httplib::Server http;
  std::thread thread;
  std::mutex m;
  std::condition_variable cv;
  int waiting = 0;
  bool released = false;
  int port = 0;
  StallingServer() {
    http.new_task_queue = [] { return new httplib::ThreadPool(24); };
    http.Get(R"(/bright/.*)", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock l(m);
      ++waiting;
      cv.notify_all();
      cv.wait_for(l, std::chrono::seconds(30), [&] { return released; });
      --waiting;
      cv.notify_all();  // closeAgain waits for the last one to leave
      res.status = 503;
    });
    port = http.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { http.listen_after_bind(); });
  }
  ~StallingServer() {
    release();
    while (!http.is_running()) std::this_thread::yield();
    http.stop();
    thread.join();
  }
  void release() {
    std::lock_guard l(m);
    released = true;
    cv.notify_all();
  }
  bool waitFor(int n) {
    std::unique_lock l(m);
    return cv.wait_for(l, std::chrono::seconds(30), [&] { return waiting >= n; });
  }
  void closeAgain() {
    std::unique_lock l(m);
    cv.wait_for(l, std::chrono::seconds(30), [&] { return waiting == 0; });
    released = false;
  }
};

void BM_TileDownloaderStop(benchmark::State& state) {
  QTemporaryDir dir;
  StallingServer server;
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port) + "/bright/";
  TPROXY none;
  for (auto _ : state) {
    auto downloader = std::make_unique<TImageDownloader>(none, 0, dir.path().toStdString());
    for (int x = 0; x < 12; ++x) downloader->RequestTile(base, x, 5, 0);
    if (!server.waitFor(kTileDownloadWorkers)) {
      state.SkipWithError("the workers did not reach the server");
      break;
    }
    const auto start = std::chrono::steady_clock::now();
    downloader.reset();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    server.release();
    server.closeAgain();
  }
}
BENCHMARK(BM_TileDownloaderStop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

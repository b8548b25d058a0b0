// The tile downloader behind the tile renderer: one dispatcher thread and eight download workers share one
// queue of tile requests under one mutex. The renderer queues every missing or stale tile on the UI thread
// and never waits for the network. The dispatcher hands queued requests to idle workers; a worker
// downloads its tile (up to five attempts, two seconds apart), decodes it and writes it into the tile cache
// under a temporary name that it then renames onto the cache file, so the renderer only ever sees whole
// files and no worker waits for the UI thread. After a tile has been saved the worker posts
// ncTilesReady through the message hub (one post while the previous one is still pending); the UI
// thread's hub handler passes it to HandleTileMessage, which runs the downloader's OnTileReady.
//
// Stopping (the destructor) wakes every thread, cuts their transfers off and joins them all at once.
#pragma once

#include "core/globals.h"
#include "platform/httpclient.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/notifycodes.h"

namespace tdw {
struct HubMessage;
}

// Runs the OnTileReady of the downloader a ncTilesReady message came from, when that downloader still
// exists. False for any other code. UI thread (the hub handler).
bool HandleTileMessage(const tdw::HubMessage& message);

// One queued tile request.
struct TDownloadImg {
  std::string url;
  bool busy = false;  // a worker has taken it
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t zoom = 0;
};

// What a downloader needs beyond its source; the defaults are those of the viewer.
struct TTileDownloadOptions {
  // host[:port] of the satellite tiles; a "%d" in it becomes the server number 0 to 3. Empty: the build's
  // satellite tile server.
  std::string satelliteHost;
  std::chrono::milliseconds retryDelay{2000};
  int attempts = 5;
  std::int64_t maxTileBytes = 4 * 1024 * 1024;  // a longer reply is a failed attempt
};

inline constexpr int kTileDownloadWorkers = 8;
inline constexpr int kTileSize = 256;

// Download address of a map tile: base + zoom + "/" + x + "/" + y + ".png".
std::string MapTileUrl(const std::string& baseAddress, int x, int zoom, int y);
// Download address of a satellite tile on the host pattern (see TTileDownloadOptions::satelliteHost).
std::string SatelliteTileUrl(const std::string& hostPattern, int x, int zoom, int y);
// The request hook of the satellite workers: the character after "/kh/v" of the request path becomes "=".
// It works on the path whatever form the request line has (also the absolute form of a request through a
// proxy). False, failing the request, when the path is too short to hold it.
bool SatelliteRequestHook(std::string& head);

// The proxy of the HTTP clients for a proxy record: none unless it is in use.
tdw::HttpProxy TileHttpProxy(const TPROXY& proxy);

// Cache file of a tile: folder + "/" + zoom + "/" + x + "/" + y + ".bmp.tile".
std::string TileCachePath(const std::string& cacheFolder, int zoom, int x, int y);

// Decodes a downloaded tile (PNG for mode 0, JPEG for mode 1; 256 by 256 pixels) and writes it as the
// cache file at path: a bitmap file under a temporary name beside it, stamped with fetch and use time
// `now` (Unix seconds), then renamed onto path. False, leaving path as it was, when the body is no such
// picture or the file cannot be written.
bool SaveTileFile(const std::string& body, int mode, const std::string& path, std::int64_t now);

class CDownloadImg;

class TImageDownloader {
 public:
  // Starts the dispatcher, which starts the workers. The proxy record is copied: the workers use the
  // settings of the moment the downloader was made.
  TImageDownloader(const TPROXY& proxy, int mode, std::string cacheFolder, TTileDownloadOptions options = {});
  ~TImageDownloader();
  TImageDownloader(const TImageDownloader&) = delete;
  TImageDownloader& operator=(const TImageDownloader&) = delete;

  // Queues a tile (UI thread). A request of another zoom than the previous one first drops every request
  // that no worker has taken yet; within one zoom a tile already queued (taken or not) is not queued again.
  void RequestTile(const std::string& baseAddress, int x, int zoom, int y);
  // Drops the requests that no worker has taken yet and that lie outside the tiles [minX, maxX] x
  // [minY, maxY] of zoom: the view moved away from them (UI thread, before each paint's requests).
  void KeepOnly(int zoom, int minX, int minY, int maxX, int maxY);

  // Run on the UI thread (through HandleTileMessage) after tiles have been saved.
  std::function<void()> OnTileReady;

  int mode() const { return mode_; }
  const std::string& cacheFolder() const { return cacheFolder_; }
  // The queue as it stands, front first.
  std::vector<TDownloadImg> QueuedRequests() const;
  // Blocks the calling thread (serving no events) until the queue is empty; false on time-out.
  bool WaitUntilIdle(std::chrono::milliseconds timeout);
  // Tiles saved since the start.
  std::uint64_t TilesSaved() const { return tilesSaved_.load(); }
  // The value of this downloader's ncTilesReady messages.
  std::int64_t HubValue() const { return generation_; }

 private:
  friend class CDownloadImg;
  void Execute();                   // the dispatcher
  void TileDone(CDownloadImg& worker);  // worker thread, under the mutex
  void TileSaved();                 // worker thread
  void ReadyOnUiThread();

  const int mode_;
  const std::string cacheFolder_;
  const TTileDownloadOptions options_;
  const std::int64_t generation_;

  // The queue's mutex guards the queue, the last zoom, the stop flag and the workers' job, busy and
  // has-job fields: it is shared by the UI thread (requests), the dispatcher and the workers. No code
  // holds it while it waits for the network or for the UI thread.
  mutable std::mutex mutex_;
  std::condition_variable changed_;  // queue, flags or stop changed
  std::list<TDownloadImg> queue_;
  std::int32_t lastZoom_ = 0;
  bool terminated_ = false;
  std::array<std::unique_ptr<CDownloadImg>, kTileDownloadWorkers> workers_;

  std::atomic<bool> redrawPending_{false};  // a ncTilesReady is on its way to the UI thread
  std::atomic<std::uint64_t> tilesSaved_{0};
  std::thread thread_;

  friend bool HandleTileMessage(const tdw::HubMessage& message);
};

// One download worker.
class CDownloadImg {
 public:
  CDownloadImg(TImageDownloader& owner, const tdw::HttpProxy& proxy);
  ~CDownloadImg();
  CDownloadImg(const CDownloadImg&) = delete;
  CDownloadImg& operator=(const CDownloadImg&) = delete;

  void Start();
  // Cuts the running transfer off (any thread); the worker ends at its next look at the stop flag.
  void Abort();
  void Join();

  // Guarded by the owner's mutex.
  std::list<TDownloadImg>::iterator job;
  bool busy = false;
  bool hasJob = false;

 private:
  void Execute();
  void SetupHttp();

  TImageDownloader& owner_;
  std::unique_ptr<tdw::HttpClient> http_;
  const tdw::HttpProxy proxy_;
  std::thread thread_;
};

#include "chart/tiledownloader.h"

#include "core/tilecachefiles.h"
#include "platform/gcctime.h"
#include "platform/hub.h"
#include "platform/imagecodec.h"
#include "tdw_build_settings.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>

namespace {

// Downloaders by the value of their hub messages. Only the UI thread touches it: downloaders are made
// and freed there, and hub messages are handled there.
std::map<std::int64_t, TImageDownloader*>& liveDownloaders() {
  static std::map<std::int64_t, TImageDownloader*> live;
  return live;
}
std::int64_t lastGeneration = 0;
constexpr int kTileWorkerNice = 10;

bool writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// ---- addresses and files ----------------------------------------------------------------------------------

std::string MapTileUrl(const std::string& baseAddress, int x, int zoom, int y) {
  return baseAddress + std::to_string(zoom) + "/" + std::to_string(x) + "/" + std::to_string(y) + ".png";
}

std::string SatelliteTileUrl(const std::string& hostPattern, int x, int zoom, int y) {
  std::string host = hostPattern.empty() ? std::string(tdw::build::SatelliteTileServer) : hostPattern;
  const auto mark = host.find("%d");
  if (mark != std::string::npos) host.replace(mark, 2, std::to_string((x + y) & 3));
  static const std::string kGalileo = "Galileo";
  const std::string g = kGalileo.substr(0, static_cast<std::size_t>((3 * x + y) & 7));
  return "http://" + host + "/kh/v=170&src=app&x=" + std::to_string(x) + "&y=" + std::to_string(y) +
         "&z=" + std::to_string(zoom) + "&s=" + g;
}

bool SatelliteRequestHook(std::string& head) {
  const auto lineEnd = head.find("\r\n");
  const auto sp1 = head.find(' ');
  if (sp1 == std::string::npos || (lineEnd != std::string::npos && sp1 > lineEnd)) return false;
  std::size_t path = sp1 + 1;
  // Through a proxy the target is the whole address: the path begins after the scheme and the host.
  for (const char* scheme : {"http://", "https://"}) {
    const std::string s(scheme);
    if (head.compare(path, s.size(), s) == 0) {
      const auto slash = head.find('/', path + s.size());
      if (slash == std::string::npos || (lineEnd != std::string::npos && slash > lineEnd)) return false;
      path = slash;
      break;
    }
  }
  const std::size_t at = path + 5;  // "/kh/v" then "="
  const auto sp2 = head.find(' ', path);
  if (sp2 == std::string::npos || at >= sp2) return false;
  head[at] = '=';
  return true;
}

std::string TileCachePath(const std::string& cacheFolder, int zoom, int x, int y) {
  return cacheFolder + "/" + std::to_string(zoom) + "/" + std::to_string(x) + "/" + std::to_string(y) +
         ".bmp.tile";
}

tdw::HttpProxy TileHttpProxy(const TPROXY& proxy) {
  if (!proxy.useProxy || proxy.proxyHost.isEmpty()) return {};
  return {proxy.proxyHost.toStdString(), proxy.proxyPort, proxy.proxyUserName.toStdString(),
          proxy.proxyPassword.toStdString(), proxy.proxyBasicAuth};
}

bool SaveTileFile(const std::string& body, int mode, const std::string& path, std::int64_t now) {
  tdw::Picture picture;
  // Only a tile's own size is decoded: a larger picture is refused by its header, before its data.
  const bool decoded =
      mode == 1 ? tdw::decodeJpeg(body, picture, kTileSize) : tdw::decodePng(body, picture, kTileSize);
  if (!decoded || picture.width != kTileSize || picture.height != kTileSize) return false;
  const std::string bytes = tdw::encodeBmp(picture);

  // A name of its own for every save, so that two saves of one tile never share a temporary file.
  static std::atomic<std::uint64_t> saves{0};
  const std::string temporary = tdw::TileTemporaryPath(path, ::getpid(), ++saves);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = writeAll(fd, bytes);
  // The modification time is the fetch stamp, the access time the last use.
  const timespec stamps[2] = {{static_cast<time_t>(now), 0}, {static_cast<time_t>(now), 0}};
  if (ok) ok = ::futimens(fd, stamps) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok) ok = ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

// ---- hub --------------------------------------------------------------------------------------------------

bool HandleTileMessage(const tdw::HubMessage& message) {
  if (message.code != ncTilesReady) return false;
  const auto it = liveDownloaders().find(message.value);
  if (it != liveDownloaders().end()) it->second->ReadyOnUiThread();
  return true;
}

void TImageDownloader::ReadyOnUiThread() {
  // Cleared first: a tile saved while the chart redraws asks for one more redraw.
  redrawPending_.store(false);
  if (OnTileReady) OnTileReady();
}

// ---- the downloader ---------------------------------------------------------------------------------------

TImageDownloader::TImageDownloader(const TPROXY& proxy, int mode, std::string cacheFolder,
                                   TTileDownloadOptions options)
    : mode_(mode), cacheFolder_(std::move(cacheFolder)), options_(std::move(options)),
      generation_(++lastGeneration) {
  liveDownloaders()[generation_] = this;
  const tdw::HttpProxy httpProxy = TileHttpProxy(proxy);
  for (auto& worker : workers_) worker = std::make_unique<CDownloadImg>(*this, httpProxy);
  thread_ = std::thread([this] { Execute(); });
}

TImageDownloader::~TImageDownloader() {
  // Every thread is told at once and every transfer cut off before the first join, so stopping takes
  // as long as the slowest thread needs to notice, not the sum of them.
  {
    std::lock_guard lock(mutex_);
    terminated_ = true;
  }
  changed_.notify_all();
  for (auto& worker : workers_) worker->Abort();
  if (thread_.joinable()) thread_.join();
  for (auto& worker : workers_) worker->Join();
  {
    std::lock_guard lock(mutex_);
    queue_.clear();
  }
  liveDownloaders().erase(generation_);
}

void TImageDownloader::Execute() {
  for (auto& worker : workers_) worker->Start();
  std::unique_lock lock(mutex_);
  const auto idleWorker = [this]() -> CDownloadImg* {
    for (auto& worker : workers_)
      if (!worker->busy) return worker.get();
    return nullptr;
  };
  const auto work = [&] {
    if (idleWorker() == nullptr) return false;
    for (const auto& request : queue_)
      if (!request.busy) return true;
    return false;
  };
  while (!terminated_) {
    // Front first: every request no worker has taken goes to the first idle worker in slot order; the walk
    // ends at the first request that finds none.
    bool assigned = false;
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      if (it->busy) continue;
      CDownloadImg* worker = idleWorker();
      if (worker == nullptr) break;
      worker->job = it;
      it->busy = true;
      worker->busy = true;
      worker->hasJob = true;
      assigned = true;
    }
    if (assigned) changed_.notify_all();
    changed_.wait(lock, [&] { return terminated_ || work(); });
  }
}

void TImageDownloader::RequestTile(const std::string& baseAddress, int x, int zoom, int y) {
  if (cacheFolder_.empty()) return;
  {
    std::lock_guard lock(mutex_);
    if (zoom != lastZoom_) {
      // The visible zoom goes first: what no worker has taken of the old one is dropped.
      queue_.remove_if([](const TDownloadImg& r) { return !r.busy; });
    } else {
      for (const auto& r : queue_)
        if (r.x == x && r.y == y && r.zoom == zoom) return;
    }
    const std::string url = mode_ == 1 ? SatelliteTileUrl(options_.satelliteHost, x, zoom, y)
                                       : MapTileUrl(baseAddress, x, zoom, y);
    queue_.push_back(TDownloadImg{url, false, x, y, zoom});
    lastZoom_ = zoom;
  }
  changed_.notify_all();
}

void TImageDownloader::KeepOnly(int zoom, int minX, int minY, int maxX, int maxY) {
  std::lock_guard lock(mutex_);
  queue_.remove_if([&](const TDownloadImg& r) {
    return !r.busy && (r.zoom != zoom || r.x < minX || r.x > maxX || r.y < minY || r.y > maxY);
  });
}

bool TImageDownloader::WaitUntilIdle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return queue_.empty(); });
}

std::vector<TDownloadImg> TImageDownloader::QueuedRequests() const {
  std::lock_guard lock(mutex_);
  return {queue_.begin(), queue_.end()};
}

void TImageDownloader::TileDone(CDownloadImg& worker) {
  queue_.erase(worker.job);
  worker.job = queue_.end();
  worker.hasJob = false;
  worker.busy = false;
}

void TImageDownloader::TileSaved() {
  tilesSaved_.fetch_add(1);
  // One message on its way at a time: a burst of tiles gives one redraw, not one a tile.
  if (!redrawPending_.exchange(true)) tdw::MessageHub::instance().post(ncTilesReady, generation_);
}

// ---- a worker ---------------------------------------------------------------------------------------------

CDownloadImg::CDownloadImg(TImageDownloader& owner, const tdw::HttpProxy& proxy)
    : owner_(owner), http_(std::make_unique<tdw::HttpClient>()), proxy_(proxy) {}

CDownloadImg::~CDownloadImg() { Join(); }

void CDownloadImg::Start() { thread_ = std::thread([this] { Execute(); }); }

void CDownloadImg::Abort() { http_->abort(); }

void CDownloadImg::Join() {
  if (thread_.joinable()) thread_.join();
}

void CDownloadImg::SetupHttp() {
  tdw::HttpClient& h = *http_;
  h.setUserAgent("Mozilla/5.0 (Windows NT 6.1; WOW64; rv:12.0) Gecko/20100101 Firefox/12.0");
  h.setHeader("Accept", "image/png,image/*;q=0.8,*/*;q=0.5");
  h.setHeader("Accept-Language", "en-us,en;q=0.5");
  // Offered through the client, which then also undoes the coding of the reply.
  h.setAcceptEncoding("gzip, deflate");
  h.setConnectTimeoutMs(10000);
  h.setReadTimeoutMs(10000);
  h.setFollowRedirects(true);
  h.setMaxBodyBytes(owner_.options_.maxTileBytes);
  if (owner_.mode_ == 1) h.setRequestHook(SatelliteRequestHook);
  if (!proxy_.host.empty()) h.setProxy(proxy_);
}

void CDownloadImg::Execute() {
  // Decoding a tile is work that may wait: below the UI thread and the kit's helpers, which draw the
  // frames the user watches while a zoom brings many tiles at once.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kTileWorkerNice);
  SetupHttp();
  TImageDownloader& o = owner_;
  int attempt = 0;
  std::unique_lock lock(o.mutex_);
  for (;;) {
    o.changed_.wait(lock, [&] { return o.terminated_ || hasJob; });
    if (o.terminated_) break;
    const std::string url = job->url;
    const int x = job->x, y = job->y, zoom = job->zoom;
    lock.unlock();

    const std::string path = TileCachePath(o.cacheFolder_, zoom, x, y);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    bool saved = false;
    for (;;) {
      std::string body;
      const bool ok = http_->get(url, body);
      if (ok && http_->status() == 200 && !body.empty()) {
        // A body that is no tile is not tried again: the server would send the same.
        saved = SaveTileFile(body, o.mode_, path, tdw::gcc_time());
        attempt = 0;
        break;
      }
      if (++attempt >= o.options_.attempts) {
        attempt = 0;
        break;
      }
      lock.lock();
      const bool stop = o.changed_.wait_for(lock, o.options_.retryDelay, [&] { return o.terminated_; });
      lock.unlock();
      if (stop) {
        attempt = 0;
        break;
      }
    }

    // The redraw is asked for before the request leaves the queue, so that an empty queue means every
    // tile of it has been told about.
    if (saved) o.TileSaved();
    lock.lock();
    o.TileDone(*this);
    o.changed_.notify_all();
  }
}

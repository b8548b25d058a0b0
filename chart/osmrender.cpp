#include "chart/osmrender.h"

#include "core/tilecoords.h"
#include "platform/cad/sprite.h"
#include "platform/gcctime.h"
#include "platform/imagecodec.h"

#include <cairo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>

TOSMRender* TileRenderer = nullptr;

namespace {

constexpr std::int64_t kDay = 86400;
// Larger cache files are no tiles of ours: they count as damaged.
constexpr off_t kMaxTileFileBytes = 16 * 1024 * 1024;

int ceilTiles(std::int64_t pixels) {
  if (pixels <= 0) return 0;
  return static_cast<int>(std::min<std::int64_t>((pixels + kTileSize - 1) / kTileSize, INT_MAX));
}

TileFileIdentity identityOf(const struct stat& st) {
  TileFileIdentity id;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.inode = static_cast<std::uint64_t>(st.st_ino);
  id.size = static_cast<std::int64_t>(st.st_size);
  id.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  id.changedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return id;
}

// The last use of a fresh tile: brought up to date when a day old or more; as an unsigned
// difference a last use in the future counts as old.
bool useStampOld(const struct stat& st, std::int64_t now) {
  return static_cast<std::uint64_t>(now - static_cast<std::int64_t>(st.st_atim.tv_sec)) >=
         static_cast<std::uint64_t>(kDay);
}

// Copies a kept tile (256 x 256, rows top down) to (left, top) of a 32-bit pixel buffer, clipped to it.
void blitPixels(const std::uint32_t* tile, std::uint8_t* pixels, int stride, int width, int height, int left,
                int top) {
  if (!pixels) return;
  const int x0 = std::max(left, 0), x1 = std::min(left + kTileSize, width);
  const int y0 = std::max(top, 0), y1 = std::min(top + kTileSize, height);
  if (x1 <= x0) return;
  for (int y = y0; y < y1; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
    std::memcpy(row + x0, tile + static_cast<std::ptrdiff_t>(y - top) * kTileSize + (x0 - left),
                static_cast<std::size_t>(x1 - x0) * 4);
  }
}

bool readWhole(int fd, off_t size, std::string& bytes) {
  bytes.resize(static_cast<std::size_t>(size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return done > 0;
}

}  // namespace

// ---- update time --------------------------------------------------------------------------------------------

std::uint64_t ParseTileUpdateTime(std::string_view body, std::int64_t now) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!body.empty() && blank(body.front())) body.remove_prefix(1);
  while (!body.empty() && blank(body.back())) body.remove_suffix(1);
  if (!body.empty() && body.front() == '+') body.remove_prefix(1);
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  if (body.empty() || ec != std::errc() || end != body.data() + body.size()) return 0;
  // Only a positive 32-bit number is a time: "-1" would otherwise become a date in 2106 that keeps every
  // tile stale for good.
  if (v <= 0 || v > INT32_MAX) return 0;
  // An update time still to come would find every tile stale on every paint, the fresh ones too.
  if (now > 0 && v > now) v = now;
  return static_cast<std::uint64_t>(v) + kFileTimeEpochOffset;
}

std::uint64_t FetchTileUpdateTime(const std::string& baseAddress, const tdw::HttpProxy& proxy, std::int64_t now) {
  if (baseAddress.empty()) return 0;
  tdw::HttpClient client;
  client.setConnectTimeoutMs(5000);
  client.setReadTimeoutMs(5000);
  if (!proxy.host.empty()) client.setProxy(proxy);
  std::string body;
  // The base ends with "/", so the path holds two slashes here, as the tile servers expect it.
  if (!client.get(baseAddress + "/update.txt", body) || body.empty()) return 0;
  return ParseTileUpdateTime(body, now);
}

// ---- cache files --------------------------------------------------------------------------------------------

namespace {

// Looks at a cache file as InspectTileFile does; a fresh one is left open for reading in fd, with its
// status in st (after the stamp rules moved its times).
TileState openTileFile(const std::string& path, std::uint64_t updateTime, std::int64_t now, int& fd,
                       struct stat& st) {
  // Reading must not move the access time: it is the last-use stamp, set by the rules below only.
  fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return TileState::Missing;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
    ::close(fd);
    fd = -1;
    return TileState::Missing;
  }
  const std::int64_t fetched = st.st_mtim.tv_sec;
  const std::uint64_t fetched1601 = fetched > 0 ? static_cast<std::uint64_t>(fetched) + kFileTimeEpochOffset : 0;
  if (fetched1601 < updateTime) {
    // Stamped now, so that later paints draw the old picture until the new one is in.
    const timespec both[2] = {{static_cast<time_t>(now), 0}, {static_cast<time_t>(now), 0}};
    ::futimens(fd, both);
    ::close(fd);
    fd = -1;
    return TileState::Stale;
  }
  if (useStampOld(st, now)) {
    const timespec used[2] = {{static_cast<time_t>(now), 0}, {0, UTIME_OMIT}};
    if (::futimens(fd, used) == 0) ::fstat(fd, &st);  // the change time moved
  }
  return TileState::Fresh;
}

ssize_t preadAll(int fd, void* to, std::size_t count, off_t at) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd, static_cast<char*>(to) + done, count - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// The head of the bitmap file SaveTileFile writes for a tile: 32-bit rows from the top, as a kept tile
// holds them.
constexpr std::size_t kTileBmpHead = 54;
const std::string& tileBmpHead() {
  static const std::string head = [] {
    const std::vector<std::uint32_t> blank(static_cast<std::size_t>(kTileSize) * kTileSize);
    return tdw::encodeBmp(blank.data(), kTileSize, kTileSize, kTileSize * 4).substr(0, kTileBmpHead);
  }();
  return head;
}

// A fresh tile file's pixels into a kept tile's (256 x 256, rows top down, opaque). A file as the
// downloads write it is read straight into them; any other bitmap goes through the general reader.
// False when the file is no tile.
bool readTilePixels(int fd, off_t size, std::uint32_t* pixels, std::string& scratch) {
  constexpr std::size_t kPixelBytes = static_cast<std::size_t>(kTileSize) * kTileSize * 4;
  if (static_cast<std::size_t>(size) == kTileBmpHead + kPixelBytes) {
    char head[kTileBmpHead];
    if (preadAll(fd, head, kTileBmpHead, 0) == static_cast<ssize_t>(kTileBmpHead) &&
        std::memcmp(head, tileBmpHead().data(), kTileBmpHead) == 0) {
      if (preadAll(fd, pixels, kPixelBytes, kTileBmpHead) != static_cast<ssize_t>(kPixelBytes)) return false;
      for (std::size_t i = 0; i < kPixelBytes / 4; ++i) pixels[i] |= 0xFF000000u;  // as bmpCopyRow
      return true;
    }
  }
  if (size > kMaxTileFileBytes || !readWhole(fd, size, scratch)) return false;
  return BlitTileBitmap(scratch, reinterpret_cast<std::uint8_t*>(pixels), kTileSize * 4, kTileSize, kTileSize, 0,
                        0);
}

}  // namespace

TileState InspectTileFile(const std::string& path, std::uint64_t updateTime, std::int64_t now, std::string& bytes,
                          TileFileIdentity* identity) {
  bytes.clear();
  int fd = -1;
  struct stat st {};
  const TileState state = openTileFile(path, updateTime, now, fd, st);
  if (state != TileState::Fresh) return state;
  if (identity) *identity = identityOf(st);
  if (st.st_size <= kMaxTileFileBytes) readWhole(fd, st.st_size, bytes);
  ::close(fd);
  return TileState::Fresh;
}

bool BlitTileBitmap(std::string_view bytes, std::uint8_t* pixels, int stride, int width, int height, int left,
                    int top) {
  tdw::BmpLayout layout;
  if (!tdw::bmpLayout(bytes, layout, kTileSize) || layout.width != kTileSize || layout.height != kTileSize)
    return false;
  if (pixels == nullptr) return true;
  const int x0 = std::max(left, 0), x1 = std::min(left + kTileSize, width);
  const int y0 = std::max(top, 0), y1 = std::min(top + kTileSize, height);
  for (int y = y0; y < y1; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
    tdw::bmpCopyRow(bytes, layout, y - top, x0 - left, x1 - x0, row + x0);
  }
  return true;
}

// ---- the renderer -------------------------------------------------------------------------------------------

TOSMRender::TOSMRender(const QString& folder, const QString& base, int sourceMode,
                       tdw::SharedRecord<TPROXY>* proxyRecord_, TTileDownloadOptions options)
    : mode(sourceMode),
      cacheFolder(folder),
      baseAddress(base),
      proxyRecord(proxyRecord_),
      cacheRootUtf8_(folder.toStdString()),
      baseUtf8_(base.toStdString()) {
  const TPROXY proxySettings = proxyRecord ? proxyRecord->get() : TPROXY{};
  if (mode == 0) updateTime = FetchTileUpdateTime(baseUtf8_, TileHttpProxy(proxySettings), tdw::gcc_time());
  TileRenderer = this;
  if (!cacheRootUtf8_.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(cacheRootUtf8_, ec);
  }
  downloader = std::make_unique<TImageDownloader>(proxySettings, mode, cacheRootUtf8_, std::move(options));
  downloader->OnTileReady = [this] {
    if (OnUpdate) OnUpdate();
  };
}

TOSMRender::~TOSMRender() {
  // Gone for the paint callback before the threads are stopped.
  if (TileRenderer == this) TileRenderer = nullptr;
  downloader.reset();
}

void TOSMRender::DrawTiles(CadDC& dc, int width, int height, int zoom, int firstTileX, int firstTileY, int offsetX,
                           int offsetY) {
  if (zoom < MinTileZoom || zoom > MaxTileZoom) return;
  if (cacheRootUtf8_.empty() || width <= 0 || height <= 0) return;
  const int columns = ceilTiles(static_cast<std::int64_t>(width) + offsetX);
  const int rows = ceilTiles(static_cast<std::int64_t>(height) + offsetY);
  const std::int64_t n = std::int64_t(1) << zoom;
  const std::int64_t now = tdw::gcc_time();

  // Requests of tiles that have left the view are of no use any more.
  const std::int64_t lastX = static_cast<std::int64_t>(firstTileX) + columns - 1;
  const std::int64_t lastY = static_cast<std::int64_t>(firstTileY) + rows - 1;
  downloader->KeepOnly(zoom, static_cast<int>(std::clamp<std::int64_t>(firstTileX, 0, n)),
                       static_cast<int>(std::clamp<std::int64_t>(firstTileY, 0, n)),
                       static_cast<int>(std::clamp<std::int64_t>(lastX, -1, n - 1)),
                       static_cast<int>(std::clamp<std::int64_t>(lastY, -1, n - 1)));

  ++paints_;
  const std::size_t bound =
      std::max(minKeptTiles, 2 * static_cast<std::size_t>(std::max(columns, 0)) * static_cast<std::size_t>(std::max(rows, 0)));
  // The tiles of the view in two steps. Here, in the order of the view: which kept tiles still match
  // their files, and the files of the others opened (the stamp rules applied, the missing and stale ones
  // queued) with a kept entry for each fresh one. Then, side by side on the kit's helper threads, the
  // fresh files read into their entries and every tile copied to the frame: tiles cover rows and
  // columns of their own, and an entry is only ever read or written by its tile's piece.
  draws_.clear();
  for (int i = 0; i < columns; ++i) {
    const std::int64_t x = static_cast<std::int64_t>(firstTileX) + i;
    if (x < 0 || x >= n) continue;  // the tiling does not wrap at the date line
    for (int j = 0; j < rows; ++j) {
      const std::int64_t y = static_cast<std::int64_t>(firstTileY) + j;
      if (y < 0 || y >= n) continue;
      const int tx = static_cast<int>(x), ty = static_cast<int>(y);
      const std::string path = TileCachePath(cacheRootUtf8_, zoom, tx, ty);
      TileDraw draw;
      draw.left = i * kTileSize - offsetX;
      draw.top = j * kTileSize - offsetY;
      struct stat st {};
      if (KeptTile* k = findKept(zoom, tx, ty)) {
        // The file it came from, unchanged: fresh as it was when read, since the update time of a
        // renderer never changes.
        if (::stat(path.c_str(), &st) == 0 && identityOf(st) == k->file) {
          if (useStampOld(st, now)) {
            const timespec used[2] = {{static_cast<time_t>(now), 0}, {0, UTIME_OMIT}};
            if (::utimensat(AT_FDCWD, path.c_str(), used, 0) == 0 && ::stat(path.c_str(), &st) == 0)
              k->file = identityOf(st);
          }
          k->lastDrawn = paints_;
          ++fromMemory_;
          draw.kept = static_cast<std::size_t>(k - kept_.data());
          draws_.push_back(std::move(draw));
          continue;
        }
        k->zoom = -1;  // replaced, restamped or gone: looked at afresh below
      }
      int fd = -1;
      if (openTileFile(path, updateTime, now, fd, st) != TileState::Fresh) {
        downloader->RequestTile(baseUtf8_, tx, zoom, ty);
        continue;
      }
      ++fileReads_;
      KeptTile& k = keep(zoom, tx, ty, bound);
      k.file = identityOf(st);
      draw.kept = static_cast<std::size_t>(&k - kept_.data());
      draw.fd = fd;
      draw.size = st.st_size;
      draw.path = path;
      draws_.push_back(std::move(draw));
    }
  }
  if (draws_.empty()) return;
  if (dc.surface) cairo_surface_flush(dc.surface);
  tdw::cad::detail::runPieces(static_cast<int>(draws_.size()), [&](int piece) {
    TileDraw& d = draws_[static_cast<std::size_t>(piece)];
    KeptTile& k = kept_[d.kept];
    if (d.fd >= 0) {
      d.read = readTilePixels(d.fd, d.size, k.pixels.data(), d.scratch);
      ::close(d.fd);
      if (!d.read) return;
    }
    blitPixels(k.pixels.data(), dc.pixels, dc.stride, dc.width, dc.height, d.left, d.top);
  });
  for (TileDraw& d : draws_) {
    if (d.fd < 0 || d.read) continue;
    KeptTile& k = kept_[d.kept];
    k.zoom = -1;
    // Only a damaged write leaves a file that is no tile: it is fetched again rather than left blank
    // for good (drawing it keeps its last use fresh, so the trim would never take it either).
    ::unlink(d.path.c_str());
    downloader->RequestTile(baseUtf8_, k.x, zoom, k.y);
  }
  if (dc.surface) cairo_surface_mark_dirty(dc.surface);
}

TOSMRender::KeptTile* TOSMRender::findKept(int zoom, int x, int y) {
  for (KeptTile& k : kept_)
    if (k.zoom == zoom && k.x == x && k.y == y) return &k;
  return nullptr;
}

TOSMRender::KeptTile& TOSMRender::keep(int zoom, int x, int y, std::size_t bound) {
  KeptTile* slot = nullptr;
  for (KeptTile& k : kept_)
    if (k.zoom < 0) {
      slot = &k;
      break;
    }
  if (!slot && kept_.size() < bound) {
    slot = &kept_.emplace_back();
    slot->pixels.resize(static_cast<std::size_t>(kTileSize) * kTileSize);
  }
  if (!slot)
    slot = &*std::min_element(kept_.begin(), kept_.end(),
                              [](const KeptTile& a, const KeptTile& b) { return a.lastDrawn < b.lastDrawn; });
  slot->zoom = zoom;
  slot->x = x;
  slot->y = y;
  slot->lastDrawn = paints_;
  return *slot;
}

// ---- trim ---------------------------------------------------------------------------------------------------

void ScanTileCache(const std::filesystem::path& folder, std::uint64_t& total, std::vector<CacheFile_S>& files) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    const fs::file_status status = it->symlink_status(typeEc);
    if (typeEc || fs::is_symlink(status)) continue;  // a link may point out of the cache
    if (fs::is_directory(status)) {
      ScanTileCache(it->path(), total, files);
    } else if (fs::is_regular_file(status)) {
      struct stat st {};
      if (::lstat(it->path().c_str(), &st) != 0) continue;
      files.push_back(CacheFile_S{static_cast<std::int64_t>(st.st_atim.tv_sec), static_cast<std::int64_t>(st.st_size),
                                  it->path()});
      total += static_cast<std::uint64_t>(st.st_size);
    }
  }
}

std::uint64_t TrimTileCache(const std::filesystem::path& folder) {
  std::vector<CacheFile_S> files;
  std::uint64_t total = 0;
  ScanTileCache(folder, total, files);
  if (total < kTileCacheTrimFrom) return total;
  std::stable_sort(files.begin(), files.end(),
                   [](const CacheFile_S& a, const CacheFile_S& b) { return a.timeStamp < b.timeStamp; });
  for (const auto& file : files) {
    std::error_code ec;
    std::filesystem::remove(file.path, ec);  // a failed deletion still counts
    const auto size = static_cast<std::uint64_t>(file.size);
    total = size > total ? 0 : total - size;
    if (total <= kTileCacheTrimTo) break;
  }
  return total;
}

std::uint64_t TrimTileCache(const QString& folder) {
  return TrimTileCache(std::filesystem::path(folder.toStdString()));
}

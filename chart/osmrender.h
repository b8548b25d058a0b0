// The map-tile renderer: paints the visible tiles of a tile chart from its disk cache into the
// chart's device context and asks the downloader (chart/tiledownloader.h) for missing or stale ones.
// One renderer exists at a time (TileRenderer); the chart loader and the chart switch replace it.
//
// The tile cache: one file a tile, <cache folder>/<zoom>/<x>/<y>.bmp.tile, a bitmap file of the decoded
// tile. Two file times carry its state, both set explicitly by the program:
//  - the modification time is the fetch stamp: when the tile was fetched, or last found stale; a tile
//    fetched before the source's update time is stale and is fetched again;
//  - the access time is the last use: refreshed when the tile is drawn and the stamp is a day old or
//    more, so that drawing seldom writes to the disk; the trim at exit deletes the least recently used
//    tiles first.
// Tile files are read without changing their access time, so only these rules move it.
//
// Decoded tiles are kept in memory between paints (a bounded number, the least recently drawn given
// up first), each with the identity of the file it came from: while that file is unchanged a paint
// draws the kept pixels after a look at the file's times (the stamp rules above still apply), and a
// file the downloader has replaced, or one that was restamped or removed, is read again.
#pragma once

#include "chart/tiledownloader.h"
#include "core/globals.h"
#include "platform/cad/cad.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Which file a cache path held when it was looked at: a replaced, rewritten or restamped file
// differs (the change time moves with every write and every change of the times).
struct TileFileIdentity {
  std::uint64_t device = 0, inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0, changedNs = 0;
  bool operator==(const TileFileIdentity&) const = default;
};

class TOSMRender {
 public:
  // mode 0: map tiles (PNG), mode 1: satellite tiles (JPEG). The proxy record is the global proxy; its
  // settings of this moment serve the renderer's requests. A map-tile renderer first reads the source's
  // update time from baseAddress + "/update.txt" (a blocking request of at most a few seconds).
  TOSMRender(const QString& cacheFolder, const QString& baseAddress, int mode,
             tdw::SharedRecord<TPROXY>* proxyRecord, TTileDownloadOptions options = {});
  // Stops the downloader and its workers (without waiting for their transfers to end on their own).
  ~TOSMRender();
  TOSMRender(const TOSMRender&) = delete;
  TOSMRender& operator=(const TOSMRender&) = delete;

  // Paints the tiles covering width x height pixels whose top-left corner lies (offsetX, offsetY)
  // pixels inside tile (firstTileX, firstTileY) at that zoom, and queues the missing and stale ones.
  // Zooms outside [MinTileZoom, MaxTileZoom] draw nothing.
  void DrawTiles(CadDC& dc, int width, int height, int zoom, int firstTileX, int firstTileY, int offsetX,
                 int offsetY);

  // Called on the UI thread when new tiles have been saved.
  std::function<void()> OnUpdate;

  // Tiles kept decoded: at least minKeptTiles, and twice what the last paint drew when that is more,
  // so that a window of any size pans from memory.
  static constexpr std::size_t kMinKeptTiles = 96;
  std::size_t minKeptTiles = kMinKeptTiles;
  std::size_t KeptTiles() const { return kept_.size(); }
  // Paints that drew a tile from memory, and reads of a tile file, since the renderer was made.
  std::uint64_t TilesFromMemory() const { return fromMemory_; }
  std::uint64_t TileFileReads() const { return fileReads_; }

  int mode = 0;
  QString cacheFolder;
  QString baseAddress;
  tdw::SharedRecord<TPROXY>* proxyRecord = nullptr;
  std::uint64_t updateTime = 0;  // seconds since 1601; tiles fetched before it are stale, 0: never
  std::unique_ptr<TImageDownloader> downloader;

 private:
  struct KeptTile {
    int zoom = -1, x = 0, y = 0;
    TileFileIdentity file;
    std::uint64_t lastDrawn = 0;  // paint number
    std::vector<std::uint32_t> pixels;  // 256 x 256, rows top down
  };
  KeptTile* findKept(int zoom, int x, int y);
  // The decoded tile as the entry to keep, reusing the least recently drawn entry when the bound is
  // reached.
  KeptTile& keep(int zoom, int x, int y, std::size_t bound);

  std::string cacheRootUtf8_;
  std::string baseUtf8_;
  // A tile of the paint being drawn: its kept entry, and the file to read into it first when fd >= 0.
  struct TileDraw {
    std::size_t kept = 0;
    int left = 0, top = 0;
    int fd = -1;
    std::int64_t size = 0;
    bool read = false;
    std::string path;
    std::string scratch;  // a bitmap of another layout than the downloads write
  };
  std::vector<KeptTile> kept_;
  std::vector<TileDraw> draws_;
  std::uint64_t paints_ = 0;
  std::uint64_t fromMemory_ = 0, fileReads_ = 0;
};

extern TOSMRender* TileRenderer;

// Seconds from 1601-01-01 to 1970-01-01.
inline constexpr std::uint64_t kFileTimeEpochOffset = 11644473600ull;

// The update time of a map-tile source (seconds since 1601), from the decimal Unix time in the body of
// baseAddress + "/update.txt"; 0 (never stale) when it cannot be fetched, is no number or is not
// positive. A time later than `now` (Unix seconds) counts as `now`, so that tiles fetched from then on
// are fresh.
std::uint64_t FetchTileUpdateTime(const std::string& baseAddress, const tdw::HttpProxy& proxy, std::int64_t now);
// The same for a body already fetched.
std::uint64_t ParseTileUpdateTime(std::string_view body, std::int64_t now);

// What the renderer finds of a cache file when it looks at it for drawing.
enum class TileState {
  Missing,  // no file, an empty one, or one that cannot be opened for reading and writing: fetch it
  Stale,    // fetched before the update time: stamped now and fetched again; not drawn
  Fresh,    // drawn; its last use was brought up to date when a day old or more
};
// Looks at one cache file at time `now` (Unix seconds), applying the stamp rules above, and reads a
// fresh file's bytes into `bytes`.
TileState InspectTileFile(const std::string& path, std::uint64_t updateTime, std::int64_t now, std::string& bytes,
                          TileFileIdentity* identity = nullptr);

// Copies a tile's bitmap file, 256 by 256 pixels, to (left, top) of a 32-bit pixel buffer, clipped to
// it. False when the bytes are no bitmap of that size.
bool BlitTileBitmap(std::string_view bytes, std::uint8_t* pixels, int stride, int width, int height, int left,
                    int top);

// One file of the cache as the trim sees it.
struct CacheFile_S {
  std::int64_t timeStamp = 0;  // last use (access time), Unix seconds
  std::int64_t size = 0;       // bytes
  std::filesystem::path path;
};

inline constexpr std::uint64_t kTileCacheTrimFrom = 1073741824ull;  // 1 GiB
inline constexpr std::uint64_t kTileCacheTrimTo = 805306368ull;     // 768 MiB

// Exit-time housekeeping of the tile cache under folder (the program folder's "cache/", so that all
// sources share one limit): when its files hold 1 GiB or more, deletes the least recently used ones
// until they hold at most 768 MiB. Returns the total left (as counted: a failed deletion still counts
// as done). Symbolic links are neither followed nor deleted.
std::uint64_t TrimTileCache(const QString& folder);
std::uint64_t TrimTileCache(const std::filesystem::path& folder);
// Adds every regular file under folder to files and its size to total.
void ScanTileCache(const std::filesystem::path& folder, std::uint64_t& total, std::vector<CacheFile_S>& files);

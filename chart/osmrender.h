// The map-tile renderer: paints the visible tiles of a tile chart from its disk cache into the
// chart's device context and asks the downloader for missing or stale ones. One renderer exists
// at a time (TileRenderer); the chart loader and the chart switch replace it.
#pragma once

#include "core/globals.h"
#include "platform/cad/cad.h"

#include <QString>

#include <cstdint>
#include <functional>

class TOSMRender {
 public:
  // mode 0: map tiles (PNG), mode 1: satellite tiles (JPEG). The proxy record is the global proxy.
  TOSMRender(const QString& cacheFolder, const QString& baseAddress, int mode,
             tdw::SharedRecord<TPROXY>* proxyRecord);
  ~TOSMRender();
  TOSMRender(const TOSMRender&) = delete;
  TOSMRender& operator=(const TOSMRender&) = delete;

  // Paints the tiles covering width x height pixels whose top-left corner lies (offsetX, offsetY)
  // pixels inside tile (firstTileX, firstTileY) at that zoom.
  void DrawTiles(CadDC& dc, int width, int height, int zoom, int firstTileX, int firstTileY, int offsetX,
                 int offsetY);

  // Called on the UI thread when new tiles have been saved.
  std::function<void()> OnUpdate;

  int mode = 0;
  QString cacheFolder;
  QString baseAddress;
  tdw::SharedRecord<TPROXY>* proxyRecord = nullptr;
  std::uint64_t updateTime = 0;  // seconds since 1601; tiles created before it are stale, 0: never
};

extern TOSMRender* TileRenderer;

// Exit-time housekeeping of the tile cache under folder.
void TrimTileCache(const QString& folder);

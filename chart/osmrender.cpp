// Stand-in of the tile renderer until the tile cache and downloader are built: it keeps its
// settings and draws nothing, so a tile chart shows the sea colour with everything on top of it.
#include "chart/osmrender.h"

TOSMRender* TileRenderer = nullptr;

TOSMRender::TOSMRender(const QString& cacheFolder_, const QString& baseAddress_, int mode_,
                       tdw::SharedRecord<TPROXY>* proxyRecord_)
    : mode(mode_), cacheFolder(cacheFolder_), baseAddress(baseAddress_), proxyRecord(proxyRecord_) {
  TileRenderer = this;
}

TOSMRender::~TOSMRender() {
  if (TileRenderer == this) TileRenderer = nullptr;
}

void TOSMRender::DrawTiles(CadDC& /*dc*/, int /*width*/, int /*height*/, int /*zoom*/, int /*firstTileX*/,
                           int /*firstTileY*/, int /*offsetX*/, int /*offsetY*/) {}

void TrimTileCache(const QString& /*folder*/) {}

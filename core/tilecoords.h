// Web Mercator tiling: tile numbers, pixels inside a tile and the drawing kit's canvas coordinates
// while a tile chart is loaded. Canvas coordinates are zoom-18 pixels (the world is 2^26 units
// wide) with y flipped so that it grows northwards like the kit's y axis; they do not depend on
// the zoom, which only decides which tiles are drawn.
#pragma once

#include <atomic>
#include <cstdint>

inline constexpr int MinTileZoom = 2;
inline constexpr int MaxTileZoom = 18;
// Width and height of the world in canvas units (256 pixels × 2^18 tiles).
inline constexpr double CanvasWorldSize = 67108864.0;

// Zoom of the last tile paint. The paint callback sets it; the chart conversions read it on the
// UI, snapshot and live-position threads.
extern std::atomic<int> TileZoom;

struct TilePos {
  std::int32_t tileX = 0;
  std::int32_t tileY = 0;
  std::int32_t pixelX = 0;
  std::int32_t pixelY = 0;
  double latitude = 0;
  double longitude = 0;
  double canvasX = 0;
  double canvasY = 0;
};

double LonToTileX(double lon, int zoom);
double LatToTileY(double lat, int zoom);
// 180 when zoom lies outside [MinTileZoom, MaxTileZoom] or x is not a number.
double TileXToLon(double x, int zoom);
// 90 when zoom lies outside [MinTileZoom, MaxTileZoom] or y is not a number.
double TileYToLat(double y, int zoom);

double LonToCanvasX(double lon, int zoom);
double LatToCanvasY(double lat, int zoom);
double CanvasXToLon(double x, int zoom);
double CanvasYToLat(double y, int zoom);

TilePos CanvasToTilePos(double x, double y, int zoom);
TilePos GeoToTilePos(double lat, double lon, int zoom);

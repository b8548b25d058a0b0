#include "core/tilecoords.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

std::atomic<int> TileZoom{2};

namespace {

constexpr double kPi = std::numbers::pi;

double pow2(int e) { return std::ldexp(1.0, e); }

bool zoomInRange(int zoom) { return zoom >= MinTileZoom && zoom <= MaxTileZoom; }

// Truncation toward zero into 32 bits. Values beyond the range (far outside any world) saturate
// and NaN gives 0, so an absurd coordinate cannot make the conversion undefined.
std::int32_t truncToInt(double v) {
  if (std::isnan(v)) return 0;
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  if (v <= lo) return std::numeric_limits<std::int32_t>::min();
  if (v >= hi) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

// Remainder of trunc(v) by 256 with the sign of the dividend.
std::int32_t pixelIn(double v) {
  if (std::isnan(v) || std::abs(v) >= 9.0e15) return 0;
  return static_cast<std::int32_t>(static_cast<std::int64_t>(v) % 256);
}

}  // namespace

double LonToTileX(double lon, int zoom) {
  lon = std::clamp(lon, -179.99999, 179.99999);
  return (lon + 180.0) / 360.0 * pow2(zoom);
}

double LatToTileY(double lat, int zoom) {
  lat = std::clamp(lat, -85.05, 85.05);
  const double phi = lat * kPi / 180.0;
  return (1.0 - std::log(std::tan(phi) + 1.0 / std::cos(phi)) / kPi) / 2.0 * pow2(zoom);
}

double TileXToLon(double x, int zoom) {
  if (!zoomInRange(zoom) || std::isnan(x)) return 180.0;
  return x / pow2(zoom) * 360.0 - 180.0;
}

double TileYToLat(double y, int zoom) {
  if (!zoomInRange(zoom) || std::isnan(y)) return 90.0;
  const double n = kPi - 2.0 * kPi * y / pow2(zoom);
  return std::atan((std::exp(n) - std::exp(-n)) / 2.0) * 57.29577951308232;
}

double LonToCanvasX(double lon, int zoom) { return LonToTileX(lon, zoom) * 256.0 * pow2(18 - zoom); }

double LatToCanvasY(double lat, int zoom) {
  return CanvasWorldSize - LatToTileY(lat, zoom) * 256.0 * pow2(18 - zoom);
}

double CanvasXToLon(double x, int zoom) { return TileXToLon(x / pow2(18 - zoom) / 256.0, zoom); }

double CanvasYToLat(double y, int zoom) {
  return TileYToLat((CanvasWorldSize - y) / pow2(18 - zoom) / 256.0, zoom);
}

TilePos CanvasToTilePos(double x, double y, int zoom) {
  const double px = x / pow2(18 - zoom);
  const double py = (CanvasWorldSize - y) / pow2(18 - zoom);
  TilePos p;
  p.tileX = truncToInt(px / 256.0);
  p.tileY = truncToInt(py / 256.0);
  p.pixelX = pixelIn(px);
  p.pixelY = pixelIn(py);
  p.latitude = TileYToLat(py / 256.0, zoom);
  p.longitude = TileXToLon(px / 256.0, zoom);
  p.canvasX = x;
  p.canvasY = y;
  return p;
}

TilePos GeoToTilePos(double lat, double lon, int zoom) {
  const double fx = LonToTileX(lon, zoom);
  const double fy = LatToTileY(lat, zoom);
  TilePos p;
  p.tileX = truncToInt(fx);
  p.tileY = truncToInt(fy);
  p.pixelX = truncToInt((fx - p.tileX) * 256.0);
  p.pixelY = truncToInt((fy - p.tileY) * 256.0);
  p.latitude = lat;
  p.longitude = lon;
  p.canvasX = fx * 256.0 * pow2(18 - zoom);
  p.canvasY = CanvasWorldSize - pow2(18 - zoom) * fy * 256.0;
  return p;
}

/*
 * Converts between degrees and chart coordinates, either spherical Mercator metres or the tile
 * canvas coordinates of core/tilecoords.h. Each call picks the system by its mode argument, and
 * mode 0 reads the shared tileMode flag and TileZoom. The CGeoPoint setters keep a point's degrees
 * and chart coordinates in step through these conversions. SetChartExtent fills the chart-extent
 * corners of viewCorners in the same way.
 */
#include "core/mercator.h"

#include "core/tilecoords.h"

#include <cmath>
#include <limits>

using geo::DegPerRad;
using geo::EarthRadius;
using geo::HalfWorld;
using geo::Pi;

std::atomic<bool> tileMode{false};
CGeoPoint viewCorners[4];

void SetChartExtent(double latSouth, double lonWest, double latNorth, double lonEast) {
  // The corners are reset first, so a refused value (a latitude of exactly ±90, for example)
  // leaves 0 there rather than the previous chart's value.
  viewCorners[2] = CGeoPoint();
  viewCorners[3] = CGeoPoint();
  viewCorners[2].SetLat(latSouth);
  viewCorners[2].SetLon(lonWest);
  viewCorners[3].SetLat(latNorth);
  viewCorners[3].SetLon(lonEast);
}

namespace {

// Any mode other than 1 or 2 follows the loaded chart.
bool useTiles(int mode) {
  if (mode == 1) return false;
  if (mode == 2) return true;
  return tileMode.load(std::memory_order_relaxed);
}

int currentZoom() { return TileZoom.load(std::memory_order_relaxed); }

}  // namespace

double LonToX(double lon, int mode) {
  if (useTiles(mode)) return LonToCanvasX(lon, currentZoom());
  // Longitude 180 gives Pi × EarthRadius, about 20,001,600 m, which is HalfWorld.
  return lon * EarthRadius / DegPerRad;
}

double LatToY(double lat, int mode) {
  if (useTiles(mode)) return LatToCanvasY(lat, currentZoom());
  // Latitude 0 gives log(tan(π/4)) = 0. Towards ±90 the value grows without bound, which is why
  // SetLat refuses the poles.
  return EarthRadius * std::log(std::tan(lat / DegPerRad / 2.0 + Pi / 4.0));
}

double XToLon(double x, int mode) {
  if (useTiles(mode)) return CanvasXToLon(x, currentZoom());
  return x * DegPerRad / EarthRadius;
}

double YToLat(double y, int mode) {
  if (std::isnan(y)) return 0.0;
  if (useTiles(mode)) {
    // The canvas conversion computes e^n and e^-n; when either overflows the latitude is
    // unknown and counts as 0, as in the Mercator branch.
    const int zoom = currentZoom();
    const double n = Pi - 2.0 * Pi * ((CanvasWorldSize - y) / std::ldexp(1.0, 18 - zoom) / 256.0) /
                              std::ldexp(1.0, zoom);
    if (!std::isfinite(std::exp(n)) || !std::isfinite(std::exp(-n))) return 0.0;
    const double lat = CanvasYToLat(y, zoom);
    return std::isfinite(lat) ? lat : 0.0;
  }
  // This inverts LatToY: y 0 gives atan(1) = π/4 and so latitude 0.
  const double e = std::exp(y / EarthRadius);
  if (!std::isfinite(e)) return 0.0;
  const double lat = (std::atan(e) - Pi / 4.0) * 2.0 * DegPerRad;
  return std::isfinite(lat) ? lat : 0.0;
}

bool CGeoPoint::SetLat(double lat) {
  if (!(lat > -90.0 && lat < 90.0)) return false;
  latitude = lat;
  // Mode 0 projects y under whichever chart mode is current when the setter runs.
  y = LatToY(lat, 0);
  return true;
}

bool CGeoPoint::SetLon(double lon) {
  if (!(lon >= -180.0 && lon <= 180.0)) return false;
  longitude = lon;
  x = LonToX(lon, 0);
  return true;
}

bool CGeoPoint::SetX(double nx) {
  if (std::isnan(nx)) return false;
  bool inside = true;
  // Canvas coordinates are not clamped, because HalfWorld bounds only Mercator metres.
  if (!tileMode.load(std::memory_order_relaxed)) {
    if (nx < -HalfWorld) {
      nx = -HalfWorld;
      inside = false;
    } else if (nx > HalfWorld) {
      nx = HalfWorld;
      inside = false;
    }
  }
  x = nx;
  longitude = XToLon(nx, 0);
  return inside;
}

bool CGeoPoint::SetY(double ny) {
  if (std::isnan(ny)) return false;
  y = ny;
  latitude = YToLat(ny, 0);
  return true;
}

bool CGeoPoint::SetCourse(double c) {
  // A course outside the range, such as 360 for "unavailable", leaves the previous course in
  // place.
  if (c >= 0.0 && c < 360.0) course = c;
  return true;
}

bool CGeoPoint::SetSpeed(double s) {
  if (s >= 0.0) speed = s;
  return true;
}

void CGeoPoint::MarkUnset() {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  latitude = nan;
  longitude = nan;
  x = nan;
  y = nan;
  course = nan;
  speed = nan;
}

namespace {

// Distance in chart units covered in the given time, spread by the latitude's scale factor.
double vectorDistance(double speed, double latitude, int seconds) {
  double t = seconds;
  if (tileMode.load(std::memory_order_relaxed)) {
    // In tile mode the time is scaled and truncated: 60 s gives 99.99999996, which truncates to
    // 99.
    t = std::trunc(static_cast<double>(seconds) * 1.666666666);
  }
  // 1852/3600 turns knots into metres per second. At 10 knots, 60 s covers about 308.7 m, and
  // dividing by cos 60° doubles that to about 617.3 m.
  const double metres = 1852.0 / 3600.0 * speed * t;
  return metres / std::cos(latitude / DegPerRad);
}

}  // namespace

double CGeoPoint::VectorEndX(int seconds) const {
  // The course is measured from north, so a course of 90 moves only x (east) and a course of 0
  // moves only y.
  return x + std::sin(course / DegPerRad) * vectorDistance(speed, latitude, seconds);
}

double CGeoPoint::VectorEndY(int seconds) const {
  return y + std::cos(course / DegPerRad) * vectorDistance(speed, latitude, seconds);
}

double GeoDistance(CGeoPoint a, CGeoPoint b) {
  return GreatCircleDistance(a.GetLat(), a.GetLon(), b.GetLat(), b.GetLon());
}

double GreatCircleDistance(double lat1, double lon1, double lat2, double lon2) {
  // Rounding makes the arc-cosine argument of two equal points slightly less than 1 at many
  // latitudes (a few centimetres), and slightly more than 1 at others (no result at all).
  if (lat1 == lat2 && lon1 == lon2) return 0.0;
  const double p1 = lat1 / DegPerRad;
  const double p2 = lat2 / DegPerRad;
  double c = std::sin(p1) * std::sin(p2) + std::cos(p1) * std::cos(p2) * std::cos((lon1 - lon2) / DegPerRad);
  // Rounding can push c just past ±1, where acos would give NaN.
  if (c > 1.0) c = 1.0;
  if (c < -1.0) c = -1.0;
  return EarthRadius * std::acos(c);
}

double GeoBearing(CGeoPoint from, CGeoPoint to) {
  const double dx = to.GetX() - from.GetX();
  const double dy = to.GetY() - from.GetY();
  if (dx == 0.0) return dy >= 0.0 ? 0.0 : 180.0;
  // atan2 takes dx first, so angles run clockwise from north: dx > 0 with dy = 0 gives 90.
  double b = std::atan2(dx, dy) * DegPerRad;
  if (b < 0.0) b += 360.0;
  // A tiny negative angle plus 360 rounds to 360 itself.
  if (b >= 360.0) b = 0.0;
  return b;
}

// Geographic point and the projection between degrees and chart coordinates. Chart coordinates are
// spherical Mercator metres while a vector chart is loaded, and the drawing kit's canvas
// coordinates (zoom-18 tile pixels, see core/tilecoords.h) while a tile chart is loaded; tileMode
// tells which.
#pragma once

#include <QString>

#include <atomic>
#include <numbers>

namespace geo {
inline constexpr double EarthRadius = 6366707.0;        // metres (the chart's sphere, not WGS 84)
inline constexpr double Pi = std::numbers::pi;           // equals 4 × arctan(1) in double
inline constexpr double DegPerRad = 180.0 / Pi;
inline constexpr double HalfWorld = Pi * EarthRadius;    // half width of the Mercator world
inline constexpr double MetresPerNauticalMile = 1852.0;
}  // namespace geo

// True while a tile chart is loaded: chart coordinates are then canvas coordinates.
extern std::atomic<bool> tileMode;

class CGeoPoint {
 public:
  CGeoPoint() = default;

  // Accepted when -90 < lat < 90; sets y to match. Refused: nothing changes, false.
  bool SetLat(double lat);
  // Accepted when -180 <= lon <= 180; sets x to match. Refused: nothing changes, false.
  bool SetLon(double lon);
  // SetLat and SetLon for a coordinate already projected, on any thread, as LatToY(lat, 0) and
  // LonToX(lon, 0) project it under the chart mode that is current now: the same checks, no projection.
  bool SetLatProjected(double lat, double projectedY) {
    if (!(lat > -90.0 && lat < 90.0)) return false;
    latitude = lat;
    y = projectedY;
    return true;
  }
  bool SetLonProjected(double lon, double projectedX) {
    if (!(lon >= -180.0 && lon <= 180.0)) return false;
    longitude = lon;
    x = projectedX;
    return true;
  }
  // Tile mode: stored as given. Otherwise clamped to the Mercator world, false when clamped.
  // Longitude follows. A NaN is refused (false, nothing changes).
  bool SetX(double x);
  // Stored without bound, latitude follows. A NaN is refused (false, nothing changes).
  bool SetY(double y);
  // Stored only when 0 <= c < 360; always true.
  bool SetCourse(double c);
  // Course over ground not available (reads 360, as the reports send it).
  void SetCourseUnavailable() { course = 360.0; }
  bool HasCourse() const { return course >= 0.0 && course < 360.0; }
  // Stored only when s >= 0; always true.
  bool SetSpeed(double s);

  double GetLat() const { return latitude; }
  double GetLon() const { return longitude; }
  double GetX() const { return x; }
  double GetY() const { return y; }
  double GetCourse() const { return course; }
  double GetSpeed() const { return speed; }

  // Bounds inclusive.
  bool InRect(double xmin, double xmax, double ymin, double ymax) const {
    return xmin <= x && x <= xmax && ymin <= y && y <= ymax;
  }

  // Chart position after the given time at the point's course and speed.
  double VectorEndX(int seconds) const;
  double VectorEndY(int seconds) const;

  QString LatText(int format) const;
  QString LonText(int format) const;

  // Marks latitude, longitude, course and speed as not given (NaN). The setters refuse NaN, so a
  // decoder record whose values were refused carries nothing over into the vessel it updates.
  void MarkUnset();
  bool HasLat() const { return latitude == latitude; }
  bool HasLon() const { return longitude == longitude; }

 protected:
  double latitude = 0;
  double longitude = 0;
  double x = 0;
  double y = 0;
  double course = 0;
  double speed = 0;
};

// mode 0 follows the loaded chart (tileMode), 1 always Mercator metres, 2 always canvas coordinates
// at TileZoom.
double LonToX(double lon, int mode);
double LatToY(double lat, int mode);
double XToLon(double x, int mode);
// A y whose latitude cannot be computed (overflow, not a number) gives latitude 0.
double YToLat(double y, int mode);

double GeoDistance(CGeoPoint a, CGeoPoint b);
// Metres on the chart's sphere; exactly 0 for the same point.
double GreatCircleDistance(double lat1, double lon1, double lat2, double lon2);
// Direction on the chart from one point to another, degrees east of north in [0, 360).
double GeoBearing(CGeoPoint from, CGeoPoint to);

// Metres as kilometres (or metres × 0.5399568034557235 as nautical miles): two decimals under
// 10000, one from there up.
QString FormatDistance(double value);
// Degrees with one decimal, truncated, and the degree sign.
QString FormatDegrees(double degrees);
// Coordinate texts; format is settings.coordinates: 0 "dd°mm.mmm", 1 "dd°mm'ss.s"", 2 "dd.ddddd°",
// followed by " N"/" S" or " E"/" W". Any other format gives the hemisphere alone. A latitude beyond
// 90° or a longitude beyond 180° reads as 90° or 180°.
QString LatToDMS(double lat, int format);
QString LonToDMS(double lon, int format);

// Corners of the view and of the chart extent, in chart coordinates: [0] and [1] the visible
// view, [2] (lower left) and [3] (upper right) the extent of the loaded chart. The chart's paint
// callback and loader write them on the UI thread.
extern CGeoPoint viewCorners[4];
// Sets the chart extent (viewCorners[2] and [3]) from its south-west and north-east corners in degrees,
// projected as the current chart mode projects.
void SetChartExtent(double latSouth, double lonWest, double latNorth, double lonEast);

// The data of a vessel's track, without the chart: the track point, the period of the track menu,
// the filters that turn a track reply into points, and the texts of a point. Pure functions: they
// read no settings and write no globals (the caller passes what they need).
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// One point of a track: chart coordinates (truncated), course in 0.1 degree (3600 or more: not
// available), speed in 0.1 knot (1023 or more: not available).
struct TTrackPoint {
  std::uint32_t time = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint16_t course = 0;
  std::uint16_t speed = 0;
  friend bool operator==(const TTrackPoint&, const TTrackPoint&) = default;
};
static_assert(sizeof(TTrackPoint) == 16);

inline constexpr std::uint16_t kCourseNotAvailable = 3600;
inline constexpr std::uint16_t kSpeedNotAvailable = 1023;

// The ticked entry of the main window's track menu ("12 Hours" ... "1 Month"), or none.
enum class TTrackPeriod { None, Last12Hours, Day1, Days3, Week1, Weeks2, Month1 };

// Days asked of the server for a period (history mode asks 14).
int TrackPeriodDays(TTrackPeriod period);
// Age in seconds beyond which points are dropped; 0 for no limit.
std::uint32_t TrackPeriodMaxAge(TTrackPeriod period);
// The period of a "TrackDays" value as the settings keep it (0 for "12 Hours"), None for another value.
TTrackPeriod TrackPeriodFromDays(int days);

namespace tdw::track {

// Outside history mode: true when the point is older than the period allows (reference time minus
// point time beyond the limit). Never in history mode or without a limit.
bool TooOld(bool historyMode, TTrackPeriod period, std::uint32_t referenceTime, std::uint32_t pointTime);

// Where the walk over the reply starts: the present state of the vessel (or the history position).
struct TAnchor {
  TTrackPoint point;
  double lat = 0;  // degrees: the filter's first previous position
  double lon = 0;
};

// The record count announced by a track reply (its first four bytes, little-endian, divided by 16);
// 0 for a reply shorter than that.
std::uint32_t AnnouncedRecords(std::string_view reply);

struct TBuildInput {
  std::string_view reply;
  TAnchor anchor;
  bool historyMode = false;
  std::uint32_t vesselReportTime = 0;  // outside history mode: records from then on are skipped
  std::uint32_t referenceTime = 0;
  TTrackPeriod period = TTrackPeriod::Days3;
  // Chart coordinates of a position in degrees (the chart kind decides); nothing when the position
  // has none (the poles of a Mercator chart).
  std::optional<std::pair<double, double>> (*toChart)(double lat, double lon) = nullptr;
  // Degrees of a chart position: {lat, lon}.
  std::pair<double, double> (*toDegrees)(double x, double y) = nullptr;
};

// The points of a track, oldest first with the anchor last, after dropping invalid records, the
// newest record (the vessel's present report), records too old for the period (the walk stops at
// the first), jumps and spikes. Empty when the reply announces no record.
std::vector<TTrackPoint> BuildPoints(const TBuildInput& in);

// The spike filter alone (points oldest first), for the tests.
void RemoveSpikes(std::vector<TTrackPoint>& points, std::pair<double, double> (*toDegrees)(double x, double y));

// Intersection of the infinite lines through (x1, y1)-(x2, y2) and (x3, y3)-(x4, y4); false when
// they are parallel.
bool SegmentIntersection(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                         double& x, double& y);

// Image-place identifier of a point's mark: a direction arrow in 128 steps (300000 to 300127) for a
// moving vessel with a course, else a dot (300128).
int MarkId(const TTrackPoint& point);

// "dd-mmm-yyyy hh:nn[ UTC]  course° / speed kn" of a point (the tool-tip); "?" for what is not
// available. `time` is the point's time already in UTC or local time as the settings say.
QString HintText(const TTrackPoint& point, const QString& timeText, bool speedKmh);

}  // namespace tdw::track

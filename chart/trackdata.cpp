/*
 * Turns a track reply into chart points, and gives the period, mark and tool-tip values of a
 * track. BuildPoints starts at the anchor and walks the decoded records from newest to oldest. It
 * drops records that are out of range, not older than the vessel's report, too old for the period,
 * or that jump, and it compares each record with the last point kept. It then reverses the list
 * and hands it to RemoveSpikes. The period table serves both the days asked of the server and the
 * age filter.
 */
#include "chart/trackdata.h"

#include "core/mercator.h"
#include "core/wire.h"
#include "platform/textformat.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

struct PeriodRow {
  TTrackPeriod period;
  int days;
  std::uint32_t maxAge;
  int settingsDays;  // "TrackDays" of the settings
};
// Last12Hours asks one day like Day1 but keeps only 43200 s. Its settings value is 0, so
// TrackPeriodFromDays(0) gives Last12Hours.
constexpr PeriodRow kPeriods[] = {
    {TTrackPeriod::Last12Hours, 1, 43200, 0},  {TTrackPeriod::Day1, 1, 86400, 1},
    {TTrackPeriod::Days3, 3, 259200, 3},       {TTrackPeriod::Week1, 7, 604800, 7},
    {TTrackPeriod::Weeks2, 14, 1209600, 14},   {TTrackPeriod::Month1, 30, 2592000, 30},
};

// None has no row, so it gets nullptr and the callers fall back to 3 days and no age limit.
const PeriodRow* rowOf(TTrackPeriod period) {
  for (const PeriodRow& r : kPeriods) {
    if (r.period == period) return &r;
  }
  return nullptr;
}

// Valid positions of a record, in 1/600000 degree.
constexpr std::int32_t kMaxLon = 108000000;
constexpr std::int32_t kMaxLat = 54000000;

// True when trunc(v) fits an int32: the bounds lie one beyond the limits, so -2147483648.9 passes
// and truncates to the minimum, while NaN and infinities fail.
bool fitsInt32(double v) {
  return std::isfinite(v) && v > static_cast<double>(std::numeric_limits<std::int32_t>::min()) - 1 &&
         v < static_cast<double>(std::numeric_limits<std::int32_t>::max()) + 1;
}

}  // namespace

int TrackPeriodDays(TTrackPeriod period) {
  const PeriodRow* r = rowOf(period);
  return r ? r->days : 3;
}

std::uint32_t TrackPeriodMaxAge(TTrackPeriod period) {
  const PeriodRow* r = rowOf(period);
  return r ? r->maxAge : 0;
}

TTrackPeriod TrackPeriodFromDays(int days) {
  for (const PeriodRow& r : kPeriods) {
    if (r.settingsDays == days) return r.period;
  }
  return TTrackPeriod::None;
}

namespace tdw::track {

bool TooOld(bool historyMode, TTrackPeriod period, std::uint32_t referenceTime, std::uint32_t pointTime) {
  if (historyMode) return false;
  const std::uint32_t limit = TrackPeriodMaxAge(period);
  if (limit == 0) return false;
  // The signed 64-bit difference gives a point newer than the reference a negative age instead of
  // wrapping. Example with Days3: reference 1000000 and point 700000 give 300000 > 259200, so the
  // point is too old.
  return static_cast<std::int64_t>(referenceTime) - static_cast<std::int64_t>(pointTime) > limit;
}

std::uint32_t AnnouncedRecords(std::string_view reply) {
  if (reply.size() < 4) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(reply.data());
  const std::uint32_t bytes =
      std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
  return bytes / static_cast<std::uint32_t>(tdw::wire::TrackRecordSize);
}

std::vector<TTrackPoint> BuildPoints(const TBuildInput& in) {
  std::vector<TTrackPoint> points;
  const std::uint32_t announced = AnnouncedRecords(in.reply);
  if (announced == 0) return points;
  // Only the whole records that are there are read, however many the count announces.
  const std::vector<tdw::wire::TrackRecord> records = tdw::wire::DecodeTrackBlob(in.reply);

  // The anchor goes in first and is the first previous position and time for the jump filter; the
  // list stays newest first until the reverse below.
  points.push_back(in.anchor.point);
  double prevLat = in.anchor.lat, prevLon = in.anchor.lon;
  std::uint32_t prevTime = in.referenceTime;

  // The newest record (announced - 1) is the report the anchor already stands for: never read.
  const std::int64_t first = std::min<std::int64_t>(static_cast<std::int64_t>(announced) - 2,
                                                    static_cast<std::int64_t>(records.size()) - 1);
  // Example: announced 5 with 5 decoded records starts at index 3, and with only 3 decoded it
  // starts at index 2. Announced 1 gives -1, so only the anchor is returned.
  for (std::int64_t k = first; k >= 0; --k) {
    const tdw::wire::TrackRecord& r = records[static_cast<std::size_t>(k)];
    // The limits are ±180° and ±90° in record units; a skipped record never becomes the previous
    // position.
    if (r.lon < -kMaxLon || r.lon > kMaxLon || r.lat < -kMaxLat || r.lat > kMaxLat) continue;
    if (!in.historyMode && !(r.time < in.vesselReportTime)) continue;
    // Records come newest to oldest, so the first one that is too old ends the walk.
    if (TooOld(in.historyMode, in.period, in.referenceTime, r.time)) break;

    const double lat = r.lat / 600000.0, lon = r.lon / 600000.0;
    const double d = GreatCircleDistance(prevLat, prevLon, lat, lon);
    const std::uint32_t dt = prevTime - r.time;  // unsigned on purpose, as the server's clock runs
    double rate = 0;
    // A record at the previous position gets rate 100 and is dropped below; dt 0 with a nonzero
    // distance gives p 0 and rate 0, so the record is kept.
    if (d <= 0) {
      rate = 100;
    } else {
      const double p = static_cast<double>(dt) * 3600.0 / 1852.0;
      rate = p > 0 ? d / p : 0;
    }
    // Example: d 30 and dt 5 give p ≈ 9.72 and rate ≈ 3.1, which is 2 or more with d < 50, so the
    // record is skipped. d 100 and dt 60 give p ≈ 116.6 and rate ≈ 0.86, so it is kept.
    if (rate >= 35 || (rate >= 2 && d < 50)) continue;

    const auto chart = in.toChart(lat, lon);
    if (!chart || !fitsInt32(chart->first) || !fitsInt32(chart->second)) continue;  // no place on the chart
    TTrackPoint p;
    p.time = r.time;
    p.x = static_cast<std::int32_t>(std::trunc(chart->first));
    p.y = static_cast<std::int32_t>(std::trunc(chart->second));
    p.course = r.course;
    p.speed = r.speed;
    points.push_back(p);
    prevLat = lat;
    prevLon = lon;
    prevTime = r.time;
  }
  std::reverse(points.begin(), points.end());
  RemoveSpikes(points, in.toDegrees);
  return points;
}

void RemoveSpikes(std::vector<TTrackPoint>& points, std::pair<double, double> (*toDegrees)(double x, double y)) {
  if (points.size() <= 2) return;
  // The loop runs from the end down, so erasing index i leaves the lower indices as they were. The
  // break at i == 1 stops the size_t counter before it would wrap below 0.
  for (std::size_t i = points.size() - 2; i >= 1; --i) {
    const TTrackPoint& before = points[i - 1];
    const TTrackPoint& at = points[i];
    const TTrackPoint& after = points[i + 1];
    int c = std::abs(static_cast<int>(after.course) - static_cast<int>(before.course));
    // The difference is folded to 0..1800: courses 3500 and 100 differ by 3400, which folds to
    // 200.
    if (c > 1800) c = 3600 - c;
    if (c <= 899) {
      const auto [lat0, lon0] = toDegrees(before.x, before.y);
      const auto [lat1, lon1] = toDegrees(at.x, at.y);
      const auto [lat2, lon2] = toDegrees(after.x, after.y);
      // The neighbours head within about 90° of each other, and the next point is nearer the
      // previous one than the tested point, so the tested point sticks out and is erased.
      if (GreatCircleDistance(lat2, lon2, lat0, lon0) < GreatCircleDistance(lat2, lon2, lat1, lon1)) {
        points.erase(points.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    if (i == 1) break;
  }
}

bool SegmentIntersection(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                         double& x, double& y) {
  // Each line is written as a·x + b·y = c and solved by Cramer's rule. Example: (0,0)-(2,2) and
  // (0,2)-(2,0) give det -8, x = 1, y = 1.
  const double a1 = y2 - y1, b1 = x1 - x2, c1 = a1 * x1 + b1 * y1;
  const double a2 = y4 - y3, b2 = x3 - x4, c2 = a2 * x3 + b2 * y3;
  const double det = a1 * b2 - a2 * b1;
  if (det == 0) return false;
  x = (b2 * c1 - b1 * c2) / det;
  y = (a1 * c2 - a2 * c1) / det;
  return true;
}

int MarkId(const TTrackPoint& point) {
  if (point.speed >= 3 && point.speed <= 1022 && point.course < kCourseNotAvailable) {
    // Speeds from 0.3 to 102.2 kn get an arrow. The course is rounded to 128 steps: 1800 gives 64
    // (300064), and 3590 gives 127.6, rounded to 128, then % 128 to 0.
    const int step = static_cast<int>(std::floor(point.course * 0.1 * 128.0 / 360.0 + 0.5)) % 128;
    return 300000 + step;
  }
  return 300128;
}

QString HintText(const TTrackPoint& point, const QString& timeText, bool speedKmh) {
  const QString course = point.course >= kCourseNotAvailable
                             ? QStringLiteral("?")
                             : tdw::formatGeneral(point.course * 0.1) + QChar(0x00B0);
  QString speed;
  if (point.speed >= kSpeedNotAvailable) {
    speed = QStringLiteral("?");
  } else if (speedKmh) {
    // km/h are counted in tenths and truncated: speed 100 gives 185.2, truncated to 185, shown as
    // 18.5 km/h.
    speed = tdw::formatGeneral(std::trunc(point.speed * 1.852) * 0.1) + QStringLiteral(" km/h");
  } else {
    speed = tdw::formatGeneral(point.speed * 0.1) + QStringLiteral(" kn");
  }
  return timeText + QStringLiteral("  ") + course + QStringLiteral(" / ") + speed;
}

}  // namespace tdw::track

/*
 * Splits a stored coordinate into degrees and minutes for display, and checks the editor's typed
 * fields. SplitDegrees cuts rather than rounds. CheckRefPointInput parses the four numbers, tests
 * them in field order, and gives either the first failing message key or a signed position.
 */
#include "tools/refpointinput.h"

#include <cmath>

#include "platform/textformat.h"

namespace {

// A text that does not parse gives -1000, which is below every lower bound, so it fails the range
// test of its own field.
double numberOr1000(const QString& text) {
  double v = 0;
  return tdw::parseUserNumber(text, v) ? v : -1000.0;
}

}  // namespace

TDegreesMinutes SplitDegrees(double value) {
  TDegreesMinutes out;
  if (!std::isfinite(value)) return out;  // a point never holds one; nothing to cut into degrees
  out.positive = value >= 0;
  const double v = std::fabs(value);
  double d = std::trunc(v);
  // Cuts the minutes to four decimals. Example: 12.345678 gives d 12, then 0.345678 × 600000 =
  // 207406.8, cut to 207406, then / 10000 gives 20.7406 minutes.
  double m = std::trunc((v - d) * 600000.0) / 10000.0;
  // A value just under a whole degree carries into it. For example, 12.9999999 gives 599999 /
  // 10000 = 59.9999 minutes, which becomes 13 degrees and 0 minutes.
  if (m > 59.999) {
    m = 0;
    d += 1;
  }
  out.degrees = static_cast<int>(d);
  out.minutes = m;
  return out;
}

TRefPointCheck CheckRefPointInput(const TRefPointInput& input) {
  TRefPointCheck out;
  if (input.name.trimmed().isEmpty()) {
    out.errorKey = QStringLiteral("eRefPointsEdit_NoName");
    return out;
  }
  const double latD = numberOr1000(input.latDegrees);
  const double latM = numberOr1000(input.latMinutes);
  const double lonD = numberOr1000(input.lonDegrees);
  const double lonM = numberOr1000(input.lonMinutes);
  // Both sums are worked out even for bad input; they are stored only when every range test below
  // passes.
  const double lat = latD + latM / 60.0;
  const double lon = lonD + lonM / 60.0;
  if (latD < 0 || latD > 89) {
    out.errorKey = QStringLiteral("eRefPointsEdit_LatD");
  } else if (latM < 0 || latM >= 60) {
    out.errorKey = QStringLiteral("eRefPointsEdit_LatM");
  } else if (lonD < 0 || lonD > 180) {
    out.errorKey = QStringLiteral("eRefPointsEdit_LonD");
  } else if (lonM < 0 || lonM >= 60 || lon > 180) {
    out.errorKey = QStringLiteral("eRefPointsEdit_LonM");
  } else {
    // South and west turn the position negative; the typed fields themselves are never negative
    // here.
    out.latitude = input.south ? -lat : lat;
    out.longitude = input.west ? -lon : lon;
  }
  return out;
}

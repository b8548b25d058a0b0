// Texts of distances, angles and coordinates. Every number in them carries the user's decimal
// separator; degrees and minutes of the degree-minute texts are plain integers.
#include "core/mercator.h"

#include "platform/textformat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Truncation toward zero into an integer; NaN and values beyond any sensible range give 0.
std::int64_t truncToInteger(double v) {
  if (!(std::abs(v) < 9.0e15)) return 0;
  return static_cast<std::int64_t>(v);
}

const QString kDegree = QStringLiteral("\u00B0");

// "0" in front of a number text whose integer part has a single digit.
QString padTwoDigits(const QString& text) {
  if (text.size() < 2 || !text.at(1).isDigit()) return QLatin1Char('0') + text;
  return text;
}

QString dmsText(double v, int format, const char* positive, const char* negative) {
  const QString hemisphere = QLatin1Char(' ') + QLatin1String(v >= 0.0 ? positive : negative);
  const double a = std::abs(v);
  if (!(a < 1e9)) return hemisphere;  // not a coordinate (NaN, infinite)
  switch (format) {
    case 0: {
      std::int64_t degrees = truncToInteger(a);
      double minutes = (a - static_cast<double>(degrees)) * 60.0;
      if (minutes > 59.999) {
        minutes = 0.0;
        ++degrees;
      }
      // The pad follows the rounded text: 9.9996 minutes read "10.000", not "010.000".
      return QString::number(degrees) + kDegree + padTwoDigits(tdw::formatFixed(minutes, 3, 5)) + hemisphere;
    }
    case 1: {
      // Degrees, minutes and tenths of a second all come from one count of tenths of a second,
      // so that they agree: computed apart, 10.2 degrees would read 10°11'00.0" instead of
      // 10°12'00.0". The small offset absorbs the binary representation of values such as 10.2.
      const std::int64_t tenths = truncToInteger(a * 36000.0 + 1e-7);
      const std::int64_t degrees = tenths / 36000;
      const std::int64_t minutes = (tenths / 600) % 60;
      const std::int64_t secondTenths = tenths % 600;
      QString seconds = tdw::formatFixed(static_cast<double>(secondTenths) * 0.1, 1, 3);
      if (secondTenths < 100) seconds.prepend(QLatin1Char('0'));
      QString minuteText = QString::number(minutes);
      if (minutes < 10) minuteText.prepend(QLatin1Char('0'));
      return QString::number(degrees) + kDegree + minuteText + QLatin1Char('\'') + seconds + QLatin1Char('"') +
             hemisphere;
    }
    case 2:
      return tdw::formatFixed(a, 5, 7) + kDegree + hemisphere;
    default:
      return hemisphere;
  }
}

}  // namespace

QString FormatDistance(double value) {
  if (value < 10000.0) return tdw::formatGeneral(static_cast<double>(truncToInteger(value * 0.1 + 0.5)) * 0.01);
  return tdw::formatGeneral(static_cast<double>(truncToInteger(value * 0.01 + 0.5)) * 0.1);
}

QString FormatDegrees(double degrees) {
  return tdw::formatGeneral(static_cast<double>(truncToInteger(degrees * 10.0)) * 0.1) + kDegree;
}

// A point beyond the world's edge (the cursor over the empty side of the chart) reads as the edge.
QString LatToDMS(double lat, int format) { return dmsText(std::clamp(lat, -90.0, 90.0), format, "N", "S"); }
QString LonToDMS(double lon, int format) { return dmsText(std::clamp(lon, -180.0, 180.0), format, "E", "W"); }

QString CGeoPoint::LatText(int format) const { return LatToDMS(latitude, format); }
QString CGeoPoint::LonText(int format) const { return LonToDMS(longitude, format); }

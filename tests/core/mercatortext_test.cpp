#include "core/mercator.h"

#include "platform/textformat.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

class CoordinateTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = tdw::userDecimalSeparator();
    tdw::setUserDecimalSeparator(QLatin1Char('.'));
  }
  void TearDown() override { tdw::setUserDecimalSeparator(saved); }
  QChar saved;
};

const QString deg = QStringLiteral("\u00B0");

TEST_F(CoordinateTexts, DegreeMinuteAndDecimalTexts) {
  const struct {
    bool latitude;
    double value;
    int format;
    QString text;
  } cases[] = {
      {true, 12.5, 0, "12°30.000 N"},
      {true, 12.5, 1, "12°30'00.0\" N"},
      {true, 12.5, 2, "12.50000° N"},
      {true, -0.5, 0, "0°30.000 S"},
      {true, 12.9999999, 0, "13°00.000 N"},
      {false, 10.999999, 2, "11.00000° E"},
      {false, 10.99999, 2, "10.99999° E"},
      {false, 123.456789, 2, "123.45680° E"},
      {true, 5.125, 1, "5°07'30.0\" N"},
      {false, -179.5, 0, "179°30.000 W"},
      {false, 0.0, 0, "0°00.000 E"},
      {true, 45.123456, 0, "45°07.407 N"},
      // Format 0 pads the rounded minutes: never "12°010.000 N".
      {true, 12.0 + 9.9996 / 60.0, 0, "12°10.000 N"},
      {true, 12.0 + 9.9994 / 60.0, 0, "12°09.999 N"},
      // Format 1: minutes and seconds agree (not 10°11'00.0").
      {true, 10.2, 1, "10°12'00.0\" N"},
      {true, 45.3, 1, "45°18'00.0\" N"},
      {false, -12.2, 1, "12°12'00.0\" W"},
      {true, 0.0001, 1, "0°00'00.3\" N"},
      {true, 12.99999999, 1, "12°59'59.9\" N"},
      {true, -33.856789, 1, "33°51'24.4\" S"},
      // Beyond the world's edge (the cursor past the chart's side): the edge, never 468° E or 95° N.
      {false, 468.28125, 0, "180°00.000 E"},
      {false, -300.5, 2, "180.00000° W"},
      {false, 180.0, 1, "180°00'00.0\" E"},
      {true, 95.0, 1, "90°00'00.0\" N"},
      {true, -120.25, 0, "90°00.000 S"},
      // Any other format: the hemisphere alone.
      {true, 12.5, 3, " N"},
      {false, -1.0, -1, " W"},
      {true, std::numeric_limits<double>::quiet_NaN(), 0, " S"},
  };
  for (const auto& c : cases) {
    const QString text = c.latitude ? LatToDMS(c.value, c.format) : LonToDMS(c.value, c.format);
    EXPECT_EQ(text, c.text) << c.value << " format " << c.format;
  }
}

TEST_F(CoordinateTexts, PointTextsUseItsOwnCoordinates) {
  CGeoPoint p;
  p.SetLat(-12.5);
  p.SetLon(100.25);
  EXPECT_EQ(p.LatText(0), "12°30.000 S");
  EXPECT_EQ(p.LonText(2), "100.25000° E");
}

TEST_F(CoordinateTexts, DistanceAndDegreeTexts) {
  const struct {
    double metres;
    QString text;
  } distances[] = {
      {9999, "10"}, {10000, "10"}, {1234, "1.23"}, {12345, "12.3"}, {1200, "1.2"}, {0, "0"}, {5, "0.01"},
      {4, "0"},     {1852 * 0.5399568034557235, "1"},
  };
  for (const auto& c : distances) EXPECT_EQ(FormatDistance(c.metres), c.text) << c.metres;

  const struct {
    double degrees;
    QString text;
  } angles[] = {{123.46, "123.4°"}, {2.3, "2.3°"}, {-0.05, "0°"}, {-0.5, "-0.5°"}, {359.99, "359.9°"}, {0, "0°"}};
  for (const auto& c : angles) EXPECT_EQ(FormatDegrees(c.degrees), c.text) << c.degrees;
}

TEST_F(CoordinateTexts, NumbersCarryTheUserDecimalSeparator) {
  tdw::setUserDecimalSeparator(QLatin1Char(','));
  EXPECT_EQ(LatToDMS(12.5, 0), "12°30,000 N");
  EXPECT_EQ(LatToDMS(5.125, 1), "5°07'30,0\" N");
  EXPECT_EQ(LonToDMS(123.456789, 2), "123,45680° E");
  EXPECT_EQ(LatToDMS(12.0 + 9.9996 / 60.0, 0), "12°10,000 N");
  EXPECT_EQ(FormatDistance(1234), "1,23");
  EXPECT_EQ(FormatDegrees(123.46), "123,4°");
}

}  // namespace

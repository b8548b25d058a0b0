// The reference point editor's arithmetic: showing a coordinate in degrees and cut minutes, and the checks of
// the typed fields.
#include <gtest/gtest.h>

#include <limits>

#include "platform/textformat.h"
#include "tools/refpointinput.h"

TEST(RefPointInput, CoordinatesShowInWholeDegreesAndCutMinutes) {
  struct Case {
    double value;
    bool positive;
    int degrees;
    double minutes;
  };
  const Case cases[] = {
      {-0.5, false, 0, 30},
      {12.99999999, true, 13, 0},        // 59.9999 minutes carry into the degrees
      {45.1234567, true, 45, 7.4074},    // 7.407402 cut to four decimals
      {-179.99, false, 179, 59.4},
      {0.0, true, 0, 0},
      {-0.0, true, 0, 0},                // no sign of its own: north or east
      {89.75, true, 89, 45},
      {180, true, 180, 0},
      {std::numeric_limits<double>::quiet_NaN(), true, 0, 0},
  };
  for (const Case& c : cases) {
    const TDegreesMinutes dm = SplitDegrees(c.value);
    EXPECT_EQ(dm.positive, c.positive) << c.value;
    EXPECT_EQ(dm.degrees, c.degrees) << c.value;
    // A tolerance of 1e-9 is smaller than the 2e-6 gap between 7.4074 and 7.407402, so a result
    // that was not cut would fail.
    EXPECT_NEAR(dm.minutes, c.minutes, 1e-9) << c.value;
  }
}

TEST(RefPointInput, ChecksComeInTheFieldsOrderAndPositionsStayOnTheGlobe) {
  // The separator is set to a comma so that "89,5" and "12,5" read as numbers. The accepted cases
  // with "0.5" and "179.5" show that a period is read as well.
  tdw::setUserDecimalSeparator(u',');
  struct Case {
    TRefPointInput in;
    const char* error;  // nullptr: accepted
    double lat, lon;
  };
  // The key names the first field that fails, in the order name, latitude degrees, latitude
  // minutes, longitude degrees, longitude minutes. "89,5" with 40 minutes is 90.17 degrees and is
  // reported against LatD, while "179,5" with 40 minutes is 180.17 and is reported against LonM.
  // Latitude 90 is refused even with 0 minutes. Longitude 180 passes with 0 minutes, and so does
  // 179.5 plus 30 minutes. West then gives -180, and " Home " with 12.5 degrees, 30 minutes and
  // south gives -13.
  const Case cases[] = {
      {{"  ", "1", "0", false, "1", "0", false}, "eRefPointsEdit_NoName", 0, 0},
      {{"Home", "abc", "0", false, "1", "0", false}, "eRefPointsEdit_LatD", 0, 0},  // not a number: -1000
      {{"Home", "90", "0", false, "1", "0", false}, "eRefPointsEdit_LatD", 0, 0},
      {{"Home", "89", "60", false, "1", "0", false}, "eRefPointsEdit_LatM", 0, 0},
      {{"Home", "89", "-1", false, "1", "0", false}, "eRefPointsEdit_LatM", 0, 0},
      {{"Home", "89,5", "40", false, "1", "0", false}, "eRefPointsEdit_LatD", 0, 0},  // decimals count
      {{"Home", "0", "0", false, "179,5", "40", false}, "eRefPointsEdit_LonM", 0, 0},  // 180.17 degrees
      {{"Home", "45", "59,9999", false, "181", "0", false}, "eRefPointsEdit_LonD", 0, 0},
      {{"Home", "45", "59,9999", false, "10", "60", false}, "eRefPointsEdit_LonM", 0, 0},
      {{"Home", "45", "0", false, "180", "30", false}, "eRefPointsEdit_LonM", 0, 0},  // beyond 180 degrees
      {{"Home", "45", "59,9999", false, "180", "0", true}, nullptr, 45 + 59.9999 / 60, -180},
      {{" Home ", "12,5", "30", true, "0", "0.5", false}, nullptr, -13, 0.5 / 60},    // decimals in degrees
      {{"x", "0", "0", false, "179.5", "30", true}, nullptr, 0, -180},
  };
  for (const Case& c : cases) {
    const TRefPointCheck r = CheckRefPointInput(c.in);
    // Joins the four typed coordinate fields so that a failing case names its input.
    const std::string what = (c.in.latDegrees + "/" + c.in.latMinutes + " " + c.in.lonDegrees + "/" + c.in.lonMinutes)
                                 .toStdString();
    if (c.error) {
      EXPECT_EQ(r.errorKey, c.error) << what;
    } else {
      EXPECT_TRUE(r.errorKey.isEmpty()) << what << ": " << r.errorKey.toStdString();
      EXPECT_DOUBLE_EQ(r.latitude, c.lat) << what;
      EXPECT_DOUBLE_EQ(r.longitude, c.lon) << what;
    }
  }
  // Puts the separator back to a period, which later tests expect. EXPECT failures do not stop the
  // test, so this line always runs.
  tdw::setUserDecimalSeparator(u'.');
}

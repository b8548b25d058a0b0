#include "core/mercator.h"

#include "core/tilecoords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class Mercator : public ::testing::Test {
 protected:
  void SetUp() override {
    tileMode = false;
    TileZoom = 2;
  }
  void TearDown() override {
    tileMode = false;
    TileZoom = 2;
  }
};

CGeoPoint pointAt(double lat, double lon) {
  CGeoPoint p;
  EXPECT_TRUE(p.SetLat(lat));
  EXPECT_TRUE(p.SetLon(lon));
  return p;
}

TEST_F(Mercator, ConstantsOfTheChartSphere) {
  EXPECT_EQ(geo::Pi, 4.0 * std::atan(1.0));
  EXPECT_DOUBLE_EQ(geo::HalfWorld, 20001599.938758712);
}

TEST_F(Mercator, RangeSettersRefuseOutOfRangeValuesAndLeaveThePointAlone) {
  enum Field { Lat, Lon, Course, Speed };
  const struct {
    Field field;
    double value;
    bool result;
    bool stored;
  } cases[] = {
      {Lat, 90.0, false, false},   {Lat, -90.0, false, false}, {Lat, 89.99, true, true},
      {Lat, -89.99, true, true},   {Lat, kNaN, false, false},  {Lon, 180.0, true, true},
      {Lon, -180.0, true, true},   {Lon, 180.0001, false, false}, {Lon, kNaN, false, false},
      {Course, 360.0, true, false}, {Course, 0.0, true, true},  {Course, 359.9, true, true},
      {Course, -0.1, true, false}, {Course, kNaN, true, false}, {Speed, -1.0, true, false},
      {Speed, 0.0, true, true},    {Speed, 25.5, true, true},   {Speed, kNaN, true, false},
  };
  for (const auto& c : cases) {
    CGeoPoint p = pointAt(10.0, 20.0);
    p.SetCourse(45.0);
    p.SetSpeed(12.0);
    const CGeoPoint before = p;
    bool r = false;
    double got = 0;
    switch (c.field) {
      case Lat: r = p.SetLat(c.value); got = p.GetLat(); break;
      case Lon: r = p.SetLon(c.value); got = p.GetLon(); break;
      case Course: r = p.SetCourse(c.value); got = p.GetCourse(); break;
      case Speed: r = p.SetSpeed(c.value); got = p.GetSpeed(); break;
    }
    EXPECT_EQ(r, c.result) << c.field << " " << c.value;
    if (c.stored) {
      EXPECT_EQ(got, c.value) << c.field << " " << c.value;
    } else {
      EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0) << c.field << " " << c.value;
    }
  }
}

TEST_F(Mercator, SettersKeepDegreesAndChartCoordinatesInStep) {
  CGeoPoint p = pointAt(45.0, 90.0);
  EXPECT_NEAR(p.GetY(), 5611447.386092433, 1e-6);
  EXPECT_NEAR(p.GetX(), 10000799.969379356, 1e-6);
  ASSERT_TRUE(p.SetY(LatToY(60.0, 0)));
  EXPECT_NEAR(p.GetLat(), 60.0, 1e-9);
  ASSERT_TRUE(p.SetX(LonToX(-33.0, 0)));
  EXPECT_NEAR(p.GetLon(), -33.0, 1e-9);
}

TEST_F(Mercator, SetXClampsToTheWorldOnlyOutsideTileMode) {
  CGeoPoint p;
  EXPECT_FALSE(p.SetX(3e7));
  EXPECT_EQ(p.GetX(), geo::HalfWorld);
  EXPECT_DOUBLE_EQ(p.GetLon(), 180.0);
  EXPECT_FALSE(p.SetX(-3e7));
  EXPECT_EQ(p.GetX(), -geo::HalfWorld);

  tileMode = true;
  CGeoPoint t;
  EXPECT_TRUE(t.SetX(3e7));
  EXPECT_EQ(t.GetX(), 3e7);
  EXPECT_FALSE(t.SetX(kNaN));
  EXPECT_EQ(t.GetX(), 3e7);
}

TEST_F(Mercator, SetYWithoutBoundAndAFailedLatitudeGivesZero) {
  CGeoPoint p = pointAt(10.0, 10.0);
  EXPECT_TRUE(p.SetY(1e10));  // exp overflows: latitude unknown
  EXPECT_EQ(p.GetY(), 1e10);
  EXPECT_EQ(p.GetLat(), 0.0);
  EXPECT_EQ(YToLat(std::numeric_limits<double>::infinity(), 1), 0.0);
  EXPECT_EQ(YToLat(kNaN, 1), 0.0);
  tileMode = true;
  EXPECT_EQ(YToLat(-1e300, 0), 0.0);
  EXPECT_EQ(YToLat(kNaN, 0), 0.0);
}

TEST_F(Mercator, ModesChooseTheProjection) {
  EXPECT_EQ(LonToX(0.0, 2), CanvasWorldSize / 2);
  EXPECT_EQ(LonToX(90.0, 1), LonToX(90.0, 0));
  tileMode = true;
  TileZoom = 7;
  EXPECT_EQ(LonToX(0.0, 0), 33554432.0);
  EXPECT_NEAR(LonToX(90.0, 1), 10000799.969379356, 1e-6);
  EXPECT_EQ(LatToY(30.0, 0), LatToCanvasY(30.0, 7));
  EXPECT_NEAR(XToLon(LonToX(12.5, 0), 0), 12.5, 1e-9);
  EXPECT_NEAR(YToLat(LatToY(-41.25, 0), 0), -41.25, 1e-9);
  EXPECT_NEAR(YToLat(LatToY(60.0, 1), 1), 60.0, 1e-9);

  CGeoPoint p = pointAt(30.0, 90.0);
  EXPECT_EQ(p.GetX(), CanvasWorldSize * 0.75);
  EXPECT_EQ(p.GetY(), LatToCanvasY(30.0, 7));
}

TEST_F(Mercator, BearingIsTheChartDirectionEastOfNorth) {
  const CGeoPoint o = pointAt(10.0, 10.0);
  const struct {
    double lat, lon, bearing;
  } cases[] = {
      {10.0, 10.0, 0.0}, {11.0, 10.0, 0.0}, {9.0, 10.0, 180.0}, {10.0, 11.0, 90.0}, {10.0, 9.0, 270.0},
  };
  for (const auto& c : cases) EXPECT_NEAR(GeoBearing(o, pointAt(c.lat, c.lon)), c.bearing, 1e-9) << c.lat << "," << c.lon;
  const double ne = GeoBearing(o, pointAt(11.0, 11.0));
  EXPECT_GT(ne, 0.0);
  EXPECT_LT(ne, 90.0);
  const double nw = GeoBearing(o, pointAt(11.0, 9.0));
  EXPECT_GT(nw, 270.0);
  EXPECT_LT(nw, 360.0);
}

TEST_F(Mercator, GreatCircleDistanceOnTheChartSphere) {
  EXPECT_NEAR(GreatCircleDistance(10.0, 20.0, 11.0, 20.0), 111119.99965977062, 1e-3);
  EXPECT_NEAR(GreatCircleDistance(0.0, 0.0, 0.0, 1.0 / 60.0), 1852.0, 1e-2);
  EXPECT_NEAR(GreatCircleDistance(0.0, 0.0, 0.0, 180.0), geo::HalfWorld, 1e-3);
  // The same point is exactly 0 apart, also where rounding puts the arc-cosine argument off 1.
  for (double lat : {0.0, 33.3333, 45.0, 60.123456, -77.7, 89.9}) {
    EXPECT_EQ(GreatCircleDistance(lat, 12.34, lat, 12.34), 0.0) << lat;
  }
  EXPECT_EQ(GeoDistance(pointAt(33.3333, 5.0), pointAt(33.3333, 5.0)), 0.0);
  // Nearly equal points never give NaN.
  EXPECT_FALSE(std::isnan(GreatCircleDistance(33.3333, 5.0, 33.3333, 5.0 + 1e-12)));
}

TEST_F(Mercator, SpeedVectorEndPoint) {
  CGeoPoint p = pointAt(60.0, 0.0);
  p.SetCourse(90.0);
  p.SetSpeed(10.0);
  EXPECT_NEAR(p.VectorEndX(3600) - p.GetX(), 37040.0, 1e-6);
  EXPECT_NEAR(p.VectorEndY(3600) - p.GetY(), 0.0, 1e-6);
  p.SetCourse(0.0);
  EXPECT_NEAR(p.VectorEndY(1800) - p.GetY(), 18520.0, 1e-6);

  // In tile mode the time is scaled and truncated to whole seconds: 7 s counts as 11 s.
  tileMode = true;
  CGeoPoint t = pointAt(0.0, 0.0);
  t.SetCourse(0.0);
  t.SetSpeed(3600.0 / 1852.0);  // one metre a second
  EXPECT_NEAR(t.VectorEndY(7) - t.GetY(), 11.0, 1e-9);
}

TEST_F(Mercator, InRectIncludesItsBounds) {
  CGeoPoint p;
  p.SetX(10.0);
  p.SetY(20.0);
  EXPECT_TRUE(p.InRect(10.0, 11.0, 19.0, 20.0));
  EXPECT_TRUE(p.InRect(9.0, 10.0, 20.0, 21.0));
  EXPECT_FALSE(p.InRect(10.5, 11.0, 19.0, 21.0));
  EXPECT_FALSE(p.InRect(9.0, 11.0, 20.5, 21.0));
}

}  // namespace

#include "core/tilecoords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(TileCoords, ConversionsOutsideTheZoomLimitsOrOfNaNGiveTheLimits) {
  const struct {
    double v;
    int zoom;
    double lon, lat;
  } cases[] = {
      {1.0, 1, 180.0, 90.0}, {1.0, 19, 180.0, 90.0}, {kNaN, 10, 180.0, 90.0}, {0.0, -3, 180.0, 90.0},
      {0.0, 2, -180.0, 85.0511287798066}, {4.0, 2, 180.0, -85.0511287798066}, {2.0, 2, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(TileXToLon(c.v, c.zoom), c.lon, 1e-9) << c.v << " zoom " << c.zoom;
    EXPECT_NEAR(TileYToLat(c.v, c.zoom), c.lat, 1e-9) << c.v << " zoom " << c.zoom;
  }
}

TEST(TileCoords, GeographicValuesAreClampedBeforeConversion) {
  for (int zoom : {2, 9, 18}) {
    EXPECT_EQ(LatToCanvasY(90.0, zoom), LatToCanvasY(85.05, zoom));
    EXPECT_EQ(LatToCanvasY(-90.0, zoom), LatToCanvasY(-85.05, zoom));
    EXPECT_EQ(LonToCanvasX(180.0, zoom), LonToCanvasX(179.99999, zoom));
    EXPECT_EQ(LonToCanvasX(-200.0, zoom), LonToCanvasX(-179.99999, zoom));
    EXPECT_LT(LatToCanvasY(85.05, zoom), CanvasWorldSize);
  }
}

TEST(TileCoords, CanvasCoordinatesAreZoomEighteenPixelsGrowingNorth) {
  // The centre of the world is the centre of the canvas at every zoom.
  for (int zoom = MinTileZoom; zoom <= MaxTileZoom; ++zoom) {
    EXPECT_DOUBLE_EQ(LonToCanvasX(0.0, zoom), CanvasWorldSize / 2) << zoom;
    EXPECT_NEAR(LatToCanvasY(0.0, zoom), CanvasWorldSize / 2, 1e-6) << zoom;
    EXPECT_DOUBLE_EQ(LonToCanvasX(90.0, zoom), CanvasWorldSize * 0.75) << zoom;
  }
  EXPECT_GT(LatToCanvasY(50.0, 10), LatToCanvasY(10.0, 10));  // north is up
  const struct {
    double lat, lon;
  } points[] = {{0, 0}, {51.5, -0.12}, {-33.9, 151.2}, {85.0, 179.9}, {-85.0, -179.9}, {12.345678, 98.7654}};
  for (int zoom : {2, 7, 18}) {
    for (const auto& p : points) {
      EXPECT_NEAR(CanvasXToLon(LonToCanvasX(p.lon, zoom), zoom), p.lon, 1e-9);
      EXPECT_NEAR(CanvasYToLat(LatToCanvasY(p.lat, zoom), zoom), p.lat, 1e-9);
      // The same point gives the same canvas coordinates at every zoom.
      EXPECT_NEAR(LonToCanvasX(p.lon, zoom), LonToCanvasX(p.lon, 18), 1e-6);
      EXPECT_NEAR(LatToCanvasY(p.lat, zoom), LatToCanvasY(p.lat, 18), 1e-6);
    }
  }
}

TEST(TileCoords, TilePositionsOfGeographicAndCanvasPoints) {
  // Zoom 2, a quarter of a tile east and south of the top-left corner of tile (2, 1).
  const double cx = (2 * 256 + 64) * 65536.0;
  const double cy = CanvasWorldSize - (1 * 256 + 64) * 65536.0;
  const TilePos c = CanvasToTilePos(cx, cy, 2);
  EXPECT_EQ(c.tileX, 2);
  EXPECT_EQ(c.tileY, 1);
  EXPECT_EQ(c.pixelX, 64);
  EXPECT_EQ(c.pixelY, 64);
  EXPECT_EQ(c.canvasX, cx);
  EXPECT_EQ(c.canvasY, cy);
  EXPECT_NEAR(c.longitude, 22.5, 1e-9);

  const TilePos g = GeoToTilePos(c.latitude, c.longitude, 2);
  EXPECT_EQ(g.tileX, 2);
  EXPECT_EQ(g.tileY, 1);
  EXPECT_NEAR(g.canvasX, cx, 1e-3);
  EXPECT_NEAR(g.canvasY, cy, 1e-3);
  EXPECT_EQ(g.latitude, c.latitude);

  const TilePos origin = GeoToTilePos(0.0, 0.0, 3);
  EXPECT_EQ(origin.tileX, 4);
  EXPECT_EQ(origin.tileY, 4);
  EXPECT_EQ(origin.pixelX, 0);
}

TEST(TileCoords, PointWestOfTheWorldGivesTileZeroWithANegativePixel) {
  const TilePos p = CanvasToTilePos(-100.0 * 65536.0, CanvasWorldSize / 2, 2);
  EXPECT_EQ(p.tileX, 0);
  EXPECT_EQ(p.pixelX, -100);
  // Absurd inputs saturate instead of overflowing.
  const TilePos far = CanvasToTilePos(1e300, kNaN, 18);
  EXPECT_EQ(far.tileY, 0);
  EXPECT_EQ(far.pixelY, 0);
}

// The snapshot thread projects positions under the zoom it reads, and the UI thread keeps them whatever the
// zoom has become since: canvas coordinates must not depend on the zoom in a single bit.
TEST(TileCoords, CanvasCoordinatesAreTheSameAtEveryZoom) {
  const double lats[] = {0.0, 52.3701, -33.8688, 85.04, -85.06, 89.9999, 1e-9, -0.000001666};
  const double lons[] = {0.0, 4.8952, -179.99999, 180.0, -73.9857, 151.2093, 1e-9};
  for (int zoom = MinTileZoom; zoom <= MaxTileZoom; ++zoom) {
    SCOPED_TRACE(zoom);
    for (const double lat : lats) EXPECT_EQ(LatToCanvasY(lat, zoom), LatToCanvasY(lat, MinTileZoom)) << lat;
    for (const double lon : lons) EXPECT_EQ(LonToCanvasX(lon, zoom), LonToCanvasX(lon, MinTileZoom)) << lon;
  }
}

}  // namespace

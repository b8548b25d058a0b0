// Sea routes (kind 15) of the stand-in server.
#include <cmath>

#include "dataserver/infocontext.h"
#include "infokinds_fixture.h"

namespace {

using namespace infotest;
using tdw::info::DistanceKm;

cJSON* RouteQuery(double lat1, double lon1, double lat2, double lon2) {
  cJSON* q = cJSON_CreateObject();
  cJSON_AddNumberToObject(q, "lat1", lat1);
  cJSON_AddNumberToObject(q, "lon1", lon1);
  cJSON_AddNumberToObject(q, "lat2", lat2);
  cJSON_AddNumberToObject(q, "lon2", lon2);
  return q;
}

// points holds (lat, lon) pairs. distance stays -1 until it is read from the reply.
struct Route {
  std::vector<std::pair<double, double>> points;
  double distance = -1;
};

class SeaRoute : public InfoKinds {
 protected:
  // Reads Path.Points as [lat, lon] pairs and Path.Distance. If Points is missing, an expectation
  // fails and the route has no points.
  Route Get(cJSON* query) {
    Route r;
    const JsonPtr reply = Query(rkDistanceCalculator, query);
    const cJSON* path = cJSON_GetObjectItemCaseSensitive(reply.get(), "Path");
    const cJSON* points = cJSON_GetObjectItemCaseSensitive(path, "Points");
    EXPECT_TRUE(cJSON_IsArray(points));
    for (const cJSON* p = points ? points->child : nullptr; p; p = p->next) {
      EXPECT_EQ(cJSON_GetArraySize(p), 2);
      r.points.emplace_back(cJSON_GetArrayItem(p, 0)->valuedouble, cJSON_GetArrayItem(p, 1)->valuedouble);
    }
    r.distance = Num(path, "Distance");
    return r;
  }
  // Sums DistanceKm over consecutive points; a route of fewer than two points gives 0.
  static double LegsKm(const Route& r) {
    double km = 0;
    for (std::size_t i = 1; i < r.points.size(); ++i)
      km += DistanceKm(r.points[i - 1].first, r.points[i - 1].second, r.points[i].first, r.points[i].second);
    return km;
  }
};

TEST_F(SeaRoute, OverOpenWaterTheRouteRunsStraight) {
  const struct {
    double lat1, lon1, lat2, lon2;
  } cases[] = {
      {10, -30, 20, -40},
      {35.6, 139.8, 47.6, -122.3},  // across the date line
      {-33.9, 18.4, -34.0, 18.5},   // a short hop
      {5, 5, 5, 5},                 // no way at all
  };
  for (const auto& c : cases) {
    const Route r = Get(RouteQuery(c.lat1, c.lon1, c.lat2, c.lon2));
    ASSERT_GE(r.points.size(), 2u) << c.lat1;
    // The route must start and end exactly at the query points, with no snapping.
    EXPECT_EQ(r.points.front(), std::make_pair(c.lat1, c.lon1));
    EXPECT_EQ(r.points.back(), std::make_pair(c.lat2, c.lon2));
    // The tolerance is 0.2% of the legs plus 10 m; a 1000 km route may differ by 2.01 km.
    EXPECT_NEAR(LegsKm(r), DistanceKm(c.lat1, c.lon1, c.lat2, c.lon2) * 1.0, 0.002 * LegsKm(r) + 0.01) << c.lat1;
    // Distance is in metres, hence the division by 1000 before it is compared with the legs in km.
    EXPECT_NEAR(r.distance / 1000, LegsKm(r), 0.01) << c.lat1;
    for (const auto& [lat, lon] : r.points) {
      EXPECT_LE(std::fabs(lat), 90);
      // Longitudes lie in [-180, 180), even on the route across the date line.
      EXPECT_GE(lon, -180);
      EXPECT_LT(lon, 180);
    }
  }
}

TEST_F(SeaRoute, AroundTheLandAndThroughTheCanals) {
  auto o = Options(50, 3);
  o.useLand = true;
  o.landFile = tdw::LandMask::defaultFile();
  // Without a land mask file this test is skipped instead of failing.
  if (o.landFile.empty()) GTEST_SKIP() << "no land mask in this build";
  Start(o);
  const struct {
    const char* what;
    double lat1, lon1, lat2, lon2;
    double viaLat, viaLon;  // a point the route passes within 150 km of
    double minKm, maxKm;
  } cases[] = {
      {"Rotterdam to Singapore by Suez", 51.95, 4.05, 1.26, 103.84, 30.0, 32.5, 14500, 17500},
      {"New York to Los Angeles by Panama", 40.68, -74.04, 33.73, -118.26, 9.1, -79.7, 8000, 11000},
      {"Hamburg to Gdansk by the Kiel Canal", 53.54, 9.97, 54.4, 18.67, 54.3, 9.8, 500, 1100},
  };
  for (const auto& c : cases) {
    const Route r = Get(RouteQuery(c.lat1, c.lon1, c.lat2, c.lon2));
    // At least three points, so the route turns at least once instead of running straight.
    ASSERT_GE(r.points.size(), 3u) << c.what;
    EXPECT_GE(LegsKm(r), c.minKm) << c.what;
    EXPECT_LE(LegsKm(r), c.maxKm) << c.what;
    double nearest = 1e9;
    for (const auto& [lat, lon] : r.points) nearest = std::min(nearest, DistanceKm(lat, lon, c.viaLat, c.viaLon));
    EXPECT_LT(nearest, 150) << c.what;
    // The legs run over water.
    int samples = 0, wet = 0;
    server->withSimulation([&](tdw::Simulation& sim) {
      for (std::size_t i = 1; i < r.points.size(); ++i) {
        const auto [lat1, lon1] = r.points[i - 1];
        const auto [lat2, lon2] = r.points[i];
        double dlon = lon2 - lon1;
        // The longitude step is wrapped into [-180, 180]. From 179 to -179 the raw -358 becomes
        // +2, so the samples cross the date line instead of circling the globe.
        if (dlon > 180) dlon -= 360;
        if (dlon < -180) dlon += 360;
        // Takes 19 interior samples per leg, at s/20 of the way.
        for (int s = 1; s < 20; ++s) {
          const double lat = lat1 + (lat2 - lat1) * s / 20, lon = lon1 + dlon * s / 20;
          // Harbours and canals lie on land cells of the mask.
          if (DistanceKm(lat, lon, c.lat1, c.lon1) < 60 || DistanceKm(lat, lon, c.lat2, c.lon2) < 60 ||
              DistanceKm(lat, lon, c.viaLat, c.viaLon) < 120)
            continue;
          ++samples;
          wet += sim.atSea(lat, lon);
        }
      }
    });
    // The check allows up to 10% of the counted samples to fall on land cells.
    EXPECT_GE(wet, samples * 0.9) << c.what;
  }
}

TEST_F(SeaRoute, PointsOutsideTheWorldGetTheErrorReply) {
  const struct {
    const char* what;
    cJSON* query;
  } cases[] = {
      {"latitude past the pole", RouteQuery(91, 0, 10, 10)},
      {"longitude past the date line", RouteQuery(0, 0, 10, 181)},
      {"a point missing", Json(R"({"lat1":1,"lon1":2,"lat2":3})")},
      {"numbers as text", Json(R"({"lat1":"1","lon1":2,"lat2":3,"lon2":4})")},
      {"an array", Json("[1,2,3,4]")},
      {"no query", nullptr},
  };
  for (const auto& c : cases) {
    // Each bad query must get an object reply with an error and no Path member.
    const JsonPtr reply = Query(rkDistanceCalculator, c.query);
    ASSERT_TRUE(cJSON_IsObject(reply.get())) << c.what;
    EXPECT_NE(ErrorOf(reply), "") << c.what;
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(reply.get(), "Path"), nullptr) << c.what;
  }
}

}  // namespace

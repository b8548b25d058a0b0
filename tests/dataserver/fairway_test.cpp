// Inland craft of the stand-in server: the Danube chart's fairway read as a river network, and a fleet with
// rivers that has inland craft sailing along it between the river ports, while the sea fleet stays as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "dataserver/fairway.h"
#include "dataserver/landmask.h"
#include "dataserver/lanes.h"
#include "dataserver/simulation.h"

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr std::uint32_t Start = 1700000000u;
const std::filesystem::path kProgramDir = TDW_PROGRAM_DIR;

double miles(double lat0, double lon0, double lat1, double lon1) {
  const double dlon = std::remainder(lon1 - lon0, 360.0) * std::cos((lat0 + lat1) / 2 * Pi / 180);
  return 60 * std::hypot(lat1 - lat0, dlon);
}

const tdw::LaneNetwork& shippedRivers() {
  static const auto rivers = tdw::LoadRiverNetwork(kProgramDir / "danube.dat");
  EXPECT_TRUE(rivers) << "danube.dat of the program folder has no fairway";
  static const tdw::LaneNetwork empty = tdw::LaneNetwork::fromLines({}, 0.1, "none");
  return rivers ? *rivers : empty;
}

TEST(RiverNetwork, LinesMeetAtJunctionsWithinAMile) {
  // Two reaches that meet (the second starts 0.3 miles from the first's end) and one apart.
  const auto n = tdw::LaneNetwork::fromLines(
      {{{48.0, 16.0}, {48.0, 16.5}}, {{48.005, 16.5}, {47.5, 17.0}}, {{45.0, 20.0}, {45.0, 20.5}}, {{46.0, 18.0}}},
      0.03, "test");
  ASSERT_EQ(n.edges().size(), 3u);
  EXPECT_EQ(n.edges()[0].to, n.edges()[1].from);
  EXPECT_NE(n.edges()[2].from, n.edges()[1].to);
  EXPECT_EQ(n.nodeCount(), 5u);
  EXPECT_NEAR(n.edges()[0].length, 0.5 * 60 * std::cos(48.0 * Pi / 180), 0.01);
}

TEST(RiverNetwork, ShippedFairwayRunsTheDanube) {
  const auto& rivers = shippedRivers();
  ASSERT_FALSE(rivers.edges().empty());
  double total = 0;
  for (const auto& e : rivers.edges()) total += e.length;
  // Kelheim to the sea is some 2,400 km (1,300 miles) of river, plus the two canals.
  EXPECT_GT(total, 1200);
  EXPECT_LT(total, 1600);
  for (const auto& [what, lat, lon] : {std::tuple{"Vienna", 48.2270, 16.4117}, std::tuple{"Budapest", 47.4990, 19.0440},
                                       std::tuple{"Belgrade", 44.8284, 20.4943}})
    EXPECT_LT(rivers.milesFrom(lat, lon), 0.6) << what;
}

TEST(InlandFleet, SailsAlongTheFairwayBetweenRiverPorts) {
  const auto& rivers = shippedRivers();
  tdw::LandMask land;
  land.loadFile(tdw::LandMask::defaultFile());
  tdw::Simulation::Options o;
  o.vesselCount = 5000;
  o.seed = 7;
  o.startTime = Start;
  o.land = &land;
  o.ports = tdw::LoadDefaultPorts();
  o.rivers = &rivers;
  tdw::Simulation sim(o);
  std::set<std::string> riverPorts;
  for (const auto& p : sim.ports())
    if (p.kind.find('I') != std::string::npos && rivers.milesFrom(p.lat, p.lon) < 2) riverPorts.insert(p.code);
  ASSERT_GT(riverPorts.size(), 5u);

  struct Seen {
    std::uint32_t mmsi;
    double lat, lon;
  };
  std::vector<Seen> underWay;
  int inland = 0;
  for (const auto& v : sim.vessels()) {
    if (v.role != tdw::SimVessel::Role::River) {
      EXPECT_TRUE(sim.atSea(v.lat, v.lon)) << v.mmsi;  // the sea fleet keeps off the land
      continue;
    }
    ++inland;
    EXPECT_LT(rivers.milesFrom(v.lat, v.lon), 0.05) << v.mmsi;
    EXPECT_TRUE(riverPorts.count(v.destPort)) << v.mmsi << " bound for " << v.destPort;
    EXPECT_FALSE(v.satellite);
    if (v.speed > 0) underWay.push_back({v.mmsi, v.lat, v.lon});
  }
  EXPECT_GT(inland, 30);
  EXPECT_LT(inland, 150);
  ASSERT_FALSE(underWay.empty());

  sim.advanceTo(Start + 1800);
  int moved = 0;
  for (const Seen& s : underWay) {
    const auto* v = sim.findMmsi(s.mmsi);
    ASSERT_TRUE(v);
    EXPECT_LT(rivers.milesFrom(v->lat, v->lon), 0.05) << v->mmsi;
    const double m = miles(s.lat, s.lon, v->lat, v->lon);
    EXPECT_LT(m, 12 * 0.5 + 0.1) << v->mmsi;  // at most 11 knots for half an hour, by the river's bends less
    if (m > 1) ++moved;
  }
  EXPECT_GT(moved, static_cast<int>(underWay.size()) / 2);
}

}  // namespace

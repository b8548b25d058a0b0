// The stand-in server's fleet against the shipped land: the land mask knows land from sea, the shipping
// lanes run at sea, and a fleet lies at sea, crowds the lanes and ports, moves along its courses and stays
// at sea as it moves. The server takes its land and ports from the program folder it runs from.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "dataserver/landmask.h"
#include "dataserver/lanes.h"
#include "dataserver/simulation.h"
#include "support/eventwait.h"

namespace {

// Each fleet test builds a Simulation from shippedFleet, so all of them share one land mask that
// is loaded once per process, the port list from the program folder and the same start clock; only
// the count and seed vary. A test checks the vessels where they lie, then calls advanceTo with
// clock values counted from Start and checks them again. Vessels are matched between snapshots by
// their index in vessels(), so these tests rely on that order holding across advanceTo. The land
// mask tests also feed small hand-written topologies and broken texts to loadTopoJson. The last
// test runs the built server from a copied folder.
constexpr double Pi = 3.14159265358979323846;
constexpr std::uint32_t Start = 1700000000u;

double miles(double lat0, double lon0, double lat1, double lon1) {
  const double dlon = std::remainder(lon1 - lon0, 360.0) * std::cos((lat0 + lat1) / 2 * Pi / 180);
  return 60 * std::hypot(lat1 - lat0, dlon);
}

// A function-local static, loaded on first use and then shared. Options keeps only a pointer to
// it, and because it lives until the process ends it outlives every Simulation built here.
const tdw::LandMask& shippedLand() {
  static const tdw::LandMask land = [] {
    tdw::LandMask m;
    m.loadFile(tdw::LandMask::defaultFile());
    return m;
  }();
  return land;
}

// The land pointer refers to the shared static mask. The ports are loaded again for each call.
tdw::Simulation::Options shippedFleet(std::size_t count, std::uint64_t seed) {
  tdw::Simulation::Options o;
  o.vesselCount = count;
  o.seed = seed;
  o.startTime = Start;
  o.land = &shippedLand();
  o.ports = tdw::LoadDefaultPorts();
  return o;
}

// Vessels not at sea, as "MMSI lat lon" lines (the first few).
std::string onLand(const tdw::Simulation& sim) {
  // The !atSea test comes before ++n and stops it when the vessel is at sea, so n counts only
  // vessels on land, yet only the first five are written out.
  std::string out;
  int n = 0;
  for (const auto& v : sim.vessels())
    if (!sim.atSea(v.lat, v.lon) && ++n <= 5)
      out += std::to_string(v.mmsi) + " " + std::to_string(v.lat) + " " + std::to_string(v.lon) + "\n";
  // The result is empty when no vessel is on land, so EXPECT_EQ(onLand(sim), "") both checks the
  // fleet and prints the count and the first positions when it fails.
  return n ? std::to_string(n) + " on land:\n" + out : out;
}

TEST(LandMask, ShippedFileKnowsLandFromSea) {
  const auto file = tdw::LandMask::defaultFile();
  ASSERT_EQ(file.filename(), "land-10m.json") << "the data build copies it into the program folder";
  const tdw::LandMask& land = shippedLand();
  ASSERT_TRUE(land.loaded());
  EXPECT_GT(land.landFraction(), 0.2);
  EXPECT_LT(land.landFraction(), 0.4);
  struct Place {
    const char* name;
    double lat, lon;
    bool land;
  };
  const Place places[] = {
      {"Paris", 48.86, 2.35, true},
      {"inside Australia", -25.0, 135.0, true},
      {"Sahara", 23.0, 10.0, true},
      {"Tasmania", -42.0, 146.5, true},
      // Land that crosses the antimeridian, on both sides of it, and land around the south pole.
      {"Chukotka west of 180", 66.0, 177.0, true},
      {"Chukotka east of 180", 65.5, -175.0, true},
      {"Wrangel Island", 71.2, -179.5, true},
      {"Viti Levu", -17.8, 178.0, true},
      {"Antarctic interior", -85.0, 0.0, true},
      {"North Atlantic", 30.0, -40.0, false},
      {"South Pacific", -40.0, -120.0, false},
      {"Bering Sea", 58.0, -178.0, false},
      {"Chukchi Sea", 68.0, -172.0, false},
      // Open sea at the latitudes of the land across the antimeridian.
      {"South Atlantic at Fiji's latitude", -16.5, -10.0, false},
      {"Pacific at Fiji's latitude", -16.5, -150.0, false},
      {"Strait of Gibraltar", 35.95, -5.5, false},
      {"English Channel", 50.2, -1.0, false},
      {"Singapore Strait", 1.2, 103.85, false},
      {"Kattegat", 57.0, 11.5, false},
  };
  for (const Place& p : places) EXPECT_EQ(land.isLand(p.lat, p.lon), p.land) << p.name;
  // clearOfLand is checked on one point of open sea and one inland city, apart from isLand.
  EXPECT_TRUE(land.clearOfLand(30.0, -40.0));
  EXPECT_FALSE(land.clearOfLand(48.86, 2.35));
}

// In the square the arcs are quantized. The first point is scale·[0,0] plus the translate, that is
// lon 10, lat 20, and each later pair is a delta of 2000·0.001 = 2 degrees, so the island spans
// lon 10–12 and lat 20–22. That puts (21,11) inside, (21,13) east of it and (19.5,11) south of it.
TEST(LandMask, RasterisesTopologiesAndRefusesOtherText) {
  // A square island (quantized, delta-encoded arcs), an island across the antimeridian and a ring around the
  // south pole.
  const std::string square =
      R"({"type":"Topology","transform":{"scale":[0.001,0.001],"translate":[10,20]},)"
      R"("objects":{"land":{"type":"GeometryCollection","geometries":[{"type":"Polygon","arcs":[[0]]}]}},)"
      R"("arcs":[[[0,0],[2000,0],[0,2000],[-2000,0],[0,-2000]]]})";
  const std::string across =
      R"({"type":"Topology","objects":{"land":{"type":"MultiPolygon","arcs":[[[0]]]}},)"
      R"("arcs":[[[170,10],[-170,10],[-170,12],[170,12],[170,10]]]})";
  const std::string pole =
      R"({"type":"Topology","objects":{"land":{"type":"Polygon","arcs":[[0]]}},)"
      R"("arcs":[[[-180,-70],[-90,-72],[0,-70],[90,-72],[180,-70]]]})";
  struct Probe {
    const std::string* topology;
    double lat, lon;
    bool land;
  };
  // The across ring spans lon 170 to -170 through 180 at lat 10–12, so 175 and -175 are land and 0
  // and 160 are not. In the pole ring, at lon -135 the edge from (-72,-90) to (-70,-180) lies at
  // about -71, so -70.5 is north of it and at sea, while -72.5 at lon -90 is south of the ring's
  // vertex and on land.
  const Probe probes[] = {
      {&square, 21, 11, true},     {&square, 21, 13, false},   {&square, 19.5, 11, false},
      {&across, 11, 175, true},    {&across, 11, -175, true},  {&across, 11, 0, false},
      {&across, 11, 160, false},   {&across, 13, 179, false},  {&pole, -80, 0, true},
      {&pole, -80, 179.9, true},   {&pole, -60, 0, false},     {&pole, -72.5, -90, true},
      {&pole, -70.5, -135, false},
  };
  for (const Probe& p : probes) {
    tdw::LandMask m;
    ASSERT_TRUE(m.loadTopoJson(*p.topology));
    EXPECT_EQ(m.isLand(p.lat, p.lon), p.land) << *p.topology << " at " << p.lat << " " << p.lon;
  }

  tdw::LandMask m;
  ASSERT_TRUE(m.loadTopoJson(square));
  // These texts are empty, not JSON, not a Topology, have no land object or arcs, hold a
  // non-number coordinate, use arc index 7 when only arc 0 exists, are cut in half, have a
  // trailing bracket, or nest 100000 arrays deep.
  const std::string bad[] = {
      "",
      "not json",
      "{}",
      "[1,2]",
      R"({"type":"FeatureCollection","features":[]})",
      R"({"type":"Topology","arcs":[],"objects":{}})",
      R"({"type":"Topology","arcs":[[[0,0],[1,"x"]]],"objects":{"land":{"type":"Polygon","arcs":[[0]]}}})",
      R"({"type":"Topology","arcs":[[[0,0],[5,0],[5,5]]],"objects":{"land":{"type":"Polygon","arcs":[[7]]}}})",
      square.substr(0, square.size() / 2),
      square + "]",
      R"({"type":"Topology","arcs":)" + std::string(100000, '[') + std::string(100000, ']') + "}",
  };
  for (const std::string& text : bad) EXPECT_FALSE(m.loadTopoJson(text)) << text.substr(0, 200);
  // The mask was loaded with the square before the refusals, so this checks that none of them
  // cleared or replaced it.
  EXPECT_TRUE(m.isLand(21, 11)) << "a refused text leaves the mask as it was";
}

TEST(ShippingLanes, RunAtSeaAndKeepVesselsToStarboard) {
  const tdw::LandMask& land = shippedLand();
  ASSERT_TRUE(land.loaded());
  const auto& lanes = tdw::LaneNetwork::world();
  ASSERT_GT(lanes.edges().size(), 100u);
  std::string failures;
  for (const auto& e : lanes.edges()) {
    EXPECT_FALSE(lanes.edgesAt(e.from).empty());
    // Each edge is sampled every half mile along its centre line (offset 0). The failure text
    // stops growing at about 400 characters, so the message stays readable even when many points
    // fall on land.
    for (double s = 0; s <= e.length; s += 0.5) {
      const tdw::LanePoint p = lanes.at(e, s, true, 0);
      if (land.isLand(p.lat, p.lon) && failures.size() < 400)
        failures += e.name + " at " + std::to_string(p.lat) + " " + std::to_string(p.lon) + "\n";
    }
  }
  EXPECT_TRUE(failures.empty()) << failures;

  // An offset moves the point a quarter turn to the right of the course, whichever way the vessel goes.
  for (const auto& e : lanes.edges()) {
    for (const bool forward : {true, false}) {
      double course = 0;
      const double s = e.length / 2;
      // The course comes back through the pointer. The side point is measured from the centre in
      // the same local flat projection that miles uses, and the test expects a bearing of course +
      // 90 within a degree at a distance of 1 mile within 0.02.
      const tdw::LanePoint centre = lanes.at(e, s, forward, 0, &course);
      const tdw::LanePoint side = lanes.at(e, s, forward, 1, nullptr);
      const double dlon = std::remainder(side.lon - centre.lon, 360.0) * std::cos(centre.lat * Pi / 180);
      const double bearing = std::atan2(dlon, side.lat - centre.lat) * 180 / Pi;
      EXPECT_NEAR(std::remainder(bearing - (course + 90), 360.0), 0, 1) << e.name;
      EXPECT_NEAR(miles(centre.lat, centre.lon, side.lat, side.lon), 1, 0.02) << e.name;
    }
  }
}

TEST(ShippedFleet, LiesAtSeaAndStaysAtSeaAsItMoves) {
  tdw::Simulation sim(shippedFleet(6000, 5));
  ASSERT_EQ(sim.vessels().size(), 6000u);
  EXPECT_EQ(onLand(sim), "");
  // The times are absolute from Start: 600 s, 1 h, then 3 h. Because before is taken again each
  // round, moved counts movement since the previous check, and over half of the 6000 must move.
  for (const std::uint32_t later : {600u, 3600u, 3u * 3600}) {
    std::vector<std::pair<double, double>> before;
    for (const auto& v : sim.vessels()) before.emplace_back(v.lat, v.lon);
    sim.advanceTo(Start + later);
    EXPECT_EQ(onLand(sim), "") << "after " << later << " s";
    int moved = 0;
    for (std::size_t i = 0; i < before.size(); ++i)
      moved += before[i] != std::make_pair(sim.vessels()[i].lat, sim.vessels()[i].lon);
    EXPECT_GT(moved, 3000) << "after " << later << " s";
  }
  // Aids to navigation must lie at sea as well as the vessels.
  for (const auto& a : sim.atons()) EXPECT_TRUE(sim.atSea(a.lat, a.lon)) << a.name;
}

TEST(ShippedFleet, MovesAlongItsCourses) {
  tdw::Simulation sim(shippedFleet(10000, 6));
  sim.advanceTo(Start + 60);
  std::vector<std::pair<double, double>> before;
  for (const auto& v : sim.vessels()) before.emplace_back(v.lat, v.lon);
  constexpr double Seconds = 300;
  sim.advanceTo(Start + 60 + static_cast<std::uint32_t>(Seconds));
  int underWay = 0, onCourse = 0, atSpeed = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    const auto& v = sim.vessels()[i];
    // Vessels are skipped when they are satellite-reported, slower than 5, or report at another
    // interval than the step. Here speed is used as knots: 12 knots over 300 s should run 1.0
    // mile, and runs from 0.8 to 1.2 pass.
    if (v.satellite || v.speed < 5 || v.reportInterval != tdw::Simulation::StepSeconds) continue;
    ++underWay;
    const double dlon = std::remainder(v.lon - before[i].second, 360.0) * std::cos(v.lat * Pi / 180);
    const double bearing = std::atan2(dlon, v.lat - before[i].first) * 180 / Pi;
    // The test counts a vessel as on course when its bearing from the earlier fix is within 10
    // degrees of its course, wrapped so that 355 against 5 counts as 10.
    onCourse += std::fabs(std::remainder(bearing - v.course, 360.0)) < 10;
    const double run = miles(before[i].first, before[i].second, v.lat, v.lon);
    atSpeed += std::fabs(run - v.speed * Seconds / 3600) < 0.2 * v.speed * Seconds / 3600;
  }
  ASSERT_GT(underWay, 2500);
  EXPECT_GT(onCourse, underWay * 85 / 100);
  EXPECT_GT(atSpeed, underWay * 85 / 100);
}

TEST(ShippedFleet, CrowdsTheLanesAndPortsRatherThanALatitudeBand) {
  tdw::Simulation sim(shippedFleet(20000, 42));
  struct Area {
    const char* name;
    double lat0, lat1, lon0, lon1;
    int least, most;
  };
  // Using the fleet size of 20000 as the upper limit leaves these boxes with no upper bound in
  // effect. No box crosses the antimeridian, so plain comparisons of longitude are enough.
  const Area areas[] = {
      {"English Channel", 49.6, 51.2, -5.5, 1.6, 80, 20000},
      {"Strait of Malacca", 1.0, 6.5, 95.0, 104.5, 200, 20000},
      {"Strait of Gibraltar", 35.7, 36.5, -6.0, -2.0, 50, 20000},
      {"China coast", 21.5, 31.5, 113.0, 123.0, 400, 20000},
      {"Tokyo Bay and its approaches", 34.5, 35.7, 139.0, 140.5, 50, 20000},
      {"Gulf of Finland", 59.0, 61.0, 20.0, 30.0, 40, 20000},
      {"off the Cape of Good Hope", -36.0, -33.0, 15.0, 25.0, 20, 20000},
      // Away from lanes and ports, where a band of latitudes would put thousands.
      {"South Pacific", -50.0, -30.0, -150.0, -110.0, 0, 10},
      {"Central North Atlantic", 20.0, 30.0, -50.0, -30.0, 0, 10},
      {"Sahara", 15.0, 30.0, -5.0, 30.0, 0, 0},
  };
  for (const Area& a : areas) {
    int n = 0;
    for (const auto& v : sim.vessels())
      n += v.lat >= a.lat0 && v.lat <= a.lat1 && v.lon >= a.lon0 && v.lon <= a.lon1;
    EXPECT_GE(n, a.least) << a.name;
    EXPECT_LE(n, a.most) << a.name;
  }
}

TEST(ShippedFleet, SomeLieMooredOrAtAnchorOffThePorts) {
  tdw::Simulation sim(shippedFleet(8000, 7));
  ASSERT_GT(sim.ports().size(), 500u);
  auto nearestPort = [&](double lat, double lon) {
    double best = 1e9;
    for (const auto& p : sim.ports()) best = std::min(best, miles(lat, lon, p.lat, p.lon));
    return best;
  };
  std::vector<std::size_t> still;
  for (std::size_t i = 0; i < sim.vessels().size(); ++i)
    if (sim.vessels()[i].navStatus == 5 || sim.vessels()[i].navStatus == 1) still.push_back(i);
  int moored = 0;
  for (const std::size_t i : still) {
    const auto& v = sim.vessels()[i];
    moored += v.navStatus == 5;
    EXPECT_EQ(v.speed, 0) << v.mmsi;
    // Moored at the quays, half a mile from where the water is nearest the port (within 3 miles of it);
    // anchored up to 5 miles off the water nearest the port (within 12 miles, further up a river the
    // chart does not show).
    EXPECT_LT(nearestPort(v.lat, v.lon), v.navStatus == 5 ? 3.6 : 12 * std::sqrt(2.0) + 6.6) << v.mmsi;
  }
  EXPECT_GT(moored, 800);
  EXPECT_GT(static_cast<int>(still.size()) - moored, 400);
  std::vector<std::pair<double, double>> before;
  for (const std::size_t i : still) before.emplace_back(sim.vessels()[i].lat, sim.vessels()[i].lon);
  sim.advanceTo(Start + 900);
  // Exact equality after 900 s: a vessel that lies still must not drift at all.
  for (std::size_t k = 0; k < still.size(); ++k)
    EXPECT_EQ(before[k], std::make_pair(sim.vessels()[still[k]].lat, sim.vessels()[still[k]].lon));
  ASSERT_FALSE(sim.atons().empty());
  // The limit for aids is 12·√2 + 5.1 ≈ 22.1 miles from the nearest port.
  for (const auto& a : sim.atons()) EXPECT_LT(nearestPort(a.lat, a.lon), 12 * std::sqrt(2.0) + 5.1) << a.name;
}

TEST(ServerPorts, ComeFromTheProgramFolder) {
  const auto ports = tdw::LoadDefaultPorts();
  ASSERT_GT(ports.size(), 500u);
  const auto rotterdam =
      std::find_if(ports.begin(), ports.end(), [](const tdw::SimPort& p) { return p.code == "NLRTM"; });
  ASSERT_NE(rotterdam, ports.end());
  EXPECT_EQ(rotterdam->name, "ROTTERDAM");
  EXPECT_NE(rotterdam->kind.find('C'), std::string::npos);
  // The test looks the port up by its code, then checks its name, that its kind contains 'C', and
  // its latitude within 0.2 degrees.
  EXPECT_NEAR(rotterdam->lat, 51.95, 0.2);
}

TEST(DataServerProgram, ReadsTheLandFileBesideItself) {
  // A copy of the program folder elsewhere: the server takes the land file beside it, not the build's.
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::filesystem::path from = TDW_PROGRAM_DIR;
  const std::filesystem::path to = folder.path().toStdString();
  // Only the binary, the land file and json.dat are copied. Any other data the server needs is
  // absent from the new folder.
  for (const char* name : {"tdw-dataserver", "land-10m.json", "json.dat"})
    std::filesystem::copy_file(from / name, to / name);
  QProcess p;
  // Port 0 on both HTTP and UDP lets the system pick free ports.
  p.start(QString::fromStdString((to / "tdw-dataserver").string()),
          {"--http-port", "0", "--udp-port", "0", "--count", "1000"});
  ASSERT_TRUE(p.waitForStarted(tdw::test::scaledMs(20000)));
  QByteArray out;
  while (!out.contains(" ports\n") && p.waitForReadyRead(tdw::test::scaledMs(20000))) out += p.readAllStandardOutput();
  p.terminate();
  p.waitForFinished(tdw::test::scaledMs(20000));
  // The log must name the copied land file by its full path in the temporary folder.
  EXPECT_TRUE(out.contains(("land from " + (to / "land-10m.json").string()).c_str())) << out.toStdString();
}

}  // namespace

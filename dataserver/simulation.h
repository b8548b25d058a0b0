// The stand-in server's fleet: vessels and aids to navigation drawn from a seed and moved by course and
// speed in steps of simulated time, so that the same seed and the same clock give the same traffic. Most of
// the fleet follows the main shipping lanes; the rest lies moored or at anchor off the ports, works the waters
// near them (tugs, pilots, ferries, fishing and pleasure craft) or keeps to open sea. With a land mask no vessel
// is placed on land or moves onto it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dataserver/landmask.h"
#include "dataserver/lanes.h"

namespace tdw {

struct SimPort {
  std::string code;  // UN/LOCODE without the blank, e.g. "NLRTM"
  std::string name;  // upper case, 8-bit characters
  double lat = 0, lon = 0;
  std::string kind;  // letters of ports.json item 5: "C" cargo, "P" passenger, "I" inland, "O" offshore
};

// Ports from "ports.json" (an array of arrays: 0 code, 1 latitude, 2 longitude, 5 kind, 11 name). Empty when
// the file is missing or holds no usable entry.
std::vector<SimPort> LoadPortsJson(const std::filesystem::path& file);
std::vector<SimPort> LoadPortsJsonText(std::string_view json);
// A small fixed list of large ports, used when no port file is at hand.
std::vector<SimPort> BuiltinPorts();
// The shipped port list: ports.json of the json.dat beside the running program, else of the build's program
// folder. Empty when neither is readable.
std::vector<SimPort> LoadDefaultPorts();

struct SimVessel {
  // Static data.
  std::uint32_t mmsi = 0;
  std::uint32_t imo = 0;
  std::string name, callSign, destination, destPort;  // 8-bit characters
  std::uint8_t shipType = 0;
  std::uint16_t dimA = 0, dimB = 0;  // 10 bits each on the wire
  std::uint8_t dimC = 0, dimD = 0;   // 6 bits each
  std::uint8_t draught = 0;          // 0.1 m
  std::uint32_t eta = 0;             // AIS packing
  bool sart = false;
  bool satellite = false;  // reports reach the server by satellite
  // Last reported position and motion.
  double lat = 0, lon = 0;
  double course = 0;  // degrees
  double speed = 0;   // knots
  std::uint16_t heading = 511;
  std::uint8_t navStatus = 0;
  std::int8_t rot = 0;  // AIS encoding, -128 = not available
  std::uint32_t reportTime = 0;  // Unix seconds of the last position report
  std::uint32_t staticTime = 0;  // Unix seconds of the last change of the static data
  std::uint32_t reportInterval = 30;

  // How the simulation moves the vessel; not part of any report.
  // River: an inland craft on the river network (Simulation::Options::rivers); its lane fields name an edge
  // of that network.
  enum class Role : std::uint8_t { Roaming, Lane, Moored, Anchored, River };
  Role role = Role::Roaming;
  std::int32_t lane = -1;    // edge of LaneNetwork::world(), or of the river network for River
  double laneAt = 0;         // miles from the edge's start
  bool laneForward = true;   // towards the edge's end
  double laneSide = 0;       // distance to starboard of the centre line, as a share of the lane's width
  double homeLat = 0, homeLon = 0;
  double homeRadius = 0;     // a roaming vessel keeps within this many miles of home
  std::int32_t port = -1;    // the port (of Simulation::ports()) a vessel lying still lies in
};

struct SimAton {
  std::uint32_t mmsi = 0;
  std::string name;
  double lat = 0, lon = 0;
  std::uint16_t dimA = 0, dimB = 0;
  std::uint8_t dimC = 0, dimD = 0;
  std::uint8_t atonType = 0;  // 0..31
  std::uint8_t epfd = 1;      // 0..15
  std::uint32_t reportTime = 0;
};

class Simulation {
 public:
  static constexpr std::uint32_t StepSeconds = 30;

  // Where a port's vessels lie: the nearest water to the port's position (the berths) and a clear spot off it
  // towards open sea (the anchorage). Ports without water near them take no sea-going vessels.
  struct PortSite {
    double berthLat = 0, berthLon = 0;
    double anchorLat = 0, anchorLon = 0;
    double weight = 0;  // share of the port traffic; 0 = no water near the port
    bool quays = false;  // the water reaches the port (within 3 miles): vessels lie moored there
    // Miles from the berths within which the port's vessels lie, at the quays or at anchor.
    double radius = 0;
    // An inland port by the river network (Options::rivers): its inland craft lie by the bank at the fairway's
    // place nearest to it.
    bool river = false;
    LaneNetwork::Place fairway;
    double riverLat = 0, riverLon = 0;
  };
  static constexpr std::size_t MaxVessels = 200000;

  struct Options {
    std::size_t vesselCount = 20000;
    std::uint64_t seed = 1;
    std::uint32_t startTime = 0;  // Unix seconds at which the fleet is created
    const LandMask* land = nullptr;
    std::vector<SimPort> ports;  // empty = BuiltinPorts()
    // Navigable rivers (see dataserver/fairway.h); with them part of the fleet is inland craft sailing
    // along them between the river ports. Must outlive the simulation.
    const LaneNetwork* rivers = nullptr;
  };

  explicit Simulation(Options options);

  // Moves the fleet forward to `now` (never backwards) in steps of StepSeconds.
  void advanceTo(std::uint32_t now);
  std::uint32_t time() const { return time_; }

  const std::vector<SimVessel>& vessels() const { return vessels_; }
  const std::vector<SimAton>& atons() const { return atons_; }
  const std::vector<SimPort>& ports() const { return ports_; }
  // One for each port.
  const std::vector<PortSite>& sites() const { return sites_; }
  const SimVessel* findMmsi(std::uint32_t mmsi) const;
  const SimVessel* findImo(std::uint32_t imo) const;
  bool atSea(double lat, double lon) const;
  // The water nearest to a point within `maxMiles`, searched ring by ring a mile apart; with `needClear`
  // clear of the coast too. False, the point unchanged, when there is none.
  bool findWater(double& lat, double& lon, double maxMiles, bool needClear) const;
  // The network of the inland craft (Options::rivers), or null.
  const LaneNetwork* rivers() const { return options_.rivers; }

 private:
  void step();
  void moveOnLane(SimVessel& v, double miles, std::uint64_t& rng);
  void moveRoaming(SimVessel& v, double miles, std::uint64_t& rng);
  SimVessel makeVessel(std::size_t index);
  bool isInland(std::size_t index) const;
  void makeInland(SimVessel& v, std::size_t index);
  void placeVessel(SimVessel& v, std::uint64_t& rng, int roleDraw);
  bool placeOnLane(SimVessel& v, std::uint64_t& rng);
  void placeRoaming(SimVessel& v, std::uint64_t& rng, double homeLat, double homeLon, double radius);
  void placeOffshore(SimVessel& v, std::uint64_t& rng);
  const PortSite* pickSite(std::uint64_t& rng) const;
  void lieInPort(SimVessel& v, const PortSite& site);
  void setVoyage(SimVessel& v, std::uint64_t& rng);
  void prepareSites();
  void prepareRivers();
  bool clear(double lat, double lon) const;
  bool seaPath(double lat0, double lon0, double lat1, double lon1, bool needClear) const;

  Options options_;
  std::vector<SimPort> ports_;
  std::vector<PortSite> sites_;      // one for each port
  std::vector<double> siteCumulative_;  // running sum of the site weights
  std::vector<double> laneCumulative_;  // running sum of the lanes' traffic (length times weight)
  std::vector<double> riverCumulative_;  // running sum of the river edges' lengths
  std::vector<std::size_t> riverPorts_;  // inland ports along the rivers, indexes of ports_
  std::vector<SimVessel> vessels_;
  std::vector<SimAton> atons_;
  std::unordered_map<std::uint32_t, std::size_t> byMmsi_;
  std::unordered_map<std::uint32_t, std::size_t> byImo_;
  std::uint32_t time_ = 0;
  std::uint64_t steps_ = 0;
};

// A vessel's report age in whole minutes at `now`.
inline std::uint32_t AgeMinutes(std::uint32_t reportTime, std::uint32_t now) {
  return now > reportTime ? (now - reportTime) / 60 : 0;
}

}  // namespace tdw

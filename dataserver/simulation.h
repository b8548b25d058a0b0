// The stand-in server's fleet: vessels and aids to navigation drawn from a seed and moved by course and
// speed in steps of simulated time, so that the same seed and the same clock give the same traffic.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "dataserver/landmask.h"

namespace tdw {

struct SimPort {
  std::string code;  // UN/LOCODE without the blank, e.g. "NLRTM"
  std::string name;  // upper case, 8-bit characters
  double lat = 0, lon = 0;
};

// Ports from "ports.json" (an array of arrays: 0 code, 1 latitude, 2 longitude, 11 name). Empty when the file
// is missing or holds no usable entry.
std::vector<SimPort> LoadPortsJson(const std::filesystem::path& file);
// A small fixed list of large ports, used when no port file is at hand.
std::vector<SimPort> BuiltinPorts();
// The shipped port list of the source tree, when the build knows where it is; else an empty path.
std::filesystem::path DefaultPortsFile();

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
  static constexpr std::size_t MaxVessels = 200000;

  struct Options {
    std::size_t vesselCount = 20000;
    std::uint64_t seed = 1;
    std::uint32_t startTime = 0;  // Unix seconds at which the fleet is created
    const LandMask* land = nullptr;
    std::vector<SimPort> ports;  // empty = BuiltinPorts()
  };

  explicit Simulation(Options options);

  // Moves the fleet forward to `now` (never backwards) in steps of StepSeconds.
  void advanceTo(std::uint32_t now);
  std::uint32_t time() const { return time_; }

  const std::vector<SimVessel>& vessels() const { return vessels_; }
  const std::vector<SimAton>& atons() const { return atons_; }
  const std::vector<SimPort>& ports() const { return ports_; }
  const SimVessel* findMmsi(std::uint32_t mmsi) const;
  const SimVessel* findImo(std::uint32_t imo) const;
  bool atSea(double lat, double lon) const;

 private:
  void step();
  SimVessel makeVessel(std::size_t index);
  void placeAtSea(SimVessel& v, std::uint64_t& rng, bool nearPort);
  void setVoyage(SimVessel& v, std::uint64_t& rng);

  Options options_;
  std::vector<SimPort> ports_;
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

// What the information-script kinds of the stand-in server share: the fleet as it was when the server
// started (so that histories stay put while the vessels move on), the ports and their neighbours, the
// notification zones, the registry particulars every vessel is given and the port calls it made before,
// the country table, and small readers of the request's JSON.
//
// Everything is drawn from the seed: the same seed, vessel count and clock give the same answers. The
// context is built once per server (MakeInfoContext) and only read afterwards, so request threads share
// it without a lock; the kinds that keep changing state (notifications) hold their own. The sea routes and
// the passages between ports are made on first use: a once-flag and a mutex guard them.
#pragma once
#include <cjson/cJSON.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/wire.h"
#include "dataserver/simulation.h"

namespace tdw {

class DataServer;
class SeaRoutes;

namespace info {

inline constexpr std::uint32_t Hour = 3600;
inline constexpr std::uint32_t Day = 86400;

// A deterministic stream of numbers (splitmix64).
class Rng {
 public:
  explicit Rng(std::uint64_t state) : s_(state) {}
  std::uint64_t next();
  // Uniform in [0, n); 0 when n is 0.
  std::uint32_t below(std::uint32_t n) { return n ? static_cast<std::uint32_t>(next() % n) : 0; }
  double uniform(double lo, double hi);
  bool chance(double p) { return uniform(0, 1) < p; }
  template <class T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(static_cast<std::uint32_t>(N))];
  }

 private:
  std::uint64_t s_;
};
std::uint64_t Mix(std::uint64_t a, std::uint64_t b);

// Great-circle distance in kilometres.
double DistanceKm(double lat1, double lon1, double lat2, double lon2);
double NormalizeLon(double lon);

// Country records by maritime identification digits, read from cinfo.json of the shipped json.dat in the
// program folder, else a small built-in list.
class Countries {
 public:
  Countries();
  // The country's name, or "" for digits without a record.
  std::string name(int mid) const;
  std::string iso(int mid) const;
  // The main digits of a two-letter country code, or 0.
  int midOfIso(const std::string& iso) const;

 private:
  struct Record {
    std::string name, iso;
    int main = 0;
  };
  std::unordered_map<int, Record> byMid_;
  std::unordered_map<std::string, int> byIso_;
};

// A notification zone: a transit zone (type 1) or the zone of a port (type 2).
struct Zone {
  int id = 0;
  int type = 0;
  int mid = 0;
  std::string name;
  std::string locode;  // port zones only
  double lat = 0, lon = 0;
  double radiusKm = 0;
};
inline constexpr int TransitZone = 1;
inline constexpr int PortZone = 2;
inline constexpr int PortZoneBase = 1000;  // port zone IDs: this plus the port's index

// One stay in a port: entered at `in`, left at `out` (0 while the vessel is still there).
struct PortCall {
  std::size_t port = 0;
  std::uint32_t in = 0, out = 0;
};

// A line of points with the miles run to each from the first.
struct Way {
  std::vector<LanePoint> points;
  std::vector<double> miles;  // the last is the way's length
  void add(const LanePoint& p);
  double length() const { return miles.empty() ? 0 : miles.back(); }
  // The point `run` miles on (clamped to the way), and the course there.
  LanePoint at(double run, double* course) const;
};

// The way a vessel sailed from one port to the next: from the place it lay in the first onto the way
// between the two ports' berths (shared by every vessel that sails it), and off it to the place it came
// to lie in the second.
struct Passage {
  LanePoint from, to;
  std::shared_ptr<const Way> between;
  double lead = 0, tail = 0;  // miles from `from` onto the way, and off it to `to`
  double length() const { return lead + between->length() + tail; }
  LanePoint at(double run, double* course) const;
};

struct Company {
  std::string name, address, phone, fax, email, web;
  int mid = 0;  // the country of its seat
};

struct FormerName {
  std::string name, country, iso, port, owner;
  int year = 0, gt = 0;
};

// The registry record of a vessel with an IMO number.
struct Particulars {
  std::string typeText, typeCode;  // a vessel type of types.json
  int category = 0;                // ShipCategory
  int built = 0;
  double loa = 0, lengthRegistered = 0, lengthBp = 0;
  double breadthMax = 0, breadthMoulded = 0, breadthRegistered = 0, depth = 0, draught = 0;
  int gt = 0, dwt = 0, nt = 0, displacement = 0;
  int teu = 0, grain = 0, bale = 0;
  double crudeCapacity = 0, ballastWater = 0, freshWater = 0, fuel = 0;
  std::string cargoHolds, hatchways, liftingEquipment;
  std::string hullType, hullMaterial;
  int decks = 0, bulkheads = 0, watertightCompartments = 0;
  double serviceSpeed = 0;
  std::string engineType, engineBuilder, engineModel, fuelType, propeller;
  int enginePower = 0;
  std::string classedBy1, classedBy2, piInsurer1, piInsurer2;
  std::string registryPort;
  Company manager, owner;
  std::string builder, placeOfBuild, yardNumber;
  std::vector<FormerName> history;  // oldest first; the last one is the present name
};

// What a picture or a type text makes of a vessel.
enum ShipCategory {
  CatContainer, CatBulk, CatGeneral, CatReefer, CatRoRo, CatVehicles, CatTanker, CatChemical, CatGas,
  CatPassenger, CatCruise, CatFerry, CatFastFerry, CatFishing, CatTug, CatDredger, CatOffshore, CatService,
  CatPilot, CatSailing, CatYacht, CatNaval, CatOther
};
ShipCategory CategoryOf(const SimVessel& v);
// The vessel type the registry gives: its name and its code in types.json ("A33A").
void VesselType(const SimVessel& v, std::string* text, std::string* code);
// Inland craft, which report the inland AIS data as well: the craft of the rivers, and the tugs, push boats
// and harbour craft without an IMO number under the flag of a country that issues European vessel numbers.
bool IsInlandCraft(const SimVessel& v);

class InfoContext {
 public:
  // Takes the fleet as it stands now: its positions become the start of every vessel's history.
  explicit InfoContext(DataServer& server);
  ~InfoContext();

  std::uint64_t seed() const { return seed_; }
  std::uint32_t epoch() const { return epoch_; }
  const Countries& countries() const { return countries_; }
  const std::vector<SimPort>& ports() const { return ports_; }
  int portMid(std::size_t port) const { return port < portMids_.size() ? portMids_[port] : 0; }
  // The port of a UN/LOCODE (with or without the blank after the country), or -1.
  long findPort(const std::string& locode) const;

  // Every zone in ascending ID.
  const std::vector<Zone>& zones() const { return zones_; }
  const Zone* findZone(int id) const;
  // The transit zones alone, in ascending ID.
  std::vector<const Zone*> transitZones() const;

  // A number stream for one vessel and one purpose.
  Rng rng(std::uint32_t mmsi, std::uint64_t purpose) const { return Rng(Mix(Mix(seed_, mmsi), purpose)); }

  // The registry record; null for vessels without an IMO number.
  std::unique_ptr<Particulars> particulars(const SimVessel& v) const;
  // Only the tonnages, cheaper (the same numbers as particulars()).
  bool tonnage(const SimVessel& v, int* gt, int* dwt) const;

  // Port calls, newest first: generated back in time until one began before `notBefore` or `maxCalls`
  // are there. The first calls are the same whatever the bounds. A vessel that lay still when the server
  // started is in its port (the newest call has no exit); one under way left the port nearest to it, as
  // long before as the run from there takes. Sea-going vessels call at ports with water near them, inland
  // craft at the ports of their rivers.
  std::vector<PortCall> portCalls(const SimVessel& v, std::uint32_t notBefore, std::size_t maxCalls) const;

  // Whether the vessel lies in a port now (moored or at anchor in its approaches), and since when.
  bool inPort(const SimVessel& v, std::size_t* port, std::uint32_t* since) const;

  // Where the vessel lay during a call: at the quays or at the anchorage of a sea port, by the bank of a
  // river port. The vessel's present call (it lies in port now) is where it lies.
  LanePoint callPlace(const SimVessel& v, const PortCall& call) const;
  // Miles from a port's berths within which the vessel lies while in it.
  double portRadius(const SimVessel& v, std::size_t port) const;
  // The way from the place of one call to the place of the next: by the sea routes for sea-going vessels,
  // along the river network for inland craft. Kept once made; call under the fleet's lock.
  Passage passage(const Simulation& sim, const SimVessel& v, const PortCall& from, const PortCall& to) const;
  // The fleet's sea routes, made on first use from the fleet's land; call under the fleet's lock.
  const SeaRoutes& seaRoutes(const Simulation& sim) const;

  // Where the vessel was when the server started; null for an MMSI the fleet did not have.
  struct Start {
    double lat = 0, lon = 0, speed = 0;
    std::size_t home = 0;  // the port it lies in, else the port nearest to it
    double homeKm = 1e9;
    bool inPort = false;   // lay still in port `home`
    bool river = false;    // an inland craft of the river network
  };
  const Start* start(std::uint32_t mmsi) const;

 private:
  std::uint64_t seed_ = 0;
  std::uint32_t epoch_ = 0;
  Countries countries_;
  std::vector<SimPort> ports_;
  std::vector<int> portMids_;
  std::vector<Simulation::PortSite> sites_;
  // Of every port, the nearest ports a sea-going vessel may call at, and the nearest river ports, the nearest
  // first.
  std::vector<std::vector<std::size_t>> neighbours_, riverNeighbours_;
  std::unordered_map<std::string, std::size_t> portByCode_;
  std::vector<Zone> zones_;
  std::unordered_map<std::uint32_t, Start> start_;
  // Made on first use by request threads: the sea routes once, the passages as they are asked for.
  mutable std::once_flag routesOnce_;
  mutable std::unique_ptr<SeaRoutes> routes_;
  mutable std::mutex passagesMutex_;
  mutable std::map<std::tuple<bool, std::size_t, std::size_t>, std::shared_ptr<const Way>> passages_;
};

std::shared_ptr<const InfoContext> MakeInfoContext(DataServer& server);

// The positions a vessel passed on its way to where it is now, at every multiple of its report interval
// after `begin` and before `end`, and at `end` itself (at most its last report), oldest first. They follow
// its port calls: still in port between arrival and departure, under way between ports; since its last
// departure a walk back from its present state that ends in that port. Call it on the fleet under its lock.
std::vector<wire::TrackRecord> ReconstructTrack(const InfoContext& ctx, const Simulation& sim, const SimVessel& v,
                                                std::uint32_t begin, std::uint32_t end);

// ---- reading the request ------------------------------------------------------------------------

// A whole number within [lo, hi], or nothing when the member is missing, no number, not whole or outside.
std::optional<std::int64_t> IntMember(const cJSON* object, const char* key, std::int64_t lo, std::int64_t hi);
std::optional<double> NumberMember(const cJSON* object, const char* key);
// The string member, or null.
const char* StringMember(const cJSON* object, const char* key);
// A boolean member: JSON true or false, or a number (not 0 = true).
std::optional<bool> BoolMember(const cJSON* object, const char* key);

// The vessel a query names by "IMO" and "MMSI": by MMSI first (numbers outside the MMSI range are
// passed over), else by a valid IMO number.
const SimVessel* FindVessel(const Simulation& sim, const cJSON* query);
// A copy of that vessel, taken under the fleet's lock (the fleet moves on as soon as it is released).
std::optional<SimVessel> QueriedVessel(DataServer& server, const cJSON* query);

bool ValidImo(std::int64_t imo);
std::string Upper(std::string s);

}  // namespace info
}  // namespace tdw

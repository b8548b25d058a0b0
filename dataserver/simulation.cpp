#include "dataserver/simulation.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <unordered_set>

namespace tdw {
namespace {

constexpr double Pi = 3.14159265358979323846;

std::uint64_t splitmix(std::uint64_t& s) {
  std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
// A uniform number in [0, n).
std::uint32_t below(std::uint64_t& s, std::uint32_t n) { return n ? static_cast<std::uint32_t>(splitmix(s) % n) : 0; }
double uniform(std::uint64_t& s, double lo, double hi) {
  return lo + (hi - lo) * (static_cast<double>(splitmix(s) >> 11) / 9007199254740992.0);
}
std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
  std::uint64_t s = a ^ (b * 0xD6E8FEB86659FD93ull);
  return splitmix(s);
}

// Maritime identification digits of common flags.
constexpr std::uint16_t Mids[] = {
    209, 210, 212, 215, 219, 220, 224, 225, 226, 227, 228, 229, 230, 232, 235, 236, 238, 240, 241, 244, 245,
    246, 248, 249, 255, 256, 257, 258, 259, 261, 265, 266, 269, 271, 273, 303, 304, 305, 308, 309, 311, 316,
    338, 351, 352, 353, 354, 355, 356, 357, 366, 367, 368, 369, 370, 371, 372, 373, 374, 377, 403, 412, 413,
    414, 416, 419, 422, 431, 432, 440, 441, 445, 447, 461, 470, 477, 503, 511, 512, 518, 525, 533, 538, 548,
    563, 564, 565, 566, 567, 574, 576, 577, 601, 636, 637, 671, 710, 725, 735};

constexpr const char* NameFirst[] = {
    "NORDIC", "OCEAN",  "SEA",    "ATLANTIC", "PACIFIC", "GOLDEN", "SILVER", "BLUE",   "NORTHERN", "SOUTHERN",
    "EASTERN", "WESTERN", "STAR",  "MAERSK",  "EVER",    "CAPE",   "GREEN",  "ARCTIC", "CORAL",    "BALTIC",
    "ISLAND", "HARBOUR", "GRAND", "ROYAL",    "SPIRIT OF", "PRIDE OF", "QUEEN", "KING",  "LADY",     "ALPHA",
    "DELTA",  "POLAR",   "MARE",  "STELLA",   "AURORA",  "VIKING", "HANSA",  "IONIAN", "AEGEAN",   "CASPIAN"};
constexpr const char* NameSecond[] = {
    "VOYAGER", "TRADER", "PIONEER", "HARMONY", "EXPLORER", "SPIRIT", "FORTUNE", "HORIZON", "WIND",  "WAVE",
    "GLORY",   "DAWN",   "BREEZE",  "PEARL",   "FALCON",   "EAGLE",  "CARRIER", "LEADER",  "ACE",   "LION",
    "TIGER",   "ROSE",   "LILY",    "MARINER", "NAVIGATOR", "CROWN", "DREAM",   "HOPE",    "UNITY", "ENDEAVOUR"};

struct TypeProfile {
  std::uint8_t type;
  int weight;
  double minLen, maxLen, minSpeed, maxSpeed;
  bool imo;
};
constexpr TypeProfile Profiles[] = {
    {70, 300, 90, 400, 10, 20, true},  {71, 10, 90, 300, 10, 18, true},  {79, 30, 80, 250, 9, 16, true},
    {80, 150, 100, 330, 10, 15, true}, {81, 20, 100, 300, 10, 15, true}, {82, 8, 100, 300, 10, 15, true},
    {84, 4, 100, 280, 10, 15, true},   {60, 60, 50, 340, 14, 24, true},  {69, 20, 40, 200, 12, 22, true},
    {30, 90, 15, 70, 2, 10, false},    {52, 40, 20, 45, 5, 12, false},   {31, 10, 20, 40, 5, 10, false},
    {37, 60, 8, 35, 4, 20, false},     {36, 50, 8, 28, 3, 9, false},     {40, 10, 25, 60, 25, 35, true},
    {50, 10, 15, 25, 8, 18, false},    {35, 8, 60, 250, 10, 25, false},  {90, 20, 20, 120, 5, 14, false},
    {0, 20, 10, 100, 2, 12, false},    {33, 8, 40, 120, 3, 10, true},    {55, 6, 20, 50, 10, 25, false},
};

double normLon(double lon) {
  while (lon >= 180) lon -= 360;
  while (lon < -180) lon += 360;
  return lon;
}

std::uint32_t imoWithCheck(std::uint32_t six) {
  std::uint32_t sum = 0, x = six;
  for (int w = 2; w <= 7; ++w) {
    sum += (x % 10) * w;
    x /= 10;
  }
  return six * 10 + sum % 10;
}

std::uint32_t packEta(int month, int day, int hour, int minute) {
  return static_cast<std::uint32_t>(month * 65536 + day * 2048 + hour * 64 + minute);
}

}  // namespace

std::vector<SimPort> LoadPortsJson(const std::filesystem::path& file) {
  std::vector<SimPort> ports;
  std::ifstream in(file, std::ios::binary);
  if (!in) return ports;
  std::ostringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_ParseWithLength(text.data(), text.size()), cJSON_Delete);
  if (!cJSON_IsArray(root.get())) return ports;
  for (const cJSON* e = root->child; e; e = e->next) {
    if (!cJSON_IsArray(e) || cJSON_GetArraySize(e) < 12) continue;
    const cJSON* code = cJSON_GetArrayItem(e, 0);
    const cJSON* lat = cJSON_GetArrayItem(e, 1);
    const cJSON* lon = cJSON_GetArrayItem(e, 2);
    const cJSON* name = cJSON_GetArrayItem(e, 11);
    if (!cJSON_IsString(code) || !cJSON_IsNumber(lat) || !cJSON_IsNumber(lon) || !cJSON_IsString(name)) continue;
    if (!*name->valuestring || std::fabs(lat->valuedouble) >= 85 || std::fabs(lon->valuedouble) > 180) continue;
    SimPort p;
    p.code = code->valuestring;
    p.lat = lat->valuedouble;
    p.lon = lon->valuedouble;
    // Names go on the wire as 8-bit text: keep ASCII, upper case.
    for (const char* c = name->valuestring; *c; ++c) {
      const unsigned char u = static_cast<unsigned char>(*c);
      if (u < 0x80) p.name += static_cast<char>(u >= 'a' && u <= 'z' ? u - 32 : u);
    }
    if (!p.name.empty()) ports.push_back(std::move(p));
  }
  return ports;
}

std::vector<SimPort> BuiltinPorts() {
  return {
      {"NLRTM", "ROTTERDAM", 51.95, 4.05},      {"BEANR", "ANTWERP", 51.30, 4.28},
      {"DEHAM", "HAMBURG", 53.54, 9.97},        {"GBFXT", "FELIXSTOWE", 51.95, 1.33},
      {"FRLEH", "LE HAVRE", 49.48, 0.10},       {"ESALG", "ALGECIRAS", 36.13, -5.43},
      {"ITGOA", "GENOA", 44.40, 8.91},          {"GRPIR", "PIRAEUS", 37.94, 23.62},
      {"TRIST", "ISTANBUL", 41.01, 28.98},      {"EGPSD", "PORT SAID", 31.26, 32.31},
      {"AEJEA", "JEBEL ALI", 25.01, 55.06},     {"INBOM", "MUMBAI", 18.95, 72.85},
      {"LKCMB", "COLOMBO", 6.95, 79.84},        {"SGSIN", "SINGAPORE", 1.26, 103.84},
      {"CNSHA", "SHANGHAI", 31.23, 121.49},     {"HKHKG", "HONG KONG", 22.29, 114.16},
      {"KRPUS", "BUSAN", 35.10, 129.04},        {"JPTYO", "TOKYO", 35.62, 139.79},
      {"AUSYD", "SYDNEY", -33.86, 151.21},      {"USLAX", "LOS ANGELES", 33.73, -118.26},
      {"USSEA", "SEATTLE", 47.60, -122.34},     {"PAPTY", "PANAMA", 8.95, -79.53},
      {"USNYC", "NEW YORK", 40.68, -74.04},     {"USHOU", "HOUSTON", 29.73, -95.27},
      {"BRSSZ", "SANTOS", -23.96, -46.30},      {"ARBUE", "BUENOS AIRES", -34.60, -58.37},
      {"ZACPT", "CAPE TOWN", -33.91, 18.43},    {"NGLOS", "LAGOS", 6.44, 3.39},
      {"NOOSL", "OSLO", 59.90, 10.74},          {"SEGOT", "GOTHENBURG", 57.69, 11.90},
      {"FIHEL", "HELSINKI", 60.16, 24.95},      {"PLGDN", "GDANSK", 54.40, 18.67},
  };
}

std::filesystem::path DefaultPortsFile() {
#ifdef TDW_DATASERVER_SOURCE_DIR
  const std::filesystem::path p = std::filesystem::path(TDW_DATASERVER_SOURCE_DIR) / "data" / "json" / "ports.json";
  std::error_code ec;
  if (std::filesystem::is_regular_file(p, ec)) return p;
#endif
  return {};
}

Simulation::Simulation(Options options) : options_(std::move(options)) {
  ports_ = options_.ports.empty() ? BuiltinPorts() : options_.ports;
  // Ports at sea level in the middle of a land cell are fine; only their order must be fixed.
  std::sort(ports_.begin(), ports_.end(), [](const SimPort& a, const SimPort& b) { return a.code < b.code; });
  // Report times count back from here, so the clock must lie well past 1970.
  time_ = std::max<std::uint32_t>(options_.startTime, 86400 * 365);
  const std::size_t count = std::min(options_.vesselCount, MaxVessels);
  vessels_.reserve(count);
  std::unordered_set<std::uint32_t> used;
  for (std::size_t i = 0; i < count; ++i) {
    SimVessel v = makeVessel(i);
    std::uint64_t rng = mix(options_.seed, i + 0x51ED);
    while (!used.insert(v.mmsi).second) v.mmsi = (v.mmsi / 1000000) * 1000000 + below(rng, 1000000);
    if (v.imo) {
      while (byImo_.count(v.imo)) v.imo = imoWithCheck(100000 + below(rng, 899999));
      byImo_[v.imo] = 0;  // taken; the index is set once the fleet is sorted
    }
    vessels_.push_back(std::move(v));
  }
  // In MMSI order, as the snapshots list them: the viewer's store then keeps its ordered walk without sorting.
  std::sort(vessels_.begin(), vessels_.end(), [](const SimVessel& a, const SimVessel& b) { return a.mmsi < b.mmsi; });
  for (std::size_t i = 0; i < vessels_.size(); ++i) {
    byMmsi_[vessels_[i].mmsi] = i;
    if (vessels_[i].imo) byImo_[vessels_[i].imo] = i;
  }
  // Aids to navigation: two or three at the approach of each port, as many as the fleet's size warrants.
  std::uint64_t rng = mix(options_.seed, 0xA7011);
  const std::size_t atonPorts = std::min(ports_.size(), std::max<std::size_t>(8, count / 50));
  for (std::size_t p = 0; p < atonPorts; ++p) {
    const SimPort& port = ports_[p * ports_.size() / atonPorts];
    const int n = 2 + static_cast<int>(below(rng, 2));
    for (int k = 0; k < n; ++k) {
      SimAton a;
      const std::uint16_t mid = Mids[below(rng, std::size(Mids))];
      a.mmsi = 990000000u + mid * 10000u + static_cast<std::uint32_t>(atons_.size() % 10000);
      for (int tries = 0; tries < 20; ++tries) {
        a.lat = port.lat + uniform(rng, -0.15, 0.15);
        a.lon = normLon(port.lon + uniform(rng, -0.15, 0.15));
        if (atSea(a.lat, a.lon)) break;
      }
      static constexpr const char* Kinds[] = {"BUOY", "LIGHT BUOY", "FAIRWAY BUOY", "APPROACH LIGHT BUOY NO."};
      a.name = port.name + " " + Kinds[below(rng, std::size(Kinds))] + " " + std::to_string(k + 1);
      a.atonType = static_cast<std::uint8_t>(below(rng, 32));
      a.epfd = static_cast<std::uint8_t>(1 + below(rng, 3));
      a.dimA = a.dimB = static_cast<std::uint16_t>(1 + below(rng, 3));
      a.dimC = a.dimD = static_cast<std::uint8_t>(1 + below(rng, 2));
      a.reportTime = time_ - below(rng, 180);
      atons_.push_back(std::move(a));
    }
  }
}

bool Simulation::atSea(double lat, double lon) const {
  if (!(lat > -78 && lat < 80)) return false;
  return !(options_.land && options_.land->isLand(lat, lon));
}

void Simulation::placeAtSea(SimVessel& v, std::uint64_t& rng, bool nearPort) {
  for (int tries = 0; tries < 60; ++tries) {
    double lat, lon;
    if (nearPort && !ports_.empty()) {
      const SimPort& p = ports_[below(rng, static_cast<std::uint32_t>(ports_.size()))];
      const double spread = tries < 30 ? 0.6 : 2.0;
      lat = p.lat + uniform(rng, -spread, spread);
      lon = normLon(p.lon + uniform(rng, -spread, spread));
    } else {
      lat = uniform(rng, -60, 72);
      lon = uniform(rng, -180, 180);
    }
    if (atSea(lat, lon)) {
      v.lat = lat;
      v.lon = lon;
      return;
    }
  }
  // A mask without sea near here: the middle of an ocean.
  v.lat = uniform(rng, -40, -10);
  v.lon = uniform(rng, -140, -100);
}

void Simulation::setVoyage(SimVessel& v, std::uint64_t& rng) {
  const SimPort& dest = ports_[below(rng, static_cast<std::uint32_t>(ports_.size()))];
  v.destination = dest.name.substr(0, 20);
  v.destPort = dest.code;
  // ETA: a few days after the current simulated time.
  const std::time_t eta = static_cast<std::time_t>(time_) + 3600 * (6 + below(rng, 14 * 24));
  std::tm tm{};
  gmtime_r(&eta, &tm);
  v.eta = packEta(tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min - tm.tm_min % 15);
  if (below(rng, 20) == 0) v.eta = 0;  // not given
}

SimVessel Simulation::makeVessel(std::size_t index) {
  std::uint64_t rng = mix(options_.seed, index);
  SimVessel v;
  const std::uint16_t mid = Mids[below(rng, std::size(Mids))];
  const bool isSart = index % 9973 == 17;  // a few in any fleet of some size
  if (isSart) {
    v.mmsi = 970000000u + static_cast<std::uint32_t>(below(rng, 1000000));
    v.sart = true;
    v.navStatus = (index / 9973) % 3 == 2 ? 15 : 14;
    v.speed = uniform(rng, 0, 1.5);
    v.course = uniform(rng, 0, 359);
    v.heading = 511;
    v.rot = -128;
    placeAtSea(v, rng, true);
    v.reportInterval = 60;
    v.reportTime = time_ - below(rng, 60);
    v.staticTime = time_;
    return v;
  }
  v.mmsi = mid * 1000000u + static_cast<std::uint32_t>(below(rng, 1000000));
  int total = 0;
  for (const auto& p : Profiles) total += p.weight;
  int pick = static_cast<int>(below(rng, static_cast<std::uint32_t>(total)));
  const TypeProfile* prof = &Profiles[0];
  for (const auto& p : Profiles) {
    if (pick < p.weight) {
      prof = &p;
      break;
    }
    pick -= p.weight;
  }
  v.shipType = prof->type;
  if (prof->imo) v.imo = imoWithCheck(9000000 / 10 + below(rng, 99999));  // 7-digit numbers from 9000000
  v.name = std::string(NameFirst[below(rng, std::size(NameFirst))]) + " " + NameSecond[below(rng, std::size(NameSecond))];
  if (below(rng, 3) == 0) v.name += " " + std::to_string(1 + below(rng, 9));
  if (v.name.size() > 20) v.name = v.name.substr(0, v.name.find_last_of(' ', 20));  // AIS names: 20 characters
  static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  v.callSign.clear();
  const int csLen = 4 + static_cast<int>(below(rng, 3));
  for (int k = 0; k < csLen; ++k)
    v.callSign += k < 2 || below(rng, 2) ? Letters[below(rng, 26)] : static_cast<char>('0' + below(rng, 10));
  const double len = uniform(rng, prof->minLen, prof->maxLen);
  const double beam = std::max(3.0, len / uniform(rng, 5.5, 7.5));
  const int L = std::min(1023, static_cast<int>(len));
  const int W = std::min(63 * 2, static_cast<int>(beam));
  if (below(rng, 20) == 0) {  // reference point not given: the viewer centres it
    v.dimA = 0;
    v.dimB = static_cast<std::uint16_t>(L);
    v.dimC = 0;
    v.dimD = static_cast<std::uint8_t>(std::min(63, W));
  } else {
    v.dimA = static_cast<std::uint16_t>(L * uniform(rng, 0.7, 0.9));
    v.dimB = static_cast<std::uint16_t>(L - v.dimA);
    v.dimC = static_cast<std::uint8_t>(std::min(63, W / 2));
    v.dimD = static_cast<std::uint8_t>(std::min(63, W - W / 2));
  }
  v.draught = static_cast<std::uint8_t>(std::min(250.0, len / 25 * 10 * uniform(rng, 0.6, 1.0) + 10));
  const bool nearPort = below(rng, 10) < 4;
  placeAtSea(v, rng, nearPort);
  v.course = uniform(rng, 0, 360);
  if (v.course >= 360) v.course = 0;
  if (nearPort && below(rng, 3) == 0) {
    v.navStatus = below(rng, 2) ? 5 : 1;  // moored or at anchor
    v.speed = 0;
  } else {
    v.navStatus = v.shipType == 30 ? 7 : 0;
    v.speed = uniform(rng, prof->minSpeed, prof->maxSpeed);
  }
  v.heading = below(rng, 10) == 0 ? 511 : static_cast<std::uint16_t>(std::fmod(v.course + uniform(rng, -3, 3) + 360, 360));
  v.rot = below(rng, 5) == 0 ? -128 : 0;
  v.satellite = !nearPort && below(rng, 100) < 8;
  v.reportInterval = v.satellite ? 1200 + below(rng, 2400) : (v.speed < 1 ? 180 : StepSeconds);
  v.reportTime = time_ - below(rng, v.satellite ? v.reportInterval : 120);
  v.staticTime = time_;
  setVoyage(v, rng);
  return v;
}

void Simulation::advanceTo(std::uint32_t now) {
  if (now <= time_) return;
  // Long jumps are cut to the last day: nothing is reported older than that.
  if (now - time_ > 86400) {
    const std::uint32_t skip = ((now - time_ - 86400) / StepSeconds) * StepSeconds;
    time_ += skip;
    steps_ += skip / StepSeconds;
  }
  while (now - time_ >= StepSeconds) {
    time_ += StepSeconds;
    ++steps_;
    step();
  }
}

void Simulation::step() {
  for (std::size_t i = 0; i < vessels_.size(); ++i) {
    SimVessel& v = vessels_[i];
    if (time_ - v.reportTime < v.reportInterval) continue;
    std::uint64_t rng = mix(mix(options_.seed, i), steps_);
    const double dt = static_cast<double>(time_ - v.reportTime);
    v.reportTime = time_;
    if (v.speed > 0.05) {
      const double dist = v.speed * dt / 3600.0 / 60.0;  // degrees of latitude
      const double c = v.course * Pi / 180;
      const double nlat = v.lat + dist * std::cos(c);
      const double nlon = normLon(v.lon + dist * std::sin(c) / std::max(0.05, std::cos(v.lat * Pi / 180)));
      if (atSea(nlat, nlon)) {
        v.lat = nlat;
        v.lon = nlon;
        if (below(rng, 40) == 0) {
          const double turn = uniform(rng, -25, 25);
          v.course = std::fmod(v.course + turn + 360, 360);
          if (v.rot != -128) v.rot = static_cast<std::int8_t>(turn > 0 ? 20 : -20);
        } else if (v.rot != -128) {
          v.rot = 0;
        }
      } else {
        // Land ahead: turn away and stay put for this step.
        v.course = std::fmod(v.course + 90 + uniform(rng, 0, 180), 360);
        if (v.rot != -128) v.rot = 127;
      }
      if (v.course >= 360) v.course = 0;
      if (v.heading != 511) v.heading = static_cast<std::uint16_t>(std::fmod(v.course + 360, 360));
    }
    // Now and then a vessel sets out for another port: its static data changes.
    if (!v.sart && below(rng, 4000) == 0) {
      setVoyage(v, rng);
      v.staticTime = time_;
    }
  }
  for (std::size_t i = 0; i < atons_.size(); ++i)
    if (time_ - atons_[i].reportTime >= 180) atons_[i].reportTime = time_;
}

const SimVessel* Simulation::findMmsi(std::uint32_t mmsi) const {
  const auto it = byMmsi_.find(mmsi);
  return it == byMmsi_.end() ? nullptr : &vessels_[it->second];
}

const SimVessel* Simulation::findImo(std::uint32_t imo) const {
  const auto it = byImo_.find(imo);
  return it == byImo_.end() ? nullptr : &vessels_[it->second];
}

}  // namespace tdw

#include "dataserver/simulation.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <unordered_set>

#include "core/tgzcontainer.h"
#include "dataserver/lanes.h"
#include "dataserver/serverfolders.h"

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

// Nautical miles between two points not far apart.
double milesBetween(double lat0, double lon0, double lat1, double lon1) {
  const double dlon = normLon(lon1 - lon0) * std::cos((lat0 + lat1) / 2 * Pi / 180);
  const double dlat = lat1 - lat0;
  return 60 * std::sqrt(dlat * dlat + dlon * dlon);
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

std::vector<SimPort> LoadPortsJsonText(std::string_view text) {
  std::vector<SimPort> ports;
  std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_ParseWithLength(text.data(), text.size()), cJSON_Delete);
  if (!cJSON_IsArray(root.get())) return ports;
  for (const cJSON* e = root->child; e; e = e->next) {
    if (!cJSON_IsArray(e) || cJSON_GetArraySize(e) < 12) continue;
    const cJSON* code = cJSON_GetArrayItem(e, 0);
    const cJSON* lat = cJSON_GetArrayItem(e, 1);
    const cJSON* lon = cJSON_GetArrayItem(e, 2);
    const cJSON* kind = cJSON_GetArrayItem(e, 5);
    const cJSON* name = cJSON_GetArrayItem(e, 11);
    if (!cJSON_IsString(code) || !cJSON_IsNumber(lat) || !cJSON_IsNumber(lon) || !cJSON_IsString(name)) continue;
    if (!*name->valuestring || std::fabs(lat->valuedouble) >= 85 || std::fabs(lon->valuedouble) > 180) continue;
    SimPort p;
    p.code = code->valuestring;
    p.lat = lat->valuedouble;
    p.lon = lon->valuedouble;
    if (cJSON_IsString(kind)) p.kind = kind->valuestring;
    // Names go on the wire as 8-bit text: keep ASCII, upper case.
    for (const char* c = name->valuestring; *c; ++c) {
      const unsigned char u = static_cast<unsigned char>(*c);
      if (u < 0x80) p.name += static_cast<char>(u >= 'a' && u <= 'z' ? u - 32 : u);
    }
    if (!p.name.empty()) ports.push_back(std::move(p));
  }
  return ports;
}

std::vector<SimPort> LoadPortsJson(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::ostringstream ss;
  ss << in.rdbuf();
  return LoadPortsJsonText(ss.str());
}

std::vector<SimPort> BuiltinPorts() {
  return {
      {"NLRTM", "ROTTERDAM", 51.95, 4.05, "C"},      {"BEANR", "ANTWERP", 51.30, 4.28, "C"},
      {"DEHAM", "HAMBURG", 53.54, 9.97, "C"},        {"GBFXT", "FELIXSTOWE", 51.95, 1.33, "C"},
      {"FRLEH", "LE HAVRE", 49.48, 0.10, "C"},       {"ESALG", "ALGECIRAS", 36.13, -5.43, "C"},
      {"ITGOA", "GENOA", 44.40, 8.91, "C"},          {"GRPIR", "PIRAEUS", 37.94, 23.62, "CP"},
      {"TRIST", "ISTANBUL", 41.01, 28.98, "CP"},     {"EGPSD", "PORT SAID", 31.26, 32.31, "C"},
      {"AEJEA", "JEBEL ALI", 25.01, 55.06, "C"},     {"INBOM", "MUMBAI", 18.95, 72.85, "C"},
      {"LKCMB", "COLOMBO", 6.95, 79.84, "C"},        {"SGSIN", "SINGAPORE", 1.26, 103.84, "CP"},
      {"CNSHA", "SHANGHAI", 31.23, 121.49, "C"},     {"HKHKG", "HONG KONG", 22.29, 114.16, "CP"},
      {"KRPUS", "BUSAN", 35.10, 129.04, "C"},        {"JPTYO", "TOKYO", 35.62, 139.79, "C"},
      {"AUSYD", "SYDNEY", -33.86, 151.21, "CP"},     {"USLAX", "LOS ANGELES", 33.73, -118.26, "C"},
      {"USSEA", "SEATTLE", 47.60, -122.34, "C"},     {"PAPTY", "PANAMA", 8.95, -79.53, "C"},
      {"USNYC", "NEW YORK", 40.68, -74.04, "C"},     {"USHOU", "HOUSTON", 29.73, -95.27, "C"},
      {"BRSSZ", "SANTOS", -23.96, -46.30, "C"},      {"ARBUE", "BUENOS AIRES", -34.60, -58.37, "C"},
      {"ZACPT", "CAPE TOWN", -33.91, 18.43, "C"},    {"NGLOS", "LAGOS", 6.44, 3.39, "C"},
      {"NOOSL", "OSLO", 59.90, 10.74, "CP"},         {"SEGOT", "GOTHENBURG", 57.69, 11.90, "C"},
      {"FIHEL", "HELSINKI", 60.16, 24.95, "CP"},     {"PLGDN", "GDANSK", 54.40, 18.67, "C"},
  };
}

std::vector<SimPort> LoadDefaultPorts() {
  for (const auto& folder : ServerDataFolders()) {
    const std::filesystem::path file = folder / "json.dat";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) continue;
    try {
      TTGZContainer container(file, true);
      const auto [bytes, size] = container.ReadFileToBuffer(QStringLiteral("ports.json"));
      if (!bytes || size <= 0) continue;
      auto ports = LoadPortsJsonText({reinterpret_cast<const char*>(bytes.get()), static_cast<std::size_t>(size)});
      if (!ports.empty()) return ports;
    } catch (const std::exception&) {
      // not a container of this build: try the next folder
    }
  }
  return {};
}

Simulation::Simulation(Options options) : options_(std::move(options)) {
  ports_ = options_.ports.empty() ? BuiltinPorts() : options_.ports;
  // Only the order must be fixed: the same ports give the same fleet.
  std::sort(ports_.begin(), ports_.end(), [](const SimPort& a, const SimPort& b) { return a.code < b.code; });
  // Report times count back from here, so the clock must lie well past 1970.
  time_ = std::max<std::uint32_t>(options_.startTime, 86400 * 365);
  prepareSites();
  const auto& lanes = LaneNetwork::world();
  double lanesTotal = 0;
  for (const auto& e : lanes.edges()) laneCumulative_.push_back(lanesTotal += e.length * e.weight);
  prepareRivers();

  const std::size_t count = std::min(options_.vesselCount, MaxVessels);
  vessels_.reserve(count);
  std::unordered_set<std::uint32_t> used;
  for (std::size_t i = 0; i < count; ++i) {
    SimVessel v = makeVessel(i);
    if (isInland(i)) makeInland(v, i);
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
  // Aids to navigation: two or three buoys on the fairway of each port, as many ports as the fleet's size
  // warrants, the busiest first.
  std::uint64_t rng = mix(options_.seed, 0xA7011);
  std::vector<std::size_t> order;
  for (std::size_t p = 0; p < ports_.size(); ++p)
    if (sites_[p].weight > 0) order.push_back(p);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return sites_[a].weight > sites_[b].weight; });
  const std::size_t atonPorts = std::min(order.size(), std::max<std::size_t>(8, count / 50));
  for (std::size_t n = 0; n < atonPorts; ++n) {
    const SimPort& port = ports_[order[n]];
    const PortSite& site = sites_[order[n]];
    const int buoys = 2 + static_cast<int>(below(rng, 2));
    for (int k = 0; k < buoys; ++k) {
      SimAton a;
      const std::uint16_t mid = Mids[below(rng, std::size(Mids))];
      a.mmsi = 990000000u + mid * 10000u + static_cast<std::uint32_t>(atons_.size() % 10000);
      // Along the fairway from the berths to the anchorage, a little to either side of it.
      a.lat = site.berthLat;
      a.lon = site.berthLon;
      const double t = (k + 1.0) / buoys;
      for (int tries = 0; tries < 10; ++tries) {
        const double lat = site.berthLat + t * (site.anchorLat - site.berthLat) + uniform(rng, -0.004, 0.004);
        const double lon = normLon(site.berthLon + t * normLon(site.anchorLon - site.berthLon) +
                                   uniform(rng, -0.004, 0.004) / std::max(0.05, std::cos(lat * Pi / 180)));
        if (atSea(lat, lon)) {
          a.lat = lat;
          a.lon = lon;
          break;
        }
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

// At sea and clear of the coast by a cell of the mask, where a vessel under way may be.
bool Simulation::clear(double lat, double lon) const {
  if (!(lat > -78 && lat < 80)) return false;
  return !options_.land || options_.land->clearOfLand(lat, lon, 1);
}

// The straight way between two points is at sea all along (checked every half mile), and with `needClear`
// clear of the coast too.
bool Simulation::seaPath(double lat0, double lon0, double lat1, double lon1, bool needClear) const {
  const double dlon = normLon(lon1 - lon0);
  const double miles = milesBetween(lat0, lon0, lat1, lon1);
  const int steps = std::max(1, static_cast<int>(std::ceil(miles / 0.5)));
  for (int k = 1; k <= steps; ++k) {
    const double t = double(k) / steps;
    const double lat = lat0 + t * (lat1 - lat0), lon = normLon(lon0 + t * dlon);
    if (needClear ? !clear(lat, lon) : !atSea(lat, lon)) return false;
  }
  return true;
}

// The water nearest to a point within `maxMiles`, searched ring by ring a mile apart. With `needClear` the
// spot must also be clear of the coast.
bool Simulation::findWater(double& lat, double& lon, double maxMiles, bool needClear) const {
  auto ok = [&](double a, double b) { return needClear ? clear(a, b) : atSea(a, b); };
  if (ok(lat, lon)) return true;
  const double c = std::max(0.05, std::cos(lat * Pi / 180));
  const int rings = static_cast<int>(maxMiles);
  for (int r = 1; r <= rings; ++r) {
    double bestLat = 0, bestLon = 0, best = 1e9;
    for (int dy = -r; dy <= r; ++dy) {
      for (int dx = -r; dx <= r; ++dx) {
        if (std::abs(dx) != r && std::abs(dy) != r) continue;  // the ring only
        const double a = lat + dy / 60.0, b = normLon(lon + dx / 60.0 / c);
        const double d = double(dx) * dx + double(dy) * dy;
        if (d < best && ok(a, b)) {
          best = d;
          bestLat = a;
          bestLon = b;
        }
      }
    }
    if (best < 1e9) {
      lat = bestLat;
      lon = bestLon;
      return true;
    }
  }
  return false;
}

void Simulation::prepareSites() {
  // The world's busiest container ports draw the most traffic.
  static constexpr const char* Hubs[] = {
      "AEJEA", "BEANR", "BRSSZ", "CNCAN", "CNNGB", "CNSHA", "CNSZX", "CNTAO", "CNTSN", "CNXMN", "CNYTN", "DEHAM",
      "EGPSD", "ESALG", "ESVLC", "FRLEH", "GBFXT", "GRPIR", "HKHKG", "IDTPP", "INNSA", "ITGOA", "JPTYO", "JPYOK",
      "KRPUS", "LKCMB", "MAPTM", "MYPKG", "MYTPP", "NLRTM", "OMSLL", "PABLB", "PAMIT", "SAJED", "SGSIN", "THLCH",
      "TRIST", "TWKHH", "USHOU", "USLAX", "USLGB", "USNYC", "USSAV", "VNSGN"};
  sites_.assign(ports_.size(), PortSite{});
  siteCumulative_.clear();
  double total = 0;
  for (std::size_t p = 0; p < ports_.size(); ++p) {
    const SimPort& port = ports_[p];
    PortSite& site = sites_[p];
    std::uint64_t rng = mix(options_.seed ^ 0x5173, std::hash<std::string>{}(port.code));
    site.berthLat = port.lat;
    site.berthLon = port.lon;
    if (findWater(site.berthLat, site.berthLon, 12, false)) {
      site.quays = milesBetween(port.lat, port.lon, site.berthLat, site.berthLon) <= 3;
      // The anchorage lies off the berths towards the most open water: of sixteen bearings, the one that runs
      // longest before it meets land (at most 15 miles), at up to 5 miles out and clear of the coast.
      const double c = std::max(0.05, std::cos(site.berthLat * Pi / 180));
      const int first = static_cast<int>(below(rng, 16));
      double bestRun = -1, bestBearing = 0;
      for (int k = 0; k < 16; ++k) {
        const double bearing = ((first + k) % 16) * 22.5 * Pi / 180;
        double run = 0;
        while (run < 15) {
          const double d = run + 0.5;
          if (!atSea(site.berthLat + d / 60 * std::cos(bearing), site.berthLon + d / 60 * std::sin(bearing) / c)) break;
          run = d;
        }
        if (run > bestRun) {
          bestRun = run;
          bestBearing = bearing;
        }
      }
      site.anchorLat = site.berthLat;
      site.anchorLon = site.berthLon;
      for (double d = std::min(5.0, bestRun * 0.6); d >= 1; d -= 0.5) {
        const double lat = site.berthLat + d / 60 * std::cos(bestBearing);
        const double lon = normLon(site.berthLon + d / 60 * std::sin(bestBearing) / c);
        if (clear(lat, lon)) {
          site.anchorLat = lat;
          site.anchorLon = lon;
          break;
        }
      }
      site.weight = port.kind.find('C') != std::string::npos ? 2 : 1;
      if (std::find_if(std::begin(Hubs), std::end(Hubs), [&](const char* h) { return port.code == h; }) !=
          std::end(Hubs))
        site.weight *= 10;
    }
    site.radius = milesBetween(site.berthLat, site.berthLon, site.anchorLat, site.anchorLon) + 2;
    siteCumulative_.push_back(total += site.weight);
  }
}

// A vessel lies still in the port of `site`: at the quays or at the anchorage, within the port's radius.
void Simulation::lieInPort(SimVessel& v, const PortSite& site) {
  v.port = static_cast<std::int32_t>(&site - sites_.data());
  if (milesBetween(v.lat, v.lon, site.berthLat, site.berthLon) > site.radius - 0.5) {
    v.lat = site.anchorLat;
    v.lon = site.anchorLon;
  }
}

const Simulation::PortSite* Simulation::pickSite(std::uint64_t& rng) const {
  if (siteCumulative_.empty() || siteCumulative_.back() <= 0) return nullptr;
  const double x = uniform(rng, 0, siteCumulative_.back());
  const auto it = std::upper_bound(siteCumulative_.begin(), siteCumulative_.end(), x);
  const std::size_t i =
      std::min<std::size_t>(static_cast<std::size_t>(it - siteCumulative_.begin()), sites_.size() - 1);
  return &sites_[i];
}

bool Simulation::placeOnLane(SimVessel& v, std::uint64_t& rng) {
  const auto& lanes = LaneNetwork::world();
  if (laneCumulative_.empty()) return false;
  const double x = uniform(rng, 0, laneCumulative_.back());
  const auto it = std::upper_bound(laneCumulative_.begin(), laneCumulative_.end(), x);
  const int edge = static_cast<int>(std::min<std::ptrdiff_t>(it - laneCumulative_.begin(),
                                                             static_cast<std::ptrdiff_t>(lanes.edges().size()) - 1));
  const auto& e = lanes.edges()[static_cast<std::size_t>(edge)];
  v.role = SimVessel::Role::Lane;
  v.lane = edge;
  v.laneAt = uniform(rng, 0, e.length);
  v.laneForward = below(rng, 2) == 0;
  // Most keep well to their side of the lane; a few run close to its middle.
  v.laneSide = 0.15 + 0.85 * std::sqrt(uniform(rng, 0, 1));
  const double width = lanes.widthAt(e, v.laneAt);
  for (double side = v.laneSide; side > 0.01; side *= 0.5) {
    const LanePoint p = lanes.at(e, v.laneAt, v.laneForward, side * width, &v.course);
    if (clear(p.lat, p.lon)) {
      v.lat = p.lat;
      v.lon = p.lon;
      return true;
    }
  }
  const LanePoint p = lanes.at(e, v.laneAt, v.laneForward, 0, &v.course);
  if (!atSea(p.lat, p.lon)) return false;  // a land mask that does not fit the lanes
  v.lat = p.lat;
  v.lon = p.lon;
  return true;
}

void Simulation::placeRoaming(SimVessel& v, std::uint64_t& rng, double homeLat, double homeLon, double radius) {
  v.role = SimVessel::Role::Roaming;
  v.homeLat = homeLat;
  v.homeLon = homeLon;
  v.homeRadius = radius;
  const double c = std::max(0.05, std::cos(homeLat * Pi / 180));
  // Clear of the coast where the waters allow, else anywhere at sea (rivers, narrow harbours).
  for (int tries = 0; tries < 60; ++tries) {
    const double d = radius * std::sqrt(uniform(rng, 0, 1)), b = uniform(rng, 0, 2 * Pi);
    const double lat = homeLat + d / 60 * std::cos(b), lon = normLon(homeLon + d / 60 * std::sin(b) / c);
    if (tries < 30 ? clear(lat, lon) : atSea(lat, lon)) {
      v.lat = lat;
      v.lon = lon;
      return;
    }
  }
  v.lat = homeLat;
  v.lon = homeLon;
  if (!clear(v.lat, v.lon) && !findWater(v.lat, v.lon, 20, true)) findWater(v.lat, v.lon, 20, false);
  v.homeLat = v.lat;
  v.homeLon = v.lon;
}

// Off the lanes in open water: somewhere 30 to 250 miles to one side of a lane.
void Simulation::placeOffshore(SimVessel& v, std::uint64_t& rng) {
  const auto& lanes = LaneNetwork::world();
  for (int tries = 0; tries < 20; ++tries) {
    const auto& e = lanes.edges()[below(rng, static_cast<std::uint32_t>(lanes.edges().size()))];
    const double off = uniform(rng, 30, 250) * (below(rng, 2) ? 1 : -1);
    const LanePoint p = lanes.at(e, uniform(rng, 0, e.length), true, off);
    if (p.lat > -65 && p.lat < 70 && clear(p.lat, p.lon)) {
      placeRoaming(v, rng, p.lat, p.lon, 80);
      return;
    }
  }
  placeRoaming(v, rng, uniform(rng, -40, -10), uniform(rng, -140, -100), 80);  // the middle of the Pacific
}

// Where a new vessel starts and how it moves: `roleDraw` (0 to 99) picks the role by the vessel's type.
void Simulation::placeVessel(SimVessel& v, std::uint64_t& rng, int roleDraw) {
  enum Plan { Lane, Moored, Anchored, Harbour, Fishing, Offshore };
  Plan plan;
  double radius = 8;  // miles around a harbour
  switch (v.shipType) {
    case 30:  // fishing
      plan = roleDraw < 80 ? Fishing : Moored;
      break;
    case 31: case 32: case 50: case 51: case 52: case 53: case 55:  // tugs, pilots, rescue, tenders, police
      plan = roleDraw < 70 ? Harbour : Moored;
      radius = 5;
      break;
    case 33: case 40:  // dredgers, high-speed craft
      plan = roleDraw < 75 ? Harbour : Moored;
      radius = 15;
      break;
    case 36: case 37:  // sailing and pleasure craft
      plan = roleDraw < 60 ? Harbour : Moored;
      radius = 20;
      break;
    case 60: case 69:  // passenger ships and ferries
      plan = roleDraw < 45 ? Lane : roleDraw < 65 ? Moored : roleDraw < 70 ? Anchored : Harbour;
      radius = 25;
      break;
    case 0: case 90:
      plan = roleDraw < 30   ? Lane
             : roleDraw < 45 ? Moored
             : roleDraw < 60 ? Anchored
             : roleDraw < 90 ? Harbour
                             : Offshore;
      break;
    default:  // cargo ships, tankers and the like
      plan = roleDraw < 62   ? Lane
             : roleDraw < 74 ? Moored
             : roleDraw < 88 ? Anchored
             : roleDraw < 94 ? Harbour
                             : Offshore;
      radius = 6;
      break;
  }
  const PortSite* site = plan == Lane || plan == Offshore ? nullptr : pickSite(rng);
  if (plan != Lane && plan != Offshore && !site) plan = Lane;
  if (plan == Moored && !site->quays) plan = Anchored;  // off a port up a river the chart does not show
  if (plan == Lane && placeOnLane(v, rng)) return;
  const double c = site ? std::max(0.05, std::cos(site->berthLat * Pi / 180)) : 1;
  switch (plan) {
    case Moored: {
      v.role = SimVessel::Role::Moored;
      v.lat = site->berthLat;
      v.lon = site->berthLon;
      for (int tries = 0; tries < 10; ++tries) {  // along the quays, within half a mile
        const double d = uniform(rng, 0, 0.5), b = uniform(rng, 0, 2 * Pi);
        const double lat = site->berthLat + d / 60 * std::cos(b);
        const double lon = normLon(site->berthLon + d / 60 * std::sin(b) / c);
        if (atSea(lat, lon)) {
          v.lat = lat;
          v.lon = lon;
          break;
        }
      }
      v.homeLat = v.lat;
      v.homeLon = v.lon;
      lieInPort(v, *site);
      return;
    }
    case Anchored:
      placeRoaming(v, rng, site->anchorLat, site->anchorLon, 1.5);
      v.role = SimVessel::Role::Anchored;
      lieInPort(v, *site);
      return;
    case Harbour:
      placeRoaming(v, rng, (site->berthLat + site->anchorLat) / 2,
                   normLon(site->berthLon + normLon(site->anchorLon - site->berthLon) / 2), radius);
      // Waters too narrow to roam in (a river the chart draws as a thread): the vessel waits at the anchorage.
      if (!clear(v.lat, v.lon)) {
        placeRoaming(v, rng, site->anchorLat, site->anchorLon, 1.5);
        v.role = SimVessel::Role::Anchored;
        lieInPort(v, *site);
      }
      return;
    case Fishing: {
      // On the grounds 10 to 50 miles off a port.
      for (int tries = 0; tries < 20; ++tries) {
        const double d = uniform(rng, 10, 50), b = uniform(rng, 0, 2 * Pi);
        const double lat = site->anchorLat + d / 60 * std::cos(b);
        const double lon = normLon(site->anchorLon + d / 60 * std::sin(b) / c);
        if (clear(lat, lon)) {
          placeRoaming(v, rng, lat, lon, 12);
          return;
        }
      }
      placeRoaming(v, rng, site->anchorLat, site->anchorLon, 12);
      return;
    }
    default:
      placeOffshore(v, rng);
      return;
  }
}

void Simulation::setVoyage(SimVessel& v, std::uint64_t& rng) {
  const bool river = v.role == SimVessel::Role::River && !riverPorts_.empty();
  const SimPort& dest = river ? ports_[riverPorts_[below(rng, static_cast<std::uint32_t>(riverPorts_.size()))]]
                              : ports_[below(rng, static_cast<std::uint32_t>(ports_.size()))];
  v.destination = dest.name.substr(0, 20);
  v.destPort = dest.code;
  // ETA: a few days after the current simulated time.
  const std::time_t eta = static_cast<std::time_t>(time_) + 3600 * (6 + below(rng, 14 * 24));
  std::tm tm{};
  gmtime_r(&eta, &tm);
  v.eta = packEta(tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min - tm.tm_min % 15);
  if (below(rng, 20) == 0) v.eta = 0;  // not given
}

// The river network's edges by length, and the inland ports within two miles of it.
void Simulation::prepareRivers() {
  if (!options_.rivers || options_.rivers->edges().empty()) return;
  double total = 0;
  for (const auto& e : options_.rivers->edges()) riverCumulative_.push_back(total += e.length);
  for (std::size_t p = 0; p < ports_.size(); ++p) {
    if (ports_[p].kind.find('I') == std::string::npos) continue;
    const LaneNetwork::Place place = options_.rivers->nearest(ports_[p].lat, ports_[p].lon);
    const auto& e = options_.rivers->edges()[static_cast<std::size_t>(place.edge)];
    const LanePoint bank = options_.rivers->at(e, place.along, true, 0);
    if (milesBetween(ports_[p].lat, ports_[p].lon, bank.lat, bank.lon) >= 2) continue;
    riverPorts_.push_back(p);
    PortSite& site = sites_[p];
    site.river = true;
    site.fairway = place;
    site.riverLat = bank.lat;
    site.riverLon = bank.lon;
  }
}

// About one vessel in seventy is an inland craft once there are rivers to sail; the draw has a stream of its
// own, so the rest of the fleet is the same with or without rivers.
bool Simulation::isInland(std::size_t index) const {
  if (riverCumulative_.empty() || index % 9973 == 17) return false;  // SARTs stay at sea
  std::uint64_t rng = mix(options_.seed, index + 0x1A1A7D);
  return below(rng, 1000) < 14;
}

// An inland craft of the Danube: a motor cargo vessel, tanker, river cruise ship or pusher of a riparian
// country, under way along the fairway or moored at a river port, bound for a river port.
void Simulation::makeInland(SimVessel& v, std::size_t index) {
  static constexpr std::uint16_t RiverMids[] = {211, 203, 267, 243, 238, 279, 264, 207, 272, 214};
  std::uint64_t rng = mix(options_.seed, index + 0x1A1A7E);
  v.mmsi = RiverMids[below(rng, std::size(RiverMids))] * 1000000u + static_cast<std::uint32_t>(below(rng, 1000000));
  const std::uint32_t kind = below(rng, 100);
  v.shipType = kind < 50 ? 79 : kind < 70 ? 89 : kind < 90 ? 69 : 52;
  if (below(rng, 5) != 0) v.imo = 0;  // most inland craft have no IMO number; river-sea ships do
  const double len = v.shipType == 52 ? uniform(rng, 25, 40) : v.shipType == 69 ? uniform(rng, 110, 135)
                                                                                 : uniform(rng, 80, 135);
  const double beam = v.shipType == 52 ? uniform(rng, 8, 12) : uniform(rng, 9.5, 11.45);
  const int L = static_cast<int>(len), W = static_cast<int>(beam);
  v.dimA = static_cast<std::uint16_t>(L * uniform(rng, 0.75, 0.9));
  v.dimB = static_cast<std::uint16_t>(L - v.dimA);
  v.dimC = static_cast<std::uint8_t>(W / 2);
  v.dimD = static_cast<std::uint8_t>(W - W / 2);
  v.draught = static_cast<std::uint8_t>(uniform(rng, 16, 28));
  v.satellite = false;
  v.rot = 0;
  const auto& rivers = *options_.rivers;
  const auto it = std::upper_bound(riverCumulative_.begin(), riverCumulative_.end(),
                                   uniform(rng, 0, riverCumulative_.back()));
  const auto edge = static_cast<std::size_t>(
      std::min<std::ptrdiff_t>(it - riverCumulative_.begin(), static_cast<std::ptrdiff_t>(rivers.edges().size()) - 1));
  const auto& e = rivers.edges()[edge];
  v.role = SimVessel::Role::River;
  v.lane = static_cast<std::int32_t>(edge);
  v.laneAt = uniform(rng, 0, e.length);
  v.laneForward = below(rng, 2) == 0;
  v.laneSide = uniform(rng, 0.3, 1.0);
  const LanePoint p = rivers.at(e, v.laneAt, v.laneForward, v.laneSide * rivers.widthAt(e, v.laneAt), &v.course);
  v.lat = p.lat;
  v.lon = p.lon;
  if (below(rng, 5) == 0) {  // moored at a river port: lies still by the bank
    v.speed = 0;
    v.navStatus = 5;
    v.reportInterval = 180;
    if (!riverPorts_.empty()) {
      const std::size_t port = riverPorts_[below(rng, static_cast<std::uint32_t>(riverPorts_.size()))];
      const PortSite& site = sites_[port];
      const auto& at = rivers.edges()[static_cast<std::size_t>(site.fairway.edge)];
      v.lane = site.fairway.edge;
      v.laneAt = site.fairway.along;
      const LanePoint bank = rivers.at(at, v.laneAt, v.laneForward, v.laneSide * rivers.widthAt(at, v.laneAt), &v.course);
      v.lat = bank.lat;
      v.lon = bank.lon;
      v.port = static_cast<std::int32_t>(port);
    }
  } else {
    v.speed = uniform(rng, 5, 11);
    v.navStatus = 0;
    v.reportInterval = StepSeconds;
  }
  v.heading = static_cast<std::uint16_t>(std::fmod(v.course + 360, 360));
  v.reportTime = time_ - below(rng, 60);
  setVoyage(v, rng);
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
    // Adrift a few miles off a port.
    if (const PortSite* site = pickSite(rng))
      placeRoaming(v, rng, site->anchorLat, site->anchorLon, 6);
    else
      placeOffshore(v, rng);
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
  v.course = uniform(rng, 0, 360);
  if (v.course >= 360) v.course = 0;
  placeVessel(v, rng, static_cast<int>(below(rng, 100)));  // a lane sets the course
  const bool still = v.role == SimVessel::Role::Moored || v.role == SimVessel::Role::Anchored;
  if (still) {
    v.navStatus = v.role == SimVessel::Role::Moored ? 5 : 1;
    v.speed = 0;
  } else {
    v.navStatus = v.shipType == 30 ? 7 : v.shipType == 36 ? 8 : 0;
    double speed = uniform(rng, prof->minSpeed, prof->maxSpeed);
    // Large ships go slowly in the waters of a port.
    if (v.role == SimVessel::Role::Roaming && v.homeRadius < 30 && prof->imo)
      speed = std::min(speed, uniform(rng, 4, 10));
    if (v.shipType == 30) speed = std::min(speed, uniform(rng, 2, 6));  // fishing
    v.speed = speed;
  }
  v.heading = below(rng, 10) == 0 ? 511 : static_cast<std::uint16_t>(std::fmod(v.course + uniform(rng, -3, 3) + 360, 360));
  v.rot = below(rng, 5) == 0 ? -128 : 0;
  const bool farOut = v.role == SimVessel::Role::Lane || (v.role == SimVessel::Role::Roaming && v.homeRadius >= 30);
  v.satellite = farOut && below(rng, 100) < 12;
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

// Along the lane, on to another lane at a junction (or back where a lane ends), keeping to starboard as far as
// the water allows.
void Simulation::moveOnLane(SimVessel& v, double miles, std::uint64_t& rng) {
  const bool river = v.role == SimVessel::Role::River;
  const auto& lanes = river ? *options_.rivers : LaneNetwork::world();
  const double oldCourse = v.course;
  bool turnedBack = false;
  for (int hops = 0; hops < 16; ++hops) {
    const auto& e = lanes.edges()[static_cast<std::size_t>(v.lane)];
    const double room = v.laneForward ? e.length - v.laneAt : v.laneAt;
    if (miles <= room) {
      v.laneAt += v.laneForward ? miles : -miles;
      break;
    }
    miles -= room;
    const int node = v.laneForward ? e.to : e.from;
    const auto& choices = lanes.edgesAt(node);
    double total = 0;
    for (const int c : choices)
      if (c != v.lane) total += lanes.edges()[static_cast<std::size_t>(c)].weight;
    int next = v.lane;
    if (total > 0) {
      double x = uniform(rng, 0, total);
      for (const int c : choices) {
        if (c == v.lane) continue;
        next = c;
        x -= lanes.edges()[static_cast<std::size_t>(c)].weight;
        if (x < 0) break;
      }
    } else {
      turnedBack = true;  // the lane ends at a port: the vessel sets out again
    }
    const auto& n = lanes.edges()[static_cast<std::size_t>(next)];
    if (next == v.lane) {
      v.laneForward = !v.laneForward;
    } else {
      v.lane = next;
      v.laneForward = n.from == node;
      v.laneAt = v.laneForward ? 0 : n.length;
    }
  }
  const auto& e = lanes.edges()[static_cast<std::size_t>(v.lane)];
  bool placed = false;
  const double width = lanes.widthAt(e, v.laneAt);
  if (river) {  // the fairway is the water: the land mask draws rivers as land
    const LanePoint p = lanes.at(e, v.laneAt, v.laneForward, v.laneSide * width, &v.course);
    v.lat = p.lat;
    v.lon = p.lon;
    placed = true;
  }
  for (double side = v.laneSide; side > 0.01 && !placed; side *= 0.5) {
    double course = 0;
    const LanePoint p = lanes.at(e, v.laneAt, v.laneForward, side * width, &course);
    if (clear(p.lat, p.lon)) {
      v.lat = p.lat;
      v.lon = p.lon;
      v.course = course;
      placed = true;
    }
  }
  if (!placed) {
    double course = 0;
    const LanePoint p = lanes.at(e, v.laneAt, v.laneForward, 0, &course);
    v.course = course;
    if (atSea(p.lat, p.lon)) {  // else the mask does not fit the lanes here: the vessel waits where it is
      v.lat = p.lat;
      v.lon = p.lon;
    }
  }
  if (v.rot != -128) {
    const double turn = std::remainder(v.course - oldCourse, 360.0);
    const double rate = std::fabs(turn) < 1 ? 0 : turn > 0 ? std::min(126.0, 4 + turn) : std::max(-126.0, turn - 4);
    v.rot = static_cast<std::int8_t>(rate);
  }
  if (turnedBack && !v.sart) {
    setVoyage(v, rng);
    v.staticTime = time_;
  }
}

// A roaming vessel holds its course while the way ahead is at sea and stays near home; where land is ahead it
// turns away and keeps its place for this report. A vessel in open water keeps clear of the coast; one in
// narrow waters may go wherever there is water.
void Simulation::moveRoaming(SimVessel& v, double miles, std::uint64_t& rng) {
  const double c = v.course * Pi / 180;
  const double cosLat = std::max(0.05, std::cos(v.lat * Pi / 180));
  const double nlat = v.lat + miles / 60 * std::cos(c);
  const double nlon = normLon(v.lon + miles / 60 * std::sin(c) / cosLat);
  if (seaPath(v.lat, v.lon, nlat, nlon, clear(v.lat, v.lon))) {
    v.lat = nlat;
    v.lon = nlon;
    if (v.homeRadius > 0 && milesBetween(v.lat, v.lon, v.homeLat, v.homeLon) > v.homeRadius) {
      // Back towards home.
      const double dlon = normLon(v.homeLon - v.lon) * cosLat;
      const double home = std::atan2(dlon, v.homeLat - v.lat) * 180 / Pi;
      v.course = std::fmod(home + uniform(rng, -30, 30) + 720, 360);
      if (v.rot != -128) v.rot = 20;
    } else if (below(rng, 40) == 0) {
      const double turn = uniform(rng, -25, 25);
      v.course = std::fmod(v.course + turn + 360, 360);
      if (v.rot != -128) v.rot = static_cast<std::int8_t>(turn > 0 ? 20 : -20);
    } else if (v.rot != -128) {
      v.rot = 0;
    }
  } else {
    v.course = std::fmod(v.course + 90 + uniform(rng, 0, 180), 360);
    if (v.rot != -128) v.rot = 127;
  }
  if (v.course >= 360) v.course = 0;
}

void Simulation::step() {
  for (std::size_t i = 0; i < vessels_.size(); ++i) {
    SimVessel& v = vessels_[i];
    if (time_ - v.reportTime < v.reportInterval) continue;
    std::uint64_t rng = mix(mix(options_.seed, i), steps_);
    const double dt = static_cast<double>(time_ - v.reportTime);
    v.reportTime = time_;
    if (v.speed > 0.05) {
      const double miles = v.speed * dt / 3600.0;
      if (v.role == SimVessel::Role::Lane || v.role == SimVessel::Role::River)
        moveOnLane(v, miles, rng);
      else
        moveRoaming(v, miles, rng);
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

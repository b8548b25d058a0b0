/*
 * Derives what the data server tells about vessels beyond their AIS data. Rng and Mix give
 * repeatable numbers from fixed keys. Countries maps MIDs to names and ISO codes, from the shipped
 * list or a built-in one. CategoryOf and the hull helpers turn AIS type and size into ship
 * categories and tonnages. InfoContext snapshots the simulation once, then rebuilds past port
 * calls backwards from that moment and caches passages across vessels. particulars invents a
 * registry record by drawing from rng(v.mmsi, ...) in a fixed order. The request readers take
 * typed members from a JSON query and copy the matching vessel out of the simulation.
 */
#include "dataserver/infocontext.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>

#include "core/datatables.h"
#include "core/tgzcontainer.h"
#include "dataserver/dataserver.h"
#include "dataserver/searoutes.h"
#include "dataserver/serverfolders.h"

namespace tdw::info {
namespace {

constexpr double Pi = 3.14159265358979323846;
// Mean earth radius behind every kilometre figure here; DistanceKm and everything built on it
// scale with it.
constexpr double EarthKm = 6371.0;
// Inland craft lie this close to the fairway's place nearest to their port.
constexpr double RiverPortMiles = 1;

// One fallback country: its MID (the number the code takes as mmsi / 1000000), its name and its
// two-letter code.
struct BuiltinCountry {
  int mid;
  const char* name;
  const char* iso;
};
// Used when the shipped country list cannot be read: the countries of the built-in ports and of the
// companies and registries the particulars name.
constexpr BuiltinCountry BuiltinCountries[] = {
    {470, "United Arab Emirates", "AE"}, {701, "Argentina", "AR"}, {503, "Australia", "AU"},
    {205, "Belgium", "BE"},              {710, "Brazil", "BR"},    {308, "Bahamas", "BS"},
    {412, "China", "CN"},                {209, "Cyprus", "CY"},    {211, "Germany", "DE"},
    {219, "Denmark", "DK"},              {622, "Egypt", "EG"},     {224, "Spain", "ES"},
    {230, "Finland", "FI"},              {226, "France", "FR"},    {232, "United Kingdom", "GB"},
    {237, "Greece", "GR"},               {477, "Hong Kong", "HK"}, {525, "Indonesia", "ID"},
    {419, "India", "IN"},                {422, "Iran", "IR"},      {247, "Italy", "IT"},
    {431, "Japan", "JP"},                {440, "South Korea", "KR"}, {447, "Kuwait", "KW"},
    {417, "Sri Lanka", "LK"},            {636, "Liberia", "LR"},   {538, "Marshall Islands", "MH"},
    {215, "Malta", "MT"},                {533, "Malaysia", "MY"},  {657, "Nigeria", "NG"},
    {244, "Netherlands", "NL"},          {257, "Norway", "NO"},    {351, "Panama", "PA"},
    {261, "Poland", "PL"},               {265, "Sweden", "SE"},    {563, "Singapore", "SG"},
    {271, "Turkey", "TR"},               {416, "Taiwan", "TW"},    {338, "United States", "US"},
    {473, "Yemen", "YE"},                {601, "South Africa", "ZA"},
};

struct TransitDef {
  int id;
  const char* name;
  const char* iso;  // the country whose flag the zone carries
  double lat, lon, radiusKm;
};
// Transit zones go first into zones_, ahead of the port zones. findZone's binary search needs
// these ids to rise and to stay below PortZoneBase.
constexpr TransitDef Transits[] = {
    {1, "DOVER STRAIT", "GB", 51.00, 1.45, 30},
    {2, "STRAIT OF GIBRALTAR", "ES", 35.95, -5.60, 25},
    {3, "SUEZ CANAL", "EG", 30.60, 32.33, 90},
    {4, "PANAMA CANAL", "PA", 9.12, -79.70, 45},
    {5, "KIEL CANAL", "DE", 54.20, 9.60, 50},
    {6, "BOSPHORUS", "TR", 41.12, 29.07, 18},
    {7, "STRAIT OF MALACCA", "MY", 2.50, 101.30, 150},
    {8, "SINGAPORE STRAIT", "SG", 1.20, 104.00, 40},
    {9, "STRAIT OF HORMUZ", "AE", 26.50, 56.40, 60},
    {10, "BAB EL MANDEB", "YE", 12.60, 43.40, 40},
    {11, "ORESUND", "DK", 55.90, 12.70, 30},
    {12, "TAIWAN STRAIT", "TW", 24.50, 119.50, 120},
};

// Company seats: country, city, telephone prefix, the legal form.
struct Seat {
  const char* iso;
  const char* city;
  const char* phone;
  const char* form;
};
// A seat is picked as a whole, so a company's city, phone prefix, legal form and country always
// belong together.
constexpr Seat Seats[] = {
    {"GR", "Piraeus", "+30 210", "S.A."},          {"NO", "Oslo", "+47 22", "AS"},
    {"DE", "Hamburg", "+49 40", "GmbH & Co. KG"},  {"SG", "Singapore", "+65 6", "Pte Ltd"},
    {"HK", "Hong Kong", "+852 2", "Ltd"},          {"JP", "Tokyo", "+81 3", "K.K."},
    {"CN", "Shanghai", "+86 21", "Co., Ltd"},      {"GB", "London", "+44 20", "Ltd"},
    {"DK", "Copenhagen", "+45 33", "A/S"},         {"US", "Houston", "+1 713", "LLC"},
    {"NL", "Rotterdam", "+31 10", "B.V."},         {"KR", "Busan", "+82 51", "Co., Ltd"},
    {"TR", "Istanbul", "+90 212", "A.S."},         {"IT", "Genoa", "+39 010", "S.p.A."},
    {"CY", "Limassol", "+357 25", "Ltd"},          {"AE", "Dubai", "+971 4", "LLC"},
};
// A company name joins one word from here with one from CompanySecond. slug turns that pair into
// the company's e-mail and web domain.
constexpr const char* CompanyFirst[] = {"Aegean",  "Nordic",   "Blue Anchor", "Seaway",   "Tidal",    "Meridian",
                                        "Harbourline", "Polaris", "Sunrise",  "Coastal",  "Ocean Bridge", "Crescent",
                                        "Halcyon", "Trident",  "Windrose",    "Silverline", "Kestrel", "Northstar"};
constexpr const char* CompanySecond[] = {"Shipping", "Maritime", "Shipmanagement", "Tankers", "Bulk Carriers",
                                         "Lines",    "Navigation", "Marine Services", "Ship Holdings"};
constexpr const char* Streets[] = {"Harbour Road", "Quay Street", "Marina Boulevard", "Dock Lane", "Anchor Way",
                                   "Pier Avenue", "Beacon Street", "Wharf Road"};
constexpr const char* ClassSocieties[] = {"Meridian Register", "Nordic Classification", "Atlantic Bureau of Shipping",
                                          "Hanseatic Class", "Pacific Register of Shipping", "Continental Veritas",
                                          "Orient Classification Society", "Adriatic Register"};
constexpr const char* PiClubs[] = {"North Sea P&I Club", "Thames Mutual", "Skagerrak Assurance",
                                   "Harbour Mutual Association", "Kanto Protection & Indemnity", "Gulf Stream P&I",
                                   "Lighthouse Mutual"};
struct Yard {
  const char* name;
  const char* place;
};
constexpr Yard Yards[] = {
    {"Stellmark Shipyard", "Ulsan, South Korea"},   {"Kaiyo Dockyard", "Imabari, Japan"},
    {"Vesterby Verft", "Ulsteinvik, Norway"},       {"Aurelia Shipbuilding", "Monfalcone, Italy"},
    {"Corvan Marine Yard", "Okpo, South Korea"},    {"Haiyun Shipbuilding", "Zhoushan, China"},
    {"Ostrand Yards", "Gdansk, Poland"},            {"Belmar Naval Works", "Tuzla, Turkey"},
    {"Lindqvist Werft", "Papenburg, Germany"},      {"Shiokaze Heavy Yard", "Nagasaki, Japan"},
    {"Jinhai Shipyard", "Dalian, China"},           {"Kotka Ship Works", "Turku, Finland"},
};
constexpr const char* EngineBuilders[] = {"Hartwell Marine Engines", "Sorensen Diesel", "Kaido Engine Works",
                                          "Baltrum Motoren", "Vesterhavn Machinery", "Ostrava Marine Power"};
constexpr const char* NameWords[] = {"ARIADNE", "BONITA", "CASTOR", "DORADO", "ELECTRA", "FIDELITY", "GALAXY",
                                     "HELIOS", "IRIS", "JUPITER", "KAPPA", "LEGEND", "MISTRAL", "NEPTUNE", "ORION",
                                     "PEGASUS", "QUEST", "RIGEL", "SIRIUS", "TRITON", "ULYSSES", "VEGA", "ZEPHYR"};
// Open registries that many former names flew.
constexpr const char* OpenRegistries[] = {"PA", "LR", "MH", "MT", "BS", "CY"};

struct RegistryPort {
  const char* iso;
  const char* port;
};
// For the flags listed here, registryPort returns this port before looking at the simulated ports
// of the country.
constexpr RegistryPort RegistryPorts[] = {{"PA", "PANAMA"},  {"LR", "MONROVIA"}, {"MH", "MAJURO"},
                                          {"BS", "NASSAU"},  {"MT", "VALLETTA"}, {"CY", "LIMASSOL"},
                                          {"GR", "PIRAEUS"}, {"SG", "SINGAPORE"}, {"HK", "HONG KONG"}};

struct TypeName {
  const char* text;
  const char* code;
};

double toRad(double d) { return d * Pi / 180; }

// Rounds to the nearest multiple of step. For example, roundTo(12.672, 0.01) gives 12.67 and
// roundTo(1234.6, 10) gives 1230.
double roundTo(double v, double step) { return std::round(v / step) * step; }

// Keeps only ASCII letters, lower-cased, and digits. For example, "Blue Anchor" becomes
// "blueanchor" and "Ocean Bridge" becomes "oceanbridge".
std::string slug(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c >= 'A' && c <= 'Z') out += static_cast<char>(c + 32);
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  }
  return out;
}

// Draws n decimal digits from r, so the call advances r by exactly n draws.
std::string digits(Rng& r, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('0' + r.below(10));
  return s;
}

// Year in UTC of a count of seconds since 1970, as gmtime_r splits it.
int yearOf(std::uint32_t t) {
  const std::time_t tt = t;
  std::tm tm{};
  gmtime_r(&tt, &tm);
  return tm.tm_year + 1900;
}

TypeName typeName(ShipCategory c, std::uint32_t mmsi) {
  // Hash values below 30 of each 100 pick the alternative type text and code. The hash depends
  // only on the MMSI, so a vessel keeps the same type on every request.
  const bool alt = (Mix(mmsi, 0x7E) % 100) < 30;
  switch (c) {
    case CatContainer: return {"Container ship", "A33A"};
    case CatBulk: return alt ? TypeName{"Ore carrier", "A21B"} : TypeName{"Bulk carrier", "A21A"};
    case CatGeneral: return {"General cargo ship", "A31A"};
    case CatReefer: return {"Refrigerated cargo ship", "A34A"};
    case CatRoRo: return {"Ro-ro cargo ship", "A35A"};
    case CatVehicles: return {"Vehicles carrier", "A35B"};
    case CatTanker: return alt ? TypeName{"Crude oil tanker", "A13A"} : TypeName{"Oil products tanker", "A13B"};
    case CatChemical: return alt ? TypeName{"Chemical tanker", "A12A"} : TypeName{"Chemical/products tanker", "A12B"};
    case CatGas: return alt ? TypeName{"LNG tanker", "A11A"} : TypeName{"LPG tanker", "A11B"};
    case CatPassenger: return {"Passenger ship", "A37B"};
    case CatCruise: return {"Cruise ship", "A37A"};
    case CatFerry: return {"Passenger/ro-ro ship", "A36A"};
    case CatFastFerry: return {"Passenger ship", "A37B"};
    case CatFishing: return alt ? TypeName{"Other fishing vessel", "B11B"} : TypeName{"Trawler", "B11A"};
    case CatTug: return {"Tug", "B32A"};
    case CatDredger: return alt ? TypeName{"Hopper dredger", "B33B"} : TypeName{"Dredger", "B33A"};
    case CatOffshore: return {"Offshore supply ship", "B21A"};
    case CatService: return {"Other service vessel", "B34Z"};
    case CatPilot: return {"Pilot vessel", "B34F"};
    case CatSailing: return {"Sailing yacht", "X11B"};
    case CatYacht: return {"Yacht", "X11A"};
    case CatNaval: return {"Naval vessel", "X12A"};
    default: return {"Other dry cargo ship", "A38D"};
  }
}

// Counts every category up to CatGas as cargo, so it depends on the order of ShipCategory. The c
// >= CatTanker test in particulars leans on the same order.
bool isCargo(int c) { return c <= CatGas; }
bool isPassenger(int c) { return c >= CatPassenger && c <= CatFastFerry; }

// Hull numbers of a category: block coefficient, gross tonnage per cubic metre of hull, the share of the
// displacement that is deadweight, net tonnage per gross ton.
struct HullFactors {
  double cb, gtPerM3, dwtShare, ntShare;
};
HullFactors factors(int c) {
  switch (c) {
    case CatContainer: return {0.65, 0.27, 0.70, 0.50};
    case CatBulk: return {0.83, 0.26, 0.86, 0.60};
    case CatGeneral: return {0.72, 0.29, 0.72, 0.55};
    case CatReefer: return {0.62, 0.31, 0.60, 0.50};
    case CatRoRo: return {0.60, 0.34, 0.45, 0.35};
    case CatVehicles: return {0.60, 0.42, 0.33, 0.30};
    case CatTanker: case CatChemical: return {0.82, 0.26, 0.85, 0.55};
    case CatGas: return {0.72, 0.30, 0.65, 0.35};
    case CatCruise: return {0.64, 0.42, 0.12, 0.30};
    case CatPassenger: case CatFerry: case CatFastFerry: return {0.58, 0.36, 0.18, 0.32};
    default: return {0.55, 0.30, 0.30, 0.35};
  }
}

// Length is at least 8 m; a missing AIS beam becomes l / 6. Depth is the smaller of 0.55 b and l /
// 11, at least 2, and draught is 72% of depth. For example, l 200 and b 32 give d = min(17.6,
// 18.18) = 17.6 and t = 12.67.
void hullSize(const SimVessel& v, double* l, double* b, double* d, double* t) {
  *l = std::max(8.0, static_cast<double>(v.dimA + v.dimB));
  *b = v.dimC + v.dimD > 0 ? static_cast<double>(v.dimC + v.dimD) : *l / 6;
  *d = std::max(2.0, std::min(*b * 0.55, *l / 11));
  *t = roundTo(*d * 0.72, 0.01);
}

// cinfo.json of the shipped json.dat in the program folder; empty when there is none or it cannot be read.
std::string shippedCountryList() {
  // A missing file or entry yields empty text, and so does any exception the container raises.
  // Countries then falls back to BuiltinCountries.
  const std::filesystem::path container = FindServerDataFile({"json.dat"});
  if (container.empty()) return {};
  try {
    TTGZContainer json(container, true);
    auto [bytes, size] = json.ReadFileToBuffer(QStringLiteral("cinfo.json"));
    if (!bytes) return {};
    return std::string(reinterpret_cast<const char*>(bytes.get()), static_cast<std::size_t>(size));
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

// ---- numbers -----------------------------------------------------------------------------------------

std::uint64_t Rng::next() {
  // Each call steps the state by a fixed constant and scrambles the sum with shifts and
  // multiplications. The same starting state always yields the same sequence.
  std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double Rng::uniform(double lo, double hi) {
  // Keeps the top 53 bits of a draw and divides by 2^53, which gives a fraction in [0, 1). The
  // result lies in [lo, hi), with hi itself never returned.
  return lo + (hi - lo) * (static_cast<double>(next() >> 11) / 9007199254740992.0);
}

// Folds two values into one by seeding a fresh Rng from them and taking its first draw. Used
// wherever a choice must repeat for the same vessel or port.
std::uint64_t Mix(std::uint64_t a, std::uint64_t b) {
  Rng r(a ^ (b * 0xD6E8FEB86659FD93ull));
  return r.next();
}

double DistanceKm(double lat1, double lon1, double lat2, double lon2) {
  const double p1 = toRad(lat1), p2 = toRad(lat2);
  const double dp = p2 - p1, dl = toRad(lon2 - lon1);
  // Haversine term from the latitude and longitude differences; it stays valid across the
  // antimeridian because only sines and cosines of the differences enter.
  const double a = std::sin(dp / 2) * std::sin(dp / 2) + std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
  // Clamping at 1 keeps asin in its domain when rounding pushes sqrt(a) slightly above 1 for
  // points nearly opposite each other.
  return 2 * EarthKm * std::asin(std::min(1.0, std::sqrt(a)));
}

// Result lies in [-180, 180). For example, 190 gives -170, -190 gives 170 and 540 gives -180.
double NormalizeLon(double lon) {
  lon = std::fmod(lon, 360.0);
  if (lon >= 180) lon -= 360;
  if (lon < -180) lon += 360;
  return lon;
}

bool ValidImo(std::int64_t imo) { return imo >= 1000000 && imo <= 9999999; }

// Upper-cases ASCII letters only; every other byte, non-ASCII ones included, passes through
// unchanged.
std::string Upper(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// ---- countries ---------------------------------------------------------------------------------------

Countries::Countries() {
  // Each entry of the shipped list is an array [mid, name, iso, main mid]. Entries without a
  // numeric MID and string name and ISO code are skipped.
  const std::string text = shippedCountryList();
  std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_ParseWithLength(text.data(), text.size()), cJSON_Delete);
  if (cJSON_IsArray(root.get())) {
    for (const cJSON* e = root->child; e; e = e->next) {
      const cJSON* mid = cJSON_GetArrayItem(e, 0);
      const cJSON* name = cJSON_GetArrayItem(e, 1);
      const cJSON* iso = cJSON_GetArrayItem(e, 2);
      const cJSON* main = cJSON_GetArrayItem(e, 3);
      if (!cJSON_IsNumber(mid) || !cJSON_IsString(name) || !cJSON_IsString(iso)) continue;
      // A missing main MID falls back to the entry's own MID, so byIso_ always maps to a usable
      // MID.
      Record r{name->valuestring, iso->valuestring, cJSON_IsNumber(main) ? main->valueint : mid->valueint};
      // The first entry with a given ISO code decides that code's MID; later duplicates only add
      // MID-to-name records.
      if (!r.iso.empty() && !byIso_.count(r.iso)) byIso_[r.iso] = r.main;
      byMid_[mid->valueint] = std::move(r);
    }
  }
  // The built-in list is used only when the shipped one gave no record at all: no file, text that
  // is not a JSON array, or no valid entry.
  if (byMid_.empty()) {
    for (const auto& c : BuiltinCountries) {
      byMid_[c.mid] = Record{c.name, c.iso, c.mid};
      byIso_[c.iso] = c.mid;
    }
  }
}

std::string Countries::name(int mid) const {
  const auto it = byMid_.find(mid);
  return it == byMid_.end() ? std::string() : it->second.name;
}

std::string Countries::iso(int mid) const {
  const auto it = byMid_.find(mid);
  return it == byMid_.end() ? std::string() : it->second.iso;
}

// Returns 0 when neither the code nor its parent state is known, and callers pass that 0 on as the
// company's or zone's MID.
int Countries::midOfIso(const std::string& iso) const {
  const auto it = byIso_.find(iso);
  if (it != byIso_.end()) return it->second;
  // Territories without digits of their own fly the flag of their state.
  static constexpr std::pair<const char*, const char*> Parents[] = {
      {"GG", "GB"}, {"JE", "GB"}, {"IM", "GB"}, {"GU", "US"}, {"SX", "NL"}, {"YT", "FR"}};
  // A listed territory resolves to its state's MID, for example JE to GB's. Territories not listed
  // here return 0.
  for (const auto& [territory, state] : Parents)
    if (iso == territory) {
      const auto p = byIso_.find(state);
      return p == byIso_.end() ? 0 : p->second;
    }
  return 0;
}

// ---- categories ----------------------------------------------------------------------------------------

ShipCategory CategoryOf(const SimVessel& v) {
  // h is a 0–99 value fixed by the MMSI, so a vessel always falls in the same category.
  const auto h = static_cast<int>(Mix(v.mmsi, 0xCA7) % 100);
  const int t = v.shipType;
  // For example, type 70 with h 50 passes 35 but not 65, so the vessel is a bulk carrier.
  if (t == 70) return h < 35 ? CatContainer : h < 65 ? CatBulk : h < 88 ? CatGeneral : h < 94 ? CatVehicles : CatReefer;
  if (t >= 71 && t <= 78) return h < 50 ? CatContainer : CatGeneral;
  if (t == 79) return h < 40 ? CatGeneral : h < 70 ? CatRoRo : CatReefer;
  if (t == 80) return h < 50 ? CatTanker : h < 85 ? CatChemical : CatGas;
  if (t >= 81 && t <= 83) return CatChemical;
  if (t == 84) return CatGas;
  if (t >= 85 && t <= 89) return CatTanker;
  if (t >= 60 && t <= 68) return h < 45 ? CatFerry : h < 70 ? CatCruise : CatPassenger;
  if (t == 69) return CatPassenger;
  if (t >= 40 && t <= 49) return CatFastFerry;
  // The range checks above run first, so types 40–49 never reach this switch. Types 50 and 52 are
  // caught here before the broad 34–59 service range below.
  switch (t) {
    case 30: return CatFishing;
    case 31: case 32: case 52: return CatTug;
    case 33: return CatDredger;
    case 35: return CatNaval;
    case 36: return CatSailing;
    case 37: return CatYacht;
    case 50: return CatPilot;
    default: break;
  }
  if (t >= 90 && t <= 99) return h < 40 ? CatOffshore : CatService;
  if (t >= 34 && t <= 59) return CatService;
  return CatOther;
}

bool IsInlandCraft(const SimVessel& v) {
  // Only a river role counts regardless of type. Anything with an IMO number or flagged as SART is
  // sea-going.
  if (v.role == SimVessel::Role::River) return true;
  if (v.imo != 0 || v.sart) return false;
  switch (v.shipType) {
    case 0: case 31: case 32: case 52: case 90:
      // A MID without ENI digits gives a negative value. Craft of these types under such flags
      // therefore stay sea-going.
      return FirstEniDigitsOfMID(static_cast<std::uint16_t>(v.mmsi / 1000000)) >= 0;
    default:
      return false;
  }
}

void VesselType(const SimVessel& v, std::string* text, std::string* code) {
  const TypeName t = typeName(CategoryOf(v), v.mmsi);
  if (text) *text = t.text;
  if (code) *code = t.code;
}

// ---- the context -------------------------------------------------------------------------------------

InfoContext::InfoContext(DataServer& server) : seed_(server.options().seed) {
  // Everything the later methods read about the simulation is copied here under its lock.
  // Positions, ports and sites are frozen at epoch_ and never refreshed.
  server.withSimulation([&](Simulation& sim) {
    epoch_ = sim.time();
    ports_ = sim.ports();
    sites_ = sim.sites();
    start_.reserve(sim.vessels().size());
    for (const auto& v : sim.vessels()) {
      Start s;
      s.lat = v.lat;
      s.lon = v.lon;
      s.speed = v.speed;
      s.river = v.role == SimVessel::Role::River;
      // In port means the vessel has a valid port index and is nearly stopped, under 0.05. A
      // moving vessel with a port index gets a home port by nearness below instead.
      s.inPort = v.port >= 0 && static_cast<std::size_t>(v.port) < ports_.size() && v.speed < 0.05;
      if (s.inPort) s.home = static_cast<std::size_t>(v.port);
      start_.emplace(v.mmsi, s);
    }
  });
  for (std::size_t i = 0; i < ports_.size(); ++i) {
    portByCode_[ports_[i].code] = i;
    // A port's country comes from the first two letters of its code; an unknown code gives MID 0.
    portMids_.push_back(countries_.midOfIso(ports_[i].code.substr(0, 2)));
  }
  // Distances on a flat chart are good enough to rank ports by nearness.
  auto approx = [](double lat1, double lon1, double lat2, double lon2) {
    // Squared flat-chart distance in degrees with longitude shrunk by the cosine of the mean
    // latitude. It is used only to rank ports, never as a distance.
    const double dl = std::fabs(NormalizeLon(lon2 - lon1)) * std::cos(toRad((lat1 + lat2) / 2));
    const double dp = lat2 - lat1;
    return dl * dl + dp * dp;
  };
  // Sea-going vessels call where there is water to lie in, inland craft at the river ports; a fleet with
  // neither kind of port calls anywhere.
  std::vector<std::size_t> seaPorts, riverPorts;
  for (std::size_t j = 0; j < ports_.size(); ++j) {
    // Ports beyond the end of sites_ join neither list; they are reached only through the
    // all-ports fallback.
    if (j < sites_.size() && sites_[j].weight > 0) seaPorts.push_back(j);
    if (j < sites_.size() && sites_[j].river) riverPorts.push_back(j);
  }
  std::vector<std::size_t> allPorts(ports_.size());
  for (std::size_t j = 0; j < ports_.size(); ++j) allPorts[j] = j;
  const std::vector<std::size_t>& seaCandidates = seaPorts.empty() ? allPorts : seaPorts;
  // River craft fall back to the sea candidates, and those to every port, so a non-empty port list
  // always leaves some candidate.
  const std::vector<std::size_t>& riverCandidates = riverPorts.empty() ? seaCandidates : riverPorts;
  const auto nearestOf = [&](std::size_t i, const std::vector<std::size_t>& candidates) {
    std::vector<std::pair<double, std::size_t>> order;
    for (const std::size_t j : candidates)
      if (j != i) order.emplace_back(approx(ports_[i].lat, ports_[i].lon, ports_[j].lat, ports_[j].lon), j);
    // Keeps at most the eight nearest ports other than i itself. A single-port fleet therefore
    // gets an empty list, which ends portCalls' backward chain.
    const std::size_t keep = std::min<std::size_t>(8, order.size());
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(keep), order.end());
    std::vector<std::size_t> near;
    for (std::size_t k = 0; k < keep; ++k) near.push_back(order[k].second);
    return near;
  };
  neighbours_.resize(ports_.size());
  riverNeighbours_.resize(ports_.size());
  for (std::size_t i = 0; i < ports_.size(); ++i) {
    neighbours_[i] = nearestOf(i, seaCandidates);
    // Only river ports get river neighbours. portCalls falls back to neighbours_ when this list is
    // empty.
    if (i < sites_.size() && sites_[i].river) riverNeighbours_[i] = nearestOf(i, riverCandidates);
  }
  for (auto& [mmsi, s] : start_) {
    if (!s.inPort) {
      double best = 1e300;
      // Vessels at sea take the nearest candidate as their home. The loop is empty when there are
      // no ports, and then home is never set.
      for (const std::size_t j : s.river ? riverCandidates : seaCandidates) {
        const double d = approx(s.lat, s.lon, ports_[j].lat, ports_[j].lon);
        if (d < best) {
          best = d;
          s.home = j;
        }
      }
    }
    // homeKm is the straight distance still to cover from home. portCalls turns it into the time
    // since departure.
    if (!ports_.empty()) s.homeKm = DistanceKm(s.lat, s.lon, ports_[s.home].lat, ports_[s.home].lon);
  }
  for (const auto& t : Transits)
    zones_.push_back({t.id, TransitZone, countries_.midOfIso(t.iso), t.name, "", t.lat, t.lon, t.radiusKm});
  for (std::size_t i = 0; i < ports_.size(); ++i) {
    // Each port's zone radius is drawn between 4 and 9 from the server seed and the port's index,
    // so it repeats across restarts with the same seed.
    Rng r(Mix(seed_, 0x20E + i));
    zones_.push_back({PortZoneBase + static_cast<int>(i), PortZone, portMids_[i], ports_[i].name, ports_[i].code,
                      ports_[i].lat, ports_[i].lon, r.uniform(4, 9)});
  }
}

InfoContext::~InfoContext() = default;

std::shared_ptr<const InfoContext> MakeInfoContext(DataServer& server) {
  return std::make_shared<const InfoContext>(server);
}

// Spaces are dropped and letters upper-cased, so "nl rtm" finds the port coded NLRTM. An unknown
// code gives -1.
long InfoContext::findPort(const std::string& locode) const {
  std::string code;
  for (char c : locode)
    if (c != ' ') code += c;
  const auto it = portByCode_.find(Upper(code));
  return it == portByCode_.end() ? -1 : static_cast<long>(it->second);
}

const Zone* InfoContext::findZone(int id) const {
  // Binary search by id: it relies on zones_ being in ascending id order, as the constructor
  // builds it.
  const auto it = std::lower_bound(zones_.begin(), zones_.end(), id, [](const Zone& z, int i) { return z.id < i; });
  return it != zones_.end() && it->id == id ? &*it : nullptr;
}

std::vector<const Zone*> InfoContext::transitZones() const {
  std::vector<const Zone*> out;
  for (const auto& z : zones_)
    if (z.type == TransitZone) out.push_back(&z);
  return out;
}

const InfoContext::Start* InfoContext::start(std::uint32_t mmsi) const {
  const auto it = start_.find(mmsi);
  return it == start_.end() ? nullptr : &it->second;
}

std::vector<PortCall> InfoContext::portCalls(const SimVessel& v, std::uint32_t notBefore, std::size_t maxCalls) const {
  std::vector<PortCall> calls;
  const Start* s = start(v.mmsi);
  if (!s || v.sart || ports_.empty() || maxCalls == 0) return calls;
  // The draws below must keep their order; inserting one changes every later call of every vessel.
  Rng r = rng(v.mmsi, 0xCA11);
  // A stopped vessel, 0.5 or less, gets an assumed speed of 10 to 15 for all its voyages.
  const double knots = s->speed > 0.5 ? s->speed : 10 + r.below(6);
  const auto hoursFor = [&](double km, double lo, double hi) {
    // Adds 15% to the straight distance, converts kilometres to nautical miles and divides by the
    // speed. For example, 185.2 km at 10 knots gives 115 miles and 11.5 hours, before the clamp.
    return std::clamp(km * 1.15 / 1.852 / knots, lo, hi);
  };
  PortCall last;
  last.port = s->home;
  if (s->inPort) {
    // A vessel in port arrived 2 to 72 hours before the snapshot. out is left unset, and inPort
    // reads an out of 0 as still alongside.
    last.in = epoch_ - 2 * Hour - r.below(70 * Hour);
  } else {
    // A vessel at sea left home as long ago as sailing homeKm takes, plus up to an hour, after a
    // stay of 4 to 64 hours.
    last.out = epoch_ - static_cast<std::uint32_t>(hoursFor(s->homeKm, 0.5, 20 * 24) * Hour) - r.below(Hour);
    last.in = last.out - 4 * Hour - r.below(60 * Hour);
  }
  calls.push_back(last);
  // Works backwards from the latest call. It stops after the first call that begins before
  // notBefore, which is still included, or when maxCalls is reached.
  while (calls.size() < maxCalls && calls.back().in >= notBefore) {
    const PortCall& later = calls.back();
    // River craft move between river neighbours when their port has any. Otherwise they use the
    // sea neighbours.
    const auto& near = s->river && !riverNeighbours_[later.port].empty() ? riverNeighbours_[later.port]
                                                                          : neighbours_[later.port];
    if (near.empty()) break;
    PortCall c;
    c.port = near[r.below(static_cast<std::uint32_t>(near.size()))];
    const double km = DistanceKm(ports_[c.port].lat, ports_[c.port].lon, ports_[later.port].lat, ports_[later.port].lon);
    const auto voyage = static_cast<std::uint32_t>(hoursFor(km, 1, 30 * 24) * Hour) + r.below(Hour / 2);
    const std::uint32_t dwell = 6 * Hour + r.below(66 * Hour);
    // Stops once the earlier call would begin within ten years of the clock's zero. This also
    // keeps the unsigned subtractions below from wrapping.
    if (later.in < voyage + dwell + 10 * 365 * Day) break;  // nothing before the clock's early years
    c.out = later.in - voyage;
    c.in = c.out - dwell;
    calls.push_back(c);
  }
  return calls;
}

bool InfoContext::inPort(const SimVessel& v, std::size_t* port, std::uint32_t* since) const {
  const Start* s = start(v.mmsi);
  if (!s || v.sart || !s->inPort || ports_.empty()) return false;
  // Asking for one call rebuilds only the latest one, which for a vessel marked in port has no
  // departure.
  const auto calls = portCalls(v, 0, 1);
  if (calls.empty() || calls[0].out != 0) return false;
  if (port) *port = calls[0].port;
  if (since) *since = calls[0].in;
  return true;
}

LanePoint InfoContext::callPlace(const SimVessel& v, const PortCall& call) const {
  const Start* s = start(v.mmsi);
  // The present call at home is placed where the vessel actually lay at the snapshot.
  if (s && s->inPort && call.out == 0 && call.port == s->home) return {s->lat, s->lon};
  if (call.port >= sites_.size()) return {ports_[call.port].lat, ports_[call.port].lon};
  const Simulation::PortSite& site = sites_[call.port];
  // River craft at river ports lie on the fairway point of that port.
  if (s && s->river && site.river) return {site.riverLat, site.riverLon};
  // At the quays where the water reaches the port, else (and now and then anyway) at the anchorage.
  Rng r = rng(v.mmsi, Mix(0xBE27, call.in));
  // The generator is keyed by the call's arrival, so the same call is always placed at the same
  // spot. About 70% of calls at ports with quays go to the berth.
  if (site.quays && r.chance(0.7)) return {site.berthLat, site.berthLon};
  return {site.anchorLat, site.anchorLon};
}

double InfoContext::portRadius(const SimVessel& v, std::size_t port) const {
  if (port >= sites_.size()) return 0;
  const Start* s = start(v.mmsi);
  // River craft at river ports use RiverPortMiles; every other vessel uses the site's own radius.
  // Ports without a site give 0.
  return s && s->river && sites_[port].river ? RiverPortMiles : sites_[port].radius;
}

const SeaRoutes& InfoContext::seaRoutes(const Simulation& sim) const {
  // The routes are built once, from the first simulation passed in; later calls ignore their
  // argument.
  std::call_once(routesOnce_, [&] { routes_ = std::make_unique<SeaRoutes>(sim); });
  return *routes_;
}

void Way::add(const LanePoint& p) {
  // miles holds the running distance in nautical miles at each point, starting from 0, so it rises
  // and Way::at can search it.
  miles.push_back(points.empty() ? 0
                                 : miles.back() + DistanceKm(points.back().lat, points.back().lon, p.lat, p.lon) / 1.852);
  points.push_back(p);
}

namespace {

// The point a fraction of the way from a to b, and the course from a to b.
LanePoint between(const LanePoint& a, const LanePoint& b, double t, double* course) {
  const double dlon = NormalizeLon(b.lon - a.lon);
  if (course) {
    // East offset is scaled by the cosine of the mean latitude. atan2(east, north) gives degrees
    // clockwise from north, and adding 360 before fmod keeps the course in [0, 360).
    const double east = dlon * std::cos(toRad((a.lat + b.lat) / 2));
    *course = std::fmod(std::atan2(east, b.lat - a.lat) * 180 / Pi + 360, 360);
  }
  return {a.lat + t * (b.lat - a.lat), NormalizeLon(a.lon + t * dlon)};
}

}  // namespace

LanePoint Way::at(double run, double* course) const {
  if (points.empty()) return {};
  if (points.size() == 1) return points[0];
  // Finds the segment holding run. For example, with miles {0, 10, 25} and run 12, upper_bound
  // lands on 25, k becomes 1 and the fraction is (12 - 10) / 15.
  const auto upper = std::upper_bound(miles.begin(), miles.end(), run);
  std::size_t k = static_cast<std::size_t>(std::max<std::ptrdiff_t>(1, upper - miles.begin())) - 1;
  // Runs before the start or past the end stay on the first or last segment, and the clamp below
  // pins them to its end point.
  k = std::min(k, points.size() - 2);
  const double span = miles[k + 1] - miles[k];
  // A zero-length segment, two equal points, returns its start instead of dividing by zero.
  return between(points[k], points[k + 1], span > 0 ? std::clamp((run - miles[k]) / span, 0.0, 1.0) : 0, course);
}

LanePoint Passage::at(double run, double* course) const {
  const double middle = between->length();
  // First leg: from the call place to the way's first point. With no way at all, it goes straight
  // from the start place to the end place.
  if (run < lead || between->points.empty())
    return tdw::info::between(from, between->points.empty() ? to : between->points.front(), lead > 0 ? run / lead : 1,
                              course);
  // middle is the way's length in the same miles as lead, so the run is shifted by lead to index
  // into the way.
  if (run <= lead + middle) return between->at(run - lead, course);
  // Last leg toward the destination place, capped at the destination once the run passes the end.
  return tdw::info::between(between->points.back(), to, tail > 0 ? std::min(1.0, (run - lead - middle) / tail) : 1,
                            course);
}

Passage InfoContext::passage(const Simulation& sim, const SimVessel& v, const PortCall& from, const PortCall& to) const {
  const Start* s = start(v.mmsi);
  // A river passage needs rivers in the simulation and river sites at both ends. Otherwise the sea
  // routes are used.
  const bool river = s && s->river && sim.rivers() && from.port < sites_.size() && to.port < sites_.size() &&
                     sites_[from.port].river && sites_[to.port].river;
  Passage p;
  p.from = callPlace(v, from);
  p.to = callPlace(v, to);
  // Ways are shared by every vessel sailing the same pair of ports the same kind of way. The
  // per-vessel places only set lead and tail.
  const auto key = std::make_tuple(river, from.port, to.port);
  {
    // The lock covers only the map. Two threads may build the same way at once; emplace keeps the
    // first stored, and both take that one.
    std::lock_guard lock(passagesMutex_);
    const auto it = passages_.find(key);
    if (it != passages_.end()) p.between = it->second;
  }
  if (!p.between) {
    auto made = std::make_shared<Way>();
    if (river) {
      for (const LanePoint& q : sim.rivers()->path(sites_[from.port].fairway, sites_[to.port].fairway)) made->add(q);
    } else {
      const auto berth = [&](std::size_t port) {
        return port < sites_.size() ? SeaRoutes::Point{sites_[port].berthLat, sites_[port].berthLon}
                                    : SeaRoutes::Point{ports_[port].lat, ports_[port].lon};
      };
      // The route's legs a mile apart, each point moved off the land the coarse grid of the routes passes.
      const auto route = seaRoutes(sim).route(berth(from.port), berth(to.port));
      // Each leg is cut into pieces of about one nautical mile. Only the route's last point is
      // added on its own, so no point is added twice.
      for (std::size_t k = 0; k < route.size(); ++k) {
        const LanePoint a{route[k].first, route[k].second};
        const LanePoint b = k + 1 < route.size() ? LanePoint{route[k + 1].first, route[k + 1].second} : a;
        const int pieces = std::max(1, static_cast<int>(DistanceKm(a.lat, a.lon, b.lat, b.lon) / 1.852));
        for (int i = 0; i < (k + 1 < route.size() ? pieces : 1); ++i) {
          LanePoint q = tdw::info::between(a, b, static_cast<double>(i) / pieces, nullptr);
          // Points the coarse route leaves on land are moved to nearby water before they join the
          // way.
          if (!sim.atSea(q.lat, q.lon)) sim.findWater(q.lat, q.lon, 15, false);
          made->add(q);
        }
      }
    }
    std::lock_guard lock(passagesMutex_);
    p.between = passages_.emplace(key, std::move(made)).first->second;
  }
  if (!p.between->points.empty()) {
    const LanePoint& first = p.between->points.front();
    const LanePoint& last = p.between->points.back();
    // Lead and tail are in nautical miles, from each call place to the nearest end of the shared
    // way.
    p.lead = DistanceKm(p.from.lat, p.from.lon, first.lat, first.lon) / 1.852;
    p.tail = DistanceKm(last.lat, last.lon, p.to.lat, p.to.lon) / 1.852;
  }
  return p;
}

bool InfoContext::tonnage(const SimVessel& v, int* gt, int* dwt) const {
  if (!v.imo || v.sart) return false;
  const int c = CategoryOf(v);
  const HullFactors f = factors(c);
  double l, b, d, t;
  hullSize(v, &l, &b, &d, &t);
  // Displacement in tonnes is hull volume times block coefficient times 1.025, the density of sea
  // water. For example, a 200 × 32 bulk carrier with t 12.67 displaces about 68,986 t, so DWT is
  // 59,328 and GT is 29,286.
  const double displacement = l * b * t * f.cb * 1.025;
  *gt = std::max(50, static_cast<int>(std::lround(l * b * d * f.gtPerM3)));
  *dwt = std::max(20, static_cast<int>(std::lround(displacement * f.dwtShare)));
  return true;
}

std::unique_ptr<Particulars> InfoContext::particulars(const SimVessel& v) const {
  if (!v.imo || v.sart) return nullptr;
  auto p = std::make_unique<Particulars>();
  // Every later value comes from this one generator in a fixed order. Reordering, adding or
  // removing a draw changes the record of every vessel.
  Rng r = rng(v.mmsi, 0xDA7A);
  const int c = CategoryOf(v);
  p->category = c;
  const TypeName tn = typeName(static_cast<ShipCategory>(c), v.mmsi);
  p->typeText = tn.text;
  p->typeCode = tn.code;
  const int thisYear = yearOf(epoch_);
  // Build year from 1985 to 2022, but never later than the year before the snapshot's year.
  p->built = std::min(thisYear - 1, 1985 + static_cast<int>(r.below(38)));

  double l, b, d, t;
  hullSize(v, &l, &b, &d, &t);
  const HullFactors f = factors(c);
  // Uses the same hull numbers as above, so GT and DWT match what tonnage reports elsewhere.
  tonnage(v, &p->gt, &p->dwt);
  p->loa = l;
  p->lengthRegistered = roundTo(l * 0.965, 0.01);
  p->lengthBp = roundTo(l * 0.95, 0.01);
  p->breadthMax = b;
  p->breadthMoulded = roundTo(b - 0.2, 0.01);
  p->breadthRegistered = roundTo(b - 0.1, 0.01);
  p->depth = roundTo(d, 0.01);
  p->draught = t;
  p->displacement = static_cast<int>(std::lround(l * b * t * f.cb * 1.025));
  p->nt = static_cast<int>(std::lround(p->gt * f.ntShare));
  // For example, GT 29,286 on a container ship gives 2,789 TEU.
  if (c == CatContainer) p->teu = static_cast<int>(std::lround(p->gt / 10.5));
  if (c == CatTanker) p->crudeCapacity = roundTo(p->dwt * 7.1, 1);
  if (c == CatBulk || c == CatGeneral || c == CatReefer) {
    p->grain = static_cast<int>(std::lround(p->dwt * 1.22));
    p->bale = static_cast<int>(std::lround(p->grain * 0.95));
    // One hold per 40 m of length, between 1 and 9. Hatchways equal holds.
    const int holds = std::clamp(static_cast<int>(l / 40), 1, 9);
    p->cargoHolds = std::to_string(holds);
    p->hatchways = std::to_string(holds);
    if (c != CatBulk || r.chance(0.45))
      p->liftingEquipment = std::to_string(2 + r.below(3)) + " cranes x " + std::to_string(25 + 5 * r.below(4)) + " t";
  }
  if (isCargo(c)) {
    p->ballastWater = roundTo(p->dwt * 0.35, 1);
    // Tanker and every category after it up to CatGas get a double hull; the other cargo
    // categories draw one.
    p->hullType = c >= CatTanker ? "Double hull" : r.chance(0.5) ? "Double bottom" : "Single hull";
  } else {
    p->ballastWater = roundTo(l * b * 0.08, 1);
    p->hullType = "Monohull";
  }
  p->freshWater = roundTo(60 + l * (isPassenger(c) ? 6 : 1.2), 1);
  p->fuel = roundTo(std::max(5.0, p->dwt * 0.03 + l * 2), 1);
  p->hullMaterial = l < 40 && (c == CatYacht || c == CatFastFerry || c == CatSailing) ? "Aluminium" : "Steel";
  p->decks = isPassenger(c) ? std::max(2, static_cast<int>(d / 2.8)) : 1 + static_cast<int>(r.below(2));
  p->bulkheads = std::max(3, static_cast<int>(l / 20));
  p->watertightCompartments = p->bulkheads + 1;
  p->serviceSpeed = roundTo(v.speed > 1 ? v.speed * r.uniform(1.02, 1.15) : 10 + r.uniform(0, 6), 0.1);
  // Power grows with displacement to the two-thirds and with speed cubed. For example, 80,000 t at
  // 14 gives about 10,190 after rounding to tens.
  const double power = std::pow(std::max(1.0, p->displacement * 1.0), 2.0 / 3) * std::pow(p->serviceSpeed, 3) / 500;
  p->enginePower = std::max(100, static_cast<int>(roundTo(power, 10)));
  if (c == CatGas && r.chance(0.5)) {
    p->engineType = "Dual fuel diesel-electric";
    p->fuelType = "LNG";
  } else if ((c == CatCruise || c == CatFerry) && r.chance(0.5)) {
    p->engineType = "Diesel-electric";
    p->fuelType = r.chance(0.2) ? "LNG" : "HFO";
  } else {
    p->engineType = l > 120 ? "Diesel 2-stroke" : "Diesel 4-stroke";
    p->fuelType = l < 60 ? "MGO" : r.chance(0.3) ? "VLSFO" : "HFO";
  }
  p->engineBuilder = r.pick(EngineBuilders);
  const int cylinders = 5 + static_cast<int>(r.below(4));
  // The model joins the builder's first two letters, upper-cased, with the cylinder count, S or L
  // by length, and a bore. For example, "SO 6S60" for a 200 m ship.
  p->engineModel = Upper(p->engineBuilder.substr(0, 2)) + " " + std::to_string(cylinders) +
                   (l > 120 ? "S" : "L") + std::to_string(l > 120 ? 50 + 10 * r.below(4) : 20 + 4 * r.below(4));
  p->propeller = c == CatTug ? "2 x azimuth thrusters"
                 : isPassenger(c) ? "2 x controllable pitch"
                                  : "1 x fixed pitch";

  p->classedBy1 = r.pick(ClassSocieties);
  if (r.chance(0.25)) {
    p->classedBy2 = r.pick(ClassSocieties);
    // A second society equal to the first is dropped, so the two are either different or the
    // second is empty.
    if (p->classedBy2 == p->classedBy1) p->classedBy2.clear();
  }
  p->piInsurer1 = r.pick(PiClubs);
  if (r.chance(0.15)) {
    p->piInsurer2 = r.pick(PiClubs);
    if (p->piInsurer2 == p->piInsurer1) p->piInsurer2.clear();
  }

  // Port of registration: one of the flag's ports, the registry's seat, or the country's name.
  const std::string flagIso = countries_.iso(static_cast<int>(v.mmsi / 1000000));
  // Order of tries: the fixed registry port, then a random simulated port whose code starts with
  // the ISO code, then the country's name in capitals.
  const auto registryPort = [&](const std::string& iso, Rng& rr) {
    for (const auto& rp : RegistryPorts)
      if (iso == rp.iso) return std::string(rp.port);
    std::vector<std::size_t> own;
    for (std::size_t i = 0; i < ports_.size(); ++i)
      if (ports_[i].code.compare(0, 2, iso) == 0) own.push_back(i);
    if (!own.empty()) return ports_[own[rr.below(static_cast<std::uint32_t>(own.size()))]].name;
    return Upper(countries_.name(countries_.midOfIso(iso)));
  };
  p->registryPort = registryPort(flagIso, r);

  // A company draws its seat, name, address and phone in that order from rr, so each call advances
  // the shared generator.
  const auto company = [&](Rng& rr) {
    Company co;
    const Seat& seat = rr.pick(Seats);
    co.mid = countries_.midOfIso(seat.iso);
    const std::string base = std::string(rr.pick(CompanyFirst)) + " " + rr.pick(CompanySecond);
    co.name = base + " " + seat.form;
    co.address = std::to_string(1 + rr.below(240)) + " " + rr.pick(Streets) + ", " + seat.city + ", " +
                 countries_.name(co.mid);
    const std::string number = digits(rr, 7);
    co.phone = std::string(seat.phone) + " " + number;
    // The fax repeats the phone number with its last digit raised by one, wrapping 9 to 0. For
    // example, 1234569 gives 1234560.
    co.fax = std::string(seat.phone) + " " + number.substr(0, 6) + static_cast<char>('0' + (number[6] - '0' + 1) % 10);
    // The domain comes from the name words without the legal form, so manager and owner with the
    // same words share it.
    const std::string domain = slug(base) + ".example";
    co.email = "info@" + domain;
    co.web = "www." + domain;
    return co;
  };
  p->manager = company(r);
  if (r.chance(0.4)) {
    // In 40% of cases the owner is a full copy of the manager, and the history's present entry
    // then names the manager.
    p->owner = p->manager;
  } else {
    p->owner = company(r);
  }
  const Yard& yard = r.pick(Yards);
  p->builder = yard.name;
  p->placeOfBuild = yard.place;
  p->yardNumber = (r.chance(0.5) ? "S" : "") + std::to_string(100 + r.below(2900));

  // Former names, oldest first, then the present one.
  const int former = static_cast<int>(r.below(4));
  std::vector<int> years;
  // Each renaming year lies from built + 1 to the snapshot's year. Sorted, they become the years
  // in which each following name began.
  for (int k = 0; k < former; ++k) years.push_back(p->built + 1 + static_cast<int>(r.below(std::max(1, thisYear - p->built))));
  std::sort(years.begin(), years.end());
  // For example, built 2005 with renamings in 2011 and 2017 gives entries for 2005 and 2011 under
  // former names, and 2017 under the present name.
  int from = p->built;
  for (int k = 0; k <= former; ++k) {
    FormerName h;
    const bool present = k == former;
    if (present) {
      h.name = v.name;
      h.iso = flagIso;
      h.owner = p->owner.name;
      h.port = p->registryPort;
    } else {
      h.name = std::string(r.pick(NameWords)) + (r.chance(0.5) ? " " + std::string(r.pick(NameWords)) : "");
      h.iso = r.chance(0.6) ? r.pick(OpenRegistries) : r.pick(Seats).iso;
      h.owner = company(r).name;
      h.port = registryPort(h.iso, r);
    }
    h.country = countries_.name(countries_.midOfIso(h.iso));
    h.year = from;
    h.gt = p->gt;
    p->history.push_back(std::move(h));
    if (!present) from = years[static_cast<std::size_t>(k)];
  }
  return p;
}

// ---- request readers -----------------------------------------------------------------------------------

std::optional<double> NumberMember(const cJSON* object, const char* key) {
  const cJSON* item = cJSON_IsObject(object) ? cJSON_GetObjectItemCaseSensitive(object, key) : nullptr;
  // Non-numbers, a missing key, a non-object and NaN or infinite values all read as absent.
  if (!cJSON_IsNumber(item) || !std::isfinite(item->valuedouble)) return std::nullopt;
  return item->valuedouble;
}

std::optional<std::int64_t> IntMember(const cJSON* object, const char* key, std::int64_t lo, std::int64_t hi) {
  const auto n = NumberMember(object, key);
  // Fractional or out-of-range numbers read as absent. For example, IMO 123.5 or 99 fails for the
  // range 1000000 to 9999999.
  if (!n || *n != std::floor(*n) || *n < static_cast<double>(lo) || *n > static_cast<double>(hi)) return std::nullopt;
  return static_cast<std::int64_t>(*n);
}

const char* StringMember(const cJSON* object, const char* key) {
  const cJSON* item = cJSON_IsObject(object) ? cJSON_GetObjectItemCaseSensitive(object, key) : nullptr;
  return cJSON_IsString(item) ? item->valuestring : nullptr;
}

std::optional<bool> BoolMember(const cJSON* object, const char* key) {
  const cJSON* item = cJSON_IsObject(object) ? cJSON_GetObjectItemCaseSensitive(object, key) : nullptr;
  if (cJSON_IsBool(item)) return cJSON_IsTrue(item) != 0;
  // A number counts as a boolean too: any value but 0 is true.
  if (cJSON_IsNumber(item)) return item->valuedouble != 0;
  return std::nullopt;
}

const SimVessel* FindVessel(const Simulation& sim, const cJSON* query) {
  // MMSI is tried first. An IMO is used only when the MMSI is absent, invalid or unknown.
  if (const auto mmsi = IntMember(query, "MMSI", 1, 999999999))
    if (const SimVessel* v = sim.findMmsi(static_cast<std::uint32_t>(*mmsi))) return v;
  if (const auto imo = IntMember(query, "IMO", 1000000, 9999999))
    if (const SimVessel* v = sim.findImo(static_cast<std::uint32_t>(*imo))) return v;
  return nullptr;
}

std::optional<SimVessel> QueriedVessel(DataServer& server, const cJSON* query) {
  // The vessel is copied out while the simulation is held, so the reply builders work on that copy
  // after the lock is released.
  return server.withSimulation([&](Simulation& sim) -> std::optional<SimVessel> {
    const SimVessel* v = FindVessel(sim, query);
    if (!v) return std::nullopt;
    return *v;
  });
}

}  // namespace tdw::info

// Information-script kind 2: what the server knows of one vessel, for the ship particulars window.
//
// The reply is an array: the registry record (null for a vessel without an IMO number, which has none),
// the last AIS report, the vessel's names since it was built (oldest first), and for inland craft the
// inland AIS data (European vessel number, ERI type, hazard, loaded, dimensions and the quality flags).
// The viewer stops reading an element at its first missing key, so every key is always there, in the
// order the window reads them.
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "core/datatables.h"
#include "dataserver/dataserver.h"
#include "dataserver/infocontext.h"
#include "dataserver/snapshotwriter.h"
#include "platform/codepage.h"

namespace tdw {
namespace {

using namespace info;

// The window takes these texts as UTF-8 and every other one as 8-bit Windows-1252 text: the server's own
// texts (UTF-8) are converted for those.
bool utf8Key(const std::string& key) {
  static const std::set<std::string> keys = {"PORT",         "CLASSED_BY_1", "CLASSED_BY_2",   "MANAGER_NAME",
                                             "MANAGER_ADDRESS", "OWNER_NAME", "OWNER_ADDRESS"};
  return keys.count(key) != 0;
}

cJSON* addString(cJSON* o, const char* key, const std::string& value, bool utf8 = false) {
  if (utf8 || utf8Key(key)) return cJSON_AddStringToObject(o, key, value.c_str());
  return cJSON_AddStringToObject(o, key, qstringToCp1252(QString::fromStdString(value)).c_str());
}
void addNumber(cJSON* o, const char* key, double value) { cJSON_AddNumberToObject(o, key, value); }

cJSON* registryRecord(const SimVessel& v, const Particulars& p, const Countries& countries) {
  cJSON* o = cJSON_CreateObject();
  const int mid = static_cast<int>(v.mmsi / 1000000);
  addString(o, "NAME", v.name, true);
  addString(o, "SHIPTYPE", p.typeText);
  addNumber(o, "BUILT", p.built);
  addNumber(o, "IMO", v.imo);
  addNumber(o, "MMSI", v.mmsi);
  addNumber(o, "MID", mid);
  addString(o, "CALLSIGN", v.callSign);
  addString(o, "FLAG", countries.name(mid));
  addString(o, "PORT", p.registryPort);
  addString(o, "CLASSED_BY_1", p.classedBy1);
  addString(o, "CLASSED_BY_2", p.classedBy2);
  addString(o, "P_I_INSURER_1", p.piInsurer1);
  addString(o, "P_I_INSURER_2", p.piInsurer2);
  const auto company = [&](const char* prefix, const Company& c) {
    const std::string k = prefix;
    addString(o, (k + "_NAME").c_str(), c.name);
    addNumber(o, (k + "_LOCATION").c_str(), c.mid);
    addString(o, (k + "_ADDRESS").c_str(), c.address);
    addString(o, (k + "_PHONE").c_str(), c.phone);
    addString(o, (k + "_FAX").c_str(), c.fax);
    addString(o, (k + "_EMAIL").c_str(), c.email);
    addString(o, (k + "_WEB").c_str(), c.web);
  };
  company("MANAGER", p.manager);
  company("OWNER", p.owner);
  addString(o, "BUILDER", p.builder);
  addString(o, "PLACE_OF_BUILD", p.placeOfBuild);
  addString(o, "YARD_NUMBER", p.yardNumber);
  addNumber(o, "GROSS_TONNAGE", p.gt);
  addNumber(o, "DEADWEIGHT", p.dwt);
  addNumber(o, "NET_TONNAGE", p.nt);
  addNumber(o, "DISPLACEMENT", p.displacement);
  addNumber(o, "LENGTH_OVERALL", p.loa);
  addNumber(o, "LENGTH_REGISTERED", p.lengthRegistered);
  addNumber(o, "LENGTH_BP", p.lengthBp);
  addNumber(o, "BREADTH_MAX", p.breadthMax);
  addNumber(o, "BREADTH_MOULDED", p.breadthMoulded);
  addNumber(o, "BREADTH_REGISTERED", p.breadthRegistered);
  addNumber(o, "DEPTH_MOULDED", p.depth);
  addNumber(o, "DRAUGHT", p.draught);
  addNumber(o, "TEU", p.teu);
  addNumber(o, "CRUDE_CAPACITY", p.crudeCapacity);
  addNumber(o, "GRAIN", p.grain);
  addNumber(o, "BALE", p.bale);
  addString(o, "CARGO_HOLDS", p.cargoHolds);
  addNumber(o, "BALLASTWATER", p.ballastWater);
  addNumber(o, "FRESHWATER", p.freshWater);
  addNumber(o, "FUEL", p.fuel);
  addString(o, "HATCHWAYS", p.hatchways);
  addString(o, "LIFTING_EQUIPMENT", p.liftingEquipment);
  addString(o, "HULL_TYPE", p.hullType);
  addString(o, "HULL_MATERIAL", p.hullMaterial);
  addNumber(o, "DECKS_NUMBER", p.decks);
  addNumber(o, "BULKHEADS", p.bulkheads);
  addNumber(o, "SPEED", p.serviceSpeed);
  addNumber(o, "WATERTIGHT_COMPARTMENTS", p.watertightCompartments);
  addString(o, "MAIN_ENGINE_TYPE", p.engineType);
  addString(o, "MAIN_ENGINE_BUILDER", p.engineBuilder);
  addString(o, "MAIN_ENGINE_MODEL", p.engineModel);
  addNumber(o, "MAIN_ENGINE_POWER", p.enginePower);
  addString(o, "FUEL_TYPE", p.fuelType);
  addString(o, "PROPELLER", p.propeller);
  return o;
}

cJSON* aisReport(const SimVessel& v) {
  cJSON* o = cJSON_CreateObject();
  addNumber(o, "MMSI", v.mmsi);
  addNumber(o, "TSTAMP", v.reportTime);
  addString(o, "NAME", v.sart ? (v.navStatus == 14 ? "SART ACTIVE" : "SART TEST") : v.name);
  addNumber(o, "TYPE", v.shipType);
  addString(o, "CALLSIGN", v.callSign);
  addNumber(o, "A", v.dimA);
  addNumber(o, "B", v.dimB);
  addNumber(o, "C", v.dimC);
  addNumber(o, "D", v.dimD);
  addNumber(o, "DRAUGHT", v.draught);
  addString(o, "DEST", v.destination);
  addNumber(o, "ETA", v.eta);
  addNumber(o, "IMO", v.imo);
  addNumber(o, "LATITUDE", WireDegrees(v.lat));
  addNumber(o, "LONGITUDE", WireDegrees(v.lon));
  addNumber(o, "COG", static_cast<int>(std::lround(v.course * 10)) % 3600);
  addNumber(o, "SOG", std::lround(v.speed * 10));
  return o;
}

cJSON* history(const Particulars& p) {
  cJSON* a = cJSON_CreateArray();
  for (const auto& h : p.history) {
    cJSON* o = cJSON_CreateObject();
    addString(o, "NAME", h.name);
    addString(o, "COUNTRY", h.country);
    addString(o, "PORT", h.port);
    addString(o, "OWNER", h.owner);
    addString(o, "A2", h.iso);
    addNumber(o, "YEAR", h.year);
    addNumber(o, "GT", h.gt);
    cJSON_AddItemToArray(a, o);
  }
  return a;
}

// ERI classification codes by what the craft does.
constexpr int TugCodes[] = {8400, 8410, 8420, 8430, 8210, 8220, 8230, 8240};
constexpr int CargoCodes[] = {8010, 8030, 8150, 8170};
constexpr int TankerCodes[] = {8020, 8021, 8022, 8160};
constexpr int PassengerCodes[] = {8440, 8441, 8443, 8444};
constexpr int HarbourCodes[] = {8450, 8460, 8000};

int eriType(const SimVessel& v, Rng& g) {
  switch (v.shipType) {
    case 31: case 32: case 52: return g.pick(TugCodes);
    case 60: case 69: return g.pick(PassengerCodes);
    case 79: return g.pick(CargoCodes);
    case 80: case 89: return g.pick(TankerCodes);
    default: return g.pick(HarbourCodes);
  }
}

cJSON* inlandReport(const SimVessel& v, const InfoContext& ctx) {
  Rng g = ctx.rng(v.mmsi, 0x1E1);
  const bool carrier = v.shipType == 79 || v.shipType == 80 || v.shipType == 89;
  // The European vessel number: three digits of the flag's country, five of the craft.
  const int first = std::max(0, FirstEniDigitsOfMID(static_cast<std::uint16_t>(v.mmsi / 1000000)));
  char eni[16];
  std::snprintf(eni, sizeof eni, "%03d%05u", first + static_cast<int>(g.below(10)), v.mmsi % 100000);
  cJSON* o = cJSON_CreateObject();
  addNumber(o, "TSTAMP", v.reportTime);  // sent with the position reports
  addString(o, "EIN", eni);
  addNumber(o, "TYPE", eriType(v, g));
  addNumber(o, "HAZARD", g.chance(0.8) ? 0 : g.chance(0.5) ? 1 + g.below(3) : 5);
  addNumber(o, "LENGTH", std::min(8000, (v.dimA + v.dimB) * 10));
  addNumber(o, "BEAM", std::min(1000, (v.dimC + v.dimD) * 10));
  addNumber(o, "LOADED", carrier ? 1 + g.below(2) : 0);
  addNumber(o, "DRAUGHT", std::min(2000, v.draught * 10));
  addNumber(o, "QHI", g.chance(0.7) ? 1 : 0);
  addNumber(o, "QCI", g.chance(0.8) ? 1 : 0);
  addNumber(o, "QSI", g.chance(0.8) ? 1 : 0);
  return o;
}

}  // namespace

void RegisterFullVesselInfo(DataServer& server, std::shared_ptr<const info::InfoContext> ctx) {
  server.registerInfoKind(2, [ctx](DataServer& s, const InfoRequest& r) {
    if (!cJSON_IsObject(r.query) || (!NumberMember(r.query, "IMO") && !NumberMember(r.query, "MMSI")))
      return InfoReply::Error("IMO or MMSI expected");
    const auto vessel = QueriedVessel(s, r.query);
    cJSON* reply = cJSON_CreateArray();
    if (vessel) {  // an unknown vessel: an empty array, nothing to show
      const auto p = ctx->particulars(*vessel);
      cJSON_AddItemToArray(reply, p ? registryRecord(*vessel, *p, ctx->countries()) : cJSON_CreateNull());
      cJSON_AddItemToArray(reply, aisReport(*vessel));
      cJSON_AddItemToArray(reply, p ? history(*p) : cJSON_CreateArray());
      if (IsInlandCraft(*vessel)) cJSON_AddItemToArray(reply, inlandReport(*vessel, *ctx));
    }
    return InfoReply::Json(reply);
  });
}

void RegisterInmarsatDetails(DataServer& server, std::shared_ptr<const info::InfoContext> ctx) {
  // Kind 13: the vessel's satellite terminal numbers by service, as the dialog lists them. A vessel
  // without terminals on record, or an IMO number the fleet does not know, gives an empty object.
  server.registerInfoKind(13, [ctx](DataServer& s, const InfoRequest& r) {
    if (!cJSON_IsObject(r.query) || !NumberMember(r.query, "IMO")) return InfoReply::Error("IMO expected");
    const auto imo = IntMember(r.query, "IMO", 1000000, 9999999);
    const auto vessel = s.withSimulation([&](Simulation& sim) -> std::optional<SimVessel> {
      const SimVessel* v = imo ? sim.findImo(static_cast<std::uint32_t>(*imo)) : nullptr;
      if (!v) return std::nullopt;
      return *v;
    });
    cJSON* reply = cJSON_CreateObject();
    if (vessel) {
      Rng g = ctx->rng(vessel->mmsi, 0x1A4);
      const std::string mid = std::to_string(vessel->mmsi / 1000000);
      const auto number = [&](const char* prefix, int digits) {
        std::string n = prefix;
        for (int i = 0; i < digits; ++i) n += static_cast<char>('0' + g.below(10));
        return n;
      };
      if (g.chance(0.85)) {
        cJSON* c = cJSON_AddArrayToObject(reply, "Inmarsat-C");
        const int terminals = 1 + static_cast<int>(g.below(2));
        for (int t = 0; t < terminals; ++t)
          cJSON_AddItemToArray(c, cJSON_CreateString(number(("4" + mid).c_str(), 5).c_str()));
      }
      if (g.chance(0.6)) {
        cJSON* fb = cJSON_AddArrayToObject(reply, "FleetBroadband");
        const std::string n = number("", 6);
        cJSON_AddItemToArray(fb, cJSON_CreateString(("+870 773 " + n.substr(0, 3) + " " + n.substr(3)).c_str()));
      }
      if (g.chance(0.25)) {
        cJSON* m = cJSON_AddArrayToObject(reply, "Mini-M");
        cJSON_AddItemToArray(m, cJSON_CreateString(number("+870 76", 7).c_str()));
      }
    }
    return InfoReply::Json(reply);
  });
}

}  // namespace tdw

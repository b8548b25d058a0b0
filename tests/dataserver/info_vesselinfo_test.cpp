// The ship particulars (kind 2) and the Inmarsat numbers (kind 13) of the stand-in server.
#include "dataserver/infocontext.h"
#include "dataserver/snapshotwriter.h"
#include "infokinds_fixture.h"

namespace {

using namespace infotest;

std::vector<std::string> KeysOf(const cJSON* o) {
  std::vector<std::string> keys;
  // Collects key names in document order. A null object gives an empty list.
  for (const cJSON* i = o ? o->child : nullptr; i; i = i->next) keys.emplace_back(i->string);
  return keys;
}

// A negative IMO leaves the IMO key out entirely, so lookups by MMSI alone can be tested.
cJSON* ByNumbers(std::int64_t imo, std::int64_t mmsi) {
  cJSON* q = cJSON_CreateObject();
  if (imo >= 0) cJSON_AddNumberToObject(q, "IMO", static_cast<double>(imo));
  cJSON_AddNumberToObject(q, "MMSI", static_cast<double>(mmsi));
  return q;
}

// The keys of the registry record and of the AIS report, in the order the ship particulars window reads
// them: a key out of place would end its reading there.
const std::vector<std::string> RegistryKeys = {
    "NAME", "SHIPTYPE", "BUILT", "IMO", "MMSI", "MID", "CALLSIGN", "FLAG", "PORT", "CLASSED_BY_1", "CLASSED_BY_2",
    "P_I_INSURER_1", "P_I_INSURER_2", "MANAGER_NAME", "MANAGER_LOCATION", "MANAGER_ADDRESS", "MANAGER_PHONE",
    "MANAGER_FAX", "MANAGER_EMAIL", "MANAGER_WEB", "OWNER_NAME", "OWNER_LOCATION", "OWNER_ADDRESS", "OWNER_PHONE",
    "OWNER_FAX", "OWNER_EMAIL", "OWNER_WEB", "BUILDER", "PLACE_OF_BUILD", "YARD_NUMBER", "GROSS_TONNAGE",
    "DEADWEIGHT", "NET_TONNAGE", "DISPLACEMENT", "LENGTH_OVERALL", "LENGTH_REGISTERED", "LENGTH_BP", "BREADTH_MAX",
    "BREADTH_MOULDED", "BREADTH_REGISTERED", "DEPTH_MOULDED", "DRAUGHT", "TEU", "CRUDE_CAPACITY", "GRAIN", "BALE",
    "CARGO_HOLDS", "BALLASTWATER", "FRESHWATER", "FUEL", "HATCHWAYS", "LIFTING_EQUIPMENT", "HULL_TYPE",
    "HULL_MATERIAL", "DECKS_NUMBER", "BULKHEADS", "SPEED", "WATERTIGHT_COMPARTMENTS", "MAIN_ENGINE_TYPE",
    "MAIN_ENGINE_BUILDER", "MAIN_ENGINE_MODEL", "MAIN_ENGINE_POWER", "FUEL_TYPE", "PROPELLER"};
// Order matters, as with RegistryKeys: the tests compare the whole key list.
const std::vector<std::string> AisKeys = {"MMSI", "TSTAMP", "NAME", "TYPE", "CALLSIGN", "A",   "B",   "C",  "D",
                                          "DRAUGHT", "DEST", "ETA", "IMO", "LATITUDE", "LONGITUDE", "COG", "SOG"};

TEST_F(InfoKinds, FullVesselInfoOfARegisteredVessel) {
  const auto v = Pick([](const tdw::SimVessel& s) { return s.imo != 0; });
  const JsonPtr reply = Query(rkFullVesselInfo, ByNumbers(v.imo, v.mmsi));
  ASSERT_TRUE(cJSON_IsArray(reply.get()));
  ASSERT_EQ(cJSON_GetArraySize(reply.get()), 3);
  const cJSON* reg = cJSON_GetArrayItem(reply.get(), 0);
  EXPECT_EQ(KeysOf(reg), RegistryKeys);
  EXPECT_EQ(Str(reg, "NAME"), v.name);
  EXPECT_EQ(Num(reg, "IMO"), v.imo);
  EXPECT_EQ(Num(reg, "MMSI"), v.mmsi);
  // MID is the MMSI divided by 1,000,000, the first three digits of a nine-digit MMSI.
  EXPECT_EQ(Num(reg, "MID"), v.mmsi / 1000000);
  EXPECT_EQ(Str(reg, "CALLSIGN"), v.callSign);
  EXPECT_EQ(Num(reg, "LENGTH_OVERALL"), v.dimA + v.dimB);
  EXPECT_GT(Num(reg, "GROSS_TONNAGE"), 0);
  EXPECT_GT(Num(reg, "DEADWEIGHT"), 0);
  EXPECT_GE(Num(reg, "BUILT"), 1985);
  EXPECT_NE(Str(reg, "SHIPTYPE"), "");
  EXPECT_NE(Str(reg, "MANAGER_NAME"), "");

  const cJSON* ais = cJSON_GetArrayItem(reply.get(), 1);
  EXPECT_EQ(KeysOf(ais), AisKeys);
  EXPECT_EQ(Num(ais, "TSTAMP"), v.reportTime);
  EXPECT_EQ(Num(ais, "TYPE"), v.shipType);
  // Only the sums A + B are compared, since length overall is given as A + B.
  EXPECT_EQ(Num(ais, "A") + Num(ais, "B"), v.dimA + v.dimB);
  EXPECT_EQ(Num(ais, "DRAUGHT"), v.draught);
  EXPECT_EQ(Str(ais, "DEST"), v.destination);
  EXPECT_EQ(Num(ais, "ETA"), v.eta);
  EXPECT_EQ(Num(ais, "LATITUDE"), tdw::WireDegrees(v.lat));
  EXPECT_EQ(Num(ais, "LONGITUDE"), tdw::WireDegrees(v.lon));
  // COG and SOG are in tenths, rounded, so they may differ from course × 10 and speed × 10 by up
  // to half a unit.
  EXPECT_NEAR(Num(ais, "COG"), v.course * 10, 0.51);
  EXPECT_NEAR(Num(ais, "SOG"), v.speed * 10, 0.51);

  // The names since it was built, oldest first; the last one is the present name.
  const cJSON* names = cJSON_GetArrayItem(reply.get(), 2);
  ASSERT_GE(cJSON_GetArraySize(names), 1);
  double year = 0;
  for (const cJSON* h = names->child; h; h = h->next) {
    EXPECT_EQ(KeysOf(h), (std::vector<std::string>{"NAME", "COUNTRY", "PORT", "OWNER", "A2", "YEAR", "GT"}));
    // Names are ordered by year, oldest first, with equal years allowed.
    EXPECT_GE(Num(h, "YEAR"), year);
    year = Num(h, "YEAR");
  }
  const cJSON* last = cJSON_GetArrayItem(names, cJSON_GetArraySize(names) - 1);
  EXPECT_EQ(Str(last, "NAME"), v.name);
  EXPECT_EQ(Str(last, "OWNER"), Str(reg, "OWNER_NAME"));

  // The same record from another server of the same seed.
  std::unique_ptr<char, void (*)(void*)> before(cJSON_PrintUnformatted(reg), free);
  // Restarting with the default options must rebuild the registry record byte for byte, so the
  // printed JSON strings are compared.
  Start(Options());
  const JsonPtr again = Query(rkFullVesselInfo, ByNumbers(v.imo, v.mmsi));
  std::unique_ptr<char, void (*)(void*)> after(cJSON_PrintUnformatted(cJSON_GetArrayItem(again.get(), 0)), free);
  EXPECT_STREQ(before.get(), after.get());
}

TEST_F(InfoKinds, FullVesselInfoFindsTheVesselByEitherNumber) {
  const auto registered = Pick([](const tdw::SimVessel& s) { return s.imo != 0; });
  const auto unregistered = Pick([](const tdw::SimVessel& s) { return s.imo == 0 && !s.sart; });
  const auto sart = Pick([](const tdw::SimVessel& s) { return s.sart; });
  // mmsi is the vessel the reply must describe (0 means an empty array). record says whether the
  // first element is a registry object.
  const struct {
    const char* what;
    cJSON* query;
    std::uint32_t mmsi;  // of the vessel the reply describes; 0 = an empty reply
    bool record;
  } cases[] = {
      {"MMSI alone", ByNumbers(-1, registered.mmsi), registered.mmsi, true},
      {"IMO, unknown MMSI", ByNumbers(registered.imo, 0), registered.mmsi, true},
      {"vessel without IMO", ByNumbers(-1, unregistered.mmsi), unregistered.mmsi, false},
      {"six-digit IMO left out, MMSI known", ByNumbers(123456, unregistered.mmsi), unregistered.mmsi, false},
      {"SART", ByNumbers(-1, sart.mmsi), sart.mmsi, false},
      {"nothing known", ByNumbers(1234567, 111111111), 0, false},
      {"MMSI out of range", ByNumbers(-1, 4294967296.0), 0, false},
  };
  for (const auto& c : cases) {
    const JsonPtr reply = Query(rkFullVesselInfo, c.query);
    ASSERT_TRUE(cJSON_IsArray(reply.get())) << c.what;
    if (c.mmsi == 0) {
      EXPECT_EQ(cJSON_GetArraySize(reply.get()), 0) << c.what;
      continue;
    }
    const auto vessel = Pick([&](const tdw::SimVessel& s) { return s.mmsi == c.mmsi; });
    // Inland craft get a fourth element in the reply, and other vessels get three.
    ASSERT_EQ(cJSON_GetArraySize(reply.get()), tdw::info::IsInlandCraft(vessel) ? 4 : 3) << c.what;
    EXPECT_EQ(cJSON_IsObject(cJSON_GetArrayItem(reply.get(), 0)), c.record) << c.what;
    EXPECT_EQ(Num(cJSON_GetArrayItem(reply.get(), 1), "MMSI"), c.mmsi) << c.what;
    // Without a registry record the name history in the third element is empty.
    if (!c.record) {
      EXPECT_EQ(cJSON_GetArraySize(cJSON_GetArrayItem(reply.get(), 2)), 0) << c.what;
    }
  }
  // A SART's AIS record has a name starting with "SART".
  EXPECT_EQ(Str(cJSON_GetArrayItem(Query(rkFullVesselInfo, ByNumbers(-1, sart.mmsi)).get(), 1), "NAME").substr(0, 4),
            "SART");
}

TEST_F(InfoKinds, MalformedQueriesGetTheErrorReply) {
  const struct {
    int kind;
    cJSON* query;
  } cases[] = {
      {rkFullVesselInfo, nullptr},
      {rkFullVesselInfo, Json("{}")},
      {rkFullVesselInfo, Json(R"({"IMO":"9000001","MMSI":"x"})")},
      {rkFullVesselInfo, Json("[244000000]")},
      {rkInmarsatDetails, nullptr},
      {rkInmarsatDetails, Json(R"({"IMO":"9000001"})")},
  };
  // Every malformed query, whether missing, empty, text numbers or an array, gets an object
  // carrying a non-empty error.
  for (const auto& c : cases) {
    const JsonPtr reply = Query(c.kind, c.query);
    ASSERT_TRUE(cJSON_IsObject(reply.get())) << c.kind;
    EXPECT_NE(ErrorOf(reply), "") << c.kind;
  }
}

TEST_F(InfoKinds, InmarsatNumbersByGroupOrNone) {
  int withNumbers = 0, without = 0;
  for (const auto& v : Fleet()) {
    if (!v.imo) continue;
    cJSON* q = cJSON_CreateObject();
    cJSON_AddNumberToObject(q, "IMO", v.imo);
    const JsonPtr reply = Query(rkInmarsatDetails, q);
    ASSERT_TRUE(cJSON_IsObject(reply.get()));
    // An empty object means the vessel has no numbers. Otherwise each child is a named group
    // holding at least one string that contains a digit.
    if (!reply.get()->child) {
      ++without;
      continue;
    }
    ++withNumbers;
    for (const cJSON* group = reply.get()->child; group; group = group->next) {
      ASSERT_TRUE(cJSON_IsArray(group)) << group->string;
      ASSERT_GE(cJSON_GetArraySize(group), 1);
      for (const cJSON* n = group->child; n; n = n->next) {
        ASSERT_TRUE(cJSON_IsString(n));
        EXPECT_NE(std::string(n->valuestring).find_first_of("0123456789"), std::string::npos);
      }
    }
    // Stops scanning the fleet once both outcomes have been seen enough.
    if (withNumbers >= 10 && without >= 1) break;
  }
  EXPECT_GE(withNumbers, 10);
  EXPECT_GE(without, 1);
  // A zero, six-digit, unknown seven-digit or negative IMO gets an empty object rather than an
  // error.
  for (double imo : {0.0, 123456.0, 1234567.0, -5.0}) {
    cJSON* q = cJSON_CreateObject();
    cJSON_AddNumberToObject(q, "IMO", imo);
    const JsonPtr reply = Query(rkInmarsatDetails, q);
    ASSERT_TRUE(cJSON_IsObject(reply.get())) << imo;
    EXPECT_EQ(reply.get()->child, nullptr) << imo;
  }
}

}  // namespace

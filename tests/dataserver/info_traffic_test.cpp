// Sail histories (kind 7) and the traffic of ports and transit zones (kinds 10, 11, 12, 14) of the
// stand-in server: each answer on its own, and the answers against one another.
#include <map>
#include <set>

#include "core/wire.h"
#include "infokinds_fixture.h"

namespace {

using namespace infotest;

cJSON* Vessel(const tdw::SimVessel& v) {
  cJSON* q = cJSON_CreateObject();
  cJSON_AddNumberToObject(q, "IMO", v.imo);
  cJSON_AddNumberToObject(q, "MMSI", v.mmsi);
  return q;
}
cJSON* Port(const std::string& code) {
  cJSON* q = cJSON_CreateObject();
  cJSON_AddStringToObject(q, "LOCODE", code.c_str());
  return q;
}
// A transit-zone query sends LOCODE as JSON null together with the numeric TID. The error cases
// below show that null LOCODE without TID, or a negative TID, is rejected.
cJSON* Transit(double id) {
  cJSON* q = cJSON_CreateObject();
  cJSON_AddNullToObject(q, "LOCODE");
  cJSON_AddNumberToObject(q, "TID", id);
  return q;
}

class Traffic : public InfoKinds {
 protected:
  // Sail histories name ports by ZONENAME, which is the port name. This map turns those names into
  // the LOCODEs that the port queries take.
  std::map<std::string, std::string> CodeOfPort() {
    std::map<std::string, std::string> codes;
    server->withSimulation([&](tdw::Simulation& s) {
      for (const auto& p : s.ports()) codes[p.name] = p.code;
    });
    return codes;
  }
};

TEST_F(Traffic, SailHistoryRunsBackFromTheLastPortCall) {
  const auto sailing = Pick([](const tdw::SimVessel& v) { return !v.sart && v.speed > 1; });
  const JsonPtr reply = Query(rkSailHistory, Vessel(sailing));
  ASSERT_TRUE(cJSON_IsArray(reply.get()));
  ASSERT_GE(cJSON_GetArraySize(reply.get()), 2);
  const auto codes = CodeOfPort();
  // Starting just above server time makes the first event at most serverTime, and each later one
  // strictly older.
  double newer = serverTime + 1;
  std::string nextZone;
  int index = 0;
  for (const cJSON* e = reply.get()->child; e; e = e->next, ++index) {
    ASSERT_TRUE(cJSON_IsObject(e));
    EXPECT_LT(Num(e, "TIMESTAMP"), newer);
    newer = Num(e, "TIMESTAMP");
    EXPECT_EQ(codes.count(Str(e, "ZONENAME")), 1u) << Str(e, "ZONENAME");
    // Newest first: a departure, then the arrival of the same call.
    const bool departure = index % 2 == 0;
    EXPECT_EQ(Num(e, "ENTEREXIT"), departure ? 0 : 1) << index;
    if (departure) {
      EXPECT_EQ(Str(e, "DEST"), index == 0 ? sailing.destination : nextZone);
    } else {
      EXPECT_EQ(Str(e, "DEST"), Str(e, "ZONENAME"));
      nextZone = Str(e, "ZONENAME");
    }
  }
  // An even count means the oldest event listed is an arrival, so every call is complete.
  EXPECT_EQ(index % 2, 0);

  // A vessel lying in a port: its history starts with the arrival there, and the port lists it.
  const auto moored = Pick([](const tdw::SimVessel& v) { return !v.sart && v.speed < 0.05; });
  const JsonPtr calls = Query(rkSailHistory, Vessel(moored));
  const cJSON* arrival = cJSON_GetArrayItem(calls.get(), 0);
  ASSERT_TRUE(cJSON_IsObject(arrival));
  EXPECT_EQ(Num(arrival, "ENTEREXIT"), 1);
  // Rows of the vessels-in-port reply are [arrival time, MMSI]. The moored vessel must appear
  // there with the time of the arrival in its own history.
  const JsonPtr inPort = Query(rkVesselsInPort, Port(codes.at(Str(arrival, "ZONENAME"))));
  bool listed = false;
  for (const cJSON* p = inPort.get() ? inPort.get()->child : nullptr; p; p = p->next)
    if (cJSON_GetArrayItem(p, 1)->valuedouble == moored.mmsi) {
      listed = true;
      EXPECT_EQ(cJSON_GetArrayItem(p, 0)->valuedouble, Num(arrival, "TIMESTAMP"));
    }
  EXPECT_TRUE(listed);
}

TEST_F(Traffic, PortTrafficAgreesWithTheSailHistories) {
  const auto fleet = Fleet();
  std::map<std::uint32_t, tdw::SimVessel> byMmsi;
  for (const auto& v : fleet) byMmsi[v.mmsi] = v;
  std::map<std::uint32_t, JsonPtr> histories;
  std::size_t events = 0, inPort = 0;
  for (const auto& [name, code] : CodeOfPort()) {
    const JsonPtr calls = Query(rkArrivalsDepartures, Port(code));
    ASSERT_TRUE(cJSON_IsArray(calls.get())) << code;
    // Events of a port run newest first (ties allowed) and reach back no more than 72 hours.
    double newer = serverTime + 1;
    for (const cJSON* e = calls.get()->child; e; e = e->next) {
      ++events;
      const double t = Num(e, "TIMESTAMP");
      EXPECT_LE(t, newer);
      newer = t;
      EXPECT_GE(t, serverTime - 72 * 3600.0);
      const auto v = byMmsi.at(static_cast<std::uint32_t>(Num(e, "MMSI")));
      EXPECT_EQ(Num(e, "IMO"), v.imo);
      EXPECT_EQ(Str(e, "NAME"), v.name);
      // The same call in the vessel's own history.
      auto& history = histories[v.mmsi];
      if (!history) history = Query(rkSailHistory, Vessel(v));
      bool found = false;
      for (const cJSON* h = history.get()->child; h; h = h->next)
        found |= Num(h, "TIMESTAMP") == t && Num(h, "ENTEREXIT") == Num(e, "ENTEREXIT") &&
                 Str(h, "ZONENAME") == name && Str(h, "DEST") == Str(e, "DEST");
      EXPECT_TRUE(found) << code << " " << v.mmsi << " " << t;
    }
    // Asks with a space after the two-letter country part. The server must accept this spelling,
    // since the rows are then checked.
    const JsonPtr lying = Query(rkVesselsInPort, Port(code.substr(0, 2) + " " + code.substr(2)));
    ASSERT_TRUE(cJSON_IsArray(lying.get())) << code;
    for (const cJSON* p = lying.get()->child; p; p = p->next) {
      ++inPort;
      ASSERT_EQ(cJSON_GetArraySize(p), 2);
      EXPECT_LT(cJSON_GetArrayItem(p, 0)->valuedouble, serverTime);
      // Every vessel listed as lying in port must be stopped, with speed under 0.05.
      EXPECT_LT(byMmsi.at(static_cast<std::uint32_t>(cJSON_GetArrayItem(p, 1)->valuedouble)).speed, 0.05);
    }
  }
  EXPECT_GT(events, 20u);
  EXPECT_GT(inPort, 5u);
}

TEST_F(Traffic, TransitsComeFromTheTracks) {
  // A bigger fleet (3000 vessels, seed 11) so that transit zones see crossings.
  Start(Options(3000, 11));
  const JsonPtr zones = Query(rkTransits, nullptr);
  ASSERT_TRUE(cJSON_IsArray(zones.get()));
  ASSERT_GE(cJSON_GetArraySize(zones.get()), 5);
  double lastId = 0;
  std::size_t events = 0;
  for (const cJSON* z = zones.get()->child; z; z = z->next) {
    // Zone IDs come in strictly ascending order, and each zone has a name.
    EXPECT_GT(Num(z, "ID"), lastId);
    lastId = Num(z, "ID");
    EXPECT_NE(Str(z, "NAME"), "");
    const JsonPtr crossings = Query(rkArrivalsDepartures, Transit(Num(z, "ID")));
    ASSERT_TRUE(cJSON_IsArray(crossings.get())) << Str(z, "NAME");
    std::map<double, std::vector<std::pair<double, double>>> perVessel;  // MMSI: (time, entry)
    for (const cJSON* e = crossings.get()->child; e; e = e->next) {
      ++events;
      perVessel[Num(e, "MMSI")].emplace_back(Num(e, "TIMESTAMP"), Num(e, "ENTEREXIT"));
    }
    for (auto& [mmsi, list] : perVessel) {
      // Sorting by time makes a vessel's crossings of one zone alternate between entry and exit.
      std::sort(list.begin(), list.end());
      for (std::size_t i = 1; i < list.size(); ++i) EXPECT_NE(list[i].second, list[i - 1].second) << mmsi;
      cJSON* q = cJSON_CreateObject();
      cJSON_AddNumberToObject(q, "MMSI", mmsi);
      cJSON_AddNumberToObject(q, "track_days", 3);
      cJSON_AddNumberToObject(q, "start_time", 0);
      // Each crossing time must coincide with a record of the vessel's 3-day track. A missing
      // reply decodes as empty, so the check then fails.
      const auto track = tdw::wire::DecodeTrackBlob(Raw(rkTrack, q).value_or(""));
      for (const auto& [t, entry] : list) {
        const bool onTrack = std::any_of(track.begin(), track.end(), [&](const auto& r) { return r.time == t; });
        EXPECT_TRUE(onTrack) << mmsi << " " << t;
      }
    }
  }
  EXPECT_GT(events, 0u);
}

// Every transit a zone lists enters before it exits: a vessel's events, oldest first, begin with an entry
// and alternate, in every zone, for fleets of other seeds and at other server times too.
TEST_F(Traffic, EveryTransitEntersBeforeItExits) {
  const struct {
    std::size_t vessels;
    std::uint64_t seed;
    std::uint32_t time;
  } fleets[] = {{3000, 11, 1700000000u}, {1500, 5, 1700100000u}};
  std::size_t exits = 0;
  for (const auto& fleet : fleets) {
    // Set before Start, so the restarted server runs at this time.
    serverTime = fleet.time;
    Start(Options(fleet.vessels, fleet.seed));
    const JsonPtr zones = Query(rkTransits, nullptr);
    ASSERT_TRUE(cJSON_IsArray(zones.get()));
    for (const cJSON* z = zones.get()->child; z; z = z->next) {
      const JsonPtr crossings = Query(rkArrivalsDepartures, Transit(Num(z, "ID")));
      ASSERT_TRUE(cJSON_IsArray(crossings.get())) << Str(z, "NAME");
      std::map<double, std::vector<std::pair<double, bool>>> perVessel;  // MMSI: (time, entry)
      for (const cJSON* e = crossings.get()->child; e; e = e->next)
        perVessel[Num(e, "MMSI")].emplace_back(Num(e, "TIMESTAMP"), Num(e, "ENTEREXIT") != 0);
      for (auto& [mmsi, list] : perVessel) {
        std::sort(list.begin(), list.end());
        for (std::size_t i = 0; i < list.size(); ++i) {
          // After sorting, even positions must be entries and odd positions exits.
          EXPECT_EQ(list[i].second, i % 2 == 0)
              << Str(z, "NAME") << ", seed " << fleet.seed << ": MMSI " << mmsi << " event " << i << " at "
              << list[i].first;
          if (i % 2 == 1) {
            // Each exit is strictly later than the entry before it.
            EXPECT_LT(list[i - 1].first, list[i].first) << mmsi;
            ++exits;
          }
        }
      }
    }
  }
  EXPECT_GT(exits, 10u);
}

TEST_F(Traffic, TonnageOfTheIMONumbersAsked) {
  std::vector<tdw::SimVessel> registered;
  for (const auto& v : Fleet())
    if (v.imo && registered.size() < 5) registered.push_back(v);
  ASSERT_EQ(registered.size(), 5u);
  cJSON* q = cJSON_CreateArray();
  for (const auto& v : registered) cJSON_AddItemToArray(q, cJSON_CreateNumber(v.imo));
  cJSON_AddItemToArray(q, cJSON_CreateNumber(registered[0].imo));  // twice
  // Unknown, six-digit, quoted, null, nested, fractional and overflowing entries must all be
  // dropped.
  for (const char* junk : {"1234567", "123456", "\"9000000\"", "null", "[9000000]", "9000000.5", "1e300"})
    cJSON_AddItemToArray(q, Json(junk));
  const JsonPtr reply = Query(rkTonnage, q);
  ASSERT_TRUE(cJSON_IsArray(reply.get()));
  // Five rows, one per registered vessel: the repeated IMO and every junk entry produce no row,
  // and rows keep the order asked.
  ASSERT_EQ(cJSON_GetArraySize(reply.get()), 5);
  for (int i = 0; i < 5; ++i) {
    const cJSON* row = cJSON_GetArrayItem(reply.get(), i);
    ASSERT_EQ(cJSON_GetArraySize(row), 3);
    EXPECT_EQ(cJSON_GetArrayItem(row, 0)->valuedouble, registered[i].imo);
    // The same tonnages as the ship particulars.
    const JsonPtr info = Query(rkFullVesselInfo, Vessel(registered[i]));
    const cJSON* reg = cJSON_GetArrayItem(info.get(), 0);
    EXPECT_EQ(cJSON_GetArrayItem(row, 1)->valuedouble, Num(reg, "GROSS_TONNAGE"));
    EXPECT_EQ(cJSON_GetArrayItem(row, 2)->valuedouble, Num(reg, "DEADWEIGHT"));
  }
  // An empty array asks for nothing and gets an empty list, not an error.
  EXPECT_EQ(cJSON_GetArraySize(Query(rkTonnage, cJSON_CreateArray()).get()), 0);
}

TEST_F(Traffic, UnknownPlacesGiveEmptyListsAndMalformedQueriesTheErrorReply) {
  const struct {
    const char* what;
    int kind;
    cJSON* query;
    bool error;
  } cases[] = {
      {"unknown port", rkVesselsInPort, Port("XXZZZ"), false},
      {"unknown port", rkArrivalsDepartures, Port("XXZZZ"), false},
      {"empty code", rkArrivalsDepartures, Port(""), false},
      {"unknown transit", rkArrivalsDepartures, Transit(999), false},
      {"a port zone as transit", rkArrivalsDepartures, Transit(1000), false},
      {"unknown vessel", rkSailHistory, Json(R"({"IMO":0,"MMSI":111111111})"), false},
      {"no code", rkVesselsInPort, Json("{}"), true},
      {"code a number", rkVesselsInPort, Json(R"({"LOCODE":5})"), true},
      {"no query", rkVesselsInPort, nullptr, true},
      {"neither code nor transit", rkArrivalsDepartures, Json(R"({"LOCODE":null})"), true},
      {"negative transit", rkArrivalsDepartures, Transit(-1), true},
      {"code an object", rkArrivalsDepartures, Json(R"({"LOCODE":{}})"), true},
      {"no query", rkArrivalsDepartures, nullptr, true},
      {"no numbers", rkSailHistory, Json(R"({"IMO":"x"})"), true},
      {"no query", rkSailHistory, nullptr, true},
      {"an object", rkTonnage, Json(R"({"IMO":9000000})"), true},
      {"no query", rkTonnage, nullptr, true},
  };
  for (const auto& c : cases) {
    const JsonPtr reply = Query(c.kind, c.query);
    ASSERT_TRUE(reply) << c.what;
    if (c.error) {
      EXPECT_NE(ErrorOf(reply), "") << c.what << " " << c.kind;
    } else {
      ASSERT_TRUE(cJSON_IsArray(reply.get())) << c.what << " " << c.kind;
      EXPECT_EQ(cJSON_GetArraySize(reply.get()), 0) << c.what << " " << c.kind;
    }
  }
}

}  // namespace

// Selection by particulars (kind 0) of the stand-in server, against the particulars it gives.
#include <algorithm>
#include <map>
#include <set>

#include "infokinds_fixture.h"

namespace {

using namespace infotest;

// A bound of -1 means no bound, and an empty text means no criterion. At least one real criterion
// is needed, or the reply is an error.
cJSON* Criteria(double dwtFrom, double dwtTo, double gtFrom, double gtTo, const char* oom = "", const char* pi = "",
                const char* cs = "", const char* type = "") {
  cJSON* q = cJSON_CreateObject();
  cJSON_AddNumberToObject(q, "dwtFrom", dwtFrom);
  cJSON_AddNumberToObject(q, "dwtTo", dwtTo);
  cJSON_AddNumberToObject(q, "gtFrom", gtFrom);
  cJSON_AddNumberToObject(q, "gtTo", gtTo);
  cJSON_AddStringToObject(q, "OOM", oom);
  cJSON_AddStringToObject(q, "PI", pi);
  cJSON_AddStringToObject(q, "CS", cs);
  cJSON_AddStringToObject(q, "TYPE", type);
  return q;
}

std::string Lower(std::string s) {
  // The char is cast to unsigned char before std::tolower, because a negative value is undefined
  // behaviour there.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

class Selection : public InfoKinds {
 protected:
  // The registry record of every registered vessel, by IMO number.
  std::map<double, JsonPtr> Registry() {
    std::map<double, JsonPtr> records;
    for (const auto& v : Fleet()) {
      if (!v.imo) continue;
      cJSON* q = cJSON_CreateObject();
      cJSON_AddNumberToObject(q, "MMSI", v.mmsi);
      JsonPtr reply = Query(rkFullVesselInfo, q);
      cJSON* reg = cJSON_DetachItemFromArray(reply.get(), 0);
      if (cJSON_IsObject(reg)) records[v.imo] = JsonPtr(reg);
      else cJSON_Delete(reg);
    }
    return records;
  }
  // Returns the numbers of imo_array. If the array is missing, the failed expectation prints the
  // server's error.
  std::vector<double> Select(cJSON* criteria) {
    const JsonPtr reply = Query(rkSelection, criteria);
    const cJSON* list = cJSON_GetObjectItemCaseSensitive(reply.get(), "imo_array");
    EXPECT_TRUE(cJSON_IsArray(list)) << ErrorOf(reply);
    std::vector<double> imos;
    for (const cJSON* i = list ? list->child : nullptr; i; i = i->next) imos.push_back(i->valuedouble);
    return imos;
  }
};

TEST_F(Selection, TheVesselsWhoseParticularsMeetEveryCriterion) {
  const auto registry = Registry();
  ASSERT_GT(registry.size(), 100u);
  // The criteria texts come from an existing record, so each text matches at least that vessel.
  const cJSON* some = registry.begin()->second.get();
  const std::string manager = Str(some, "MANAGER_NAME");
  const std::string club = Str(some, "P_I_INSURER_1");
  const std::string society = Str(some, "CLASSED_BY_1");
  // True if part occurs, ignoring case, in any of the given fields.
  const auto has = [](const cJSON* r, std::initializer_list<const char*> keys, const std::string& part) {
    for (const char* k : keys)
      if (Lower(Str(r, k)).find(Lower(part)) != std::string::npos) return true;
    return false;
  };
  // Each case pairs criteria with a predicate over the records. The expected list is every
  // registry IMO the predicate accepts, in ascending order. The owner/manager text is sent
  // lowercased to show that matching ignores case. A text of blanks only is ignored, so only the
  // tonnage applies.
  const struct {
    const char* what;
    cJSON* criteria;
    std::function<bool(const cJSON*)> meets;
  } cases[] = {
      {"gross tonnage from", Criteria(-1, -1, 20000, -1), [](const cJSON* r) { return Num(r, "GROSS_TONNAGE") >= 20000; }},
      {"deadweight between", Criteria(5000, 60000, -1, -1),
       [](const cJSON* r) { return Num(r, "DEADWEIGHT") >= 5000 && Num(r, "DEADWEIGHT") <= 60000; }},
      {"both tonnages", Criteria(-1, 100000, 10000, -1),
       [](const cJSON* r) { return Num(r, "DEADWEIGHT") <= 100000 && Num(r, "GROSS_TONNAGE") >= 10000; }},
      {"manager or owner, any case", Criteria(-1, -1, -1, -1, Lower(manager.substr(0, 8)).c_str()),
       [&](const cJSON* r) { return has(r, {"MANAGER_NAME", "OWNER_NAME"}, manager.substr(0, 8)); }},
      {"P&I club", Criteria(-1, -1, -1, -1, "", club.c_str()),
       [&](const cJSON* r) { return has(r, {"P_I_INSURER_1", "P_I_INSURER_2"}, club); }},
      {"classification society", Criteria(-1, -1, -1, -1, "", "", society.c_str()),
       [&](const cJSON* r) { return has(r, {"CLASSED_BY_1", "CLASSED_BY_2"}, society); }},
      {"type, third level", Criteria(-1, -1, -1, -1, "", "", "", "A33A"),
       [](const cJSON* r) { return Str(r, "SHIPTYPE") == "Container ship"; }},
      {"type, first level", Criteria(-1, -1, -1, -1, "", "", "", "A1"),
       [](const cJSON* r) { return Str(r, "SHIPTYPE").find("tanker") != std::string::npos; }},
      {"a type no vessel has", Criteria(-1, -1, -1, -1, "", "", "", "8010"), [](const cJSON*) { return false; }},
      {"blanks only are no criterion", Criteria(-1, -1, 50000, -1, "   "),
       [](const cJSON* r) { return Num(r, "GROSS_TONNAGE") >= 50000; }},
  };
  for (const auto& c : cases) {
    std::vector<double> expected;
    for (const auto& [imo, record] : registry)
      if (c.meets(record.get())) expected.push_back(imo);
    const auto got = Select(c.criteria);
    // The reply must be in ascending IMO order.
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end())) << c.what;
    EXPECT_EQ(got, expected) << c.what;
  }
}

// The refused queries are: all criteria absent, bounds given as text, below -1 or fractional, a
// number where text is expected, an array, and a null query.
TEST_F(Selection, NoOrWrongCriteriaGetTheErrorReply) {
  const struct {
    const char* what;
    cJSON* criteria;
  } cases[] = {
      {"nothing given", Criteria(-1, -1, -1, -1)},
      {"empty object", Json("{}")},
      {"bound a text", Json(R"({"dwtFrom":"1000"})")},
      {"bound below -1", Json(R"({"gtFrom":-5})")},
      {"bound fractional", Json(R"({"gtFrom":10.5})")},
      {"text a number", Json(R"({"OOM":5})")},
      {"an array", Json("[1]")},
      {"no query", nullptr},
  };
  for (const auto& c : cases) {
    const JsonPtr reply = Query(rkSelection, c.criteria);
    // Each must get an object reply carrying an error and no imo_array.
    ASSERT_TRUE(cJSON_IsObject(reply.get())) << c.what;
    EXPECT_NE(ErrorOf(reply), "") << c.what;
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(reply.get(), "imo_array"), nullptr) << c.what;
  }
}

}  // namespace

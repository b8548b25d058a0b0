// Notification rules and contact data (kinds 3, 5, 6) and zone maps (kind 4) of the stand-in server.
#include <QImage>

#include <map>

#include "infokinds_fixture.h"

namespace {

using namespace infotest;

// Method 1 adds, 2 updates and 3 deletes, as the steps table below uses them. By default the rule
// has action 2, is enabled (disabled 0) and sends no text messages (sms 0).
cJSON* RuleQuery(int method, double zone, double imo, int action = 2, int disabled = 0, int sms = 0) {
  cJSON* q = cJSON_CreateObject();
  cJSON_AddNumberToObject(q, "method", method);
  cJSON_AddNumberToObject(q, "zoneid", zone);
  cJSON_AddNumberToObject(q, "imo", imo);
  cJSON_AddNumberToObject(q, "action", action);
  cJSON_AddNumberToObject(q, "disabled", disabled);
  cJSON_AddNumberToObject(q, "sms", sms);
  return q;
}

cJSON* Contact(const char* email, const char* phone) {
  cJSON* q = cJSON_CreateObject();
  cJSON_AddStringToObject(q, "email", email);
  cJSON_AddStringToObject(q, "phone", phone);
  return q;
}

class Notifications : public InfoKinds {
 protected:
  // serverTime is fixed before Start, so the 30-day message window and the credit counts can be
  // reproduced. The "+++" account must be pushed before Start so the server knows it.
  void SetUp() override {
    serverTime = 1700000000u;
    auto o = Options();
    o.accounts.push_back({"+++", tdw::build::UserKey, false, {}});  // a name that makes no e-mail address
    Start(o);
  }

  // The first element of a kind 5 or 6 reply: 0 is success.
  double Result(int kind, cJSON* query) {
    // A reply whose first element is not a number returns -1, so callers comparing the result with
    // 0 count it as a failure.
    const JsonPtr reply = Query(kind, query);
    EXPECT_TRUE(cJSON_IsArray(reply.get()));
    const cJSON* first = cJSON_GetArrayItem(reply.get(), 0);
    return cJSON_IsNumber(first) ? first->valuedouble : -1;
  }
  JsonPtr Load() { return Query(rkCurrentTriggers, nullptr); }
  // The rules of the account as (zone, IMO, action, disabled, sms).
  std::vector<std::vector<double>> Rules() {
    std::vector<std::vector<double>> rules;
    const JsonPtr all = Load();
    const cJSON* list = cJSON_GetObjectItemCaseSensitive(all.get(), "user_triggers");
    for (const cJSON* r = list ? list->child : nullptr; r; r = r->next)
      rules.push_back({Num(r, "ZONEID"), Num(r, "IMO"), Num(r, "ACTION"), Num(r, "DISABLED"), Num(r, "SMS")});
    return rules;
  }
  // user_info is an array whose first element is the calling account's record.
  const cJSON* UserInfo(const JsonPtr& all) {
    return cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(all.get(), "user_info"), 0);
  }
  // The zone ID of a port by its code.
  double PortZone(const std::string& code) {
    const JsonPtr all = Load();
    for (const cJSON* z = cJSON_GetObjectItemCaseSensitive(all.get(), "triggers")->child; z; z = z->next)
      if (Str(z, "LOCODE") == code) return Num(z, "ID");
    ADD_FAILURE() << code;
    return -1;
  }
};

TEST_F(Notifications, ANewAccountSeesEveryZoneAndItsOwnContactData) {
  const JsonPtr all = Load();
  ASSERT_TRUE(cJSON_IsObject(all.get()));
  std::vector<std::string> members;
  for (const cJSON* m = all.get()->child; m; m = m->next) members.emplace_back(m->string);
  // The members are compared in order, not just as a set.
  EXPECT_EQ(members, (std::vector<std::string>{"triggers", "user_triggers", "sms_log", "user_info"}));
  std::map<std::string, std::string> portNames;
  server->withSimulation([&](tdw::Simulation& s) {
    for (const auto& p : s.ports()) portNames[p.code] = p.name;
  });
  double lastId = 0;
  std::size_t transits = 0, ports = 0;
  for (const cJSON* z = cJSON_GetObjectItemCaseSensitive(all.get(), "triggers")->child; z; z = z->next) {
    // Because lastId starts at 0, every ID must also be positive.
    EXPECT_GT(Num(z, "ID"), lastId);  // ascending, as the window searches them
    lastId = Num(z, "ID");
    EXPECT_NE(Str(z, "NAME"), "");
    // Type 1 zones are transits with an empty LOCODE. Any other zone must be a type 2 port with a
    // LOCODE of a simulation port whose name it shares.
    if (Num(z, "TYPE") == 1) {
      ++transits;
      EXPECT_EQ(Str(z, "LOCODE"), "");
    } else {
      ASSERT_EQ(Num(z, "TYPE"), 2);
      ++ports;
      EXPECT_EQ(Str(z, "NAME"), portNames[Str(z, "LOCODE")]) << Str(z, "LOCODE");
      EXPECT_GT(Num(z, "MID"), 200);
    }
  }
  EXPECT_GE(transits, 5u);
  // There is exactly one port zone for each port of the simulation.
  EXPECT_EQ(ports, portNames.size());
  EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(all.get(), "user_triggers")), 0);
  EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(all.get(), "sms_log")), 0);
  // A new account has the default address, "0" as its phone (no number) and 20 SMS credits.
  const cJSON* me = UserInfo(all);
  EXPECT_EQ(Str(me, "EMAIL"), "demo@example.com");
  EXPECT_EQ(Str(me, "MOBILEPHONE"), "0");
  EXPECT_EQ(Num(me, "SMSCREDITS"), 20);
}

TEST_F(Notifications, RulesAreAddedUpdatedAndDeletedPerAccount) {
  // Two vessels with different nonzero IMOs, so their rules form separate rows.
  const auto a = Pick([](const tdw::SimVessel& v) { return v.imo != 0; });
  const auto b = Pick([&](const tdw::SimVessel& v) { return v.imo != 0 && v.imo != a.imo; });
  const double port = PortZone("NLRTM");
  using Rule = std::vector<double>;
  // The steps run in order on one account, and each expected list includes the effect of every
  // earlier step. A method 1 query for an existing zone and IMO replaces that row instead of
  // adding one. A failed step leaves the list as it was.
  const struct {
    const char* what;
    cJSON* query;
    bool ok;
    std::vector<Rule> after;
  } steps[] = {
      {"add", RuleQuery(1, port, a.imo, 2), true, {{port, double(a.imo), 2, 0, 0}}},
      {"add again: an update", RuleQuery(1, port, a.imo, 3, 1, 0), true, {{port, double(a.imo), 3, 1, 0}}},
      {"update", RuleQuery(2, port, a.imo, 1, 0, 1), true, {{port, double(a.imo), 1, 0, 1}}},
      {"update of no rule", RuleQuery(2, 2, a.imo), false, {{port, double(a.imo), 1, 0, 1}}},
      {"add a transit", RuleQuery(1, 2, b.imo, 3), true, {{port, double(a.imo), 1, 0, 1}, {2, double(b.imo), 3, 0, 0}}},
      {"delete", RuleQuery(3, port, a.imo, 0, 0, 0), true, {{2, double(b.imo), 3, 0, 0}}},
      {"delete again", RuleQuery(3, port, a.imo), false, {{2, double(b.imo), 3, 0, 0}}},
      {"unknown method", RuleQuery(4, port, a.imo), false, {{2, double(b.imo), 3, 0, 0}}},
      {"unknown zone", RuleQuery(1, 999999, a.imo), false, {{2, double(b.imo), 3, 0, 0}}},
      {"bad IMO", RuleQuery(1, port, 123456), false, {{2, double(b.imo), 3, 0, 0}}},
      {"bad action", RuleQuery(1, port, a.imo, 0), false, {{2, double(b.imo), 3, 0, 0}}},
      {"bad switch", RuleQuery(1, port, a.imo, 2, 2), false, {{2, double(b.imo), 3, 0, 0}}},
      {"switch missing", Json(R"({"method":1,"zoneid":2,"imo":9000000,"action":2,"disabled":0})"), false,
       {{2, double(b.imo), 3, 0, 0}}},
      {"no query", nullptr, false, {{2, double(b.imo), 3, 0, 0}}},
  };
  for (const auto& s : steps) {
    // Success is a first reply element of 0.
    EXPECT_EQ(Result(rkChangeTrigger, s.query) == 0, s.ok) << s.what;
    EXPECT_EQ(Rules(), s.after) << s.what;
  }
  // A rule row names its vessel and its zone.
  const JsonPtr all = Load();
  // After the steps only b's rule on zone 2 is left, so it is row 0.
  const cJSON* row = cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(all.get(), "user_triggers"), 0);
  EXPECT_EQ(Str(row, "VESSELNAME"), b.name);
  EXPECT_EQ(Str(row, "ZNAME"), "STRAIT OF GIBRALTAR");

  // Another account has its own rules; one without an e-mail address can make none.
  params.userName = QStringLiteral("other");
  EXPECT_TRUE(Rules().empty());
  // "+++" has an empty EMAIL; adding a rule for it fails and its list stays empty.
  params.userName = QStringLiteral("+++");
  EXPECT_EQ(Str(UserInfo(Load()), "EMAIL"), "");
  EXPECT_NE(Result(rkChangeTrigger, RuleQuery(1, port, a.imo)), 0);
  EXPECT_TRUE(Rules().empty());
}

TEST_F(Notifications, ContactDataIsCheckedBeforeItIsKept) {
  const struct {
    const char* email;
    const char* phone;
    bool ok;
    const char* shownPhone;
  } cases[] = {
      {"first.last_1@mail-host.example.org", "31612345678", true, "31612345678"},
      {"a@b.co", "", true, "0"},
      {"a+b@b.co", "1", false, nullptr},
      {"a@b.c", "1", false, nullptr},
      {"a@b.abcde", "1", false, nullptr},
      {"", "1", false, nullptr},
      {"\xC3\xA9@b.co", "1", false, nullptr},
      {"ok@b.co", "0612", false, nullptr},
      {"ok@b.co", "+31612", false, nullptr},
      {"ok@b.co", "316 12", false, nullptr},
      {"skipper@harbour.nl", "447700900123", true, "447700900123"},
  };
  // These start at the account's defaults. An accepted case replaces them, and a refused case must
  // leave the previous values in place. An empty phone is shown as "0".
  std::string email = "demo@example.com", phone = "0";
  for (const auto& c : cases) {
    EXPECT_EQ(Result(rkUpdateUserContact, Contact(c.email, c.phone)) == 0, c.ok) << c.email << " " << c.phone;
    if (c.ok) {
      email = c.email;
      phone = c.shownPhone;
    }
    const JsonPtr all = Load();
    EXPECT_EQ(Str(UserInfo(all), "EMAIL"), email) << c.email;
    EXPECT_EQ(Str(UserInfo(all), "MOBILEPHONE"), phone) << c.phone;
  }
  // A query that lacks the phone member is refused, and so is a null query.
  EXPECT_NE(Result(rkUpdateUserContact, Json(R"({"email":"a@b.co"})")), 0);
  EXPECT_NE(Result(rkUpdateUserContact, nullptr), 0);
}

TEST_F(Notifications, TextMessagesForTheEventsTheRulesMatch) {
  // A registered, non-SART vessel with speed below 0.05. Its sail history must begin with an
  // arrival (ENTEREXIT 1) at the port it lies in.
  const auto moored = Pick([](const tdw::SimVessel& v) { return v.imo && !v.sart && v.speed < 0.05; });
  cJSON* q = cJSON_CreateObject();
  cJSON_AddNumberToObject(q, "IMO", moored.imo);
  cJSON_AddNumberToObject(q, "MMSI", moored.mmsi);
  const JsonPtr calls = Query(rkSailHistory, q);
  const cJSON* arrival = cJSON_GetArrayItem(calls.get(), 0);
  ASSERT_EQ(Num(arrival, "ENTEREXIT"), 1);
  std::string code;
  // The zone name is mapped back to the port code, because PortZone looks zones up by LOCODE.
  server->withSimulation([&](tdw::Simulation& s) {
    for (const auto& p : s.ports())
      if (p.name == Str(arrival, "ZONENAME")) code = p.code;
  });
  const double zone = PortZone(code);
  ASSERT_EQ(Result(rkChangeTrigger, RuleQuery(1, zone, moored.imo, 2, 0, 1)), 0);
  // No messages without a mobile number.
  EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(Load().get(), "sms_log")), 0);
  // Once a phone number is set, messages appear for past events the existing rule matches.
  ASSERT_EQ(Result(rkUpdateUserContact, Contact("demo@example.com", "31612345678")), 0);
  JsonPtr all = Load();
  const cJSON* log = cJSON_GetObjectItemCaseSensitive(all.get(), "sms_log");
  ASSERT_GE(cJSON_GetArraySize(log), 1);
  for (const cJSON* e = log->child; e; e = e->next) {  // earlier calls there too, newest first
    EXPECT_EQ(Num(e, "ACTION"), 2);
    // The list runs newest first: no entry is newer than the head. Each entry lies within 30 ×
    // 86400 seconds before serverTime.
    EXPECT_LE(Num(e, "TSTAMP"), Num(log->child, "TSTAMP"));
    EXPECT_GE(Num(e, "TSTAMP"), serverTime - 30 * 86400.0);
  }
  const cJSON* m = log->child;
  // The head message is the arrival found above, and it is sent after the event.
  EXPECT_EQ(Num(m, "TSTAMP"), Num(arrival, "TIMESTAMP"));
  EXPECT_GT(Num(m, "SENDTSTAMP"), Num(m, "TSTAMP"));
  EXPECT_GE(Num(m, "STATUS"), 1);
  EXPECT_LE(Num(m, "STATUS"), 12);
  EXPECT_EQ(Num(m, "ACTION"), 2);
  EXPECT_EQ(Str(m, "VESSELNAME"), moored.name);
  EXPECT_EQ(Str(m, "ZNAME"), Str(arrival, "ZONENAME"));
  EXPECT_LE(Num(UserInfo(all), "SMSCREDITS"), 20);
  // One message for every event of the sail history there in the last 30 days that the rule asks for.
  std::map<double, int> events;  // ENTEREXIT: count
  // Counts this port's sail-history events inside the 30-day window, by ENTEREXIT. The checks
  // below show that action 2 yields one message per arrival (1), action 1 one per departure (0),
  // and action 3 both.
  for (const cJSON* h = calls.get()->child; h; h = h->next)
    if (Str(h, "ZONENAME") == Str(arrival, "ZONENAME") && Num(h, "TIMESTAMP") >= serverTime - 30 * 86400.0)
      ++events[Num(h, "ENTEREXIT")];
  EXPECT_EQ(cJSON_GetArraySize(log), events[1]);
  ASSERT_EQ(Result(rkChangeTrigger, RuleQuery(2, zone, moored.imo, 1, 0, 1)), 0);
  all = Load();
  log = cJSON_GetObjectItemCaseSensitive(all.get(), "sms_log");
  EXPECT_EQ(cJSON_GetArraySize(log), events[0]);
  for (const cJSON* e = log->child; e; e = e->next) {
    EXPECT_EQ(Num(e, "ACTION"), 1);
    EXPECT_LT(Num(e, "TSTAMP"), Num(arrival, "TIMESTAMP"));  // it has not left yet
  }
  ASSERT_EQ(Result(rkChangeTrigger, RuleQuery(2, zone, moored.imo, 3, 0, 1)), 0);
  EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(Load().get(), "sms_log")), events[0] + events[1]);
  // Disabled: none.
  ASSERT_EQ(Result(rkChangeTrigger, RuleQuery(2, zone, moored.imo, 3, 1, 1)), 0);
  all = Load();
  EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(all.get(), "sms_log")), 0);
  // With the rule disabled the log is empty and the credits are back at 20.
  EXPECT_EQ(Num(UserInfo(all), "SMSCREDITS"), 20);
}

TEST_F(Notifications, ZoneMapsArePngPicturesOfThePortImageWindowsSize) {
  const double port = PortZone("NLRTM");
  std::vector<std::string> pictures;
  // Three maps are fetched: the port plain, the port with sat set, and transit zone 3. Each must
  // be a 640×480 PNG.
  for (const auto& [id, type, sat] : {std::tuple{port, 2, false}, std::tuple{port, 2, true}, std::tuple{3.0, 1, false}}) {
    cJSON* q = cJSON_CreateObject();
    cJSON_AddNumberToObject(q, "id", id);
    cJSON_AddNumberToObject(q, "type", type);
    cJSON_AddBoolToObject(q, "sat", sat);
    const auto png = Raw(rkPortImage, q);
    ASSERT_TRUE(png.has_value());
    QImage image;
    ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(png->data()), static_cast<int>(png->size()), "PNG"));
    EXPECT_EQ(image.size(), QSize(640, 480));
    pictures.push_back(*png);
  }
  // The sat flag and the zone kind each change the picture.
  EXPECT_NE(pictures[0], pictures[1]);
  EXPECT_NE(pictures[0], pictures[2]);
  cJSON* again = cJSON_CreateObject();
  cJSON_AddNumberToObject(again, "id", port);
  cJSON_AddNumberToObject(again, "type", 2);
  cJSON_AddFalseToObject(again, "sat");
  // The same query again must give identical bytes.
  EXPECT_EQ(Raw(rkPortImage, again), pictures[0]);

  const struct {
    const char* what;
    cJSON* query;
  } bad[] = {
      {"unknown zone", Json(R"({"id":999999,"type":2,"sat":false})")},
      {"port zone as transit", Json(R"({"id":1000,"type":1,"sat":false})")},
      {"no id", Json(R"({"type":2,"sat":false})")},
      {"sat a text", Json(R"({"id":1000,"type":2,"sat":"yes"})")},
      {"no query", nullptr},
  };
  // Each bad query must get a reply with a non-empty error.
  for (const auto& c : bad) {
    const JsonPtr reply = Query(rkPortImage, c.query);
    EXPECT_NE(ErrorOf(reply), "") << c.what;
  }
}

// Every kind from 0 below RequestKindCount must have a handler.
TEST_F(InfoKinds, EveryRequestKindHasAnAnswer) {
  for (int kind = 0; kind < RequestKindCount; ++kind) EXPECT_TRUE(server->hasInfoKind(kind)) << kind;
}

}  // namespace

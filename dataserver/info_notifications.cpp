// The notification rules of the accounts, which the notifications window manages:
//   kind 3  the zones, the account's rules, the log of its last text messages and its contact data;
//   kind 5  changes the contact data;
//   kind 6  adds, updates or deletes a rule.
// Rules and contact data are kept per account in memory for the life of the server. A rule is known by
// its vessel (IMO number) and zone. The text-message log lists the events of the last 30 days that the
// account's rules with text messages match, as the fleet's port calls and transits have them; the
// credits left are the month's 20 less the messages sent.
#include <algorithm>
#include <ctime>
#include <map>
#include <mutex>

#include "dataserver/dataserver.h"
#include "dataserver/infocontext.h"

namespace tdw {
namespace {

using namespace info;

// At most this many rules per account; adding more fails with code 7.
constexpr std::size_t MaxRules = 200;
// Monthly free text messages; the credits reported are this number less the messages logged since
// the start of the month, floored at zero.
constexpr int FreeMessages = 20;
constexpr std::size_t LogLength = 100;
constexpr std::uint32_t LogDays = 30;

// The events of a rule on the wire: 1 departure, 2 arrival, 3 both.
constexpr int Departure = 1, Arrival = 2, Both = 3;

// A rule is identified by zone and IMO together; action is one of Departure, Arrival or Both.
struct Rule {
  int zone = 0;
  std::uint32_t imo = 0;
  int action = Arrival;
  bool disabled = false;
  bool sms = false;
};

struct Account {
  // The phone "0" means no number; messageLog returns nothing for it.
  std::string email, phone = "0";
  std::vector<Rule> rules;
};

// Hand-written check of the pattern above: exactly one '@', a non-empty local part of letters,
// digits, '.' and '_', and a host whose last dot is followed by 2 to 4 letters.
bool validEmail(const std::string& s) {
  // ^[a-zA-Z0-9._]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,4}$
  if (s.size() > 254) return false;
  const auto at = s.find('@');
  if (at == std::string::npos || at == 0 || s.find('@', at + 1) != std::string::npos) return false;
  const auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  for (std::size_t i = 0; i < at; ++i)
    if (!alnum(s[i]) && s[i] != '.' && s[i] != '_') return false;
  const std::string host = s.substr(at + 1);
  const auto dot = host.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  for (std::size_t i = 0; i < dot; ++i)
    if (!alnum(host[i]) && host[i] != '.' && host[i] != '-') return false;
  const std::string top = host.substr(dot + 1);
  if (top.size() < 2 || top.size() > 4) return false;
  return std::all_of(top.begin(), top.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// Digits only, no leading zero, 1 to 20 characters; callers treat "0" and empty as "no number"
// before calling this.
bool validPhone(const std::string& s) {
  return !s.empty() && s.size() <= 20 && s[0] >= '1' && s[0] <= '9' &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Replies are a JSON array [code] or [code, text]; code 0 means success.
InfoReply result(int code, const char* text = nullptr) {
  cJSON* a = cJSON_CreateArray();
  cJSON_AddItemToArray(a, cJSON_CreateNumber(code));
  if (text) cJSON_AddItemToArray(a, cJSON_CreateString(text));
  return InfoReply::Json(a);
}

class Store {
 public:
  // Runs f on the account's record (made on first use) under the store's lock.
  template <class F>
  decltype(auto) with(const std::string& user, F&& f) {
    std::lock_guard lock(mutex_);
    auto it = accounts_.find(user);
    if (it == accounts_.end()) {
      Account a;
      std::string local;
      for (char c : user)
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_') local += c;
        else if (c >= 'A' && c <= 'Z') local += static_cast<char>(c + 32);
      if (!local.empty() && validEmail(local + "@example.com")) a.email = local + "@example.com";
      it = accounts_.emplace(user, std::move(a)).first;
    }
    return f(it->second);
  }

 private:
  std::mutex mutex_;  // request threads share the accounts
  std::map<std::string, Account> accounts_;
};

struct LogEntry {
  std::uint32_t sent = 0, time = 0;
  int status = 0, action = 0;
  std::string vessel, zone;
};

// The messages the account's rules would have sent lately, newest first.
std::vector<LogEntry> messageLog(const InfoContext& ctx, const Simulation& sim, const Account& account) {
  std::vector<LogEntry> log;
  // Without a phone number no text message would go out, so the log is empty.
  if (account.phone == "0" || account.phone.empty()) return log;
  const std::uint32_t now = sim.time();
  // The window is clamped at zero so that an early clock does not wrap the unsigned subtraction.
  const std::uint32_t from = now > LogDays * Day ? now - LogDays * Day : 0;
  for (const Rule& r : account.rules) {
    if (r.disabled || !r.sms) continue;
    const SimVessel* v = sim.findImo(r.imo);
    const Zone* z = ctx.findZone(r.zone);
    if (!v || !z) continue;
    std::vector<std::pair<std::uint32_t, bool>> events;  // time, arrival
    if (z->type == PortZone) {
      for (const auto& c : ctx.portCalls(*v, from, 64)) {
        // Port zones carry the port index offset by PortZoneBase; calls at other ports are
        // skipped.
        if (static_cast<int>(c.port) + PortZoneBase != z->id) continue;
        events.emplace_back(c.in, true);
        if (c.out) events.emplace_back(c.out, false);
      }
    } else {
      // Area zones are checked only against the last three days of the track, so they can log at
      // most three days of events, not the full 30.
      const auto track = ReconstructTrack(ctx, sim, *v, now > 3 * Day ? now - 3 * Day : 0, now);
      bool wasInside = false;
      for (std::size_t i = 0; i < track.size(); ++i) {
        // Track coordinates are stored in 1/600000 of a degree. Each change between outside and
        // inside is one event: entering counts as an arrival and leaving as a departure. The first
        // point only sets the starting state.
        const bool inside = DistanceKm(track[i].lat / 600000.0, track[i].lon / 600000.0, z->lat, z->lon) <= z->radiusKm;
        if (i > 0 && inside != wasInside) events.emplace_back(track[i].time, inside);
        wasInside = inside;
      }
    }
    for (const auto& [t, arrival] : events) {
      if (t < from || t > now) continue;
      // Both keeps every event; otherwise an Arrival rule keeps only arrivals and a Departure rule
      // keeps only departures.
      if (r.action != Both && (r.action == Arrival) != arrival) continue;
      // The generator is seeded from the vessel, the event time and the zone, so repeated requests
      // rebuild the same log with the same send times and statuses.
      Rng g = ctx.rng(v->mmsi, Mix(t, static_cast<std::uint64_t>(r.zone)));
      static constexpr int Statuses[] = {4, 4, 4, 4, 4, 3, 8, 8, 2, 7};
      // The send time lies 60 to 599 seconds after the event.
      log.push_back({t + 60 + g.below(540), t, Statuses[g.below(std::size(Statuses))], arrival ? Arrival : Departure,
                     v->name, z->name});
    }
  }
  // Sorted by send time with the newest first, and by vessel name when two send times are equal,
  // so the order is stable before the list is cut to LogLength.
  std::sort(log.begin(), log.end(), [](const LogEntry& a, const LogEntry& b) {
    return a.sent != b.sent ? a.sent > b.sent : a.vessel < b.vessel;
  });
  if (log.size() > LogLength) log.resize(LogLength);
  return log;
}

std::string vesselName(const Simulation& sim, std::uint32_t imo) {
  const SimVessel* v = sim.findImo(imo);
  // For an IMO number the fleet does not have, the name falls back to "IMO" followed by the
  // number.
  return v ? v->name : "IMO " + std::to_string(imo);
}

}  // namespace

void RegisterNotifications(DataServer& server, std::shared_ptr<const info::InfoContext> ctx) {
  auto store = std::make_shared<Store>();

  server.registerInfoKind(3, [ctx, store](DataServer& s, const InfoRequest& r) {
    // The account is copied and the store's lock released before withSimulation takes the fleet's
    // lock, so the two locks are never held together.
    const Account account = store->with(r.account->userName, [](Account& a) { return a; });
    cJSON* reply = cJSON_CreateObject();
    cJSON* zones = cJSON_AddArrayToObject(reply, "triggers");
    for (const Zone& z : ctx->zones()) {
      cJSON* o = cJSON_CreateObject();
      cJSON_AddNumberToObject(o, "ID", z.id);
      cJSON_AddNumberToObject(o, "TYPE", z.type);
      cJSON_AddNumberToObject(o, "MID", z.mid);
      cJSON_AddStringToObject(o, "NAME", z.name.c_str());
      cJSON_AddStringToObject(o, "LOCODE", z.locode.c_str());
      cJSON_AddItemToArray(zones, o);
    }
    cJSON* rules = cJSON_AddArrayToObject(reply, "user_triggers");
    cJSON* sms = cJSON_AddArrayToObject(reply, "sms_log");
    int sent = 0;
    s.withSimulation([&](Simulation& sim) {
      for (const Rule& rule : account.rules) {
        const Zone* z = ctx->findZone(rule.zone);
        cJSON* o = cJSON_CreateObject();
        cJSON_AddNumberToObject(o, "ZONEID", rule.zone);
        cJSON_AddNumberToObject(o, "IMO", rule.imo);
        cJSON_AddNumberToObject(o, "ACTION", rule.action);
        cJSON_AddNumberToObject(o, "DISABLED", rule.disabled ? 1 : 0);
        cJSON_AddNumberToObject(o, "SMS", rule.sms ? 1 : 0);
        cJSON_AddStringToObject(o, "VESSELNAME", vesselName(sim, rule.imo).c_str());
        cJSON_AddStringToObject(o, "ZNAME", z ? z->name.c_str() : "");
        cJSON_AddItemToArray(rules, o);
      }
      const auto log = messageLog(*ctx, sim, account);
      const std::time_t now = sim.time();
      std::tm tm{};
      gmtime_r(&now, &tm);
      // Subtracts the seconds already elapsed in the current UTC month. For example, day 3 at
      // 01:00:00 subtracts 2·86400 + 3600 = 176400.
      const auto monthStart = static_cast<std::uint32_t>(now - ((tm.tm_mday - 1) * 86400 + tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec));
      for (const auto& e : log) {
        // Only entries of the log, which is capped at 100, that were sent this month use up
        // credits.
        if (e.sent >= monthStart) ++sent;
        cJSON* o = cJSON_CreateObject();
        cJSON_AddNumberToObject(o, "SENDTSTAMP", e.sent);
        cJSON_AddNumberToObject(o, "TSTAMP", e.time);
        cJSON_AddNumberToObject(o, "STATUS", e.status);
        cJSON_AddNumberToObject(o, "ACTION", e.action);
        cJSON_AddStringToObject(o, "VESSELNAME", e.vessel.c_str());
        cJSON_AddStringToObject(o, "ZNAME", e.zone.c_str());
        cJSON_AddItemToArray(sms, o);
      }
    });
    cJSON* info = cJSON_AddArrayToObject(reply, "user_info");
    cJSON* me = cJSON_CreateObject();
    cJSON_AddStringToObject(me, "EMAIL", account.email.c_str());
    cJSON_AddStringToObject(me, "MOBILEPHONE", account.phone.c_str());
    cJSON_AddNumberToObject(me, "SMSCREDITS", std::max(0, FreeMessages - sent));
    cJSON_AddItemToArray(info, me);
    return InfoReply::Json(reply);
  });

  // Both members are required. An empty phone or "0" is stored as "0", meaning no number; any
  // other phone must pass validPhone, and the e-mail must always be valid.
  server.registerInfoKind(5, [store](DataServer&, const InfoRequest& r) {
    const char* email = StringMember(r.query, "email");
    const char* phone = StringMember(r.query, "phone");
    if (!email || !phone) return result(1, "email and phone expected");
    const std::string number = phone;
    if (!validEmail(email)) return result(2, "Invalid e-mail address");
    if (!number.empty() && number != "0" && !validPhone(number)) return result(3, "Invalid mobile number");
    store->with(r.account->userName, [&](Account& a) {
      a.email = email;
      a.phone = number.empty() ? "0" : number;
    });
    return result(0);
  });

  // Method 3 deletes and needs only zone and IMO. Methods 1 and 2 add and update, and also need
  // action, disabled and sms. The checks run in order (method, zone, IMO, then the rest), so the
  // first failure decides the code.
  server.registerInfoKind(6, [ctx, store](DataServer&, const InfoRequest& r) {
    const auto method = IntMember(r.query, "method", 1, 3);
    const auto zone = IntMember(r.query, "zoneid", 0, 0x7FFFFFFF);
    const auto imo = IntMember(r.query, "imo", 1000000, 9999999);
    if (!method) return result(1, "Unknown method");
    if (!zone || !ctx->findZone(static_cast<int>(*zone))) return result(2, "Unknown zone");
    if (!imo) return result(3, "Invalid IMO number");
    Rule rule;
    rule.zone = static_cast<int>(*zone);
    rule.imo = static_cast<std::uint32_t>(*imo);
    if (*method != 3) {
      const auto action = IntMember(r.query, "action", 1, 3);
      const auto disabled = IntMember(r.query, "disabled", 0, 1);
      const auto sms = IntMember(r.query, "sms", 0, 1);
      if (!action || !disabled || !sms) return result(4, "action, disabled and sms expected");
      rule.action = static_cast<int>(*action);
      rule.disabled = *disabled == 1;
      rule.sms = *sms == 1;
    }
    // The rule is looked up by zone and IMO under the store's lock, so concurrent requests for one
    // account cannot insert the same rule twice.
    return store->with(r.account->userName, [&](Account& a) {
      auto it = std::find_if(a.rules.begin(), a.rules.end(),
                             [&](const Rule& x) { return x.zone == rule.zone && x.imo == rule.imo; });
      if (*method == 3) {
        if (it == a.rules.end()) return result(5, "No such notification");
        a.rules.erase(it);
        return result(0);
      }
      // Deleting works without an e-mail address, but adding or updating needs one.
      if (a.email.empty()) return result(6, "No e-mail address");
      if (it != a.rules.end()) {  // adding a rule that is there already updates it
        *it = rule;
        return result(0);
      }
      // An update of a missing rule fails. An add (method 1) appends the rule only below MaxRules,
      // while an add of an existing rule has already replaced it above.
      if (*method == 2) return result(5, "No such notification");
      if (a.rules.size() >= MaxRules) return result(7, "Too many notifications");
      a.rules.push_back(rule);
      return result(0);
    });
  });
}

}  // namespace tdw

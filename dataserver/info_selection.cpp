// Information-script kind 0: the IMO numbers of the registered vessels whose particulars meet the
// criteria of the selection window (deadweight and gross tonnage ranges, a part of the owner's,
// manager's, P&I club's or classification society's name, a vessel type of types.json), in ascending
// order, as {"imo_array": [...]}.
#include <algorithm>

#include "dataserver/dataserver.h"
#include "dataserver/infocontext.h"

namespace tdw {
namespace {

using namespace info;

// A negative bound sets no limit on its side: with from = -1 and to = 5000, any value up to 5000
// passes.
bool inRange(std::int64_t from, std::int64_t to, std::int64_t value) {
  return (from < 0 || value >= from) && (to < 0 || value <= to);
}

// `upperPart` must already be upper case, since only `text` is converted here.
bool contains(const std::string& text, const std::string& upperPart) {
  return Upper(text).find(upperPart) != std::string::npos;
}

}  // namespace

void RegisterSelection(DataServer& server, std::shared_ptr<const info::InfoContext> ctx) {
  server.registerInfoKind(0, [ctx](DataServer& s, const InfoRequest& r) {
    if (!cJSON_IsObject(r.query)) return InfoReply::Error("Invalid criteria");
    // A bound of -1 (or none) is not given.
    std::int64_t bounds[4];
    const char* boundKeys[4] = {"dwtFrom", "dwtTo", "gtFrom", "gtTo"};
    for (int i = 0; i < 4; ++i) {
      const cJSON* item = cJSON_GetObjectItemCaseSensitive(r.query, boundKeys[i]);
      const auto v = IntMember(r.query, boundKeys[i], -1, 0x7FFFFFFF);
      // A key that is present but for which IntMember gives no value is rejected, not treated as
      // absent.
      if (item && !v) return InfoReply::Error("Invalid criteria");
      bounds[i] = v.value_or(-1);
    }
    std::string texts[4];
    const char* textKeys[4] = {"OOM", "PI", "CS", "TYPE"};
    for (int i = 0; i < 4; ++i) {
      const cJSON* item = cJSON_GetObjectItemCaseSensitive(r.query, textKeys[i]);
      if (item && !cJSON_IsString(item)) return InfoReply::Error("Invalid criteria");
      std::string t = item ? item->valuestring : "";
      // Only spaces are trimmed; an all-space value becomes empty and then counts as no criterion.
      t.erase(0, t.find_first_not_of(' '));
      t.erase(t.find_last_not_of(' ') + 1);
      texts[i] = Upper(t);
    }
    // A bound of 0 counts as given, because only negative bounds mean absent.
    const bool anyBound = std::any_of(std::begin(bounds), std::end(bounds), [](std::int64_t b) { return b >= 0; });
    const bool anyText = std::any_of(std::begin(texts), std::end(texts), [](const std::string& t) { return !t.empty(); });
    if (!anyBound && !anyText) return InfoReply::Error("No search criteria");

    // The filtering below runs outside withSimulation, on the vessel list the lambda returned.
    const auto fleet = s.withSimulation([](Simulation& sim) { return sim.vessels(); });
    std::vector<std::uint32_t> imos;
    for (const auto& v : fleet) {
      int gt = 0, dwt = 0;
      // A vessel with no tonnage is skipped, even when only name or type criteria are set.
      if (!ctx->tonnage(v, &gt, &dwt)) continue;
      if (!inRange(bounds[0], bounds[1], dwt) || !inRange(bounds[2], bounds[3], gt)) continue;
      if (!texts[3].empty()) {
        std::string code;
        VesselType(v, nullptr, &code);
        // TYPE matches the start of the type code, so "A" accepts the code "AB" but not "BA".
        if (code.compare(0, texts[3].size(), texts[3]) != 0) continue;
      }
      if (!texts[0].empty() || !texts[1].empty() || !texts[2].empty()) {
        // Particulars are looked up only when at least one name criterion is set.
        const auto p = ctx->particulars(v);
        // Each name criterion passes when either of its two fields contains it.
        if (!texts[0].empty() && !contains(p->manager.name, texts[0]) && !contains(p->owner.name, texts[0])) continue;
        if (!texts[1].empty() && !contains(p->piInsurer1, texts[1]) && !contains(p->piInsurer2, texts[1])) continue;
        if (!texts[2].empty() && !contains(p->classedBy1, texts[2]) && !contains(p->classedBy2, texts[2])) continue;
      }
      imos.push_back(v.imo);
    }
    // The result is ascending, and an IMO number shared by several vessels is listed once.
    std::sort(imos.begin(), imos.end());
    imos.erase(std::unique(imos.begin(), imos.end()), imos.end());
    cJSON* reply = cJSON_CreateObject();
    cJSON* list = cJSON_AddArrayToObject(reply, "imo_array");
    for (std::uint32_t imo : imos) cJSON_AddItemToArray(list, cJSON_CreateNumber(imo));
    return InfoReply::Json(reply);
  });
}

}  // namespace tdw

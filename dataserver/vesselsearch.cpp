// Information-script kind 1: vessels by IMO number or MMSI, or by a part of the name. A name text is
// matched as the viewer matches it among the vessels it received: one with separators is a pattern.
#include <algorithm>
#include <cmath>

#include <QString>

#include "core/searchmatcher.h"
#include "dataserver/dataserver.h"

namespace tdw {
namespace {

constexpr std::size_t MaxHits = 100;

void addHit(cJSON* array, const SimVessel& v) {
  cJSON* hit = cJSON_CreateArray();
  cJSON_AddItemToArray(hit, cJSON_CreateNumber(v.imo));
  cJSON_AddItemToArray(hit, cJSON_CreateNumber(v.mmsi));
  cJSON_AddItemToArray(hit, cJSON_CreateString(v.name.c_str()));
  cJSON_AddItemToArray(array, hit);
}

}  // namespace

void RegisterVesselSearch(DataServer& server) {
  server.registerInfoKind(1, [](DataServer& s, const InfoRequest& r) {
    const cJSON* number = cJSON_GetObjectItemCaseSensitive(r.query, "IMO_MMSI");
    const cJSON* name = cJSON_GetObjectItemCaseSensitive(r.query, "NAME");
    if (!cJSON_IsNumber(number) && !cJSON_IsString(name)) return InfoReply::Error("IMO_MMSI or NAME expected");
    cJSON* reply = cJSON_CreateObject();
    cJSON* hits = cJSON_AddArrayToObject(reply, "imo_array");
    s.withSimulation([&](Simulation& sim) {
      if (cJSON_IsNumber(number)) {
        const double n = number->valuedouble;
        if (n >= 1 && n <= 4294967295.0 && n == std::floor(n)) {
          const auto id = static_cast<std::uint32_t>(n);
          if (const SimVessel* v = sim.findImo(id)) addHit(hits, *v);
          if (const SimVessel* v = sim.findMmsi(id); v && v->imo != id) addHit(hits, *v);
        }
        return;
      }
      // The viewer sends the box's text trimmed and in upper case; a client may not.
      const QString text = QString::fromUtf8(name->valuestring).trimmed().toUpper();
      if (text.isEmpty()) return;
      const SearchMatcher matcher(text);
      std::vector<const SimVessel*> found;
      for (const auto& v : sim.vessels()) {
        const std::string_view n = matcher.patternMode() ? TrimmedNameBytes(v.name) : std::string_view(v.name);
        if (!v.sart && matcher.ScanBytes(n)) found.push_back(&v);
      }
      std::sort(found.begin(), found.end(), [](const SimVessel* a, const SimVessel* b) {
        return a->name != b->name ? a->name < b->name : a->mmsi < b->mmsi;
      });
      if (found.size() > MaxHits) found.resize(MaxHits);
      for (const auto* v : found) addHit(hits, *v);
    });
    return InfoReply::Json(reply);
  });
}

}  // namespace tdw

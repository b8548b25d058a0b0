// Information-script kind 1: vessels by IMO number or MMSI, or by a part of the name.
#include <algorithm>
#include <cmath>

#include "dataserver/dataserver.h"

namespace tdw {
namespace {

constexpr std::size_t MaxHits = 100;

std::string upper(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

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
      const std::string text = upper(name->valuestring);
      if (text.empty()) return;
      std::vector<const SimVessel*> found;
      for (const auto& v : sim.vessels())
        if (!v.sart && v.name.find(text) != std::string::npos) found.push_back(&v);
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

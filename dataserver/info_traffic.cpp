// The traffic of a port or a transit zone, for the traffic analysis window:
//   kind 10  the vessels in a port now, with the time they came in;
//   kind 11  the arrivals and departures of a port, or the entries into and exits from a transit zone,
//            in the last 72 hours, newest first;
//   kind 12  the transit zones;
//   kind 14  gross tonnage and deadweight of a list of IMO numbers.
// Port traffic comes from the port calls of the shared context, so it agrees with every vessel's sail
// history; transits from the tracks the server reconstructs, so a vessel listed in a strait has a track
// through it.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "dataserver/dataserver.h"
#include "dataserver/infocontext.h"

namespace tdw {
namespace {

using namespace info;

constexpr std::uint32_t Window = 72 * Hour;
constexpr int MaxTonnageQueries = 5000;

struct Event {
  std::uint32_t time = 0;
  const SimVessel* v = nullptr;
  bool entry = false;
  std::string dest;
};

InfoReply events(std::vector<Event>& list) {
  std::sort(list.begin(), list.end(), [](const Event& a, const Event& b) {
    return a.time != b.time ? a.time > b.time : a.v->mmsi < b.v->mmsi;
  });
  cJSON* reply = cJSON_CreateArray();
  for (const auto& e : list) {
    cJSON* o = cJSON_CreateObject();
    cJSON_AddNumberToObject(o, "TIMESTAMP", e.time);
    cJSON_AddNumberToObject(o, "MMSI", e.v->mmsi);
    cJSON_AddNumberToObject(o, "IMO", e.v->imo);
    cJSON_AddNumberToObject(o, "ENTEREXIT", e.entry ? 1 : 0);
    cJSON_AddStringToObject(o, "NAME", e.v->name.c_str());
    cJSON_AddStringToObject(o, "DEST", e.dest.c_str());
    cJSON_AddItemToArray(reply, o);
  }
  return InfoReply::Json(reply);
}

std::vector<Event> portEvents(const InfoContext& ctx, const Simulation& sim, std::size_t port, std::uint32_t now) {
  std::vector<Event> list;
  const std::uint32_t from = now > Window ? now - Window : 0;
  const auto& ports = ctx.ports();
  for (const auto& v : sim.vessels()) {
    const auto calls = ctx.portCalls(v, from, 64);
    for (std::size_t i = 0; i < calls.size(); ++i) {
      if (calls[i].port != port) continue;
      if (calls[i].in >= from && calls[i].in <= now) list.push_back({calls[i].in, &v, true, ports[port].name});
      if (calls[i].out && calls[i].out >= from && calls[i].out <= now)
        list.push_back({calls[i].out, &v, false, i == 0 ? v.destination : ports[calls[i - 1].port].name});
    }
  }
  return list;
}

std::vector<Event> transitEvents(const InfoContext& ctx, const Simulation& sim, const Zone& zone, std::uint32_t now) {
  std::vector<Event> list;
  const std::uint32_t from = now > Window ? now - Window : 0;
  for (const auto& v : sim.vessels()) {
    if (v.sart || v.speed < 0.05) continue;
    // Only a vessel that could have reached the zone in the time needs its track.
    const double reach = zone.radiusKm + v.speed * 1.852 * 1.06 * (now - from) / 3600.0;
    if (DistanceKm(v.lat, v.lon, zone.lat, zone.lon) > reach) continue;
    const auto track = ReconstructTrack(ctx, sim, v, from, now);
    // A vessel inside when the window opens entered before it: that exit has no entry in the window and is
    // left out, so every transit listed enters before it exits.
    bool wasInside = false, entered = false;
    for (std::size_t i = 0; i < track.size(); ++i) {
      const bool inside = DistanceKm(track[i].lat / 600000.0, track[i].lon / 600000.0, zone.lat, zone.lon) <= zone.radiusKm;
      if (i > 0 && inside != wasInside && (inside || entered)) {
        list.push_back({track[i].time, &v, inside, v.destination});
        entered = inside;
      }
      wasInside = inside;
    }
  }
  return list;
}

}  // namespace

void RegisterPortTraffic(DataServer& server, std::shared_ptr<const info::InfoContext> ctx) {
  server.registerInfoKind(10, [ctx](DataServer& s, const InfoRequest& r) {
    const char* locode = StringMember(r.query, "LOCODE");
    if (!locode) return InfoReply::Error("LOCODE expected");
    const long port = ctx->findPort(locode);
    cJSON* reply = cJSON_CreateArray();
    if (port < 0) return InfoReply::Json(reply);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> inPort;
    s.withSimulation([&](Simulation& sim) {
      for (const auto& v : sim.vessels()) {
        std::size_t at = 0;
        std::uint32_t since = 0;
        if (ctx->inPort(v, &at, &since) && at == static_cast<std::size_t>(port)) inPort.emplace_back(since, v.mmsi);
      }
    });
    std::sort(inPort.begin(), inPort.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    for (const auto& [since, mmsi] : inPort) {
      cJSON* pair = cJSON_CreateArray();
      cJSON_AddItemToArray(pair, cJSON_CreateNumber(since));
      cJSON_AddItemToArray(pair, cJSON_CreateNumber(mmsi));
      cJSON_AddItemToArray(reply, pair);
    }
    return InfoReply::Json(reply);
  });

  server.registerInfoKind(11, [ctx](DataServer& s, const InfoRequest& r) {
    const cJSON* locode = cJSON_IsObject(r.query) ? cJSON_GetObjectItemCaseSensitive(r.query, "LOCODE") : nullptr;
    const auto tid = IntMember(r.query, "TID", 0, 0x7FFFFFFF);
    const bool byPort = cJSON_IsString(locode);
    if (!byPort && !((!locode || cJSON_IsNull(locode)) && tid)) return InfoReply::Error("LOCODE or TID expected");
    const long port = byPort ? ctx->findPort(locode->valuestring) : -1;
    const Zone* zone = byPort ? nullptr : ctx->findZone(static_cast<int>(*tid));
    if ((byPort && port < 0) || (!byPort && (!zone || zone->type != TransitZone)))
      return InfoReply::Json(cJSON_CreateArray());
    return s.withSimulation([&](Simulation& sim) {
      std::vector<Event> list = byPort ? portEvents(*ctx, sim, static_cast<std::size_t>(port), sim.time())
                                       : transitEvents(*ctx, sim, *zone, sim.time());
      return events(list);  // built under the lock: the events point into the fleet
    });
  });

  server.registerInfoKind(12, [ctx](DataServer&, const InfoRequest&) {
    cJSON* reply = cJSON_CreateArray();
    for (const Zone* z : ctx->transitZones()) {
      cJSON* o = cJSON_CreateObject();
      cJSON_AddNumberToObject(o, "ID", z->id);
      cJSON_AddStringToObject(o, "NAME", z->name.c_str());
      cJSON_AddItemToArray(reply, o);
    }
    return InfoReply::Json(reply);
  });

  server.registerInfoKind(14, [ctx](DataServer& s, const InfoRequest& r) {
    if (!cJSON_IsArray(r.query)) return InfoReply::Error("an array of IMO numbers expected");
    std::vector<std::uint32_t> imos;
    std::unordered_set<std::uint32_t> seen;
    int looked = 0;
    for (const cJSON* i = r.query->child; i && looked < MaxTonnageQueries; i = i->next, ++looked) {
      if (!cJSON_IsNumber(i) || !(i->valuedouble >= 1000000 && i->valuedouble <= 9999999) ||
          i->valuedouble != std::floor(i->valuedouble))
        continue;
      const auto imo = static_cast<std::uint32_t>(i->valuedouble);
      if (seen.insert(imo).second) imos.push_back(imo);
    }
    cJSON* reply = cJSON_CreateArray();
    s.withSimulation([&](Simulation& sim) {
      for (std::uint32_t imo : imos) {
        const SimVessel* v = sim.findImo(imo);
        int gt = 0, dwt = 0;
        if (!v || !ctx->tonnage(*v, &gt, &dwt)) continue;
        cJSON* row = cJSON_CreateArray();
        cJSON_AddItemToArray(row, cJSON_CreateNumber(imo));
        cJSON_AddItemToArray(row, cJSON_CreateNumber(gt));
        cJSON_AddItemToArray(row, cJSON_CreateNumber(dwt));
        cJSON_AddItemToArray(reply, row);
      }
    });
    return InfoReply::Json(reply);
  });
}

}  // namespace tdw

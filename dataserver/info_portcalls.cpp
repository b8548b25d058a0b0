// Information-script kind 7: the port calls of a vessel (its sail history), newest first, each call as
// its departure and then its arrival, with the destination the vessel gave at the time: the next port
// when it left, the port itself when it came in.
#include "dataserver/dataserver.h"
#include "dataserver/infocontext.h"

namespace tdw {
namespace {

using namespace info;

constexpr std::size_t CallsShown = 12;

cJSON* event(std::uint32_t time, bool entry, const std::string& zone, const std::string& dest) {
  cJSON* o = cJSON_CreateObject();
  cJSON_AddNumberToObject(o, "TIMESTAMP", time);
  cJSON_AddNumberToObject(o, "ENTEREXIT", entry ? 1 : 0);
  cJSON_AddStringToObject(o, "ZONENAME", zone.c_str());
  cJSON_AddStringToObject(o, "DEST", dest.c_str());
  return o;
}

}  // namespace

void RegisterSailHistory(DataServer& server, std::shared_ptr<const info::InfoContext> ctx) {
  server.registerInfoKind(7, [ctx](DataServer& s, const InfoRequest& r) {
    if (!cJSON_IsObject(r.query) || (!NumberMember(r.query, "IMO") && !NumberMember(r.query, "MMSI")))
      return InfoReply::Error("IMO or MMSI expected");
    const auto vessel = QueriedVessel(s, r.query);
    cJSON* reply = cJSON_CreateArray();
    if (vessel) {
      const auto calls = ctx->portCalls(*vessel, 0, CallsShown);
      const auto& ports = ctx->ports();
      for (std::size_t i = 0; i < calls.size(); ++i) {
        const std::string& zone = ports[calls[i].port].name;
        if (calls[i].out) {
          const std::string next = i == 0 ? vessel->destination : ports[calls[i - 1].port].name;
          cJSON_AddItemToArray(reply, event(calls[i].out, false, zone, next));
        }
        cJSON_AddItemToArray(reply, event(calls[i].in, true, zone, zone));
      }
    }
    return InfoReply::Json(reply);
  });
}

}  // namespace tdw

// Information-script kind 15: a sea route between two points, for the route line the viewer draws
// from a vessel to its destination port (the routes of dataserver/searoutes.h). The reply is
// {"Path": {"Points": [[lat, lon], ...], "Distance": metres}}; "Distance" is extra, the viewer sums
// the legs itself.
#include <cmath>

#include "dataserver/dataserver.h"
#include "dataserver/infocontext.h"
#include "dataserver/searoutes.h"

namespace tdw {

using namespace info;

void RegisterDistanceCalculator(DataServer& server, std::shared_ptr<const info::InfoContext> ctx) {
  server.registerInfoKind(15, [ctx](DataServer& s, const InfoRequest& r) {
    const auto lat1 = NumberMember(r.query, "lat1"), lon1 = NumberMember(r.query, "lon1");
    const auto lat2 = NumberMember(r.query, "lat2"), lon2 = NumberMember(r.query, "lon2");
    const auto ok = [](const std::optional<double>& v, double limit) { return v && std::fabs(*v) <= limit; };
    if (!ok(lat1, 90) || !ok(lon1, 180) || !ok(lat2, 90) || !ok(lon2, 180))
      return InfoReply::Error("lat1, lon1, lat2 and lon2 expected in degrees");
    const SeaRoutes& routes = s.withSimulation([&](Simulation& sim) -> const SeaRoutes& { return ctx->seaRoutes(sim); });
    const auto points = routes.route({*lat1, *lon1}, {*lat2, *lon2});
    cJSON* reply = cJSON_CreateObject();
    cJSON* path = cJSON_AddObjectToObject(reply, "Path");
    cJSON* list = cJSON_AddArrayToObject(path, "Points");
    double metres = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
      cJSON* p = cJSON_CreateArray();
      cJSON_AddItemToArray(p, cJSON_CreateNumber(std::round(points[i].first * 1e6) / 1e6));
      cJSON_AddItemToArray(p, cJSON_CreateNumber(std::round(points[i].second * 1e6) / 1e6));
      cJSON_AddItemToArray(list, p);
      if (i) metres += 1000 * DistanceKm(points[i - 1].first, points[i - 1].second, points[i].first, points[i].second);
    }
    cJSON_AddNumberToObject(path, "Distance", std::round(metres));
    return InfoReply::Json(reply);
  });
}

}  // namespace tdw

// libFuzzer target: the readers of the information-script replies and of the other server replies the
// viewer reads (vessel particulars, port calls, the satellite terminal, vessels in port, a port's
// arrivals and departures, transit zones, tonnages, the notifications page, a track, the tile source's
// update time). The first byte picks the reader and its options; the rest is the reply.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <cjson/cJSON.h>

#include "chart/osmrender.h"
#include "chart/trackdata.h"
#include "core/globals.h"
#include "core/mercator.h"
#include "core/vessels.h"
#include "tools/shipinforeply.h"
#include "tools/trafficdata.h"
#include "tools/triggersdata.h"

namespace {

// The store the vessels-in-port reader looks names up in: read only, so it carries nothing between runs.
const CVessels& store() {
  static const CVessels* s = new CVessels;
  return *s;
}

struct JsonDeleter {
  void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

JsonPtr parse(std::string_view reply) { return JsonPtr(cJSON_ParseWithLength(reply.data(), reply.size())); }

std::optional<std::pair<double, double>> chartOf(double lat, double lon) {
  return std::make_pair(LonToX(lon, 0), LatToY(lat, 0));
}
std::pair<double, double> degreesOf(double x, double y) { return {YToLat(y, 0), XToLon(x, 0)}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  const std::string_view reply(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool utc = (selector & 0x80) != 0;
  switch (selector & 0x0F) {
    case 0: {
      const JsonPtr json = parse(reply);
      tdw::ShipDetailsOptions options;
      options.now = 1700000000;
      options.utcTime = utc;
      options.coordinates = (selector >> 4) & 0x03;
      (void)tdw::ReadShipDetails(json.get(), options);
      break;
    }
    case 1: {
      const JsonPtr json = parse(reply);
      (void)tdw::ReadPortCalls(json.get(), utc);
      break;
    }
    case 2: {
      const JsonPtr json = parse(reply);
      (void)tdw::InmarsatTextOf(json.get());
      break;
    }
    case 3: {
      tdw::traffic::TTrafficRows rows;
      tdw::traffic::ReadInPort(reply, store(), utc, rows);
      break;
    }
    case 4: {
      tdw::traffic::TTrafficRows arrivals, departures;
      tdw::traffic::ReadPortCalls(reply, utc, arrivals, departures);
      break;
    }
    case 5: {
      std::vector<tdw::traffic::TListEntry> zones;
      tdw::traffic::ReadTransits(reply, zones);
      break;
    }
    case 6: {
      // The tonnage cache lives in the window; a fresh one per run, asked and shown as the window does.
      tdw::traffic::TGtDwtCache cache;
      tdw::traffic::TTrafficRows rows(3);
      rows[0].imo = 9000001;
      rows[1].imo = 1234567;
      (void)cache.ToAsk(rows);
      if (cache.Apply(reply)) cache.Show(rows);
      break;
    }
    case 7: {
      tdw::triggers::TTriggersReply out;
      tdw::triggers::ReadTriggersReply(reply, utc, out);
      (void)tdw::triggers::IsSuccessReply(reply);
      break;
    }
    case 8: {
      tdw::track::TBuildInput in;
      in.reply = reply;
      in.historyMode = utc;
      in.referenceTime = 1700000000u;
      in.vesselReportTime = 1700000000u;
      in.period = static_cast<TTrackPeriod>((selector >> 4) % 7);
      in.anchor.lat = 53.5;
      in.anchor.lon = 9.9;
      in.anchor.point.time = in.referenceTime;
      in.anchor.point.x = static_cast<std::int32_t>(LonToX(in.anchor.lon, 0));
      in.anchor.point.y = static_cast<std::int32_t>(LatToY(in.anchor.lat, 0));
      in.toChart = chartOf;
      in.toDegrees = degreesOf;
      (void)tdw::track::AnnouncedRecords(reply);
      (void)tdw::track::BuildPoints(in);
      break;
    }
    case 9:
      (void)ParseTileUpdateTime(reply, 1700000000);
      break;
    default:
      break;
  }
  return 0;
}

// One history for every vessel of the stand-in server: its port calls (kind 7), its track (kind 8) and
// its present state in the fleet the snapshots carry agree. In port between arrival and departure the
// vessel lies at that port, still; between calls it is under way; a vessel whose last call has no exit
// lies in that port now.
#include <cmath>

#include "core/wire.h"
#include "dataserver/infocontext.h"
#include "dataserver/landmask.h"
#include "infokinds_fixture.h"

namespace {

using namespace infotest;
using tdw::SimVessel;

constexpr double Pi = 3.14159265358979323846;
constexpr std::uint32_t Days = 7;

double Miles(double lat0, double lon0, double lat1, double lon1) {
  const double dlon = std::remainder(lon1 - lon0, 360.0) * std::cos((lat0 + lat1) / 2 * Pi / 180);
  return 60 * std::hypot(lat1 - lat0, dlon);
}

cJSON* TrackQuery(std::uint32_t mmsi) {
  cJSON* q = cJSON_CreateObject();
  cJSON_AddNumberToObject(q, "MMSI", mmsi);
  cJSON_AddNumberToObject(q, "track_days", Days);
  cJSON_AddNumberToObject(q, "start_time", 0);
  return q;
}

cJSON* VesselQuery(const SimVessel& v) {
  cJSON* q = cJSON_CreateObject();
  cJSON_AddNumberToObject(q, "IMO", v.imo);
  cJSON_AddNumberToObject(q, "MMSI", v.mmsi);
  return q;
}

// The call a time falls in, from arrival to departure (to now for a call without an exit); null when the
// vessel was under way then.
struct PortCallAt {
  const tdw::info::PortCall* call = nullptr;
};
PortCallAt CallAt(const std::vector<tdw::info::PortCall>& calls, std::uint32_t t) {
  for (const auto& c : calls)
    if (c.in <= t && (c.out == 0 || t <= c.out)) return {&c};
  return {};
}

class FleetHistory : public InfoKinds {
 protected:
  // A few vessels of every way of moving: on the lanes, roaming, moored, at anchor, on the rivers.
  std::vector<SimVessel> Sample() {
    std::vector<SimVessel> out;
    int taken[5] = {};
    for (const auto& v : Fleet()) {
      if (v.sart) continue;
      int& n = taken[static_cast<int>(v.role)];
      if (n < 5) {
        ++n;
        out.push_back(v);
      }
    }
    return out;
  }

  // Miles from the place the vessel lies in while in `port`.
  double FromPort(const SimVessel& v, std::size_t port, double lat, double lon) {
    return server->withSimulation([&](tdw::Simulation& sim) {
      const auto& site = sim.sites()[port];
      const bool river = v.role == SimVessel::Role::River && site.river;
      return river ? Miles(site.riverLat, site.riverLon, lat, lon) : Miles(site.berthLat, site.berthLon, lat, lon);
    });
  }
};

TEST_F(FleetHistory, TrackCallsAndPresentStateAgree) {
  const struct {
    const char* what;
    std::uint64_t seed;
    bool land;
  } cases[] = {
      {"open sea, seed 11", 11, false},
      {"open sea, seed 3", 3, false},
      {"shipped land, seed 5", 5, true},
      {"shipped land, seed 29", 29, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto o = Options(400, c.seed);
    if (c.land) {
      o.useLand = true;
      o.landFile = tdw::LandMask::defaultFile();
      if (o.landFile.empty()) GTEST_SKIP() << "no land mask in this build";
    }
    Start(o);
    // The server's context is made from the same seed and clock: the same history.
    const auto ctx = tdw::info::MakeInfoContext(*server);
    const std::uint32_t now = serverTime;
    std::size_t lying = 0, sailing = 0, inPortPoints = 0, underWayPoints = 0;
    for (const SimVessel& v : Sample()) {
      SCOPED_TRACE(v.mmsi);
      const auto calls = ctx->portCalls(v, now - Days * 86400 - 86400, 1000);
      ASSERT_FALSE(calls.empty());
      // The sail history the viewer gets is these calls, newest first.
      const JsonPtr history = Query(rkSailHistory, VesselQuery(v));
      const cJSON* newest = cJSON_GetArrayItem(history.get(), 0);
      ASSERT_TRUE(cJSON_IsObject(newest));
      EXPECT_EQ(Num(newest, "TIMESTAMP"), calls[0].out ? calls[0].out : calls[0].in);
      EXPECT_EQ(Num(newest, "ENTEREXIT"), calls[0].out ? 0 : 1);

      // The present state: in the port of the last call while it has no exit, else under way.
      const double radius = ctx->portRadius(v, calls[0].port);
      if (calls[0].out == 0) {
        ++lying;
        EXPECT_EQ(v.speed, 0);
        EXPECT_TRUE(v.navStatus == 5 || v.navStatus == 1) << int(v.navStatus);
        EXPECT_LE(FromPort(v, calls[0].port, v.lat, v.lon), radius);
      } else {
        ++sailing;
        EXPECT_GT(v.speed, 1);
        EXPECT_FALSE(v.navStatus == 5 || v.navStatus == 1) << int(v.navStatus);
        EXPECT_LE(calls[0].out, now);
      }

      const auto track = tdw::wire::DecodeTrackBlob(Raw(rkTrack, TrackQuery(v.mmsi)).value_or(""));
      ASSERT_GT(track.size(), 100u);
      for (const auto& r : track) {
        const double lat = r.lat / 600000.0, lon = r.lon / 600000.0;
        const PortCallAt at = CallAt(calls, r.time);
        if (at.call) {
          ++inPortPoints;
          EXPECT_LE(r.speed, 1) << r.time;
          EXPECT_LE(FromPort(v, at.call->port, lat, lon), ctx->portRadius(v, at.call->port))
              << r.time << " in " << at.call->in << " out " << at.call->out;
        } else {
          ++underWayPoints;
          EXPECT_GE(r.speed, 5) << r.time;  // half a knot
        }
      }
    }
    EXPECT_GT(lying, 3u);
    EXPECT_GT(sailing, 3u);
    EXPECT_GT(inPortPoints, 500u);
    EXPECT_GT(underWayPoints, 500u);
  }
}

}  // namespace

// Information-script kind 8: the track of a vessel over the days asked for, ending at its last report
// (or at the start time given, when that lies before it).
//
// The server keeps no position history: it reconstructs one, walking back from where the vessel is now
// along its course, with the small drifts and the occasional turn of a vessel under way and the turns
// it must have made to stay off the land, and with the swinging of a vessel at anchor. The walk depends
// only on the seed and the vessel's present state, so a question asked twice gets the same answer.
//
// Any query that names no vessel gets an empty track (a record count of 0): the reply is a binary
// record list that has no place for an error text.
#include <cmath>

#include "core/wire.h"
#include "dataserver/dataserver.h"
#include "dataserver/infocontext.h"
#include "dataserver/lanes.h"
#include "dataserver/snapshotwriter.h"

namespace tdw {
namespace {

using namespace info;

constexpr double Pi = 3.14159265358979323846;
constexpr std::int64_t MaxDays = 31;

InfoReply blob(const std::vector<wire::TrackRecord>& records) {
  InfoReply r;
  r.body = wire::EncodeTrackBlob(records);
  return r;
}

wire::TrackRecord record(std::uint32_t t, double lat, double lon, double course, double speed) {
  wire::TrackRecord r;
  r.time = t;
  r.lat = WireDegrees(lat);
  r.lon = WireDegrees(NormalizeLon(lon));
  r.course = static_cast<std::uint16_t>(static_cast<int>(std::lround(course * 10)) % 3600);
  r.speed = static_cast<std::uint16_t>(std::clamp(std::lround(speed * 10), 0L, 1022L));
  return r;
}

}  // namespace

namespace info {

std::vector<wire::TrackRecord> ReconstructTrack(const InfoContext& ctx, const Simulation& sim, const SimVessel& v,
                                                std::uint32_t begin, std::uint32_t end) {
  std::vector<wire::TrackRecord> out;
  const bool underWay = v.speed >= 0.05;
  const std::int64_t interval = !underWay || v.satellite ? 1800 : 600;
  Rng looks = ctx.rng(v.mmsi, 0x7AC);
  const double phase = looks.uniform(0, 2 * Pi);

  if (!underWay) {
    // At anchor or moored: the stern swings about the anchor with the tide, some tens of metres.
    const double radius = looks.uniform(15, 45) / 111320.0;
    const auto at = [&](std::int64_t t) {
      const double a = phase + 2 * Pi * static_cast<double>(t) / 44712.0;  // a tide every 12 h 25 min
      const double lat = v.lat + radius * std::cos(a);
      const double lon = v.lon + radius * std::sin(a) / std::max(0.05, std::cos(v.lat * Pi / 180));
      return record(static_cast<std::uint32_t>(t), lat, lon, std::fmod(a * 180 / Pi + 360 * 1e6, 360), 0);
    };
    out.push_back(at(end));
    for (std::int64_t t = (static_cast<std::int64_t>(end) - 1) / interval * interval; t > begin; t -= interval)
      out.push_back(at(t));
    std::reverse(out.begin(), out.end());
    return out;
  }

  // Under way: walk back from the last report, grid point by grid point.
  struct State {
    double lat, lon, course;
    std::int64_t t;
    int lane;  // on a shipping lane: its edge, the miles along it and the direction
    double laneAt;
    bool laneForward;
  };
  const auto speedAt = [&](std::int64_t when) {
    return v.speed * (1 + 0.05 * std::sin(phase + static_cast<double>(when) / 7200.0));
  };
  // Inland craft came along the river network; the land mask draws their rivers as land.
  const bool river = v.role == SimVessel::Role::River && sim.rivers();
  const auto& lanes = river ? *sim.rivers() : LaneNetwork::world();
  const bool onLane = (v.role == SimVessel::Role::Lane || river) && v.lane >= 0 &&
                      static_cast<std::size_t>(v.lane) < lanes.edges().size();
  // A vessel on a lane came along it: back over the junctions it passed, choosing among the lanes that
  // meet there by their traffic, to the place the lane gives it, kept off the land.
  const auto backOnLane = [&](const State& s, std::int64_t to) {
    State n = s;
    double miles = speedAt(to) * static_cast<double>(s.t - to) / 3600.0;
    for (int hops = 0; hops < 16; ++hops) {
      const auto& e = lanes.edges()[static_cast<std::size_t>(n.lane)];
      const double room = n.laneForward ? n.laneAt : e.length - n.laneAt;
      if (miles <= room) {
        n.laneAt += n.laneForward ? -miles : miles;
        break;
      }
      miles -= room;
      const int node = n.laneForward ? e.from : e.to;
      double total = 0;
      for (const int c : lanes.edgesAt(node))
        if (c != n.lane) total += lanes.edges()[static_cast<std::size_t>(c)].weight;
      if (total <= 0) {  // a lane's end at a port: it had come out on this lane
        n.laneAt = node == e.from ? 0 : e.length;
        n.laneForward = !n.laneForward;
        continue;
      }
      Rng pick = ctx.rng(v.mmsi, 0x1A4E000ull + static_cast<std::uint64_t>(to) * 16 + static_cast<std::uint64_t>(hops));
      double x = pick.uniform(0, total);
      int prev = n.lane;
      for (const int c : lanes.edgesAt(node)) {
        if (c == n.lane) continue;
        prev = c;
        x -= lanes.edges()[static_cast<std::size_t>(c)].weight;
        if (x < 0) break;
      }
      const auto& p = lanes.edges()[static_cast<std::size_t>(prev)];
      n.lane = prev;
      n.laneForward = p.to == node;  // it was heading for the junction
      n.laneAt = n.laneForward ? p.length : 0;
    }
    const auto& e = lanes.edges()[static_cast<std::size_t>(n.lane)];
    const double width = lanes.widthAt(e, n.laneAt);
    for (double side = v.laneSide; side > 0.005; side *= 0.5) {
      double course = 0;
      const LanePoint lp = lanes.at(e, n.laneAt, n.laneForward, side * width, &course);
      if (river || sim.atSea(lp.lat, lp.lon) || side * 0.5 <= 0.005) {
        n.lat = lp.lat;
        n.lon = lp.lon;
        n.course = std::fmod(course + 720, 360);
        break;
      }
    }
    n.t = to;
    return n;
  };
  // Where the vessel was at `to`, coming from `s`; the course it held before that drifts a little and
  // turns now and then, and brings it back towards the waters it keeps to.
  const auto back = [&](const State& s, std::int64_t to, bool drift) {
    if (onLane) return backOnLane(s, to);
    State n = s;
    const double deg = speedAt(to) * static_cast<double>(s.t - to) / 3600.0 / 60;  // degrees of latitude
    for (int attempt = 0; attempt < 10; ++attempt) {
      // Straight back, else the nearest heading that keeps it off the land.
      const double c = s.course + (attempt % 2 ? 1 : -1) * 20.0 * ((attempt + 1) / 2);
      const double rad = c * Pi / 180;
      const double nlat = s.lat - deg * std::cos(rad);
      const double nlon = NormalizeLon(s.lon - deg * std::sin(rad) / std::max(0.05, std::cos(s.lat * Pi / 180)));
      if (sim.atSea(nlat, nlon)) {
        n.lat = nlat;
        n.lon = nlon;
        n.course = c;
        break;
      }
    }
    n.t = to;
    if (drift) {
      Rng turn = ctx.rng(v.mmsi, 0x7AC0000ull + static_cast<std::uint64_t>(to));
      if (v.homeRadius > 0 && DistanceKm(n.lat, n.lon, v.homeLat, v.homeLon) > v.homeRadius * 1.852) {
        // Going back in time towards home: it had sailed out from there.
        const double dlon = NormalizeLon(v.homeLon - n.lon) * std::cos(n.lat * Pi / 180);
        n.course = std::atan2(dlon, v.homeLat - n.lat) * 180 / Pi + 180 + turn.uniform(-30, 30);
      } else {
        n.course += turn.uniform(-1.5, 1.5);
        if (turn.below(36) == 0) n.course += turn.uniform(-35, 35);
      }
    }
    n.course = std::fmod(n.course + 720, 360);
    return n;
  };
  const auto rec = [&](const State& s) { return record(static_cast<std::uint32_t>(s.t), s.lat, s.lon, s.course, speedAt(s.t)); };
  State s{v.lat, v.lon, v.course, v.reportTime, v.lane, v.laneAt, v.laneForward};
  bool endDone = false;
  if (end >= v.reportTime) {
    out.push_back(record(v.reportTime, v.lat, v.lon, v.course, v.speed));
    endDone = true;
  }
  for (std::int64_t k = (static_cast<std::int64_t>(v.reportTime) - 1) / interval * interval; k > begin; k -= interval) {
    if (!endDone && k < end) {
      // The end of the track lies between two grid points: where the walk passed it.
      out.push_back(rec(back(s, end, false)));
      endDone = true;
    }
    s = back(s, k, true);
    if (k > end) continue;
    if (k == end) {
      out.push_back(rec(s));
      endDone = true;
      continue;
    }
    // Reports by satellite come with holes of a few hours.
    if (v.satellite && ctx.rng(v.mmsi, 0x6A9000ull + static_cast<std::uint64_t>(k / 10800)).below(6) == 0) continue;
    out.push_back(rec(s));
  }
  if (!endDone) out.push_back(rec(back(s, end, false)));
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace info

void RegisterTrack(DataServer& server, std::shared_ptr<const info::InfoContext> ctx) {
  server.registerInfoKind(8, [ctx](DataServer& s, const InfoRequest& r) {
    const auto mmsi = IntMember(r.query, "MMSI", 1, 999999999);
    const auto days = IntMember(r.query, "track_days", 1, 1 << 30);
    const auto start = IntMember(r.query, "start_time", 0, 0xFFFFFFFFll);
    const bool startGiven = cJSON_IsObject(r.query) && cJSON_GetObjectItemCaseSensitive(r.query, "start_time");
    if (!mmsi || !days || (startGiven && !start)) return blob({});
    return s.withSimulation([&](Simulation& sim) {
      const SimVessel* v = sim.findMmsi(static_cast<std::uint32_t>(*mmsi));
      if (!v) return blob({});
      const std::uint32_t from = start.value_or(0) > 0 ? static_cast<std::uint32_t>(*start) : v->reportTime;
      const std::uint32_t end = std::min(from, v->reportTime);
      const std::uint32_t span = static_cast<std::uint32_t>(std::min(*days, MaxDays)) * Day;
      return blob(ReconstructTrack(*ctx, sim, *v, end > span ? end - span : 0, end));
    });
  });
}

}  // namespace tdw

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
#include <limits>
#include <map>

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
  const double swing = looks.uniform(15, 45) / 111320.0;

  // The history the track follows: the port calls back to `begin`. Since the last departure (or, for a
  // vessel in port, the last arrival) the track runs from where the vessel is now.
  const std::vector<PortCall> calls = ctx.portCalls(v, begin, 1000);
  const bool lying = !calls.empty() && calls[0].out == 0 && !underWay;
  const std::int64_t presentFrom = calls.empty() ? std::numeric_limits<std::int64_t>::min()
                                   : lying       ? calls[0].in
                                                 : calls[0].out;
  const LanePoint departedFrom = calls.empty() ? LanePoint{v.lat, v.lon} : ctx.callPlace(v, calls[0]);

  // At anchor or moored: the stern swings about the anchor with the tide, some tens of metres, where the
  // water allows.
  const auto still = [&](std::int64_t t, double lat0, double lon0) {
    const double a = phase + 2 * Pi * static_cast<double>(t) / 44712.0;  // a tide every 12 h 25 min
    double lat = lat0 + swing * std::cos(a);
    double lon = lon0 + swing * std::sin(a) / std::max(0.05, std::cos(lat0 * Pi / 180));
    if (sim.atSea(lat0, lon0) && !sim.atSea(lat, lon)) {
      lat = lat0;
      lon = lon0;
    }
    return record(static_cast<std::uint32_t>(t), lat, lon, std::fmod(a * 180 / Pi + 360 * 1e6, 360), 0);
  };

  // Inland craft came along the river network; the land mask draws their rivers as land.
  const bool river = v.role == SimVessel::Role::River && sim.rivers();

  // Before the present: in a port from arrival to departure, else on the passage between two ports at the
  // pace that brings the vessel in on time.
  std::map<std::size_t, Passage> passages;  // by the index of the call sailed from
  const auto history = [&](std::int64_t t) {
    std::size_t i = 0;
    while (i + 1 < calls.size() && calls[i].in > t) ++i;
    const PortCall& c = calls[i];
    if (c.in > t || c.out == 0 || t <= c.out || i == 0) {
      const LanePoint p = ctx.callPlace(v, c);
      return still(t, p.lat, p.lon);
    }
    auto found = passages.find(i);
    if (found == passages.end()) found = passages.emplace(i, ctx.passage(sim, v, c, calls[i - 1])).first;
    const Passage& pass = found->second;
    const double hours = static_cast<double>(calls[i - 1].in - c.out) / 3600.0;
    const double f = static_cast<double>(t - c.out) / 3600.0 / hours;
    double course = 0;
    LanePoint p = pass.at(f * pass.length(), &course);
    if (!river && !sim.atSea(p.lat, p.lon)) sim.findWater(p.lat, p.lon, 15, false);  // the grid of the routes is coarse
    return record(static_cast<std::uint32_t>(t), p.lat, p.lon, course, pass.length() / hours);
  };

  // Under way: walk back from the last report, grid point by grid point.
  struct State {
    double lat, lon, course;
    std::int64_t t;
    int lane;  // on a shipping lane: its edge, the miles along it and the direction
    double laneAt;
    bool laneForward;
    bool homing = false;  // bound back for the port it left
    double speed = -1;    // knots made good, when not the vessel's own
  };
  const auto speedAt = [&](std::int64_t when) {
    return v.speed * (1 + 0.05 * std::sin(phase + static_cast<double>(when) / 7200.0));
  };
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
  // Bound back for the port it left: straight for it, else the nearest heading that keeps it off the land
  // (or where it is, when none does), at the pace that brings it there at its departure.
  const auto home = [&](const State& s, std::int64_t to) {
    State n = s;
    n.homing = true;
    n.t = to;
    const double cosLat = std::max(0.05, std::cos(s.lat * Pi / 180));
    const double east = NormalizeLon(departedFrom.lon - s.lon) * cosLat, north = departedFrom.lat - s.lat;
    const double left = static_cast<double>(s.t - presentFrom);
    const double f = left > 0 ? std::min(1.0, static_cast<double>(s.t - to) / left) : 1;
    const double deg = std::hypot(east, north);
    n.speed = left > 0 ? deg * 60 / (left / 3600.0) : 0;
    if (f >= 1) {
      n.lat = departedFrom.lat;
      n.lon = departedFrom.lon;
    } else {
      const double bearing = std::atan2(east, north);
      for (int attempt = 0; attempt < 10; ++attempt) {
        const double c = bearing + (attempt % 2 ? 1 : -1) * 20.0 * ((attempt + 1) / 2) * Pi / 180;
        const double nlat = s.lat + f * deg * std::cos(c);
        const double nlon = NormalizeLon(s.lon + f * deg * std::sin(c) / cosLat);
        if (river || sim.atSea(nlat, nlon)) {
          n.lat = nlat;
          n.lon = nlon;
          break;
        }
      }
    }
    // Its course was from there to where it was next.
    const double fe = NormalizeLon(s.lon - n.lon) * std::max(0.05, std::cos(n.lat * Pi / 180)), fn = s.lat - n.lat;
    if (fe != 0 || fn != 0) n.course = std::fmod(std::atan2(fe, fn) * 180 / Pi + 720, 360);
    return n;
  };
  // Where the vessel was at `to`, coming from `s`; the course it held before that drifts a little and
  // turns now and then, and brings it back towards the waters it keeps to.
  const auto back = [&](const State& s, std::int64_t to, bool drift) {
    if (!calls.empty() && !lying) {
      // Once the port it left is as far as it could have come since, it heads back there.
      const double left = static_cast<double>(s.t - presentFrom) / 3600.0;
      const double miles = DistanceKm(s.lat, s.lon, departedFrom.lat, departedFrom.lon) / 1.852;
      if (s.homing || miles >= v.speed * left) return home(s, to);
    }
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
  const auto rec = [&](const State& s) {
    return record(static_cast<std::uint32_t>(s.t), s.lat, s.lon, s.course, s.speed >= 0 ? s.speed : speedAt(s.t));
  };
  // The record at `t`: the walk's state there when `t` is a point of the walk's grid, else a step from it.
  const auto at = [&](std::int64_t t, const State& s, bool onGrid) {
    if (t < presentFrom) return history(t);
    if (!underWay) return still(t, v.lat, v.lon);
    return onGrid ? rec(s) : rec(back(s, t, false));
  };
  State s{v.lat, v.lon, v.course, v.reportTime, v.lane, v.laneAt, v.laneForward};
  bool endDone = false;
  if (underWay && end >= v.reportTime) {
    out.push_back(record(v.reportTime, v.lat, v.lon, v.course, v.speed));
    endDone = true;
  }
  const std::int64_t top = (static_cast<std::int64_t>(underWay ? v.reportTime : end) - 1) / interval * interval;
  for (std::int64_t k = top; k > begin; k -= interval) {
    if (!endDone && k < end) {
      // The end of the track lies between two grid points: where the walk passed it.
      out.push_back(at(end, s, false));
      endDone = true;
    }
    if (underWay && k >= presentFrom) s = back(s, k, true);
    if (k > end) continue;
    if (k == end) {
      out.push_back(at(k, s, true));
      endDone = true;
      continue;
    }
    // Reports by satellite come with holes of a few hours.
    if (v.satellite && ctx.rng(v.mmsi, 0x6A9000ull + static_cast<std::uint64_t>(k / 10800)).below(6) == 0) continue;
    out.push_back(at(k, s, true));
  }
  if (!endDone) out.push_back(at(end, s, false));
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

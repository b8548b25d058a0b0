// Tracks (kind 8) of the stand-in server, read with the record layout the viewer decodes.
#include <cmath>

#include "core/wire.h"
#include "dataserver/lanes.h"
#include "dataserver/snapshotwriter.h"
#include "infokinds_fixture.h"

namespace {

using namespace infotest;
using tdw::wire::TrackRecord;

// Builds the track query with all three keys the server reads; the cases at the end of the file
// show that a missing, zero, negative or fractional track_days, or a negative start_time, gets an
// empty track.
cJSON* TrackQuery(double mmsi, double days, double start) {
  cJSON* q = cJSON_CreateObject();
  cJSON_AddNumberToObject(q, "MMSI", mmsi);
  cJSON_AddNumberToObject(q, "track_days", days);
  cJSON_AddNumberToObject(q, "start_time", start);
  return q;
}

// Flat-earth distance between two records, good enough for the 600-second steps checked here. Wire
// coordinates are in 1/600000 degree (see the division in TracksStayAtSea), so k turns them into
// radians. The longitude difference is scaled by cos(latitude of a), and the result is multiplied
// by the Earth radius of 6371000 m.
double Metres(const TrackRecord& a, const TrackRecord& b) {
  const double k = 3.14159265358979323846 / 180 / 600000;
  const double dlat = (b.lat - a.lat) * k, dlon = (b.lon - a.lon) * k * std::cos(a.lat * k);
  return 6371000 * std::sqrt(dlat * dlat + dlon * dlon);
}

class Track : public InfoKinds {
 protected:
  // The time of the vessel's last departure and of its last arrival, from its sail history (0: none).
  std::pair<double, double> LastCall(const tdw::SimVessel& v) {
    cJSON* q = cJSON_CreateObject();
    cJSON_AddNumberToObject(q, "IMO", v.imo);
    cJSON_AddNumberToObject(q, "MMSI", v.mmsi);
    const JsonPtr calls = Query(rkSailHistory, q);
    double departure = 0, arrival = 0;
    // The loop stops at the first arrival. Each departure met before that arrival overwrites the
    // last, so with a newest-first history the pair is the latest departure and the arrival of
    // that same call. A vessel whose history starts with an arrival keeps departure at 0. An empty
    // or missing reply leaves both at 0.
    for (const cJSON* e = calls.get() ? calls.get()->child : nullptr; e && !arrival; e = e->next)
      (Num(e, "ENTEREXIT") == 1 ? arrival : departure) = Num(e, "TIMESTAMP");
    return {departure, arrival};
  }

  // Checks the framing before decoding: a 4-byte header followed by whole records of
  // TrackRecordSize bytes. A missing reply fails the test and yields an empty track, so callers
  // can go on to their own size asserts.
  std::vector<TrackRecord> Get(cJSON* query) {
    const auto raw = Raw(rkTrack, query);
    EXPECT_TRUE(raw.has_value());
    if (!raw) return {};
    EXPECT_GE(raw->size(), 4u);
    EXPECT_EQ((raw->size() - 4) % tdw::wire::TrackRecordSize, 0u);
    return tdw::wire::DecodeTrackBlob(*raw);
  }
};

TEST_F(Track, AVesselUnderWayLeavesATrailOfItsSpeedEndingAtItsLastReport) {
  const auto v = Pick([](const tdw::SimVessel& s) {
    return !s.sart && !s.satellite && s.speed > 8 && s.role == tdw::SimVessel::Role::Roaming;
  });
  const auto track = Get(TrackQuery(v.mmsi, 3, 0));
  // Records are 600 s apart, so a day holds 86400 / 600 = 144. Three days give between 3 × 144 − 1
  // = 431 and 433 records; the slack covers where the first step falls.
  ASSERT_GT(track.size(), 3u * 144 - 2);
  ASSERT_LE(track.size(), 3u * 144 + 1);
  const TrackRecord& last = track.back();
  EXPECT_EQ(last.time, v.reportTime);
  EXPECT_EQ(last.lat, tdw::WireDegrees(v.lat));
  EXPECT_EQ(last.lon, tdw::WireDegrees(v.lon));
  // The track reaches back at most three days from the last report.
  EXPECT_GE(track.front().time, v.reportTime - 3 * 86400);
  // Under way since it left its last port; before that it lay there.
  const double departure = LastCall(v).first;
  ASSERT_GT(departure, 0);
  std::size_t sailing = 0;
  for (std::size_t i = 1; i < track.size(); ++i) {
    const auto& a = track[i - 1];
    const auto& b = track[i];
    // Times must rise strictly and never skip more than one 600-second step, and course stays
    // below 3600.
    ASSERT_GT(b.time, a.time);
    EXPECT_LE(b.time - a.time, 600u);
    EXPECT_LT(b.course, 3600);
    // Steps that start at or before the departure belong to the stay in port, so speed and
    // distance are not checked for them.
    if (a.time <= departure) continue;
    ++sailing;
    // Speed on the wire is in tenths of a knot. For example, 12 kn gives 120 ± (7.2 + 1).
    EXPECT_NEAR(b.speed, v.speed * 10, v.speed * 10 * 0.06 + 1);
    // Distance made good between two reports matches the speed (the open sea of the test has no land).
    const double expected = v.speed * 1852 / 3600 * (b.time - a.time);
    EXPECT_NEAR(Metres(a, b), expected, expected * 0.08 + 20) << i;
  }
  EXPECT_GT(sailing, 3u);
  // Asked twice, the same track.
  const auto again = Get(TrackQuery(v.mmsi, 3, 0));
  // Decoded records must compare equal, so the track is reproducible between queries.
  EXPECT_EQ(again, track);
}

TEST_F(Track, AVesselOnALaneCameAlongTheLanes) {
  const auto v = Pick([](const tdw::SimVessel& s) {
    return !s.sart && !s.satellite && s.speed > 8 && s.role == tdw::SimVessel::Role::Lane;
  });
  const auto& lanes = tdw::LaneNetwork::world();
  double widest = 0;
  // The widest lane sets the allowance for a junction step. It is multiplied by 1852, so it is
  // taken in nautical miles.
  for (const auto& e : lanes.edges()) widest = std::max(widest, e.width);
  const auto track = Get(TrackQuery(v.mmsi, 7, 0));
  ASSERT_GT(track.size(), 7u * 144 - 2);
  // Since it left its last port.
  const double departure = LastCall(v).first;
  double sailed = 0, from = 0;
  for (std::size_t i = 1; i < track.size(); ++i) {
    if (track[i - 1].time <= departure) continue;
    // The first step after the departure marks where the sailed distance starts. Record times are
    // nonzero, so 0 means "not yet set".
    if (!from) from = track[i - 1].time;
    const double expected = v.speed * 1852 / 3600 * (track[i].time - track[i - 1].time);
    const double d = Metres(track[i - 1], track[i]);
    // Along the lane, but for the step across to the next lane at a junction.
    EXPECT_LE(d, expected * 1.1 + 2 * widest * 1852) << i;
    sailed += d;
  }
  ASSERT_GT(from, 0);
  const double expected = v.speed * 1852 / 3600 * (track.back().time - from);
  // Summed over the whole passage, the distance must lie between 80 % and 130 % of speed × time,
  // so the vessel neither stalled nor jumped.
  EXPECT_GT(sailed, expected * 0.8);
  EXPECT_LT(sailed, expected * 1.3);
}

// Each case gives track_days and start_time, the expected time of the last record, and the span
// back from it. The first record must fall within one 600-second step after end − span.
TEST_F(Track, PeriodsAndStartTimes) {
  const auto v = Pick([](const tdw::SimVessel& s) { return !s.sart && !s.satellite && s.speed > 5; });
  const std::uint32_t now = v.reportTime;
  const struct {
    double days, start;
    std::uint32_t end;    // time of the last record
    std::uint32_t span;   // seconds the track reaches back from it
  } cases[] = {
      {1, 0, now, 86400},
      {14, 0, now, 14 * 86400},
      {14, double(now - 5 * 86400 + 123), now - 5 * 86400 + 123, 14 * 86400},  // a history track from an older report
      {7, double(now + 86400), now, 7 * 86400},                               // a start in the future: now
      {1000, 0, now, 31 * 86400},                                       // at most a month
  };
  // The future start is clamped to the latest report, and 1000 days is capped at 31 days.
  for (const auto& c : cases) {
    const auto track = Get(TrackQuery(v.mmsi, c.days, c.start));
    ASSERT_FALSE(track.empty()) << c.days;
    EXPECT_EQ(track.back().time, c.end) << c.days;
    EXPECT_GT(track.front().time, c.end - c.span) << c.days;
    EXPECT_LE(track.front().time, c.end - c.span + 600) << c.days;
  }
  // The older track lies on the newer one: the two agree where they overlap.
  const auto recent = Get(TrackQuery(v.mmsi, 14, 0));
  // The older query ends 4200 s (7 steps) after the older start used above. Its 14 days overlap
  // the recent track from now − 14 d to now − 5 d + 4200 s, about (9 × 86400 + 4200) / 600 ≈ 1303
  // shared record times, hence the bound of 1000.
  const auto older = Get(TrackQuery(v.mmsi, 14, now - 5 * 86400 + 600 * 7));
  std::size_t common = 0;
  for (const auto& r : older)
    for (const auto& s : recent)
      if (r.time == s.time) {
        EXPECT_EQ(r, s);
        ++common;
      }
  // Records with the same time must be identical, so both queries sample one underlying history on
  // the same 600-second grid.
  EXPECT_GT(common, 1000u);
}

TEST_F(Track, AVesselAtAnchorSwingsAboutItsPosition) {
  const auto v = Pick([](const tdw::SimVessel& s) { return !s.sart && s.speed < 0.05; });
  const auto track = Get(TrackQuery(v.mmsi, 3, 0));
  ASSERT_GT(track.size(), 100u);
  // Only lat and lon of here are set. Metres reads only those fields, and it uses here's latitude
  // for the cosine.
  TrackRecord here;
  here.lat = tdw::WireDegrees(v.lat);
  here.lon = tdw::WireDegrees(v.lon);
  // Since it came in.
  const double arrival = LastCall(v).second;
  ASSERT_GT(arrival, 0);
  for (const auto& r : track) {
    // Records from before the arrival belong to the passage in, so only those since the arrival
    // must stay within 60 m of the reported position at zero speed.
    if (r.time < arrival) continue;
    EXPECT_LT(Metres(here, r), 60);
    EXPECT_EQ(r.speed, 0);
  }
  EXPECT_EQ(track.back().time, v.reportTime);
}

TEST_F(Track, SatelliteReportsComeWithGaps) {
  std::size_t withGap = 0, looked = 0;
  for (const auto& v : Fleet()) {
    // Once ten vessels have been looked at, the loop keeps running but skips the rest. The assert
    // below then checks that the fleet held at least ten moving satellite vessels.
    if (!v.satellite || v.speed < 1 || looked == 10) continue;
    ++looked;
    const auto track = Get(TrackQuery(v.mmsi, 7, 0));
    ASSERT_GT(track.size(), 100u);
    for (std::size_t i = 1; i < track.size(); ++i)
      if (track[i].time - track[i - 1].time > 7200) {
        ++withGap;
        break;
      }
  }
  ASSERT_EQ(looked, 10u);
  // At least half of the ten tracks examined must show such a gap.
  EXPECT_GE(withGap, 5u);
}

TEST_F(Track, QueriesThatNameNoVesselGetAnEmptyTrack) {
  const auto v = Pick([](const tdw::SimVessel& s) { return !s.sart; });
  const struct {
    const char* what;
    cJSON* query;
  } cases[] = {
      {"unknown MMSI", TrackQuery(111111111, 3, 0)},
      {"MMSI 0", TrackQuery(0, 3, 0)},
      {"no days", Json(R"({"MMSI":244000000})")},
      {"zero days", TrackQuery(v.mmsi, 0, 0)},
      {"negative days", TrackQuery(v.mmsi, -3, 0)},
      {"fractional days", TrackQuery(v.mmsi, 2.5, 0)},
      {"negative start", TrackQuery(v.mmsi, 3, -1)},
      {"MMSI as text", Json(R"({"MMSI":"244000000","track_days":3,"start_time":0})")},
      {"an array", Json("[1,2,3]")},
      {"no query", nullptr},
  };
  for (const auto& c : cases) {
    const auto raw = Raw(rkTrack, c.query);
    ASSERT_TRUE(raw.has_value()) << c.what;
    // An empty track is still framed: a zero header and no records, four zero bytes in all.
    EXPECT_EQ(*raw, std::string(4, '\0')) << c.what;
  }
}

TEST_F(Track, TracksStayAtSea) {
  // Restarts the server with land checking on. The arguments are the fleet size and seed, as the
  // fleets table in the traffic tests passes them.
  auto o = Options(200, 5);
  o.useLand = true;
  o.landFile = tdw::LandMask::defaultFile();
  if (o.landFile.empty()) GTEST_SKIP() << "no land mask in this build";
  Start(o);
  std::size_t tracks = 0;
  std::size_t inland = 0;
  for (const auto& v : Fleet()) {
    if (v.sart || v.speed < 1 || tracks == 25) continue;
    const bool river = v.role == tdw::SimVessel::Role::River;
    // River craft are counted but not checked against the sea mask.
    inland += river;
    ++tracks;
    const auto track = Get(TrackQuery(v.mmsi, 7, 0));
    ASSERT_GT(track.size(), 100u);
    // Positions are checked against the running simulation's own land mask and rivers, with
    // coordinates converted back from 1/600000 degree.
    server->withSimulation([&](tdw::Simulation& sim) {
      for (const auto& r : track) {
        const double lat = r.lat / 600000.0, lon = r.lon / 600000.0;
        // Inland craft keep to the river, which the land mask counts as land.
        if (river)
          EXPECT_LT(sim.rivers()->milesFrom(lat, lon), 0.1) << v.mmsi << " " << r.time;
        else
          EXPECT_TRUE(sim.atSea(lat, lon)) << v.mmsi << " " << r.time;
      }
    });
  }
  EXPECT_EQ(tracks, 25u);
}

TEST(TrackBlob, RecordsRoundTripAndACutReplyIsReadAsFarAsItGoes) {
  // Three records at the edges of the field ranges, with negative coordinates to exercise sign
  // handling through the mask.
  std::vector<TrackRecord> records = {{1700000000u, -108000000, 54000000, 0, 0},
                                      {1700000600u, 108000000, -54000000, 3599, 1022},
                                      {1700001200u, 1, -1, 3600, 1023}};
  const std::string blob = tdw::wire::EncodeTrackBlob(records);
  ASSERT_EQ(blob.size(), 4 + 3 * 16u);
  // The four-byte header, 0x30 = 48, equals the 3 × 16 bytes of records that follow, low byte
  // first.
  EXPECT_EQ(blob.substr(0, 4), std::string("\x30\0\0\0", 4));
  EXPECT_EQ(tdw::wire::DecodeTrackBlob(blob), records);
  // Big-endian fields, coordinates and motion masked.
  const auto be = [&](std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | static_cast<std::uint8_t>(blob[at + i]);
    return v;
  };
  EXPECT_EQ(be(4, 4), 1700000000u);
  // Coordinates are stored XORed with TrackCoordMask, so the raw bytes never equal the plain
  // value.
  EXPECT_EQ(be(8, 4), static_cast<std::uint32_t>(-108000000) ^ tdw::build::TrackCoordMask);
  EXPECT_EQ(be(12, 4), 54000000u ^ tdw::build::TrackCoordMask);
  // In record 1, at offset 16 + 16 = 32, the two 16-bit fields after the coordinates are XORed
  // with TrackMotionMask.
  EXPECT_EQ(be(16 + 16, 2), 3599u ^ tdw::build::TrackMotionMask);
  EXPECT_EQ(be(18 + 16, 2), 1022u ^ tdw::build::TrackMotionMask);
  records.pop_back();
  // Dropping the last byte leaves the third record incomplete, so only the first two whole records
  // are decoded.
  EXPECT_EQ(tdw::wire::DecodeTrackBlob(blob.substr(0, blob.size() - 1)), records);
  // Fewer than four bytes has no full header and decodes to nothing.
  EXPECT_TRUE(tdw::wire::DecodeTrackBlob(blob.substr(0, 3)).empty());
  // A zero header decodes to nothing even when record bytes follow, so the header governs how much
  // is read.
  EXPECT_TRUE(tdw::wire::DecodeTrackBlob(std::string(4, '\0') + blob.substr(4)).empty());
}

}  // namespace

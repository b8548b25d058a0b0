// Tracks and routes: the filters of a track reply, the drawing on the off-screen chart, the hint, the
// live extension and the route's remaining length, the exports read back by xlrd and GDAL's ogrinfo,
// and the requests against a fake information script and the stand-in server.
#include "chart_fixture.h"

#include "chart/trackexport.h"
#include "chart/tracks.h"
#include "core/protocols.h"
#include "core/wire.h"
#include "dataserver/dataserver.h"
#include "platform/atomicfile.h"
#include "platform/gcctime.h"
#include "platform/gzip.h"
#include "platform/textformat.h"
#include "support/loopback_http.h"
#include "support/ogrkml.h"
#include "support/recordinginfoscript.h"
#include "support/standinserver.h"
#include "support/xlsreaders.h"
#include "tdw_build_settings.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using tdw::test::ChartFixture;
using tdw::wire::TrackRecord;

namespace {

constexpr std::uint32_t kNow = 1700000000;  // Tue Nov 14 2023 22:13:20 UTC

// Converts degrees to the integer units of a track record by multiplying by 600000 and rounding to
// the nearest value. For example, 54° becomes 32400000 and 10.05° becomes 6030000.
std::int32_t wire(double degrees) { return static_cast<std::int32_t>(std::lround(degrees * 600000)); }

// Longitude goes before latitude to match the field order of TrackRecord. Course and speed are in
// tenths, as the hint cases show, so the defaults of 900 and 120 stand for 90.0° and 12.0 kn.
TrackRecord rec(std::uint32_t time, double lat, double lon, std::uint16_t course = 900, std::uint16_t speed = 120) {
  return TrackRecord{time, wire(lon), wire(lat), course, speed};
}

// The optional is never empty here, so in these tests every point can be placed on the chart.
std::optional<std::pair<double, double>> toChart(double lat, double lon) {
  return std::make_pair(LonToX(lon, 0), LatToY(lat, 0));
}
// Returns (lat, lon), which is the reverse of the chart's (x, y) order that the arguments come in.
std::pair<double, double> toDegrees(double x, double y) { return {YToLat(y, 0), XToLon(x, 0)}; }

// The input of a live vessel at (lat, lon) that reported at kNow; the reply must outlive it.
tdw::track::TBuildInput liveInput(std::string_view reply, double lat, double lon,
                                  TTrackPeriod period = TTrackPeriod::Days3) {
  // Vessel report time, reference time and anchor time all equal kNow. Every age in the filter
  // tests is therefore measured from the same instant as the newest record.
  tdw::track::TBuildInput in;
  in.reply = reply;
  // static_cast truncates the chart coordinates toward zero. The anchor therefore sits on whole
  // chart units, just like the stored track points.
  in.anchor.point = TTrackPoint{kNow, static_cast<std::int32_t>(LonToX(lon, 0)),
                                static_cast<std::int32_t>(LatToY(lat, 0)), 900, 120};
  in.anchor.lat = lat;
  in.anchor.lon = lon;
  in.vesselReportTime = kNow;
  in.referenceTime = kNow;
  in.period = period;
  in.toChart = toChart;
  in.toDegrees = toDegrees;
  return in;
}

// Metres north of a latitude, in degrees.
double north(double metres) { return metres / (geo::EarthRadius * geo::Pi / 180); }

// Each case feeds records through BuildPoints and compares the times of the points it returns. Any
// record that is missing from the expected times was filtered out.
TEST(TrackFilter, RecordsThatAreDroppedAndKept) {
  const double lat = 54.0, lon = 10.0;
  // In the invalid case, 108000001 as a longitude is just past 180° (108000000 / 600000).
  // Likewise, -54000001 as a latitude is just past -90°. The thinning pair shows that the same 40
  // m is kept over 600 s but dropped over 10 s, so the rule depends on time as well as distance.
  struct Case {
    const char* what;
    std::vector<TrackRecord> records;  // oldest first; the last one stands for the present report
    std::vector<std::uint32_t> kept;   // times of the points, oldest first, anchor (kNow) last
  } cases[] = {
      {"the newest record is never read",
       {rec(kNow - 1200, lat - north(2000), lon), rec(kNow - 600, lat - north(1000), lon), rec(kNow, lat - north(1), lon)},
       {kNow - 1200, kNow - 600, kNow}},
      {"one record gives the anchor alone", {rec(kNow - 600, lat - north(1000), lon)}, {kNow}},
      {"invalid positions are skipped",
       {rec(kNow - 1200, lat - north(2000), lon), TrackRecord{kNow - 900, 108000001, wire(lat), 900, 120},
        TrackRecord{kNow - 800, wire(lon), -54000001, 900, 120}, rec(kNow - 600, lat - north(1000), lon), rec(kNow, lat, lon)},
       {kNow - 1200, kNow - 600, kNow}},
      {"records not older than the report are skipped",
       {rec(kNow - 600, lat - north(1000), lon), rec(kNow + 5, lat - north(500), lon), rec(kNow, lat, lon)},
       {kNow - 600, kNow}},
      {"40 m in 10 minutes is kept",
       {rec(kNow - 600, lat - north(40), lon), rec(kNow, lat, lon)}, {kNow - 600, kNow}},
      {"40 m in 10 seconds is thinned",
       {rec(kNow - 10, lat - north(40), lon), rec(kNow, lat, lon)}, {kNow}},
      {"a duplicate of the previous position is dropped",
       {rec(kNow - 600, lat, lon), rec(kNow, lat, lon)}, {kNow}},
      {"a jump of 100 km in 10 minutes is dropped, the walk goes on from the last kept point",
       {rec(kNow - 1200, lat - north(2000), lon), rec(kNow - 600, lat - north(100000), lon), rec(kNow, lat, lon)},
       {kNow - 1200, kNow}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The records are packed with the same encoder for every case, so the filter reads them just
    // as it would read a reply body.
    const std::string blob = tdw::wire::EncodeTrackBlob(c.records);
    const auto points = tdw::track::BuildPoints(liveInput(blob, lat, lon));
    std::vector<std::uint32_t> times;
    for (const auto& p : points) times.push_back(p.time);
    EXPECT_EQ(times, c.kept);
  }
  // An encoded empty list and an empty reply both yield no points, not even the anchor. By
  // contrast, a single record yields the anchor alone.
  EXPECT_TRUE(tdw::track::BuildPoints(liveInput(tdw::wire::EncodeTrackBlob({}), lat, lon)).empty());
  EXPECT_TRUE(tdw::track::BuildPoints(liveInput("", lat, lon)).empty());
}

TEST(TrackFilter, ATruncatedReplyIsReadOnlyAsFarAsWholeRecords) {
  std::vector<TrackRecord> records;
  for (int i = 0; i < 10; ++i) records.push_back(rec(kNow - 6000 + i * 600, 54 - north(1000.0 * (10 - i)), 10));
  std::string blob = tdw::wire::EncodeTrackBlob(records);
  // The resize keeps 103 bytes. As this arithmetic assumes, that is a 4-byte header, six 16-byte
  // records, and 7 bytes of the seventh record. The partial record and everything after it are not
  // read.
  blob.resize(4 + 16 * 6 + 7);  // six whole records and part of a seventh
  const auto points = tdw::track::BuildPoints(liveInput(blob, 54, 10));
  // Records 6 to 9 are lost along with the cut. The anchor still closes the list.
  ASSERT_EQ(points.size(), 7u) << "records 0 to 5 and the anchor";
  // Record 5 of the truncated list keeps its own time, kNow - 3000, so the whole records before
  // the cut are read unchanged.
  EXPECT_EQ(points[5].time, kNow - 6000 + 5 * 600);
}

TEST(TrackFilter, TheAgeLimitOfThePeriodStopsTheWalk) {
  std::vector<TrackRecord> records;
  // One record an hour over 40 days, moving 1 km an hour.
  for (int h = 960; h >= 0; --h) records.push_back(rec(kNow - h * 3600u, 54 - north(1000.0 * h), 10, 0, 5));
  // The list holds 961 hourly records, from h = 960 down to h = 0. The h = 0 record is the present
  // report, which is never read.
  const std::string blob = tdw::wire::EncodeTrackBlob(records);
  const struct {
    TTrackPeriod period;
    std::size_t points;
  } cases[] = {
      {TTrackPeriod::Last12Hours, 13}, {TTrackPeriod::Day1, 25},     {TTrackPeriod::Days3, 73},
      {TTrackPeriod::Week1, 169},      {TTrackPeriod::Weeks2, 337},  {TTrackPeriod::Month1, 721},
      {TTrackPeriod::None, 961},
  };
  // The counts follow from hours plus the anchor. Last12Hours keeps h = 12 down to 1 (12 records)
  // plus the anchor, giving 13. A record exactly at the age limit is therefore kept. Weeks2 gives
  // 14 × 24 + 1 = 337, Month1 gives 30 × 24 + 1 = 721, and None reads all 960 records, giving 961.
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.period));
    EXPECT_EQ(tdw::track::BuildPoints(liveInput(blob, 54, 10, c.period)).size(), c.points);
  }
  // History mode has no age limit.
  auto in = liveInput(blob, 54, 10, TTrackPeriod::Last12Hours);
  in.historyMode = true;
  EXPECT_EQ(tdw::track::BuildPoints(in).size(), 961u);
  // The day count sent for None is 3, even though BuildPoints applies no age limit to None. A day
  // count that matches no period, such as 5, maps back to None.
  EXPECT_EQ(TrackPeriodDays(TTrackPeriod::Last12Hours), 1);
  EXPECT_EQ(TrackPeriodDays(TTrackPeriod::None), 3);
  EXPECT_EQ(TrackPeriodDays(TTrackPeriod::Month1), 30);
  EXPECT_EQ(TrackPeriodFromDays(0), TTrackPeriod::Last12Hours);
  EXPECT_EQ(TrackPeriodFromDays(14), TTrackPeriod::Weeks2);
  EXPECT_EQ(TrackPeriodFromDays(5), TTrackPeriod::None);
}

// At 54° N, 0.05° of longitude is about 0.05 × cos 54° × 111 km, roughly 3.3 km. The record at
// kNow - 1200 therefore sits well off the northward line through its neighbours, so it is dropped
// while both neighbours stay.
TEST(TrackFilter, ASpikeIsRemoved) {
  // Heading north on a steady course, one point flung 3 km east and back.
  std::vector<TrackRecord> records = {rec(kNow - 1800, 54 - north(3000), 10, 0, 100),
                                      rec(kNow - 1200, 54 - north(2000), 10.05, 0, 100),
                                      rec(kNow - 600, 54 - north(1000), 10, 0, 100), rec(kNow, 54, 10, 0, 100)};
  const std::string blob = tdw::wire::EncodeTrackBlob(records);
  auto in = liveInput(blob, 54, 10);
  // The records head north with course 0. Setting the anchor's course to 0 as well keeps the whole
  // track on one steady course.
  in.anchor.point.course = 0;
  const auto points = tdw::track::BuildPoints(in);
  std::vector<std::uint32_t> times;
  for (const auto& p : points) times.push_back(p.time);
  EXPECT_EQ(times, (std::vector<std::uint32_t>{kNow - 1800, kNow - 600, kNow}));
}

TEST(TrackText, MarksAndHints) {
  const struct {
    std::uint16_t course, speed;
    int mark;
  } marks[] = {{0, 100, 300000}, {3599, 100, 300000}, {900, 100, 300032}, {1800, 3, 300064},
               {900, 2, 300128}, {3600, 100, 300128}, {900, 1022, 300032}, {900, 1023, 300128}};
  // According to these cases, courses 0 and 3599 share one mark. Speed 3 still gets a
  // course-dependent mark, but speed 2, course 3600 or speed 1023 all give the same mark, 300128.
  for (const auto& m : marks) {
    EXPECT_EQ(tdw::track::MarkId(TTrackPoint{kNow, 0, 0, m.course, m.speed}), m.mark) << m.course << " " << m.speed;
  }
  tdw::setUserDecimalSeparator(QChar(u'.'));
  const struct {
    std::uint16_t course, speed;
    bool kmh;
    const char* hint;
  } hints[] = {
      {3, 125, false, "T  0.3° / 12.5 kn"},
      {3600, 1023, false, "T  ? / ?"},
      {1234, 100, true, "T  123.4° / 18.5 km/h"},  // trunc(100 x 1.852) x 0.1
      {0, 0, false, "T  0° / 0 kn"},
  };
  // Course 3600 together with speed 1023 prints "?" for both values. Course 0 and speed 0 still
  // print numbers.
  for (const auto& h : hints) {
    EXPECT_EQ(tdw::track::HintText(TTrackPoint{kNow, 0, 0, h.course, h.speed}, "T", h.kmh), QString::fromUtf8(h.hint));
  }
  double x = 0, y = 0;
  // The diagonals of the square (0,0)–(2,2) cross at its centre (1,1). The second pair of segments
  // both have slope 1, so they never meet and the call returns false.
  ASSERT_TRUE(tdw::track::SegmentIntersection(0, 0, 2, 2, 0, 2, 2, 0, x, y));
  EXPECT_DOUBLE_EQ(x, 1);
  EXPECT_DOUBLE_EQ(y, 1);
  EXPECT_FALSE(tdw::track::SegmentIntersection(0, 0, 1, 1, 0, 1, 1, 2, x, y));
}

// ---- on the chart -------------------------------------------------------------------------------

class Tracks : public ChartFixture {
 protected:
  // The current line type is read before the dash type is added, so solidLinetype holds the solid
  // type. Resetting the colour index makes the first track take colour 65. Pinning the clock to
  // kNow measures ages from the same instant as the records.
  void SetUp() override {
    ChartFixture::SetUp();
    trackLayer = CadAddLayer(cadDrawing, kTrackLayerName, 1, 0, 1);
    solidLinetype = CadGetCurLinetype(cadDrawing);
    trackDashLinetype = CadAddLinetype(cadDrawing, "TrackDash", "DASH 5,5");
    ClearTracks();
    trackColorIndex = 0;
    trackPeriod = TTrackPeriod::Days3;
    tdw::setClockForTesting([] { return static_cast<std::int64_t>(kNow); });
  }
  // Tracks, history mode, period and clock are globals. They are restored here so that no later
  // test starts with this test's state.
  void TearDown() override {
    ClearTracks();
    trackHistoryMode = false;
    trackPeriod = TTrackPeriod::Days3;
    tdw::setClockForTesting({});
    ChartFixture::TearDown();
  }

  // The report time is set to kNow so that it matches the time of the present record in each blob.
  CVessel* vessel(std::uint32_t mmsi, double lat, double lon, double course = 90, double speed = 12) {
    CVessel* v = addVessel(mmsi, lat, lon, course, speed, 70, false);
    v->reportTime = kNow;
    return v;
  }

  struct Entities {
    std::vector<CadHandle> plines, lines, places;
  };
  // Walks the track layer once and sorts its entities by type. Any other entity type is ignored.
  static Entities entities() {
    Entities e;
    for (CadHandle h = CadLayerGetFirstEntity(trackLayer); h != 0; h = CadLayerGetNextEntity(trackLayer, h)) {
      switch (CadEntityGetType(h)) {
        case CAD_ENT_IMAGEPLACE:
          e.places.push_back(h);
          break;
        case CAD_ENT_POLYLINE:
          e.plines.push_back(h);
          break;
        case CAD_ENT_LINE:
          e.lines.push_back(h);
          break;
        default:
          break;
      }
    }
    return e;
  }
};

// With i running from 5 down to 0 there are six records. The newest one is the present report,
// which the anchor replaces, so there are six vertices and six marks in all.
TEST_F(Tracks, ATrackIsDrawnWithOneMarkAPointInTheTrackColour) {
  const CVessel* v = vessel(211000001, 54, 10, 0, 12);
  std::vector<TrackRecord> records;
  for (int i = 5; i >= 0; --i) records.push_back(rec(kNow - i * 600u, 54 - north(1000.0 * i), 10, 0, 120));
  ASSERT_TRUE(BuildTrack(v, kNow, tdw::wire::EncodeTrackBlob(records), TrackExportDraw, v->MMSI));
  const Entities e = entities();
  ASSERT_EQ(e.plines.size(), 1u);
  EXPECT_EQ(CadPlineGetNumVers(e.plines[0]), 6);
  EXPECT_EQ(CadEntityGetColor(e.plines[0]), 65);
  EXPECT_EQ(trackedShips.at(v->MMSI).polyline, e.plines[0]);
  ASSERT_EQ(e.places.size(), 6u);
  for (CadHandle h : e.places) EXPECT_EQ(CadImageGetId(h), 300000) << "north, moving";
  EXPECT_TRUE(e.lines.empty());
  EXPECT_TRUE(TracksShown());
  // Drawing a track must leave the ships layer current, so later entities do not land on the track
  // layer.
  EXPECT_EQ(CadGetCurLayer(cadDrawing), shipsLayer);
}

// The first two records are 9000 - 600 = 8400 s apart, which is 2 h 20 min. That gap splits the
// track into two polylines joined by one line in the gap colour.
TEST_F(Tracks, AGapOfMoreThanTwoHoursIsADashedLineInColour70) {
  const CVessel* v = vessel(211000002, 54, 10, 0, 12);
  const std::vector<TrackRecord> records = {rec(kNow - 9000, 54 - north(5000), 10), rec(kNow - 600, 54 - north(1000), 10),
                                            rec(kNow, 54, 10)};
  ASSERT_TRUE(BuildTrack(v, kNow, tdw::wire::EncodeTrackBlob(records), TrackExportDraw, v->MMSI));
  const Entities e = entities();
  EXPECT_EQ(e.plines.size(), 2u);
  ASSERT_EQ(e.lines.size(), 1u);
  EXPECT_EQ(CadEntityGetColor(e.lines[0]), kTrackGapColor);
  // The gap line is drawn dashed. The current line type must be solid again afterwards, or later
  // entities would be drawn dashed too.
  EXPECT_EQ(CadGetCurLinetype(cadDrawing), solidLinetype) << "the solid line type is current again";
}

// The same crossing is checked once on the vector chart and once on the tile chart. A different
// MMSI is used on each pass, and the tracks are cleared before each one.
TEST_F(Tracks, ATrackOverTheDateLineMeetsTheMeridianFromBothSides) {
  for (const bool tiles : {false, true}) {
    SCOPED_TRACE(tiles ? "tile chart" : "vector chart");
    ClearTracks();
    tileMode = tiles;
    const CVessel* v = vessel(tiles ? 211000004 : 211000003, 10, -179.9, 90, 12);
    // Eastbound from 179.9 E at 9.9 N to 179.9 W at 10 N: the meridian lies halfway.
    auto blob = tdw::wire::EncodeTrackBlob({rec(kNow - 1200, 9.8, 179.7), rec(kNow - 600, 9.9, 179.9), rec(kNow, 10, -179.9)});
    ASSERT_TRUE(BuildTrack(v, kNow, blob, TrackExportDraw, v->MMSI));
    const Entities e = entities();
    EXPECT_EQ(e.plines.size(), 2u);
    ASSERT_EQ(e.lines.size(), 2u);
    // From 179.9 E to 179.9 W spans 0.2° of longitude, and the meridian lies at its middle.
    // Latitude goes from 9.9 to 10.0 over the same stretch, so the crossing is at 9.95.
    const double phi = 9.95;  // halfway between 9.9 and 10.0, the meridian halfway between the points
    double x1 = 0, y1 = 0, z = 0;
    for (CadHandle line : e.lines) {
      EXPECT_EQ(CadEntityGetColor(line), TrackColors[0]);
      // One end of each line lies on the meridian at the crossing latitude.
      CadPointGetCoord(line, &x1, &y1, &z);
      // A line end counts as being on the meridian if it lies within one chart unit of x at -180
      // or at 180.
      const bool onWest = std::fabs(x1 - LonToX(-180, 0)) < 1;
      const bool onEast = std::fabs(x1 - LonToX(180, 0)) < 1;
      if (onWest || onEast) {
        EXPECT_NEAR(YToLat(y1, 0), phi, 0.01);
      }
    }
    tileMode = false;
  }
}

// Seven tracks walk the five colours 65 to 69 and then wrap around to 65 and 66. ClearTracks
// resets the cycle, so the next single track gets 65 again.
TEST_F(Tracks, ColoursCycleOverFiveTracksAndASingleTrackStartsAgain) {
  std::vector<int> colours;
  for (std::uint32_t i = 0; i < 7; ++i) {
    const CVessel* v = vessel(211000100 + i, 40 + i, 10, 0, 12);
    const auto blob = tdw::wire::EncodeTrackBlob({rec(kNow - 600, 40 + i - north(1000), 10), rec(kNow, 40 + i, 10)});
    ASSERT_TRUE(BuildTrack(v, kNow, blob, TrackExportDraw, v->MMSI));
    colours.push_back(CadEntityGetColor(trackedShips.at(v->MMSI).polyline));
  }
  EXPECT_EQ(colours, (std::vector<int>{65, 66, 67, 68, 69, 65, 66}));
  ClearTracks();
  const CVessel* v = vessel(211000200, 30, 10, 0, 12);
  ASSERT_TRUE(BuildTrack(v, kNow, tdw::wire::EncodeTrackBlob({rec(kNow - 600, 30 - north(1000), 10), rec(kNow, 30, 10)}),
                         TrackExportDraw, v->MMSI));
  EXPECT_EQ(CadEntityGetColor(trackedShips.at(v->MMSI).polyline), 65);
}

// The hint expects a UTC time and a dot as the decimal separator, so both are set first. The drawn
// record has course 455, shown as 45.5°, and speed 1023, shown as "?".
TEST_F(Tracks, TheHitTestFindsDrawnPointsOnlyAndBuildsTheHint) {
  settings.utcTime = true;
  tdw::setUserDecimalSeparator(QChar(u'.'));
  const CVessel* drawn = vessel(211000010, 54, 10, 0, 12);
  const auto blob = tdw::wire::EncodeTrackBlob({rec(kNow - 600, 54 - north(1000), 10, 455, 1023), rec(kNow, 54, 10)});
  ASSERT_TRUE(BuildTrack(drawn, kNow, blob, TrackExportDraw, drawn->MMSI));
  const CVessel* exported = vessel(211000005, 50, 5, 0, 12);  // lower MMSI: walked first
  ASSERT_TRUE(BuildTrack(exported, kNow, tdw::wire::EncodeTrackBlob({rec(kNow - 600, 50 - north(1000), 5), rec(kNow, 50, 5)}),
                         TrackExportKml, exported->MMSI));

  const TTrackPoint& first = trackedShips.at(drawn->MMSI).points.front();
  // A point 50 units off with a tolerance of 10 misses, and a miss leaves the hint index at -1.
  EXPECT_FALSE(TrackPointHitTest(first.x + 50, first.y, 10));
  EXPECT_EQ(trackHintIndex, -1);
  const TTrackPoint& hidden = trackedShips.at(exported->MMSI).points.front();
  EXPECT_FALSE(TrackPointHitTest(hidden.x, hidden.y, 10)) << "an exported track is not on the chart";
  // An offset of (5, -5) lies within the tolerance of 10, so the hit is found on the first point
  // of the drawn track.
  ASSERT_TRUE(TrackPointHitTest(first.x + 5, first.y - 5, 10));
  EXPECT_EQ(trackHintIndex, 0);
  EXPECT_EQ(GetTrackHint(), QString::fromUtf8("14-Nov-2023 22:03 UTC  45.5° / ?"));
  EXPECT_EQ(CadImageGetId(trackPointMarker), kTrackHintId);
  const CadHandle marker = trackPointMarker;
  // A second hit erases the earlier marker, so its handle now reads as type 0. Exactly one hint
  // marker stays on the layer.
  ASSERT_TRUE(TrackPointHitTest(first.x, first.y, 1));
  EXPECT_EQ(CadEntityGetType(marker), 0) << "the earlier marker is erased";
  int markers = 0;
  for (CadHandle h : entities().places) markers += CadImageGetId(h) == kTrackHintId ? 1 : 0;
  EXPECT_EQ(markers, 1);
}

// Three records become three vertices, so index 2 holds the last position before any live point is
// appended.
TEST_F(Tracks, LivePositionsExtendTheTrackUpToTenThousandVertices) {
  const CVessel* v = vessel(211000020, 54, 10, 0, 12);
  ASSERT_TRUE(BuildTrack(v, kNow, tdw::wire::EncodeTrackBlob({rec(kNow - 1200, 54 - north(2000), 10), rec(kNow - 600, 54 - north(1000), 10), rec(kNow, 54, 10)}),
                         TrackExportDraw, v->MMSI));
  const CadHandle pline = trackedShips.at(v->MMSI).polyline;
  double x = 0, y = 0, z = 0;
  CadPlineGetVer(pline, 2, &x, &y, &z);
  const double lastX = x, lastY = y;
  AppendTrackPoint(v->MMSI, lastX + 100, lastY + 200);
  ASSERT_EQ(CadPlineGetNumVers(pline), 4);
  CadPlineGetVer(pline, 2, &x, &y, &z);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(lastX, lastY)) << "the old last position stays";
  CadPlineGetVer(pline, 3, &x, &y, &z);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(lastX + 100, lastY + 200));
  // 3 + 1 + 10100 = 10104 vertices are offered, but the count stays capped at 10000. The last
  // vertex holds the final append, so the oldest vertices are the ones removed.
  for (int i = 0; i < 10100; ++i) AppendTrackPoint(v->MMSI, lastX + 100 + i, lastY + 200);
  EXPECT_EQ(CadPlineGetNumVers(pline), 10000);
  CadPlineGetVer(pline, 9999, &x, &y, &z);
  EXPECT_EQ(x, lastX + 100 + 10099);
  // No tracked ship has this MMSI, so the call must change no track and must not fail.
  AppendTrackPoint(211999999, 0, 0);  // an untracked vessel changes nothing
}

// The remaining length of the route, summed afresh from the vessel along the route's vertices.
double remainingRoute(double x, double y) {
  // Vertex 0 is skipped and the sum starts at the vessel's position instead. The legs are
  // great-circle distances between successive positions, converted back to degrees from chart
  // units.
  double total = 0, px = x, py = y, z = 0;
  for (int i = 1; i < CadPlineGetNumVers(RouteLine); ++i) {
    double qx = 0, qy = 0;
    CadPlineGetVer(RouteLine, i, &qx, &qy, &z);
    total += GreatCircleDistance(YToLat(py, 0), XToLon(px, 0), YToLat(qy, 0), XToLon(qx, 0));
    px = qx;
    py = qy;
  }
  return total;
}

TEST_F(Tracks, TheRouteFollowsTheVesselAndDropsPassedWaypoints) {
  const CVessel* v = vessel(211000030, 0, 0, 90, 12);
  ASSERT_TRUE(BuildTrack(v, kNow, tdw::wire::EncodeTrackBlob({rec(kNow - 600, 0, -0.01), rec(kNow, 0, 0)}), TrackExportDraw,
                         v->MMSI));
  // East to 1 E, then north-east to 2 N, then north to 3 N.
  ASSERT_TRUE(DrawRoute({{0, 0}, {0, 1}, {2, 1.5}, {3, 1.5}}));
  // routeDistance starts as the sum over all legs measured from the vessel at (0, 0).
  // routeFirstLeg covers only the stretch to the first waypoint.
  EXPECT_NEAR(routeDistance, remainingRoute(LonToX(0, 0), LatToY(0, 0)), 1e-6);
  EXPECT_NEAR(routeFirstLeg, GreatCircleDistance(0, 0, 0, 1), 1e-6);
  // The vessel sails east, cuts the corner at 1 E some miles off it, and goes on north, reporting
  // every 0.02 degrees or so.
  const std::pair<double, double> path[] = {{0, 0}, {0, 0.6}, {0.3, 0.9}, {0.8, 1.15}, {1.4, 1.35}, {2.2, 1.5}, {2.6, 1.5}};
  for (std::size_t leg = 1; leg < std::size(path); ++leg) {
    const auto [lat0, lon0] = path[leg - 1];
    const auto [lat1, lon1] = path[leg];
    // The number of steps is the leg length in degrees divided by 0.02, rounded up. For example,
    // the first leg of 0.6° gets 30 appends.
    const int steps = static_cast<int>(std::ceil(std::hypot(lat1 - lat0, lon1 - lon0) / 0.02));
    for (int i = 1; i <= steps; ++i) {
      const double lat = lat0 + (lat1 - lat0) * i / steps, lon = lon0 + (lon1 - lon0) * i / steps;
      const double x = LonToX(lon, 0), y = LatToY(lat, 0);
      AppendTrackPoint(v->MMSI, x, y);
      // The remaining distance is recomputed after every single append, so a stale value at any
      // step fails the test right away.
      ASSERT_NEAR(routeDistance, remainingRoute(x, y), 1e-3) << lat << " " << lon;
    }
  }
  // Only the vessel's position and the final waypoint at 3 N 1.5 E remain. Both corner waypoints
  // were dropped as the vessel passed them.
  EXPECT_EQ(CadPlineGetNumVers(RouteLine), 2) << "the passed waypoints are gone";
  EXPECT_LT(routeDistance, GreatCircleDistance(2.6, 1.5, 3, 1.5) + 1);
}

TEST_F(Tracks, ARouteOfFewerThanTwoPointsChangesNothingAndTheDateLineSplitsIt) {
  // A route of zero or one point returns false. It leaves routeDistance at -1, RouteLine at 0 and
  // the layer empty.
  EXPECT_FALSE(DrawRoute({}));
  EXPECT_FALSE(DrawRoute({{10, 20}}));
  EXPECT_EQ(routeDistance, -1);
  EXPECT_EQ(RouteLine, 0u);
  EXPECT_EQ(CadLayerGetEntityCount(trackLayer), 0);
  // The leg from 179 E to 179 W crosses the date line. The route is split into two polylines, with
  // RouteLine being the western one that ends at 180.
  ASSERT_TRUE(DrawRoute({{10, 179}, {10, -179}, {11, -178}}));
  const Entities e = entities();
  ASSERT_EQ(e.plines.size(), 2u);
  EXPECT_EQ(RouteLine, e.plines[0]);
  for (CadHandle p : e.plines) EXPECT_EQ(CadEntityGetColor(p), kRouteColor);
  double x = 0, y = 0, z = 0;
  CadPlineGetVer(e.plines[0], CadPlineGetNumVers(e.plines[0]) - 1, &x, &y, &z);
  EXPECT_NEAR(XToLon(x, 0), 180, 1e-9);
  EXPECT_NEAR(YToLat(y, 0), 10, 1e-6);
  // The distance is summed over the original legs, not over the split pieces, so the cut at 180
  // adds nothing to it.
  EXPECT_NEAR(routeDistance, GreatCircleDistance(10, 179, 10, -179) + GreatCircleDistance(10, -179, 11, -178), 1e-6);
  ClearTracks();
  EXPECT_EQ(routeDistance, -1);
  EXPECT_EQ(CadLayerGetEntityCount(trackLayer), 0);
}

// ---- exports --------------------------------------------------------------------------------------

using tdw::test::OgrKml;
// This is an alias so the export tests can read a KML file back through GDAL.
const auto readWithOgr = tdw::test::readKmlWithOgr;

class TrackExports : public Tracks {
 protected:
  // A vessel at 54 N 10 E now, with points 10 and 20 minutes ago; the oldest has no course.
  const CVessel* sample() {
    // In the oldest record, course 3600 and speed 1023 are the values the hint shows as "?". The
    // middle record's 52 and 118 read back as 5.2 and 11.8. Its longitude of 9.999 lets the export
    // be checked apart from the others.
    const CVessel* v = vessel(211000040, 54, 10, 45.5, 12.3);
    blob_ = tdw::wire::EncodeTrackBlob({rec(kNow - 1200, 54 - north(2000), 10 - 0.001, 3600, 1023),
                                        rec(kNow - 600, 54 - north(1000), 10, 52, 118), rec(kNow, 54, 10)});
    return v;
  }
  std::string blob_;
};

TEST_F(TrackExports, TheWorkbookHasTheTimelineNewestFirstWithEmptyCellsForWhatIsNotKnown) {
  settings.utcTime = true;
  settings.coordinates = 2;
  const CVessel* v = sample();
  // The Excel mode writes a file instead of drawing, so the polyline handle stays 0. Tracks still
  // count as shown.
  ASSERT_TRUE(BuildTrack(v, kNow, blob_, TrackExportExcel, v->MMSI));
  EXPECT_EQ(trackedShips.at(v->MMSI).polyline, 0u) << "nothing drawn";
  EXPECT_TRUE(TracksShown());
  const fs::path file = tdw::track::ExportFile();
  EXPECT_EQ(file, programDir() / "tl.tmp");
  const QJsonObject read = tdw::test::readWithXlrd(file);
  ASSERT_FALSE(read.contains("error")) << read["error"].toString().toStdString();
  EXPECT_EQ(read["warnings"].toString(), QString());
  const QJsonObject sheet = read["sheets"].toArray()[0].toObject();
  EXPECT_EQ(sheet["name"].toString(), "Timeline");
  // There are four rows: one header row and then the three points.
  EXPECT_EQ(sheet["nrows"].toInt(), 4);
  EXPECT_EQ(sheet["defcolwidth"].toInt(), 8);
  EXPECT_EQ(sheet["colwidths"].toObject()["0"].toInt(), 6912);
  EXPECT_EQ(sheet["colwidths"].toObject()["4"].toInt(), 2560);
  std::map<std::pair<int, int>, QJsonArray> cells;
  // Each cell array is laid out as row, column, then the value at index 3 and the format index at
  // index 4. That is the layout the lookups below rely on.
  for (const auto& c : sheet["cells"].toArray()) cells[{c.toArray()[0].toInt(), c.toArray()[1].toInt()}] = c.toArray();
  const auto at = [&cells](int r, int c) { return cells[std::make_pair(r, c)]; };
  const auto has = [&cells](int r, int c) { return cells.count(std::make_pair(r, c)) != 0; };
  const char* header[] = {"Time", "Latitude", "Longitude", "Course", "Speed"};
  for (int c = 0; c < 5; ++c) {
    EXPECT_EQ(at(0, c)[3].toString(), header[c]);
    const QJsonObject xf = read["xfs"].toObject()[QString::number(at(0, c)[4].toInt())].toObject();
    EXPECT_EQ(xf["font"].toObject()["weight"].toInt(), 700);
    EXPECT_EQ(xf["font"].toObject()["name"].toString(), "Arial");
    EXPECT_EQ(xf["halign"].toInt(), 2);
  }
  // The rows run newest first, starting with the anchor, and are 10 minutes apart.
  EXPECT_EQ(at(1, 0)[3].toString(), "Tue Nov 14 2023 22:13 UTC") << "the anchor first";
  EXPECT_EQ(at(2, 0)[3].toString(), "Tue Nov 14 2023 22:03 UTC");
  EXPECT_EQ(at(3, 0)[3].toString(), "Tue Nov 14 2023 21:53 UTC");
  EXPECT_TRUE(at(1, 1)[3].toString().endsWith(" N"));
  EXPECT_TRUE(at(1, 2)[3].toString().endsWith(" E"));
  EXPECT_EQ(at(2, 3)[3].toDouble(), 5.2);
  EXPECT_EQ(at(2, 4)[3].toDouble(), 11.8);
  EXPECT_EQ(read["xfs"].toObject()[QString::number(at(2, 3)[4].toInt())].toObject()["format"].toString(), "0.0");
  EXPECT_EQ(at(1, 3)[3].toDouble(), 45.5);
  EXPECT_EQ(at(1, 4)[3].toDouble(), 12.3);
  // The oldest record carries course 3600 and speed 1023, so its course and speed cells are left
  // out instead of being written.
  EXPECT_FALSE(has(3, 3)) << "no course: an empty cell";
  EXPECT_FALSE(has(3, 4)) << "no speed: an empty cell";

  // A second reader of the same file must agree on the text of the middle time cell.
  std::vector<tdw::test::FreexlSheet> fx;
  std::string error;
  ASSERT_TRUE(tdw::test::readWithFreexl(file, fx, error)) << error;
  EXPECT_EQ(fx[0].cells[2][0].text, "Tue Nov 14 2023 22:03 UTC");
}

TEST_F(TrackExports, TheKmlHasTheLineNewestFirstInAnyLocale) {
  const CVessel* v = sample();
  // The current numeric locale is queried before it is changed, so it can be put back afterwards.
  const char* saved = std::setlocale(LC_NUMERIC, nullptr);
  const std::string savedLocale = saved ? saved : "C";
  // If the system lacks this locale, setlocale fails and the export runs in the locale that was
  // already set.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // a comma locale where there is one
  const bool ok = BuildTrack(v, kNow, blob_, TrackExportKml, v->MMSI);
  // The locale is restored before the assertion, so a failing ASSERT cannot leave later tests in a
  // comma locale.
  std::setlocale(LC_NUMERIC, savedLocale.c_str());
  ASSERT_TRUE(ok);
  const auto bytes = tdw::readFileBytes(tdw::track::ExportFile());
  ASSERT_TRUE(bytes.has_value());
  // The XML declaration is 38 characters followed by CRLF, which makes exactly the 40 bytes
  // compared here.
  EXPECT_EQ(bytes->substr(0, 40), std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n").substr(0, 40));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("\r\n\\d+\\.\\d{6},\\d+\\.\\d{6},0\r\n")).match(QString::fromStdString(*bytes)).hasMatch())
      << "six decimals and points";
  EXPECT_NE(bytes->find("<description>Generated by Tidewise\r\nTue Nov 14 2023 22:13</description>\r\n"), std::string::npos);
  // Equal counts of line feeds and carriage returns mean that every line ends in CRLF.
  EXPECT_EQ(std::count(bytes->begin(), bytes->end(), '\n'), std::count(bytes->begin(), bytes->end(), '\r'));

  const OgrKml kml = readWithOgr(tdw::track::ExportFile());
  ASSERT_TRUE(kml.error.isEmpty()) << kml.error.toStdString();
  EXPECT_EQ(kml.layer, "Track data");
  EXPECT_EQ(kml.names, QStringList{"Path"});
  ASSERT_EQ(kml.points.size(), 3u);
  // Exports write the chart position, truncated to whole chart units.
  EXPECT_NEAR(kml.points[0].first, 10, 2e-5);
  EXPECT_NEAR(kml.points[0].second, 54, 2e-5);
  // The oldest point keeps its longitude offset of 0.001, which tells it apart from the other two
  // points.
  EXPECT_NEAR(kml.points[2].first, 9.999, 2e-5);
  EXPECT_NEAR(kml.points[2].second, 54 - north(2000), 2e-5);
}

// In history mode the anchor comes from the history position and time instead of a vessel, which
// is why a null vessel is passed.
TEST_F(TrackExports, HistoryModeRunsToTheHistoryPositionAndLeavesTheOldestPointOut) {
  trackHistoryMode = true;
  historyLat = wire(54);
  historyLon = wire(10);
  historyTime = kNow;
  ASSERT_TRUE(BuildTrack(nullptr, kNow, tdw::wire::EncodeTrackBlob({rec(kNow - 1800, 54 - north(3000), 10), rec(kNow - 1200, 54 - north(2000), 10),
                                                                      rec(kNow - 600, 54 - north(1000), 10), rec(kNow, 54, 10)}),
                         TrackExportKml, 211000050));
  const OgrKml kml = readWithOgr(tdw::track::ExportFile());
  ASSERT_EQ(kml.points.size(), 3u) << "anchor, 10 and 20 minutes; the oldest left out";
  EXPECT_NEAR(kml.points[0].second, 54, 2e-5);
  EXPECT_NEAR(kml.points[2].second, 54 - north(2000), 2e-5);
}

// ---- requests -------------------------------------------------------------------------------------

// An information script that answers every track request with a fixed reply and counts the requests.
class FakeInfoScript {
 public:
  // Every POST is counted and its body is kept. The reply is the test's body, gzipped and then
  // XORed with the reply byte.
  FakeInfoScript() {
    http_.server().Post("/info617.php", [this](const httplib::Request& req, httplib::Response& res) {
      ++requests;
      lastBody = req.body;
      std::string reply = tdw::gzip(body);
      tdw::wire::XorBytes(reply, tdw::wire::ReplyByte);
      res.set_content(reply, "application/octet-stream");
    });
    http_.start();
  }
  std::string hostPort() const { return http_.hostPort(); }
  // The count is atomic because the handler increments it on the server's thread while the test
  // reads it on its own thread.
  std::atomic<int> requests{0};
  std::string body;
  std::string lastBody;

 private:
  tdw::test::LoopbackHttp http_;
};

// Points the query client at a server on loopback, with the build's account.
void useServer(const std::string& hostPort) {
  params.serverHost = QString::fromStdString(hostPort);
  params.userName = QStringLiteral("demo");
  params.userKey = QString::fromLatin1(tdw::build::UserKey);
  proxy.set(TPROXY{});
  // The clients are created only after the host, account and proxy are set.
  CreateHttpClients(true);
}

class TrackRequests : public Tracks {
 protected:
  void SetUp() override {
    Tracks::SetUp();
    useServer(fake_.hostPort());
  }
  // The clients are destroyed before fake_ is, because members are destroyed only after TearDown
  // has returned.
  void TearDown() override {
    DestroyHttpClients();
    params.serverHost = QString();
    Tracks::TearDown();
  }
  FakeInfoScript fake_;
};

TEST_F(TrackRequests, AnExportWithoutTrackLeavesNoFileNotEvenAnOldOne) {
  const CVessel* v = vessel(211000060, 54, 10);
  { std::ofstream(tdw::track::ExportFile()) << "an export whose move failed"; }
  // A reply holding only the present report gives no track. RequestTrack then returns false and
  // removes the old file.
  fake_.body = tdw::wire::EncodeTrackBlob({rec(kNow, 54, 10)});  // the present report alone
  EXPECT_FALSE(RequestTrack(v->MMSI, 0, TrackExportExcel));
  EXPECT_EQ(fake_.requests, 1);
  EXPECT_FALSE(fs::exists(tdw::track::ExportFile()));
  EXPECT_NE(fake_.lastBody.find("\"query_type\":8"), std::string::npos);
  // With the default period of Days3, the request asks for 3 days.
  EXPECT_NE(fake_.lastBody.find("\"track_days\":3"), std::string::npos);
  EXPECT_NE(fake_.lastBody.find("\"MMSI\":211000060"), std::string::npos);
}

TEST_F(TrackRequests, ATrackedVesselIsNotAskedForAgainAndAVesselOutsideTheStoreNotAtAll) {
  const CVessel* v = vessel(211000061, 54, 10);
  fake_.body = tdw::wire::EncodeTrackBlob({rec(kNow - 600, 54 - north(1000), 10), rec(kNow, 54, 10)});
  trackPeriod = TTrackPeriod::Weeks2;
  ASSERT_TRUE(RequestTrack(v->MMSI, 0, TrackExportDraw));
  // The Weeks2 period is sent as 14 days.
  EXPECT_NE(fake_.lastBody.find("\"track_days\":14"), std::string::npos);
  // Once a vessel is tracked, no further request is sent for it, whatever the mode. The count
  // stays at 1.
  EXPECT_FALSE(RequestTrack(v->MMSI, 0, TrackExportDraw));
  EXPECT_FALSE(RequestTrack(v->MMSI, 0, TrackExportKml));
  EXPECT_EQ(fake_.requests, 1);
  // This MMSI was never added as a vessel, so no request goes out at all.
  EXPECT_FALSE(RequestTrack(211000999, 0, TrackExportDraw));
  EXPECT_EQ(fake_.requests, 1);
}

// What the server receives of a track and of a route request, to the byte.
TEST_F(TrackRequests, TrackAndRouteRequestsAsTheServerReceiveThem) {
  // Every request gets an empty gzipped reply, so both calls fail. The test only checks what was
  // sent.
  tdw::test::RecordingInfoScript script([](const std::string&) { return tdw::gzip(std::string()); });
  useServer(script.hostPort());
  const CVessel* v = vessel(211000062, 54, 10);
  // A start time that is not 0 is passed through unchanged in the query.
  EXPECT_FALSE(RequestTrack(v->MMSI, 1699990000, TrackExportDraw));
  EXPECT_FALSE(RequestRoute(54.5, 10.25, 55, 11));
  DestroyHttpClients();  // no kept-alive connection holds up the script's shut-down
  const std::string info = ClientInfo.get().toStdString();
  const std::string account = R"({"username":"demo","userkey":")" + std::string(tdw::build::UserKey) + R"(",)";
  using Script = tdw::test::RecordingInfoScript;
  // Both bodies begin with the account, then query_type, then the query object, with the keys in
  // the order they are written.
  const std::vector<std::string> expected = {
      Script::posted(info, "Track",
                     account + R"("query_type":8,"query":{"MMSI":211000062,"track_days":3,"start_time":1699990000}})"),
      Script::posted(info, "Distance/Calculator",
                     account + R"("query_type":15,"query":{"lat1":54.5,"lon1":10.25,"lat2":55,"lon2":11}})"),
  };
  EXPECT_EQ(script.requests(), expected);
}

TEST_F(TrackRequests, MalformedRouteRepliesChangeNothing) {
  // Each reply is malformed in a different way: not JSON, no Path, no Points array, fewer than two
  // points, a point missing a value, text instead of numbers, or a first value of 95.
  const char* replies[] = {
      "", "not json", "{}", R"({"Path":[]})", R"({"Path":{"Points":{}}})", R"({"Path":{"Points":[]}})",
      R"({"Path":{"Points":[[10,20]]}})", R"({"Path":{"Points":[[10,20],[11]]}})",
      R"({"Path":{"Points":[[10,20],["11","21"]]}})", R"({"Path":{"Points":[[10,20],[95,21]]}})",
  };
  for (const char* reply : replies) {
    fake_.body = reply;
    // A malformed reply must leave everything as it was. The route distance stays -1 and nothing
    // is drawn on the layer.
    EXPECT_FALSE(RequestRoute(1, 2, 3, 4)) << reply;
    EXPECT_EQ(routeDistance, -1) << reply;
    EXPECT_EQ(CadLayerGetEntityCount(trackLayer), 0) << reply;
  }
  fake_.body = R"({"Path":{"Points":[[10,20],[10.5,20.5],[11,21]]}})";
  ASSERT_TRUE(RequestRoute(10, 20, 11, 21));
  EXPECT_NE(fake_.lastBody.find("\"query_type\":15"), std::string::npos);
  // The route distance of a valid reply sums the two legs through the middle point.
  EXPECT_NEAR(routeDistance, GreatCircleDistance(10, 20, 10.5, 20.5) + GreatCircleDistance(10.5, 20.5, 11, 21), 1e-6);
}

// The stand-in server's tracks, for each period of the menu.
class ServerTracks : public Tracks {
 protected:
  void SetUp() override {
    Tracks::SetUp();
    tdw::DataServer::Options o = tdw::test::standInOptions(200, 7, [] { return kNow; });
    o.accounts = {tdw::test::demoAccount()};
    server_ = std::make_unique<tdw::DataServer>(std::move(o));
    ASSERT_TRUE(server_->start()) << server_->errorText();
    // These clients are destroyed in TearDown before server_ is reset.
    useServer(server_->hostPort());
  }
  void TearDown() override {
    DestroyHttpClients();
    server_.reset();
    params.serverHost = QString();
    Tracks::TearDown();
  }
  std::unique_ptr<tdw::DataServer> server_;
};

TEST_F(ServerTracks, AVesselUnderWayShowsItsTrackForEveryPeriod) {
  const auto fleet = server_->withSimulation([](tdw::Simulation& s) { return s.vessels(); });
  const tdw::SimVessel* sim = nullptr;
  for (const auto& s : fleet) {
    // The chosen vessel must be a roaming vessel faster than 8, and not a SART or satellite entry.
    if (!s.sart && !s.satellite && s.speed > 8 && s.role == tdw::SimVessel::Role::Roaming) {
      sim = &s;
      break;
    }
  }
  ASSERT_NE(sim, nullptr);
  CVessel* v = vessel(sim->mmsi, sim->lat, sim->lon, sim->course, sim->speed);
  v->reportTime = sim->reportTime;
  std::size_t previous = 0;
  for (const TTrackPeriod period : {TTrackPeriod::Last12Hours, TTrackPeriod::Day1, TTrackPeriod::Days3,
                                    TTrackPeriod::Week1, TTrackPeriod::Weeks2}) {
    SCOPED_TRACE(static_cast<int>(period));
    ClearTracks();
    trackPeriod = period;
    ASSERT_TRUE(RequestTrack(sim->mmsi, 0, TrackExportDraw));
    const auto& points = trackedShips.at(sim->mmsi).points;
    // Each longer period must give strictly more points than the period before it.
    EXPECT_GT(points.size(), previous);
    previous = points.size();
    EXPECT_EQ(points.back().time, sim->reportTime);
    // The oldest point must lie within the period's maximum age but no younger than 90% of it.
    // That shows the track fills the whole period.
    EXPECT_LE(sim->reportTime - points.front().time, TrackPeriodMaxAge(period));
    EXPECT_GE(sim->reportTime - points.front().time, TrackPeriodMaxAge(period) * 9 / 10);
    ASSERT_NE(trackedShips.at(sim->mmsi).polyline, 0u);
  }
  // The tool-tip of a drawn point.
  const TTrackPoint p = trackedShips.at(sim->mmsi).points[1];
  // A tolerance of 1 hits the drawn point itself. Its hint must carry a speed in knots.
  ASSERT_TRUE(TrackPointHitTest(p.x, p.y, 1));
  EXPECT_TRUE(GetTrackHint().contains(QLatin1String(" kn")));
}

}  // namespace

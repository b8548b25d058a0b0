#include "core/snapshot.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "core/datatables.h"
#include "platform/hub.h"
#include "platform/memorystream.h"
#include "support/eventwait.h"
#include "support/snapshot_builder.h"

namespace {

using tdw::test::PayloadBuilder;
constexpr std::uint32_t ServerTime = 1700000600u;

class Snapshot : public ::testing::Test {
 protected:
  void SetUp() override {
    store = std::make_unique<CVessels>();
    params.lastUpdate = 1700000000u;
    params.staticUpdate = 0u;
    params.feedRate = 60;
    settings.satDelay = 3;
    tileMode = false;
    SetChartExtent(-80, -180, 80, 180);
    tdw::MessageHub::instance().resetForTesting();
    tdw::MessageHub::instance().setHandler([this](const tdw::HubMessage& m) {
      codes.push_back({m.code, m.value});
      onUiThread = onUiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
      if (m.code == ncFeedParameters) feedTexts.push_back(std::any_cast<std::string>(m.payload));
      HandleSnapshotMessage(m);
    });
  }
  void TearDown() override {
    tdw::MessageHub::instance().resetForTesting();
    params.lastUpdate = 0u;
    params.staticUpdate = 0u;
    settings.satDelay = 0;
    serverMessage = QString();
  }

  static PayloadBuilder head(std::string_view message = "") {
    PayloadBuilder b;
    b.text("RATE(120)RATE TS(" + std::to_string(ServerTime) + ")TS").text(message);
    return b;
  }
  bool load(const PayloadBuilder& b) { return store->LoadSnapshot(b.out.data(), b.out.size()); }

  static CVessel decode(const PayloadBuilder& b, bool full) {
    CVessel r = CVessel::MakeRecord();
    std::size_t off = 0;
    CVessels::DecodeRecord(reinterpret_cast<const std::uint8_t*>(b.out.data()), b.out.size(), off, r, full);
    EXPECT_EQ(off, b.out.size());
    return r;
  }

  std::unique_ptr<CVessels> store;
  std::vector<std::pair<int, std::int64_t>> codes;
  std::vector<std::string> feedTexts;
  bool onUiThread = true;
};

TEST_F(Snapshot, ErrorReplyChangesNothing) {
  PayloadBuilder::Full f;
  ASSERT_TRUE(load(head().s32(0).s32(1).full(f).s32(1).aton({})));
  store->GetAtons();
  const auto counter = store->snapshotCounter;
  codes.clear();
  CVessel* v = store->Find(f.pos.mmsi);
  ASSERT_NE(v, nullptr);
  v->decluttered = true;  // not what the grid says: a rebuild would clear it

  EXPECT_FALSE(load(head().s32(-1).s32(5)));
  EXPECT_EQ(codes, (std::vector<std::pair<int, std::int64_t>>{{ncServerError, 5}}));
  EXPECT_EQ(store->GetCount(), 1);
  EXPECT_EQ(store->snapshotCounter, counter);
  EXPECT_TRUE(v->decluttered);
  EXPECT_EQ(store->GetAtons().size(), 1u);
  EXPECT_EQ(params.feedRate.load(), 120);  // from the first snapshot only
}

TEST_F(Snapshot, GoodSnapshotMergesInTheSpecifiedOrder) {
  // A vessel from an earlier snapshot, with a report old enough to expire now.
  CVessel old = CVessel::MakeRecord();
  old.SetLat(10);
  old.SetLon(10);
  old.age = 0;
  params.lastUpdate = ServerTime - 12601;
  ASSERT_TRUE(store->AddOrUpdate(211000001, old, true));
  params.lastUpdate = 1700000000u;

  PayloadBuilder::Position unknown;
  unknown.mmsi = 244000099;
  PayloadBuilder::Position sartActive;
  sartActive.mmsi = 970123456;
  sartActive.status = 14;
  PayloadBuilder::Position sartTest = sartActive;
  sartTest.mmsi = 970123457;
  sartTest.status = 15;
  sartTest.lat = 53 * 600000;
  PayloadBuilder::Full centred;
  centred.pos.mmsi = 244000001;
  centred.a = 0, centred.b = 101, centred.c = 0, centred.d = 21;
  centred.type = 120;
  centred.eta = 0;

  ASSERT_TRUE(load(head("Hello from the server")
                       .s32(3).position(unknown).position(sartActive).position(sartTest)
                       .s32(1).full(centred)
                       .s32(0)));
  ASSERT_EQ(codes.size(), 3u);
  EXPECT_EQ(codes[0], std::make_pair(int{ncServerError}, std::int64_t{-1}));
  EXPECT_EQ(codes[1].first, ncFeedParameters);
  EXPECT_EQ(codes[2].first, ncMergeSnapshot);
  EXPECT_EQ(feedTexts.at(0), "RATE(120)RATE TS(1700000600)TS");
  EXPECT_EQ(params.feedRate.load(), 120);
  EXPECT_EQ(params.lastUpdate.load(), ServerTime);
  EXPECT_EQ(params.staticUpdate.load(), ServerTime);
  EXPECT_EQ(serverMessage.get(), "Hello from the server");
  EXPECT_EQ(store->snapshotCounter, 1u);

  EXPECT_EQ(store->Find(unknown.mmsi), nullptr);
  EXPECT_EQ(store->Find(211000001), nullptr);  // expired
  ASSERT_NE(store->Find(970123456), nullptr);
  EXPECT_EQ(store->Find(970123456)->Name(), "SART ACTIVE");
  EXPECT_EQ(store->Find(970123457)->Name(), "SART TEST");
  const CVessel* c = store->Find(244000001);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(std::make_tuple(c->dimA, c->dimB, c->dimC, c->dimD), std::make_tuple(50, 51, 10, 11));
  EXPECT_EQ(c->shipType, 0);
  EXPECT_EQ(c->eta, 0xFFFFF);
  EXPECT_EQ(c->reportTime, ServerTime);
  EXPECT_EQ(c->Name(), "NORDIC STAR");
  EXPECT_EQ(c->DestPort(), "NLRTM");

  // A later position record moves the known vessel; its particulars stay.
  PayloadBuilder::Position moved = centred.pos;
  moved.lat = 51 * 600000;
  ASSERT_TRUE(load(head().s32(1).position(moved).s32(0).s32(0)));
  EXPECT_DOUBLE_EQ(store->Find(244000001)->GetLat(), 51.0);
  EXPECT_EQ(store->Find(244000001)->Name(), "NORDIC STAR");
  EXPECT_EQ(store->snapshotCounter, 2u);
  EXPECT_TRUE(onUiThread);
}

TEST_F(Snapshot, PositionRecordFields) {
  PayloadBuilder::Position p;
  p.mmsi = 0x3FFFFFFF;
  p.satellite = true;
  p.fiveMinuteAge = true;
  p.age = 10;
  p.status = 7;
  p.speed10 = 4095;
  p.heading4 = 127;
  CVessel r = decode(PayloadBuilder().position(p), false);
  EXPECT_EQ(r.MMSI, 0x3FFFFFFFu);
  EXPECT_TRUE(r.satellite);
  EXPECT_EQ(r.age, 50);
  EXPECT_EQ(r.navStatus, 7);
  EXPECT_DOUBLE_EQ(r.GetSpeed(), 409.5);
  EXPECT_EQ(r.heading, 508);
  EXPECT_DOUBLE_EQ(r.GetLat(), 52.0);
  EXPECT_DOUBLE_EQ(r.GetLon(), 4.0);

  // The flag comes from the country table by the MMSI's MID.
  TCountryInfo netherlands;
  CountryTable[244] = &netherlands;
  PayloadBuilder::Position dutch;
  dutch.mmsi = 244123456;
  EXPECT_EQ(decode(PayloadBuilder().position(dutch), false).flagPicture, &netherlands);
  CountryTable[244] = nullptr;
  EXPECT_EQ(decode(PayloadBuilder().position(dutch), false).flagPicture, nullptr);

  const struct {
    std::uint16_t course;
    bool set;
  } courses[] = {{0, true}, {359, true}, {360, false}, {511, false}};
  for (const auto& c : courses) {
    PayloadBuilder::Position q;
    q.course = c.course;
    const CVessel d = decode(PayloadBuilder().position(q), false);
    EXPECT_EQ(d.GetCourse() == d.GetCourse(), c.set) << c.course;
    if (c.set) {
      EXPECT_DOUBLE_EQ(d.GetCourse(), c.course);
    }
  }
  PayloadBuilder::Position nowhere;
  nowhere.lat = 91 * 600000;
  nowhere.lon = 181 * 600000;
  const CVessel d = decode(PayloadBuilder().position(nowhere), false);
  EXPECT_FALSE(d.HasLat());
  EXPECT_FALSE(d.HasLon());

  // Through the store: a refused latitude keeps the stored one, and the age stamps the report time.
  params.lastUpdate = ServerTime;
  PayloadBuilder::Full f;
  ASSERT_TRUE(load(head().s32(0).s32(1).full(f).s32(0)));
  PayloadBuilder::Position q = f.pos;
  q.lat = 91 * 600000;
  q.fiveMinuteAge = true;
  q.age = 10;
  ASSERT_TRUE(load(head().s32(1).position(q).s32(0).s32(0)));
  EXPECT_DOUBLE_EQ(store->Find(f.pos.mmsi)->GetLat(), 52.0);
  EXPECT_EQ(store->Find(f.pos.mmsi)->reportTime, ServerTime - 3000);
}

TEST(SnapshotRateOfTurn, AisEncoding) {
  const struct {
    std::int8_t raw;
    std::int16_t rot;
    std::uint8_t indicator;
  } cases[] = {{127, 708, 1}, {-127, -708, 1}, {-128, -708, 2}, {126, 708, 0}, {10, 4, 0},
               {-30, -40, 0}, {1, 0, 0},      {0, 0, 0},      {-1, 0, 0},    {100, 446, 0}};
  for (const auto& c : cases) {
    std::int16_t rot = 99;
    std::uint8_t ind = 9;
    DecodeRateOfTurn(c.raw, rot, ind);
    EXPECT_EQ(rot, c.rot) << int(c.raw);
    EXPECT_EQ(ind, c.indicator) << int(c.raw);
  }
}

TEST_F(Snapshot, FullRecordFields) {
  const struct {
    std::uint16_t a, b, c, d;
    std::uint16_t ea, eb, ec, ed;
  } dims[] = {{0, 101, 0, 21, 50, 51, 10, 11}, {100, 20, 10, 12, 100, 20, 10, 12}, {0, 0, 0, 0, 0, 0, 0, 0},
              {0, 50, 5, 10, 0, 50, 5, 10},    {1023, 1023, 63, 63, 1023, 1023, 63, 63}};
  for (const auto& t : dims) {
    PayloadBuilder::Full f;
    f.a = t.a, f.b = t.b, f.c = t.c, f.d = t.d;
    const CVessel r = decode(PayloadBuilder().full(f), true);
    EXPECT_EQ(std::make_tuple(r.dimA, r.dimB, r.dimC, r.dimD), std::make_tuple(t.ea, t.eb, t.ec, t.ed)) << t.b;
  }
  const struct {
    std::uint32_t eta;
    std::int32_t expected;
  } etas[] = {{0, 0xFFFFF}, {1596, 0xFFFFF}, {487838, 487838}, {0xFFFFF, 0xFFFFF}};
  for (const auto& t : etas) {
    PayloadBuilder::Full f;
    f.eta = t.eta;
    EXPECT_EQ(decode(PayloadBuilder().full(f), true).eta, t.expected) << t.eta;
  }
  PayloadBuilder::Full f;
  f.type = 99;
  f.draught = 255;
  f.name = "\xC9TOILE \x80";  // 8-bit code page: E acute, euro sign
  f.callSign = "";
  const CVessel r = decode(PayloadBuilder().full(f), true);
  EXPECT_EQ(r.shipType, 99);
  EXPECT_EQ(r.draught, 255);
  EXPECT_EQ(r.IMO, 9123456u);
  EXPECT_EQ(r.Name(), QString::fromUtf8("\xC3\x89TOILE \xE2\x82\xAC"));
  EXPECT_TRUE(r.CallSign().isEmpty());
  EXPECT_EQ(r.Destination(), "ROTTERDAM");
  f.type = 100;
  EXPECT_EQ(decode(PayloadBuilder().full(f), true).shipType, 0);
}

TEST_F(Snapshot, AtonRecords) {
  params.lastUpdate = ServerTime;
  PayloadBuilder::Aton a;
  a.age = 3;
  PayloadBuilder::Aton edge;  // latitude exactly at the limit: read, then dropped
  edge.mmsi = 992446002;
  edge.lat = 54000000;
  PayloadBuilder::Aton westEdge;
  westEdge.mmsi = 992446003;
  westEdge.lon = -108000000;
  PayloadBuilder::Aton longName;
  longName.mmsi = 992446004;
  longName.name = std::string(40, 'N');
  longName.type = 15;
  longName.epfd = 15;
  longName.a = 511, longName.b = 511, longName.c = 63, longName.d = 63;

  ASSERT_TRUE(load(head().s32(0).s32(0).s32(4).aton(a).aton(edge).aton(westEdge).aton(longName)));
  const auto& list = store->GetAtons();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].MMSI, a.mmsi);
  EXPECT_EQ(list[0].time, ServerTime - 180);
  EXPECT_EQ(list[0].lat, a.lat);
  EXPECT_EQ(list[0].lon, a.lon);
  EXPECT_EQ(std::make_tuple(list[0].dimA, list[0].dimB, list[0].dimC, list[0].dimD),
            std::make_tuple(std::uint16_t(3), std::uint16_t(4), std::uint8_t(5), std::uint8_t(6)));
  EXPECT_EQ(list[0].atonType, 31);
  EXPECT_EQ(list[0].epfd, 7);
  EXPECT_STREQ(list[0].name, "FAIRWAY BUOY");
  EXPECT_EQ(list[1].MMSI, longName.mmsi);
  EXPECT_EQ(std::string(list[1].name), std::string(35, 'N'));
  EXPECT_EQ(list[1].atonType, 15);
  EXPECT_EQ(list[1].epfd, 15);
  EXPECT_EQ(std::make_tuple(list[1].dimA, list[1].dimB, list[1].dimC, list[1].dimD),
            std::make_tuple(std::uint16_t(511), std::uint16_t(511), std::uint8_t(63), std::uint8_t(63)));

  // The next snapshot without AtoNs empties the list that drawing gets.
  ASSERT_TRUE(load(head().s32(0).s32(0).s32(0)));
  EXPECT_TRUE(store->GetAtons().empty());
}

TEST_F(Snapshot, EveryTruncationFailsAndKeepsWhatWasRead) {
  PayloadBuilder::Full f1, f2;
  f2.pos.mmsi = 244000002;
  f2.pos.lat = f1.pos.lat + 3 * 600000;
  PayloadBuilder::Position sart;
  sart.mmsi = 970000001;
  sart.status = 14;
  const PayloadBuilder full = head("msg").s32(1).position(sart).s32(2).full(f1).full(f2).s32(2).aton({}).aton({});
  // Two vessels in one declutter cell so that a rebuilt grid shows.
  PayloadBuilder::Full cellMate = f1;
  cellMate.pos.mmsi = 244000003;
  for (std::size_t n = 0; n <= full.out.size(); ++n) {
    store->Clear();
    CVessel r = CVessel::MakeRecord();
    r.SetLat(0.5);
    r.SetLon(0.5);
    store->AddOrUpdate(100000001, r, true);
    store->AddOrUpdate(100000002, r, true);
    store->Find(100000001)->decluttered = true;  // wrong until the grid is rebuilt
    const std::string cut = full.out.substr(0, n);
    const bool ok = store->LoadSnapshot(cut.data(), cut.size());
    EXPECT_EQ(ok, n == full.out.size()) << n;
    EXPECT_FALSE(store->Find(100000001)->decluttered) << n;
    EXPECT_TRUE(store->Find(100000002)->decluttered) << n;
    // Whole records before the cut are merged; a partial one never is.
    const std::size_t fullStart = head("msg").out.size() + 4 + 18 + 4;
    const bool firstFullComplete = n >= fullStart + (PayloadBuilder().full(f1).out.size());
    EXPECT_EQ(store->Find(f1.pos.mmsi) != nullptr, firstFullComplete) << n;
  }
}

TEST_F(Snapshot, CountsFromTheWireAreNotTrusted) {
  const PayloadBuilder cases[] = {
      head().s32(0x7FFFFFFF),
      head().s32(0).s32(0x7FFFFFFF),
      head().s32(0).s32(0).s32(0x7FFFFFFF).aton({}),
      head().s32(0).s32(-1),
      head().s32(0).s32(0).s32(-5),
  };
  for (const auto& b : cases) EXPECT_FALSE(load(b)) << b.out.size();
  EXPECT_EQ(store->GetCount(), 0);
  EXPECT_EQ(store->snapshotCounter, 0u);
}

TEST_F(Snapshot, DecodingTouchesNoHubAndNoGlobal) {
  PayloadBuilder::Full f;
  PayloadBuilder::Aton a;
  a.age = 2;
  const PayloadBuilder good = head("Server says hello").s32(0).s32(1).full(f).s32(1).aton(a);
  serverMessage = QStringLiteral("earlier");
  constexpr std::uint32_t decodeTime = 1800000000u;
  SnapshotHead h;
  SnapshotBatch batch;
  ASSERT_TRUE(DecodeSnapshot(good.out.data(), good.out.size(), decodeTime, h, batch));
  EXPECT_TRUE(codes.empty());
  EXPECT_EQ(serverMessage.get(), QStringLiteral("earlier"));
  EXPECT_EQ(params.lastUpdate.load(), 1700000000u);
  EXPECT_EQ(params.feedRate.load(), 60);
  EXPECT_EQ(h.parameters, "RATE(120)RATE TS(1700000600)TS");
  EXPECT_EQ(h.message, QStringLiteral("Server says hello"));
  EXPECT_FALSE(h.errorReply);
  ASSERT_EQ(batch.full.size(), 1u);
  EXPECT_EQ(batch.full[0].MMSI, f.pos.mmsi);
  ASSERT_EQ(batch.atons.size(), 1u);
  EXPECT_EQ(batch.atons[0].time, decodeTime - 120);  // from the time given, not the setting
  EXPECT_EQ(store->GetCount(), 0);

  const PayloadBuilder error = head("down").s32(-1).s32(5);
  EXPECT_FALSE(DecodeSnapshot(error.out.data(), error.out.size(), decodeTime, h, batch));
  EXPECT_TRUE(h.errorReply);
  EXPECT_TRUE(batch.errorReply);
  EXPECT_EQ(h.errorCode, 5);
  EXPECT_TRUE(codes.empty());
  EXPECT_EQ(serverMessage.get(), QStringLiteral("earlier"));
}

TEST(FeedParameters, Tokens) {
  const struct {
    const char* text;
    std::int32_t rate;
    std::uint32_t ts;
  } cases[] = {
      {"RATE(120)RATE TS(1700000000)TS", 120, 1700000000u},
      {"TS(1700000001)TS RATE(30)RATE", 30, 1700000001u},
      {"RATE(x20)RATE", 60, 7},
      {"RATE(120", 5, 7},
      {"RATE(120)RATE", 120, 7},
      {")RATE RATE(5", 60, 7},
      {"TS(4000000000)TS", 5, 4000000000u},
      {"TS(abc)TS", 5, 0},
      {"TS(1700000000", 5, 7},
      {"", 5, 7},
      {"RATE()RATE", 60, 7},
      {"RATE(-15)RATE", -15, 7},
      {"RATE(99999999999)RATE", 60, 7},
  };
  for (const auto& c : cases) {
    // The parser alone reports a missing token as no value.
    const FeedParameters parsed = ParseFeedParameters(c.text);
    EXPECT_EQ(parsed.rate.value_or(5), c.rate) << c.text;
    EXPECT_EQ(parsed.serverTime.value_or(7u), c.ts) << c.text;
    params.feedRate = 5;
    params.lastUpdate = 7u;
    params.staticUpdate = 7u;
    ApplyFeedParameters(std::string_view(c.text));
    EXPECT_EQ(params.feedRate.load(), c.rate) << c.text;
    EXPECT_EQ(params.lastUpdate.load(), c.ts) << c.text;
    EXPECT_EQ(params.staticUpdate.load(), c.ts) << c.text;
  }
  params.feedRate = 0;
  params.lastUpdate = 0u;
  params.staticUpdate = 0u;
}

TEST_F(Snapshot, WorkerDecodesAndTheUiThreadMerges) {
  PayloadBuilder::Full f;
  const PayloadBuilder b = head().s32(0).s32(1).full(f).s32(0);
  tdw::MemoryStream stream(std::vector<std::uint8_t>(b.out.begin(), b.out.end()));
  std::atomic<bool> done{false};
  bool result = false;
  std::thread worker([&] {
    result = store->LoadSnapshot(stream);
    done = true;
  });
  EXPECT_TRUE(tdw::test::waitUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_TRUE(result);
  EXPECT_TRUE(onUiThread);
  ASSERT_EQ(codes.size(), 3u);
  EXPECT_EQ(codes[2].first, ncMergeSnapshot);
  EXPECT_NE(store->Find(f.pos.mmsi), nullptr);
}

// Every field of a stored vessel that a merge sets.
auto vesselFields(const CVessel& v) {
  return std::make_tuple(v.MMSI, v.age, v.reportTime, v.navStatus, v.shipType, v.heading, v.IMO, v.dimA, v.dimB,
                         v.dimC, v.dimD, v.eta, v.draught, v.Name(), v.CallSign(), v.Destination(), v.DestPort(), v.color,
                         v.typeGroup, v.headingSector, v.courseSector, v.satellite, v.sart, v.rotIndicator, v.rot,
                         v.flagPicture, v.hazardous, v.stopped, v.inChart, v.hasPosition, v.headingDx, v.headingDy,
                         v.turnDx, v.turnDy);
}
auto pointFields(const CVessel& v) {
  return std::make_tuple(v.GetLat(), v.GetLon(), v.GetX(), v.GetY(), v.GetCourse(), v.GetSpeed());
}

// The snapshot thread's records (wire values, texts left in the payload) merge into exactly the vessels that
// merging the CVessel records DecodeRecord makes of the same bytes gives, over two snapshots, so that the
// second one meets stored values: refused positions, courses and speeds, texts that change and texts
// that do not.
TEST_F(Snapshot, DecodedRecordsMergeAsTheVesselRecordsOfTheSameBytes) {
  std::vector<PayloadBuilder::Full> fulls(6);
  for (std::size_t i = 0; i < fulls.size(); ++i) fulls[i].pos.mmsi = 244000010 + static_cast<std::uint32_t>(i);
  fulls[1].pos.lat = 91 * 600000;  // no position
  fulls[1].pos.lon = 181 * 600000;
  fulls[2].pos.course = 360;       // no course
  fulls[2].pos.rot = -128;
  fulls[2].pos.heading4 = 127;     // 508: no heading
  fulls[3].name = "\xC9TOILE \x80";
  fulls[3].callSign = "";
  fulls[3].destination = "";
  fulls[4].a = 0, fulls[4].b = 101, fulls[4].c = 0, fulls[4].d = 21;
  fulls[4].type = 120;
  fulls[5].pos.mmsi = 970000005;   // a SART sending full records
  fulls[5].pos.status = 14;
  fulls[5].pos.satellite = true;
  fulls[5].pos.fiveMinuteAge = true;
  fulls[5].pos.age = 3;  // 15 minutes: within a SART's limit
  PayloadBuilder::Position sart;
  sart.mmsi = 970000006;
  sart.status = 15;
  sart.rot = 127;

  auto payload = [&] {
    PayloadBuilder b = head().s32(1).position(sart).s32(static_cast<std::int32_t>(fulls.size()));
    for (const auto& f : fulls) b.full(f);
    return b.s32(0);
  };
  auto viaRecordsStore = std::make_unique<CVessels>();
  CVessels& viaRecords = *viaRecordsStore;
  params.lastUpdate = ServerTime;  // as the head's feed parameters set it before any record is read
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const PayloadBuilder b = payload();
    SnapshotHead h;
    SnapshotBatch batch;
    ASSERT_TRUE(DecodeSnapshot(b.out.data(), b.out.size(), ServerTime, h, batch));
    store->MergeSnapshot(batch);

    // The same bytes as CVessel records.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(b.out.data());
    std::size_t off = h.positionCountAt + 4;
    std::vector<CVessel> positions(1, CVessel::MakeRecord()), full(fulls.size(), CVessel::MakeRecord());
    CVessels::DecodeRecord(bytes, b.out.size(), off, positions[0], false);
    off += 4;
    for (CVessel& r : full) CVessels::DecodeRecord(bytes, b.out.size(), off, r, true);
    viaRecords.Merge(positions, false, CVessels::AddNew::SartOnly);
    viaRecords.Merge(full, true, CVessels::AddNew::Always);

    ASSERT_EQ(store->GetCount(), viaRecords.GetCount());
    for (const auto& [mmsi, v] : viaRecords.VesselMap) {
      const CVessel* w = store->Find(mmsi);
      ASSERT_NE(w, nullptr) << mmsi;
      EXPECT_EQ(vesselFields(*w), vesselFields(*v)) << mmsi;
      const auto a = pointFields(*w), e = pointFields(*v);
      // NaN-safe: compare the bits.
      EXPECT_EQ(0, std::memcmp(&a, &e, sizeof a)) << mmsi;
    }
    // The second snapshot moves every vessel and renames two.
    for (auto& f : fulls) f.pos.lat += 600000 / 10;
    fulls[0].name = "NORDIC STAR II";
    fulls[3].destPort = "DEHAM";
    sart.lon += 600000;
  }
  EXPECT_EQ(store->Find(244000010)->Name(), "NORDIC STAR II");
  EXPECT_EQ(store->Find(244000013)->DestPort(), "DEHAM");
}

// A snapshot whose texts are the ones the vessel got from the last snapshot copies none again; texts set
// by any other way than a snapshot record are replaced by the next snapshot's, even when its bytes are the
// earlier snapshot's.
TEST_F(Snapshot, UnchangedTextsAreKeptAndOthersReplaced) {
  PayloadBuilder::Full f;
  const PayloadBuilder b = head().s32(0).s32(1).full(f).s32(0);
  ASSERT_TRUE(load(b));
  CVessel* v = store->Find(f.pos.mmsi);
  ASSERT_NE(v, nullptr);
  const std::uint64_t firstHash = v->textHash;
  EXPECT_NE(firstHash, 0u);
  ASSERT_TRUE(load(b));
  EXPECT_EQ(v->textHash, firstHash);
  EXPECT_EQ(v->Name(), "NORDIC STAR");
  EXPECT_EQ(v->Destination(), "ROTTERDAM");

  CVessel other = *v;
  other.SetName(QStringLiteral("RENAMED"));
  other.SetDestination(QStringLiteral("HAMBURG"));
  ASSERT_TRUE(store->Update(f.pos.mmsi, other, true));
  EXPECT_EQ(v->Name(), "RENAMED");
  ASSERT_TRUE(load(b));
  EXPECT_EQ(v->Name(), "NORDIC STAR");
  EXPECT_EQ(v->Destination(), "ROTTERDAM");

  // After the store was emptied the same bytes make a new vessel with its texts.
  store->Clear();
  ASSERT_TRUE(load(b));
  ASSERT_NE(store->Find(f.pos.mmsi), nullptr);
  EXPECT_EQ(store->Find(f.pos.mmsi)->CallSign(), "PBCD");
}

// Texts longer than the vessel's own line are kept whole, and texts that fit again go back into the line;
// the vessel's texts change with its record only (a neighbour keeps its own).
TEST_F(Snapshot, LongTextsAreKeptWhole) {
  PayloadBuilder::Full a, c;
  c.pos.mmsi = a.pos.mmsi + 1;
  a.name = "KAPITAN ALEKSANDR VLADIMIROVICH SHCHERBAKOV";
  a.destination = "KINGSTOWN SAINT VINCENT VIA BRIDGETOWN \xC9TANG";
  c.name = "OTHER";
  ASSERT_TRUE(load(head().s32(0).s32(2).full(a).full(c).s32(0)));
  CVessel* va = store->Find(a.pos.mmsi);
  const CVessel* vc = store->Find(c.pos.mmsi);
  ASSERT_TRUE(va && vc);
  EXPECT_EQ(va->Name(), "KAPITAN ALEKSANDR VLADIMIROVICH SHCHERBAKOV");
  EXPECT_EQ(va->Destination(), QString::fromUtf8("KINGSTOWN SAINT VINCENT VIA BRIDGETOWN \xC3\x89TANG"));
  EXPECT_EQ(va->CallSign(), "PBCD");
  EXPECT_EQ(va->DestPort(), "NLRTM");
  EXPECT_NE(va->texts.HeapBytes(), 0u);
  EXPECT_EQ(vc->Name(), "OTHER");
  EXPECT_EQ(vc->Destination(), "ROTTERDAM");
  EXPECT_EQ(vc->texts.HeapBytes(), 0u);

  a.name = "SHORT";
  a.destination = "KIEL";
  ASSERT_TRUE(load(head().s32(0).s32(1).full(a).s32(0)));
  EXPECT_EQ(va->Name(), "SHORT");
  EXPECT_EQ(va->Destination(), "KIEL");
  EXPECT_EQ(va->texts.HeapBytes(), 0u);
  EXPECT_EQ(vc->Name(), "OTHER");
}

// Decoded a piece at a time, a snapshot gives the records of the one-piece decode in the same order; only
// the last piece carries the AtoNs, says whether all was read and counts in the merge. A snapshot of several
// pieces that is read whole ends with a piece of its own without records.
TEST_F(Snapshot, PiecesHoldTheRecordsOfTheWholeDecode) {
  PayloadBuilder b = head().s32(5);
  for (std::uint32_t i = 0; i < 5; ++i) {
    PayloadBuilder::Position sart;
    sart.mmsi = 970000001 + i;
    sart.status = 14;
    b.position(sart);
  }
  b.s32(7);
  for (std::uint32_t i = 0; i < 7; ++i) {
    PayloadBuilder::Full f;
    f.pos.mmsi = 244000001 + i;
    f.pos.lat += static_cast<std::int32_t>(i) * 600000;
    b.full(f);
  }
  b.s32(2).aton({}).aton({});
  SnapshotHead h;
  ASSERT_TRUE(ReadSnapshotHead(b.out.data(), b.out.size(), h));
  for (const std::size_t cut : {b.out.size(), b.out.size() - 3, b.out.size() / 2}) {
    SCOPED_TRACE(cut);
    SnapshotBatch whole;
    const bool completeWhole = DecodeSnapshotRecords(b.out.data(), cut, h, ServerTime, whole);
    SnapshotDecoder decoder(b.out.data(), cut, h, ServerTime);
    SnapshotBatch piece;
    std::vector<std::uint32_t> positions, full;
    std::vector<std::size_t> sizes;
    bool more = true;
    while (more) {
      more = decoder.Next(piece, 3);
      EXPECT_EQ(piece.last, !more);
      if (more) {
        EXPECT_FALSE(piece.atonSection || piece.complete);
      }
      sizes.push_back(piece.positions.size() + piece.full.size());
      for (const auto& r : piece.positions) positions.push_back(r.MMSI);
      for (const auto& r : piece.full) full.push_back(r.MMSI);
      ASSERT_LT(sizes.size(), 10u);
    }
    EXPECT_EQ(piece.complete, completeWhole);
    EXPECT_EQ(piece.atons.size(), whole.atons.size());
    std::vector<std::uint32_t> wholePositions, wholeFull;
    for (const auto& r : whole.positions) wholePositions.push_back(r.MMSI);
    for (const auto& r : whole.full) wholeFull.push_back(r.MMSI);
    EXPECT_EQ(positions, wholePositions);
    EXPECT_EQ(full, wholeFull);
    if (cut == b.out.size()) {
      EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 3, 3, 3, 0}));
    }
    EXPECT_FALSE(decoder.Next(piece, 3));  // done: an empty last piece
    EXPECT_TRUE(piece.last && piece.full.empty() && piece.positions.empty() && !piece.complete);
  }
}

// The decoder tells how many vessels its records so far can add (the slots the snapshot thread makes ready):
// every full record and the SART positions, never a record cut short.
TEST_F(Snapshot, DecoderCountsTheRecordsThatMayAddAVessel) {
  PayloadBuilder::Position plain, sart;
  sart.mmsi = 970000009;
  sart.status = 15;
  PayloadBuilder::Full a, c;
  c.pos.mmsi = a.pos.mmsi + 1;
  const PayloadBuilder b = head().s32(3).position(plain).position(sart).position(plain).s32(2).full(a).full(c).s32(0);
  SnapshotHead h;
  ASSERT_TRUE(ReadSnapshotHead(b.out.data(), b.out.size(), h));
  const struct {
    std::size_t cut;
    std::vector<std::size_t> afterEachPiece;
  } cases[] = {
      {b.out.size(), {1, 2, 3, 3}},  // pieces of two records: plain+SART, plain+a, c, the end
      {b.out.size() - 6, {1, 2, 2}},  // c cut short: dropped, not counted
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.cut);
    SnapshotDecoder decoder(b.out.data(), k.cut, h, ServerTime);
    SnapshotBatch piece;
    std::vector<std::size_t> counts;
    for (bool more = true; more && counts.size() < 10;) {
      more = decoder.Next(piece, 2);
      counts.push_back(decoder.VesselsItMayAdd());
    }
    EXPECT_EQ(counts, k.afterEachPiece);
  }
}

// A snapshot larger than one piece reaches the UI thread in several merges and still counts once, with
// every vessel in and the declutter grid rebuilt after the last piece only: the records' two pieces, then
// the end's.
TEST_F(Snapshot, LargeSnapshotMergesInPiecesAndCountsOnce) {
  const std::uint32_t count = static_cast<std::uint32_t>(SnapshotPieceRecords) + 10;
  PayloadBuilder b = head().s32(0).s32(static_cast<std::int32_t>(count));
  for (std::uint32_t i = 0; i < count; ++i) {
    PayloadBuilder::Full f;
    f.pos.mmsi = 244000000 + i;
    f.pos.lat = 40 * 600000;  // all in one declutter cell
    f.pos.lon = 4 * 600000;
    b.full(f);
  }
  b.s32(1).aton({});
  ASSERT_TRUE(load(b));
  int merges = 0;
  for (const auto& c : codes) merges += c.first == ncMergeSnapshot;
  EXPECT_EQ(merges, 3);
  EXPECT_EQ(store->GetCount(), static_cast<int>(count));
  EXPECT_EQ(store->snapshotCounter, 1u);
  EXPECT_FALSE(store->Find(244000000)->decluttered);
  EXPECT_TRUE(store->Find(244000000 + count - 1)->decluttered);
  EXPECT_EQ(store->GetAtons().size(), 1u);
}

// The UI thread runs between the pieces of a snapshot, and a refresh there sets the server time to 0 so that
// the next poll asks for everything: the pieces still to come, and the expiry at the end, count from the time
// the snapshot was read with, so no vessel merged before looks ancient and none is dropped.
TEST_F(Snapshot, RefreshBetweenPiecesKeepsEveryVesselAndItsReportTime) {
  const std::uint32_t count = static_cast<std::uint32_t>(SnapshotPieceRecords) * 2 + 10;
  PayloadBuilder b = head().s32(0).s32(static_cast<std::int32_t>(count));
  for (std::uint32_t i = 0; i < count; ++i) {
    PayloadBuilder::Full f;
    f.pos.mmsi = 244000000 + i;
    f.pos.lat = 40 * 600000;
    f.pos.lon = 4 * 600000;
    b.full(f);
  }
  b.s32(0);
  int merges = 0;
  tdw::MessageHub::instance().setHandler([&](const tdw::HubMessage& m) {
    HandleSnapshotMessage(m);
    if (m.code == ncMergeSnapshot && ++merges == 1) params.lastUpdate = 0u;  // Refresh, after the first piece
  });
  ASSERT_TRUE(load(b));
  ASSERT_GT(merges, 2);
  EXPECT_EQ(store->GetCount(), static_cast<int>(count));
  EXPECT_EQ(params.lastUpdate.load(), 0u);  // the request for everything stands
  const std::uint32_t first = store->Find(244000000)->reportTime;
  const std::uint32_t last = store->Find(244000000 + count - 1)->reportTime;
  EXPECT_EQ(first, last);
  EXPECT_GT(first, ServerTime - 3600u);
  EXPECT_LE(first, ServerTime);
}

}  // namespace

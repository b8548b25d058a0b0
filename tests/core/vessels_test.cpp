#include "core/vessels.h"

#include "core/globals.h"
#include "core/snapshot.h"
#include "platform/leakcheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <unordered_set>

namespace {

// The store is large (the slot table alone is 1.6 MB): tests keep it on the heap.
class VesselStore : public ::testing::Test {
 protected:
  void SetUp() override {
    store = std::make_unique<CVessels>();
    params.lastUpdate = 1700000000u;
    settings.satDelay = 3;
    tileMode = false;
    SetChartExtent(-80.0, -180.0, 80.0, 180.0);
  }
  void TearDown() override {
    params.lastUpdate = 0u;
    settings.satDelay = 0;
    viewCorners[2] = CGeoPoint();
    viewCorners[3] = CGeoPoint();
  }


  // A decoded record as the snapshot parser hands it over.
  static CVessel record(std::uint32_t mmsi, double lat, double lon) {
    CVessel r = CVessel::MakeRecord();
    r.MMSI = mmsi;
    r.SetLat(lat);
    r.SetLon(lon);
    r.SetCourse(90.0);
    r.SetSpeed(12.0);
    r.heading = 90;
    r.shipType = 70;
    r.SetName(QStringLiteral("SHIP %1").arg(mmsi));
    return r;
  }

  bool add(std::uint32_t mmsi, double lat = 10.0, double lon = 20.0) {
    return store->AddOrUpdate(mmsi, record(mmsi, lat, lon), true);
  }

  std::unique_ptr<CVessels> store;
};

TEST_F(VesselStore, NewVesselTakesTheLowestFreeSlotAndKeepsIt) {
  for (std::uint32_t m : {300u, 100u, 200u}) ASSERT_TRUE(add(m));
  EXPECT_EQ(store->Find(300)->slot, 0);
  EXPECT_EQ(store->Find(100)->slot, 1);
  EXPECT_EQ(store->Find(200)->slot, 2);
  EXPECT_EQ(store->slotTable[1], store->Find(100));
  EXPECT_EQ(store->GetCount(), 3);

  // Expire vessel 100 (slot 1): the next new vessel takes slot 1, then slot 3.
  store->Find(100)->reportTime = params.lastUpdate - 20000;
  store->RemoveOld(0);
  EXPECT_EQ(store->Find(100), nullptr);
  EXPECT_EQ(store->slotTable[1], nullptr);
  ASSERT_TRUE(add(400));
  ASSERT_TRUE(add(50));
  EXPECT_EQ(store->Find(400)->slot, 1);
  EXPECT_EQ(store->Find(50)->slot, 3);
  // An update never moves a vessel.
  ASSERT_TRUE(store->AddOrUpdate(300, record(300, 11.0, 21.0), true));
  EXPECT_EQ(store->Find(300)->slot, 0);
}

TEST_F(VesselStore, FullStoreDropsNewVesselsButStillUpdatesKnownOnes) {
  for (std::uint32_t i = 0; i < MaxVessels; ++i) ASSERT_TRUE(add(1000000 + i * 7)) << i;
  EXPECT_EQ(store->GetCount(), MaxVessels);
  EXPECT_FALSE(add(999));
  EXPECT_EQ(store->Find(999), nullptr);
  EXPECT_EQ(store->GetCount(), MaxVessels);
  EXPECT_TRUE(store->AddOrUpdate(1000007, record(1000007, 33.0, 44.0), true));
  EXPECT_NEAR(store->Find(1000007)->GetLat(), 33.0, 1e-12);
  EXPECT_EQ(store->Find(1000000 + 7 * (MaxVessels - 1))->slot, MaxVessels - 1);

  // One leaves: the newcomer takes exactly its slot.
  const int freed = store->Find(1000000 + 7 * 1234)->slot;
  store->Find(1000000 + 7 * 1234)->reportTime = params.lastUpdate - 50000;
  store->RemoveOld(0);
  EXPECT_TRUE(add(999));
  EXPECT_EQ(store->Find(999)->slot, freed);
}

TEST_F(VesselStore, UpdateOfAnUnknownVesselChangesNothing) {
  ASSERT_TRUE(add(1));
  EXPECT_FALSE(store->Update(2, record(2, 1.0, 1.0), true));
  EXPECT_EQ(store->GetCount(), 1);
  EXPECT_EQ(store->Find(2), nullptr);
}

TEST_F(VesselStore, UpdateDerivesHeadingLineTurnHookAndSectors) {
  const struct {
    std::uint16_t heading;
    std::int16_t rot;
    std::uint8_t rotIndicator;
    double course;
    int hdx, hdy, tdx, tdy, headingSector, courseSector;
  } cases[] = {
      {90, 0, 0, 90.0, 30, 0, 30, 0, 8, 8},
      {90, 20, 0, 90.0, 30, 0, 29, 6, 8, 8},
      {90, -20, 0, 90.0, 30, 0, 29, -6, 8, 8},
      {90, 10, 0, 90.0, 30, 0, 29, 6, 8, 8},
      {90, 9, 0, 90.0, 30, 0, 30, 0, 8, 8},
      // No turn information: -708 must not draw the port hook.
      {90, -708, 2, 90.0, 30, 0, 30, 0, 8, 8},
      {270, 20, 0, 270.0, -30, 0, -29, -6, 24, 24},
      {0, 20, 0, 355.0, 0, -30, 6, -29, 0, 0},
      {355, 0, 0, 174.0, -2, -29, -2, -29, 0, 15},
      {45, -15, 1, 11.25, 21, -21, 16, -25, 4, 1},
  };
  ASSERT_TRUE(add(7));
  for (const auto& c : cases) {
    CVessel r = record(7, 10.0, 20.0);
    r.heading = c.heading;
    r.rot = c.rot;
    r.rotIndicator = c.rotIndicator;
    r.SetCourse(c.course);
    ASSERT_TRUE(store->Update(7, r, false));
    const CVessel& v = *store->Find(7);
    EXPECT_EQ(v.headingDx, c.hdx) << c.heading << " " << c.rot;
    EXPECT_EQ(v.headingDy, c.hdy) << c.heading << " " << c.rot;
    EXPECT_EQ(v.turnDx, c.tdx) << c.heading << " " << c.rot;
    EXPECT_EQ(v.turnDy, c.tdy) << c.heading << " " << c.rot;
    EXPECT_EQ(v.headingSector, c.headingSector) << c.heading;
    EXPECT_EQ(v.courseSector, c.courseSector) << c.course;
    EXPECT_EQ(v.rot, c.rot);
  }
  // A heading that is not available still gives defined values.
  CVessel r = record(7, 10.0, 20.0);
  r.heading = 0xFFFF;
  ASSERT_TRUE(store->Update(7, r, false));
  EXPECT_LE(std::abs(store->Find(7)->headingDx), 30);
  EXPECT_LT(store->Find(7)->headingSector, 32);
}

TEST_F(VesselStore, FullRecordsSetParticularsPositionRecordsKeepThem) {
  CVessel full = record(9, 10.0, 20.0);
  full.shipType = 80;  // tanker: olive, group 6
  full.IMO = 9074729;
  full.dimA = 100;
  full.dimD = 12;
  full.eta = (7 << 16) | (14 << 11) | (6 << 6) | 30;
  full.draught = 95;
  full.SetCallSign(QStringLiteral("ABCD"));
  full.SetDestination(QStringLiteral("ROTTERDAM"));
  full.SetDestPort(QStringLiteral("NLRTM"));
  ASSERT_TRUE(store->AddOrUpdate(9, full, true));
  const CVessel& v = *store->Find(9);
  EXPECT_EQ(v.color, 0x00008080u);
  EXPECT_EQ(v.typeGroup, 6);
  EXPECT_FALSE(v.hazardous);
  EXPECT_EQ(v.IMO, 9074729u);
  EXPECT_EQ(v.DestPort(), "NLRTM");
  EXPECT_EQ(v.Name(), "SHIP 9");

  // A position record carries a different type and texts: none of it is copied, and the group
  // and hazard flag still follow the stored type.
  CVessel pos = record(9, 10.5, 20.5);
  pos.shipType = 31;
  pos.SetName(QStringLiteral("OTHER"));
  pos.IMO = 1;
  ASSERT_TRUE(store->Update(9, pos, false));
  EXPECT_EQ(v.shipType, 80);
  EXPECT_EQ(v.color, 0x00008080u);
  EXPECT_EQ(v.typeGroup, 6);
  EXPECT_EQ(v.Name(), "SHIP 9");
  EXPECT_EQ(v.IMO, 9074729u);
  EXPECT_NEAR(v.GetLat(), 10.5, 1e-12);

  // Hazardous cargo comes with the type of a full record.
  CVessel haz = record(9, 10.5, 20.5);
  haz.shipType = 83;
  ASSERT_TRUE(store->Update(9, haz, true));
  EXPECT_TRUE(v.hazardous);
  EXPECT_EQ(v.typeGroup, 6);
}

TEST_F(VesselStore, ValuesTheDecoderLeftUnsetKeepTheStoredOnes) {
  ASSERT_TRUE(add(5, 10.0, 20.0));
  CVessel r = CVessel::MakeRecord();
  r.MMSI = 5;
  r.SetLat(91.0);  // refused by the decoder: stays unset
  r.SetLon(30.0);
  ASSERT_TRUE(store->Update(5, r, false));
  const CVessel& v = *store->Find(5);
  EXPECT_NEAR(v.GetLat(), 10.0, 1e-12);
  EXPECT_NEAR(v.GetY(), LatToY(10.0, 0), 1e-6);
  EXPECT_NEAR(v.GetLon(), 30.0, 1e-12);
  EXPECT_EQ(v.GetCourse(), 90.0);
  EXPECT_EQ(v.GetSpeed(), 12.0);
}

TEST_F(VesselStore, AVesselFirstSeenWithoutCourseOrPositionHasNeitherUntilOneArrives) {
  // The decoder leaves course 360 and position 91/181 unset; the extent covers 0 N 0 E.
  CVessel r = CVessel::MakeRecord();
  r.MMSI = 7;
  r.SetLat(91.0);
  r.SetLon(181.0);
  r.SetCourse(360.0);
  r.SetSpeed(8.0);
  r.heading = 511;
  ASSERT_TRUE(store->AddOrUpdate(7, r, true));
  const CVessel& v = *store->Find(7);
  EXPECT_FALSE(v.HasCourse());
  EXPECT_EQ(v.GetCourse(), 360.0);
  EXPECT_FALSE(v.hasPosition);
  EXPECT_FALSE(v.inChart) << "a vessel without a position is never placed";
  EXPECT_EQ(store->HitTest(0.0, 0.0, 1e6), -1);

  // A position, then a course: both taken; a later report without a course keeps the last one.
  CVessel fix = CVessel::MakeRecord();
  fix.MMSI = 7;
  fix.SetLat(10.0);
  fix.SetLon(20.0);
  ASSERT_TRUE(store->Update(7, fix, false));
  EXPECT_TRUE(v.hasPosition);
  EXPECT_TRUE(v.inChart);
  EXPECT_FALSE(v.HasCourse());
  fix.SetCourse(45.0);
  ASSERT_TRUE(store->Update(7, fix, false));
  CVessel noCourse = CVessel::MakeRecord();
  noCourse.MMSI = 7;
  noCourse.SetLat(10.1);
  noCourse.SetLon(20.1);
  ASSERT_TRUE(store->Update(7, noCourse, false));
  EXPECT_EQ(v.GetCourse(), 45.0);
  EXPECT_TRUE(v.hasPosition);
}

TEST_F(VesselStore, FlagsReportTimeAndTheLivePositionPath) {
  CVessel r = record(11, 10.0, 20.0);
  r.satellite = true;
  r.age = 50;
  r.SetSpeed(0.9);
  ASSERT_TRUE(store->AddOrUpdate(11, r, true));
  const CVessel& v = *store->Find(11);
  EXPECT_TRUE(v.satellite);
  EXPECT_TRUE(v.stopped);
  EXPECT_EQ(v.reportTime, params.lastUpdate - 3000);

  // A live position: no satellite flag and age 0.
  CVessel live = CVessel::MakeRecord();
  live.MMSI = 11;
  live.SetLat(10.01);
  live.SetLon(20.01);
  live.SetSpeed(1.0);
  live.heading = 90;
  ASSERT_TRUE(store->Update(11, live, false));
  EXPECT_FALSE(v.satellite);
  EXPECT_FALSE(v.stopped);
  EXPECT_EQ(v.reportTime, params.lastUpdate.load());
}

TEST_F(VesselStore, InChartFollowsTheChartExtentWithInclusiveBounds) {
  SetChartExtent(0.0, 0.0, 10.0, 10.0);
  const struct {
    double lat, lon;
    bool inside;
  } cases[] = {{5.0, 5.0, true}, {0.0, 0.0, true}, {10.0, 10.0, true}, {10.01, 5.0, false}, {5.0, -0.01, false}};
  std::uint32_t m = 100;
  for (const auto& c : cases) {
    ASSERT_TRUE(add(++m, c.lat, c.lon));
    EXPECT_EQ(store->Find(m)->inChart, c.inside) << c.lat << "," << c.lon;
  }
}

TEST_F(VesselStore, SartFlagIsStickyAndNamesTheTransmitter) {
  CVessel r = record(970123456, 10.0, 20.0);
  r.sart = true;
  r.navStatus = 14;
  ASSERT_TRUE(store->AddOrUpdate(970123456, r, false));
  const CVessel& v = *store->Find(970123456);
  EXPECT_EQ(v.Name(), "SART ACTIVE");

  CVessel next = record(970123456, 10.0, 20.0);
  next.sart = false;
  next.navStatus = 15;
  next.SetName(QStringLiteral("SOMETHING"));
  ASSERT_TRUE(store->Update(970123456, next, true));
  EXPECT_TRUE(v.sart);
  EXPECT_EQ(v.Name(), "SART TEST");
}

TEST_F(VesselStore, RemoveOldUsesTheSettingsLimitAndTheSartLimitPerVessel) {
  settings.satDelay = 3;  // 3 × 3600 + 1800 = 12600 s
  const std::uint32_t now = params.lastUpdate;
  const struct {
    std::uint32_t mmsi;
    std::uint32_t age;
    bool sart;
    bool stays;
  } cases[] = {
      {10, 12600, false, true},
      {11, 12601, false, false},
      {12, 1081, true, false},   // SART: 1080 s
      {13, 5000, false, true},   // after the SART in the pass: still the long limit
      {14, 1080, true, true},
      {15, 0, false, true},
      {16, 0xFFFFFFF0u, false, false},  // "in the future" wraps to a huge unsigned age
  };
  for (const auto& c : cases) {
    CVessel r = record(c.mmsi, 1.0, 1.0);
    r.sart = c.sart;
    ASSERT_TRUE(store->AddOrUpdate(c.mmsi, r, true));
    store->Find(c.mmsi)->reportTime = now - c.age;
  }
  store->RemoveOld(999999);  // the argument does not count
  for (const auto& c : cases) EXPECT_EQ(store->Find(c.mmsi) != nullptr, c.stays) << c.mmsi;

  settings.satDelay = 24;
  store->Find(10)->reportTime = now - (24 * 3600 + 1800);
  store->Find(13)->reportTime = now - (24 * 3600 + 1801);
  store->RemoveOld(0);
  EXPECT_NE(store->Find(10), nullptr);
  EXPECT_EQ(store->Find(13), nullptr);
}

TEST_F(VesselStore, ClearEmptiesTheStoreAndFreesEverySlot) {
  for (std::uint32_t m = 1; m <= 100; ++m) ASSERT_TRUE(add(m * 13));
  store->Clear();
  EXPECT_EQ(store->GetCount(), 0);
  EXPECT_EQ(store->Find(13), nullptr);
  EXPECT_EQ(store->VesselMap.begin(), store->VesselMap.end());
  for (int s = 0; s < 100; ++s) EXPECT_EQ(store->slotTable[s], nullptr);
  ASSERT_TRUE(add(13));
  EXPECT_EQ(store->Find(13)->slot, 0);
  EXPECT_EQ(store->Find(13)->IMO, 0u);  // a fresh vessel, nothing left of the old one
  EXPECT_FALSE(store->Find(13)->selected);
}

constexpr std::uintptr_t kHide = 0x5555;

// A heap block known only by its address scrambled; allocated in a frame of its own, which is gone (and no
// longer scanned) when the caller checks.
[[gnu::noinline]] std::uintptr_t hiddenBlock() { return reinterpret_cast<std::uintptr_t>(new char[104]) ^ kHide; }

// Texts too long for the vessel's line live in a heap block that only the store's record points to; the
// store's records lie in a mapping of its own, which the leak checker must scan, or every such vessel
// would be reported as a leak.
TEST_F(VesselStore, LongTextsOfStoredVesselsAreNoLeakWhileARealLeakIs) {
  // A block whose only pointer is hidden: the checker must report it, or this build checks no leaks.
  const std::uintptr_t hidden = hiddenBlock();
  const bool checking = tdw::LeaksNow();
  delete[] reinterpret_cast<char*>(hidden ^ kHide);
  if (!checking) GTEST_SKIP() << "this build checks no leaks";

  CVessel r = record(211000001, 10.0, 20.0);
  r.SetName(QString(20, QLatin1Char('N')));
  r.SetDestination(QString(40, QLatin1Char('D')));
  ASSERT_GT(r.texts.HeapBytes(), 0u);
  ASSERT_TRUE(store->AddOrUpdate(211000001, r, true));
  r = CVessel();
  ASSERT_GT(store->Find(211000001)->texts.HeapBytes(), 0u);
  EXPECT_FALSE(tdw::LeaksNow());
}

// The map, the slots and the ordered walk against a plain model, through many arrivals and
// departures in random order.
TEST_F(VesselStore, MapAndSlotsAgreeWithAModelThroughRandomArrivalsAndDepartures) {
  std::mt19937 rng(12345);
  std::map<std::uint32_t, int> model;  // MMSI -> slot
  std::set<int> freeSlots;
  int nextSlot = 0;
  const std::uint32_t now = params.lastUpdate;
  for (int round = 0; round < 40; ++round) {
    // Arrivals, from a small MMSI range so that MMSIs leave and come back.
    for (int i = 0; i < 300; ++i) {
      const std::uint32_t m = rng() % 3000;
      ASSERT_TRUE(add(m));
      if (!model.contains(m)) {
        int slot = nextSlot;
        if (!freeSlots.empty()) {
          slot = *freeSlots.begin();
          freeSlots.erase(freeSlots.begin());
        } else {
          ++nextSlot;
        }
        model[m] = slot;
      }
    }
    // Departures: about a third of the vessels grow old.
    for (auto it = model.begin(); it != model.end();) {
      if (rng() % 3 == 0) {
        store->Find(it->first)->reportTime = now - 20000;
        freeSlots.insert(it->second);
        it = model.erase(it);
      } else {
        ++it;
      }
    }
    store->RemoveOld(0);

    ASSERT_EQ(store->GetCount(), static_cast<int>(model.size()));
    auto expected = model.begin();
    for (const auto& [mmsi, v] : store->VesselMap) {
      ASSERT_NE(expected, model.end());
      ASSERT_EQ(mmsi, expected->first);
      ASSERT_EQ(v->MMSI, mmsi);
      ASSERT_EQ(v->slot, expected->second);
      ASSERT_EQ(store->slotTable[v->slot], v);
      ++expected;
    }
    ASSERT_EQ(expected, model.end());
    for (int s : freeSlots) ASSERT_EQ(store->slotTable[s], nullptr);
    for (std::uint32_t m = 0; m < 3000; m += 7) ASSERT_EQ(store->Find(m) != nullptr, model.contains(m)) << m;
  }
}

// The walk is in ascending MMSI order whatever order the vessels arrived in, also when some left before or
// after the first that arrived out of order and came back.
TEST_F(VesselStore, WalkIsInMmsiOrderWhateverTheArrivalOrder) {
  std::mt19937 rng(99);
  std::vector<std::uint32_t> shuffled(500);
  for (std::uint32_t i = 0; i < shuffled.size(); ++i) shuffled[i] = 1000 + i * 3;
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  const auto run = [](std::uint32_t from, std::uint32_t count, int step) {
    std::vector<std::uint32_t> r;
    for (std::uint32_t i = 0; i < count; ++i) r.push_back(static_cast<std::uint32_t>(static_cast<int>(from) + step * static_cast<int>(i)));
    return r;
  };
  const auto join = [](std::vector<std::uint32_t> a, const std::vector<std::uint32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const struct {
    const char* what;
    std::vector<std::uint32_t> arrivals;
    std::vector<std::uint32_t> leaving;  // grow old after the arrivals, before the walk
  } cases[] = {
      {"ascending", run(10, 300, 1), {}},
      {"a few high ones first, then ascending", join(run(970000001, 5, 1), run(10, 300, 1)), {970000002, 11}},
      {"two interleaved ascending runs", join(run(10, 200, 2), run(11, 200, 2)), {10, 11, 399}},
      {"descending", run(5000, 300, -1), {4990}},
      {"in no order", shuffled, {shuffled[0], shuffled[250], shuffled[499]}},
      {"ascending, then in no order", join(run(1, 200, 1), shuffled), {1, 200, shuffled[7]}},
      // More arrivals at once than the heap takes for the sort: the room behind the slots, after a walk
      // that had already put the first ones in order.
      {"many in no order, merged between the first ones", {}, {}},
  };
  const std::uint32_t now = params.lastUpdate;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    store->Clear();
    std::vector<std::uint32_t> arrivals = c.arrivals;
    if (arrivals.empty()) {
      // Every seventh MMSI of a range first, walked once, then the rest of the range in no order.
      for (std::uint32_t m = 100; m < 100 + 7 * 3000; m += 7) ASSERT_TRUE(add(m));
      ASSERT_NE(store->VesselMap.begin(), store->VesselMap.end());
      for (std::uint32_t m = 100; m < 100 + 7 * 3000; ++m)
        if ((m - 100) % 7 != 0) arrivals.push_back(m);
      std::shuffle(arrivals.begin(), arrivals.end(), rng);
      ASSERT_GT(arrivals.size(), CVesselMap::kFewArrivals);
      for (std::uint32_t m = 100; m < 100 + 7 * 3000; m += 7) arrivals.push_back(m);  // already in: no change
    }
    for (const std::uint32_t m : arrivals) {
      if (!store->Find(m)) {
        ASSERT_TRUE(add(m));
      }
    }
    for (const std::uint32_t m : c.leaving) store->Find(m)->reportTime = now - 20000;
    store->RemoveOld(0);
    // Those that left come back (into the slots they had), and one more arrives out of order.
    for (const std::uint32_t m : c.leaving) ASSERT_TRUE(add(m));
    ASSERT_TRUE(add(2));
    std::set<std::uint32_t> expected(arrivals.begin(), arrivals.end());
    expected.insert(2);
    std::vector<std::uint32_t> walked;
    for (const auto& [mmsi, v] : store->VesselMap) {
      ASSERT_EQ(v->MMSI, mmsi);
      walked.push_back(mmsi);
    }
    EXPECT_EQ(walked, std::vector<std::uint32_t>(expected.begin(), expected.end()));
  }
}

// A snapshot's end expires vessels and rebuilds the declutter grid in one walk: through rounds of arrivals out
// of MMSI order, SARTs, crowded cells, departures and MMSIs that come back, the store, its ordered walk, the
// flags, the grid and the departed places are exactly those of RemoveOld followed by RebuildDeclutter.
TEST_F(VesselStore, SnapshotEndExpiresAndDecluttersAsRemoveOldThenTheGrid) {
  auto other = std::make_unique<CVessels>();
  std::mt19937 rng(777);
  const std::uint32_t now = params.lastUpdate;
  std::vector<std::uint8_t> gridOfOther(sizeof DeclutterGrid);
  for (int round = 0; round < 12; ++round) {
    for (int i = 0; i < 400; ++i) {
      const std::uint32_t m = rng() % 2500 + (rng() % 8 == 0 ? 970000000u : 0u);
      // Few cells, so that most vessels share one; some positions lie outside the grid.
      const double lat = static_cast<double>(rng() % 12) * 0.2, lon = rng() % 40 == 0 ? 180.0 : (rng() % 9) * 0.25;
      CVessel r = record(m, lat, lon);
      r.sart = m >= 970000000u && rng() % 2 == 0;
      const std::uint32_t age = rng() % 4 == 0 ? 13000 : (r.sart ? static_cast<std::uint32_t>(rng() % 2000) : 100u);
      for (CVessels* s : {store.get(), other.get()}) {
        ASSERT_TRUE(s->AddOrUpdate(m, r, true));
        CVessel* v = s->Find(m);
        v->reportTime = now - age;
        v->chartEntity = m + 1;
      }
    }
    SnapshotBatch end;  // the end of a complete snapshot: no records
    end.complete = true;
    store->MergeSnapshot(end);
    const std::vector<std::uint8_t> grid(DeclutterGrid, DeclutterGrid + sizeof DeclutterGrid);
    other->RemoveOld(0);
    other->RebuildDeclutter();
    ASSERT_TRUE(std::equal(grid.begin(), grid.end(), DeclutterGrid)) << round;

    ASSERT_EQ(store->GetCount(), other->GetCount());
    auto expected = other->VesselMap.begin();
    for (const auto& [mmsi, v] : store->VesselMap) {
      ASSERT_NE(expected, other->VesselMap.end());
      ASSERT_EQ(mmsi, expected->first);
      ASSERT_EQ(v->slot, expected->second->slot) << mmsi;
      ASSERT_EQ(v->decluttered, expected->second->decluttered) << mmsi;
      ASSERT_EQ(store->slotTable[v->slot], v);
      ++expected;
    }
    ASSERT_EQ(expected, other->VesselMap.end());
    std::vector<ChartEntityHandle> gone = store->TakeDepartedEntities(), goneOther = other->TakeDepartedEntities();
    std::sort(gone.begin(), gone.end());
    std::sort(goneOther.begin(), goneOther.end());
    ASSERT_EQ(gone, goneOther) << round;
  }
}

void expectSameVessel(const CVessel& a, const CVessel& b) {
  EXPECT_EQ(a.MMSI, b.MMSI);
  EXPECT_EQ(a.slot, b.slot) << a.MMSI;
  EXPECT_EQ(a.GetLat(), b.GetLat()) << a.MMSI;
  EXPECT_EQ(a.GetLon(), b.GetLon()) << a.MMSI;
  EXPECT_EQ(a.GetX(), b.GetX()) << a.MMSI;
  EXPECT_EQ(a.GetY(), b.GetY()) << a.MMSI;
  EXPECT_EQ(a.GetCourse(), b.GetCourse()) << a.MMSI;
  EXPECT_EQ(a.GetSpeed(), b.GetSpeed()) << a.MMSI;
  EXPECT_EQ(a.heading, b.heading) << a.MMSI;
  EXPECT_EQ(a.shipType, b.shipType) << a.MMSI;
  EXPECT_EQ(a.Name(), b.Name()) << a.MMSI;
  EXPECT_EQ(a.sart, b.sart) << a.MMSI;
  EXPECT_EQ(a.satellite, b.satellite) << a.MMSI;
  EXPECT_EQ(a.reportTime, b.reportTime) << a.MMSI;
  EXPECT_EQ(a.turnDx, b.turnDx) << a.MMSI;
  EXPECT_EQ(a.color, b.color) << a.MMSI;
}

// A batch merge has exactly the effect of the same records applied one call at a time, also
// when the batch names a vessel twice or adds one that a later record updates.
TEST_F(VesselStore, BatchMergeEqualsOneCallARecord) {
  std::mt19937 rng(99);
  for (auto mode : {CVessels::AddNew::Always, CVessels::AddNew::SartOnly, CVessels::AddNew::Never}) {
    for (bool full : {true, false}) {
      auto one = std::make_unique<CVessels>();
      auto batch = std::make_unique<CVessels>();
      auto moved = std::make_unique<CVessels>();
      std::vector<CVessel> seed;
      for (std::uint32_t m = 0; m < 500; m += 2) seed.push_back(record(m, 1.0, 2.0));
      one->Merge(seed, true, CVessels::AddNew::Always);
      batch->Merge(seed, true, CVessels::AddNew::Always);
      moved->Merge(seed, true, CVessels::AddNew::Always);

      std::vector<CVessel> records;
      for (int i = 0; i < 3000; ++i) {
        CVessel r = record(rng() % 1000, (rng() % 1600) / 10.0 - 80.0, (rng() % 3600) / 10.0 - 180.0);
        r.sart = rng() % 10 == 0;
        r.heading = static_cast<std::uint16_t>(rng() % 360);
        r.rot = static_cast<std::int16_t>(static_cast<int>(rng() % 41) - 20);
        r.shipType = static_cast<std::uint8_t>(rng() % 100);
        if (rng() % 4 == 0) r.MarkUnset();
        records.push_back(r);
      }
      std::size_t applied = 0;
      for (const CVessel& r : records) {
        const bool add = mode == CVessels::AddNew::Always || (mode == CVessels::AddNew::SartOnly && r.sart);
        applied += (add ? one->AddOrUpdate(r.MMSI, r, full) : one->Update(r.MMSI, r, full)) ? 1 : 0;
      }
      EXPECT_EQ(batch->Merge(records, full, mode), applied);
      std::vector<CVessel> consumed = records;
      EXPECT_EQ(moved->Merge(std::move(consumed), full, mode), applied);
      EXPECT_TRUE(consumed.empty());
      ASSERT_EQ(batch->GetCount(), one->GetCount());
      ASSERT_EQ(moved->GetCount(), one->GetCount());
      for (const auto& [mmsi, v] : one->VesselMap) {
        const CVessel* w = batch->Find(mmsi);
        ASSERT_NE(w, nullptr) << mmsi;
        expectSameVessel(*v, *w);
        const CVessel* m = moved->Find(mmsi);
        ASSERT_NE(m, nullptr) << mmsi;
        expectSameVessel(*v, *m);
      }
    }
  }
}

TEST_F(VesselStore, DeclutterShowsTheLowestMmsiOfEachCell) {
  ASSERT_TRUE(add(500, 10.1, 20.1));
  ASSERT_TRUE(add(400, 10.2, 20.2));  // same 1/3-degree cell, lower MMSI
  ASSERT_TRUE(add(600, 10.2, 20.2));
  ASSERT_TRUE(add(700, 10.5, 20.2));  // next cell north
  CVessel sart = record(300, 10.2, 20.2);
  sart.sart = true;
  ASSERT_TRUE(store->AddOrUpdate(300, sart, false));
  ASSERT_TRUE(add(800, 10.0, 180.0));  // column 1080: outside the grid
  ASSERT_TRUE(add(801, 10.0, 180.0));
  store->Find(800)->decluttered = true;

  store->RebuildDeclutter();
  EXPECT_FALSE(store->Find(300)->decluttered);  // a SART is never hidden and hides nobody
  EXPECT_FALSE(store->Find(400)->decluttered);
  EXPECT_TRUE(store->Find(500)->decluttered);
  EXPECT_TRUE(store->Find(600)->decluttered);
  EXPECT_FALSE(store->Find(700)->decluttered);
  EXPECT_FALSE(store->Find(800)->decluttered);
  EXPECT_FALSE(store->Find(801)->decluttered);
  const int column = static_cast<int>(20.2 * 3 + 540);
  const int row = static_cast<int>(10.2 * 3 + 270);
  EXPECT_EQ(DeclutterGrid[row + column * DeclutterRows], 1);
  EXPECT_EQ(DeclutterGrid[0], 0);
}

class FakeVisibility : public IChartVisibility {
 public:
  bool IsImagePlaceVisible(ChartEntityHandle e) const override { return !hidden.contains(e); }
  std::unordered_set<ChartEntityHandle> hidden;
};

TEST_F(VesselStore, HitTestFindsTheLowestMmsiWithAVisibleImagePlace) {
  FakeVisibility kit;
  store->SetChartVisibility(&kit);
  auto place = [&](std::uint32_t m, double lat, double lon, ChartEntityHandle entity, bool sartFlag = false) {
    CVessel r = record(m, lat, lon);
    r.sart = sartFlag;
    ASSERT_TRUE(store->AddOrUpdate(m, r, true));
    store->Find(m)->chartEntity = entity;
  };
  place(900, 10.0, 20.0, 1);
  place(200, 10.0, 20.0, 2);
  place(100, 10.0, 20.0, 3);  // lowest MMSI but its image place is hidden
  kit.hidden.insert(3);
  place(50, 10.0, 20.0, 0);   // not on the chart
  place(40, 10.0, 20.0, 4);
  store->Find(40)->inChart = false;

  const double x = store->Find(900)->GetX();
  const double y = store->Find(900)->GetY();
  EXPECT_EQ(store->HitTest(x, y, 10.0), store->Find(200)->slot);
  EXPECT_EQ(store->HitTest(x + 10.0, y - 10.0, 10.0), store->Find(200)->slot);  // bounds inclusive
  EXPECT_EQ(store->HitTest(x + 10.5, y, 10.0), -1);

  // A SART answers within 1.8 times the tolerance.
  place(10, 20.0, 30.0, 5, true);
  const double sx = store->Find(10)->GetX();
  const double sy = store->Find(10)->GetY();
  EXPECT_EQ(store->HitTest(sx + 17.9, sy, 10.0), store->Find(10)->slot);
  EXPECT_EQ(store->HitTest(sx + 18.1, sy, 10.0), -1);
  store->SetChartVisibility(nullptr);
}

TEST_F(VesselStore, EachSnapshotsAtonsReachDrawingOnce) {
  aton_s a;
  a.MMSI = 992001;
  aton_s b;
  b.MMSI = 992002;
  store->SetAtons({a, b});
  ASSERT_EQ(store->GetAtons().size(), 2u);
  EXPECT_TRUE(store->atons.empty());
  EXPECT_TRUE(store->atonCopyValid);
  store->atonCopy[0].chartEntity = 77;  // placed by the main window
  EXPECT_EQ(store->GetAtons()[0].chartEntity, 77u);  // the same list until the next snapshot

  store->SetAtons({});  // a snapshot without AtoNs
  EXPECT_TRUE(store->GetAtons().empty());
}

TEST(VesselTables, ShipTypesNamesAndColours) {
  const struct {
    int code;
    const char* name;
    int group;
    TColor color;
    bool hazardous;
  } cases[] = {
      {0, "Unknown", 1, 0x808080, false},         {3, "Unknown (HAZ-C)", 1, 0x808080, true},
      {14, "Unknown (HAZ-D)", 1, 0x808080, true}, {19, "Unknown", 1, 0x808080, false},
      {24, "WIG (HAZ-D)", 0, 0xFF0000, true},     {30, "Fishing vessel", 5, 0x800080, false},
      {32, "Towing vessel (tow>200)", 0, 0xFF0000, false}, {35, "Military ops", 7, 0x0000FF, false},
      {36, "Sailing vessel", 3, 0x00FF00, false}, {39, "Unknown", 1, 0x808080, false},
      {41, "HSC (HAZ-A)", 2, 0x008000, true},     {54, "Anti-polution", 0, 0xFF0000, false},
      {55, "Law enforcment", 0, 0xFF0000, false}, {57, "Local type", 0, 0xFF0000, false},
      {59, "Resolution 18 ship", 0, 0xFF0000, false}, {62, "Passenger ship (HAZ-B)", 3, 0x00FF00, true},
      {70, "Cargo ship", 4, 0x00FFFF, false},     {75, "Cargo ship", 4, 0x00FFFF, false},
      {84, "Tanker (HAZ-D)", 6, 0x008080, true},  {90, "Other type", 0, 0xFF0000, false},
      {99, "Other type", 0, 0xFF0000, false},
  };
  for (const auto& c : cases) {
    const AisShipType& t = AisShipTypeTable[c.code];
    EXPECT_EQ(t.code, c.code);
    EXPECT_STREQ(t.name, c.name) << c.code;
    EXPECT_EQ(t.group, c.group) << c.code;
    EXPECT_EQ(t.color, c.color) << c.code;
    EXPECT_EQ(t.hazardous, c.hazardous) << c.code;
    EXPECT_EQ(GetShipTypeName(c.code), QString::fromLatin1(c.name));
  }
  // Exactly the HAZ-A to HAZ-D codes are hazardous.
  for (int code = 0; code < 100; ++code) {
    const bool haz = QString::fromLatin1(AisShipTypeTable[code].name).contains("(HAZ-");
    EXPECT_EQ(AisShipTypeTable[code].hazardous, haz) << code;
  }
  EXPECT_EQ(GetShipTypeName(100), "?");
  EXPECT_EQ(GetShipTypeName(-1), "?");
}

TEST(VesselTables, NavigationalStatusNames) {
  EXPECT_STREQ(NavStatusNames[0], "Underway");
  EXPECT_STREQ(NavStatusNames[3], "Restricted mnvr.");
  EXPECT_STREQ(NavStatusNames[4], "Constraigned");
  EXPECT_STREQ(NavStatusNames[8], "Underway");
  EXPECT_STREQ(NavStatusNames[10], "Reserved WIG");
  EXPECT_STREQ(NavStatusNames[15], "Unknown");
  EXPECT_EQ(GetNavStatusName(5), "Moored");
  EXPECT_EQ(GetNavStatusName(16), "Unknown");
  EXPECT_EQ(GetNavStatusName(-1), "Unknown");
}

}  // namespace

namespace {

TEST(VesselTables, EtaTexts) {
  auto eta = [](int month, int day, int hour, int minute) { return (month << 16) | (day << 11) | (hour << 6) | minute; };
  const struct {
    int eta;
    const char* text;
  } cases[] = {
      {487838, "14 Jul 06:30"},
      {eta(7, 14, 6, 30), "14 Jul 06:30"},
      {eta(1, 1, 0, 0), "01 Jan 00:00"},
      {eta(12, 31, 23, 59), "31 Dec 23:59"},
      {eta(13, 1, 0, 0), "n/a"},
      {eta(0, 1, 0, 0), "n/a"},
      {eta(5, 1, 24, 0), "n/a"},
      {eta(5, 1, 12, 60), "n/a"},
      {0, "n/a"},
      {1596, "n/a"},
      {1569, "n/a"},  // the default of a new vessel
      {0xFFFFF, "n/a"},
      {-1, "n/a"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatEta(c.eta), QString::fromLatin1(c.text)) << c.eta;
  EXPECT_EQ(FormatEta(CVessel().eta), "n/a");
}

}  // namespace

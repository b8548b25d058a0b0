// What the snapshot thread prepares for the UI thread's merge: positions projected under the chart mode of
// the decode (and projected again by the merge when a chart of the other kind came in between), and the texts'
// end and hash found in one pass.
#include "core/snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/tilecoords.h"
#include "platform/lereader.h"
#include "support/snapshot_builder.h"

namespace {

using tdw::test::PayloadBuilder;
constexpr std::uint32_t ServerTime = 1700000600u;

class SnapshotPoll : public ::testing::Test {
 protected:
  void SetUp() override {
    params.lastUpdate = ServerTime;
    settings.satDelay = 3;
    tileMode = false;
    TileZoom = 2;
    SetChartExtent(-80, -180, 80, 180);
  }
  void TearDown() override {
    tileMode = false;
    TileZoom = 2;
    params.lastUpdate = 0u;
    settings.satDelay = 0;
  }

  static PayloadBuilder head() {
    PayloadBuilder b;
    b.text("RATE(60)RATE TS(" + std::to_string(ServerTime) + ")TS").text("");
    return b;
  }
};

// Bit for bit, NaN-safe.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Positions near the poles, the date line and the equator, refused ones among them; a first snapshot of full
// records, then one of positions that move the same vessels and add a SART. Each is decoded under one chart
// mode and merged under the same or the other one; the vessels must hold exactly the coordinates that
// projecting on the UI thread gives (a batch without its points), and those of the mode of the merge.
TEST_F(SnapshotPoll, PositionsProjectedWhileDecodingAreTheOnesTheMergeWouldProject) {
  struct Where {
    std::int32_t lat, lon;
  };
  const std::vector<Where> where = {
      {52 * 600000 + 12345, 4 * 600000 + 6789}, {-33 * 600000 - 1, 151 * 600000}, {89 * 600000 + 599999, 180 * 600000},
      {-89 * 600000 - 599999, -180 * 600000},   {0, 0},                           {91 * 600000, 181 * 600000},
      {85 * 600000 + 300000, -1},               {1, 180 * 600000 + 1},
  };
  auto payloads = [&](int step) {
    PayloadBuilder b = head();
    if (step == 0) {
      b.s32(0).s32(static_cast<std::int32_t>(where.size()));
      for (std::size_t i = 0; i < where.size(); ++i) {
        PayloadBuilder::Full f;
        f.pos.mmsi = 244000100 + static_cast<std::uint32_t>(i);
        f.pos.lat = where[i].lat;
        f.pos.lon = where[i].lon;
        b.full(f);
      }
    } else {
      b.s32(static_cast<std::int32_t>(where.size()) + 1);
      for (std::size_t i = 0; i < where.size(); ++i) {
        PayloadBuilder::Position p;
        p.mmsi = 244000100 + static_cast<std::uint32_t>(i);
        p.lat = where[i].lat / 2;
        p.lon = where[i].lon / 3;
        b.position(p);
      }
      PayloadBuilder::Position sart;
      sart.mmsi = 970000007;
      sart.status = 14;
      sart.lat = 12 * 600000 + 7;
      b.position(sart).s32(0);
    }
    return b.s32(0);
  };
  for (const bool decodeTiles : {false, true}) {
    for (const bool mergeTiles : {false, true}) {
      SCOPED_TRACE(testing::Message() << "decoded with tiles " << decodeTiles << ", merged with tiles " << mergeTiles);
      auto store = std::make_unique<CVessels>();
      auto reference = std::make_unique<CVessels>();
      for (int step = 0; step < 2; ++step) {
        const PayloadBuilder b = payloads(step);
        tileMode = decodeTiles;
        TileZoom = 5;
        SnapshotHead h;
        SnapshotBatch batch;
        ASSERT_TRUE(DecodeSnapshot(b.out.data(), b.out.size(), ServerTime, h, batch));
        EXPECT_EQ(batch.projectedTiles, decodeTiles);
        EXPECT_EQ(batch.positionPoints.size(), batch.positions.size());
        EXPECT_EQ(batch.fullPoints.size(), batch.full.size());
        SnapshotBatch unprojected = batch;
        unprojected.positionPoints.clear();
        unprojected.fullPoints.clear();
        // A chart of the other kind may be loaded in between; the zoom moves on as it is drawn.
        tileMode = mergeTiles;
        TileZoom = 14;
        store->MergeSnapshot(batch);
        reference->MergeSnapshot(unprojected);
      }
      ASSERT_EQ(store->GetCount(), static_cast<int>(where.size()) + 1);
      ASSERT_EQ(reference->GetCount(), store->GetCount());
      const int mode = mergeTiles ? 2 : 1;
      int projected = 0;
      for (const auto& [mmsi, v] : reference->VesselMap) {
        const CVessel* w = store->Find(mmsi);
        ASSERT_NE(w, nullptr) << mmsi;
        EXPECT_TRUE(sameBits(w->GetX(), v->GetX())) << mmsi;
        EXPECT_TRUE(sameBits(w->GetY(), v->GetY())) << mmsi;
        EXPECT_TRUE(sameBits(w->GetLat(), v->GetLat())) << mmsi;
        EXPECT_TRUE(sameBits(w->GetLon(), v->GetLon())) << mmsi;
        EXPECT_EQ(w->inChart, v->inChart) << mmsi;
        EXPECT_EQ(w->hasPosition, v->hasPosition) << mmsi;
        if (w->hasPosition) {
          EXPECT_TRUE(sameBits(w->GetY(), LatToY(w->GetLat(), mode))) << mmsi;
          EXPECT_TRUE(sameBits(w->GetX(), LonToX(w->GetLon(), mode))) << mmsi;
          ++projected;
        }
      }
      EXPECT_EQ(projected, static_cast<int>(where.size()) + 1);
    }
  }
}

// The texts' hash depends on their bytes alone, wherever in the payload they start, and any change of a byte
// or of where one text ends changes it; the texts end where their fourth NUL is, also at the very end of the
// payload, and a payload that ends before the fourth NUL is an overrun.
TEST_F(SnapshotPoll, TextsAreFoundAndHashedInOnePass) {
  auto decodeAt = [](const PayloadBuilder::Full& f, std::size_t padding, std::size_t cut = 0) {
    PayloadBuilder b;
    for (std::size_t i = 0; i < padding; ++i) b.u8(0xA5);
    b.full(f);
    std::size_t offset = padding;
    SnapshotRecord r;
    CVessels::DecodeRecord(reinterpret_cast<const std::uint8_t*>(b.out.data()), b.out.size() - cut, offset, r, true);
    EXPECT_EQ(offset, b.out.size());
    std::string_view texts[4];
    r.Texts(texts);
    EXPECT_EQ(texts[0], f.name);
    EXPECT_EQ(texts[1], f.callSign);
    EXPECT_EQ(texts[2], f.destination);
    EXPECT_EQ(texts[3], f.destPort);
    EXPECT_EQ(r.textBytes, f.name.size() + f.callSign.size() + f.destination.size() + f.destPort.size() + 4);
    EXPECT_NE(r.textHash, 0u);
    return r.textHash;
  };
  std::vector<std::uint64_t> hashes;
  PayloadBuilder::Full f;
  for (std::size_t length = 0; length <= 19; ++length) {
    SCOPED_TRACE(length);
    f.name = std::string(length, 'N');
    f.callSign = std::string(length % 7, '\xC9');
    f.destination = std::string((length * 3) % 11, 'D');
    f.destPort = length % 2 ? "NLRTM" : "";
    const std::uint64_t h = decodeAt(f, 0);
    for (std::size_t padding = 1; padding < 9; ++padding) EXPECT_EQ(decodeAt(f, padding), h) << padding;
    hashes.push_back(h);
    // A byte changed anywhere, or a text's end moved by one.
    for (std::size_t at = 0; at < f.name.size(); ++at) {
      PayloadBuilder::Full g = f;
      g.name[at] = 'M';
      hashes.push_back(decodeAt(g, 3));
    }
    if (!f.name.empty()) {
      PayloadBuilder::Full g = f;
      g.callSign = g.name.back() + g.callSign;
      g.name.pop_back();
      hashes.push_back(decodeAt(g, 0));
    }
  }
  std::vector<std::uint64_t> sorted = hashes;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());

  // Cut anywhere in the texts: an overrun, never a read past the cut.
  f.name = "NORDIC STAR";
  PayloadBuilder b;
  b.full(f);
  for (std::size_t cut = 1; cut <= 20; ++cut) {
    std::size_t offset = 0;
    SnapshotRecord r;
    const std::string bytes = b.out.substr(0, b.out.size() - cut);
    EXPECT_THROW(CVessels::DecodeRecord(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), offset, r,
                                        true),
                 tdw::ReadOverrun)
        << cut;
  }
}

}  // namespace

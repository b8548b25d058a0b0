// The tile renderer on its cache: file names, addresses, the update time, the two stamps of a cache
// file, what a paint draws and what it queues, and the trim at exit.
#include "tile_helpers.h"

#include "core/globals.h"
#include "core/tilecoords.h"
#include "platform/gcctime.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace {

using namespace tdw::test;
using namespace std::chrono_literals;

constexpr std::int64_t kNow = 1700000000;
constexpr std::int64_t kDay = 86400;

TEST(TileAddresses, CachePathsAndDownloadAddresses) {
  EXPECT_EQ(TileCachePath("/p/cache/bright_new", 4, 3, 5), "/p/cache/bright_new/4/3/5.bmp.tile");
  EXPECT_EQ(TileCachePath("c", 18, 262143, 0), "c/18/262143/0.bmp.tile");
  EXPECT_EQ(MapTileUrl("http://h:1/bright/", 3, 4, 5), "http://h:1/bright/4/3/5.png");

  const struct {
    std::string host;
    int x, zoom, y;
    std::string url;
  } sat[] = {
      // server number (x + y) & 3, then the first (3x + y) & 7 letters of "Galileo"
      {"mt%d.sat.test", 3, 4, 5, "http://mt0.sat.test/kh/v=170&src=app&x=3&y=5&z=4&s=Galile"},
      {"mt%d.sat.test", 0, 2, 0, "http://mt0.sat.test/kh/v=170&src=app&x=0&y=0&z=2&s="},
      {"mt%d.sat.test", 2, 3, 1, "http://mt3.sat.test/kh/v=170&src=app&x=2&y=1&z=3&s=Galileo"},
      {"mt%d.sat.test", 1, 3, 0, "http://mt1.sat.test/kh/v=170&src=app&x=1&y=0&z=3&s=Gal"},
      {"127.0.0.1:9", 3, 4, 5, "http://127.0.0.1:9/kh/v=170&src=app&x=3&y=5&z=4&s=Galile"},
  };
  for (const auto& c : sat) EXPECT_EQ(SatelliteTileUrl(c.host, c.x, c.zoom, c.y), c.url);
}

TEST(TileAddresses, SatelliteHookSetsTheCharacterOfThePathInEitherForm) {
  const struct {
    std::string head;
    bool ok;
    std::string after;
  } cases[] = {
      {"GET /kh/v%170&x=1 HTTP/1.1\r\nHost: h\r\n", true, "GET /kh/v=170&x=1 HTTP/1.1\r\nHost: h\r\n"},
      {"GET /kh/v=170&x=1 HTTP/1.1\r\nHost: h\r\n", true, "GET /kh/v=170&x=1 HTTP/1.1\r\nHost: h\r\n"},
      // Through a proxy the request line carries the whole address; the host stays as it is.
      {"GET http://mt1.sat.test:80/kh/v=170&x=1 HTTP/1.1\r\nHost: h\r\n", true,
       "GET http://mt1.sat.test:80/kh/v=170&x=1 HTTP/1.1\r\nHost: h\r\n"},
      {"GET http://mt1.sat.test/kh/v%170 HTTP/1.1\r\n", true, "GET http://mt1.sat.test/kh/v=170 HTTP/1.1\r\n"},
      {"GET /kh HTTP/1.1\r\n", false, ""},
      {"GET http://mt1.sat.test HTTP/1.1\r\n", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    std::string head = c.head;
    EXPECT_EQ(SatelliteRequestHook(head), c.ok) << c.head;
    if (c.ok) {
      EXPECT_EQ(head, c.after);
    }
  }
}

TEST(TileUpdateTime, BodyTable) {
  const std::uint64_t off = kFileTimeEpochOffset;
  const struct {
    std::string body;
    std::uint64_t expected;
  } cases[] = {
      {"1600000000\n", 1600000000 + off},
      {"  42\r\n", 42 + off},
      {"+42", 42 + off},
      {"", 0},
      {"abc", 0},
      {"12abc", 0},
      {"0", 0},
      {"-1", 0},           // not a date in 2106
      {"99999999999", 0},  // no 32-bit number
      {"1800000000", kNow + off},  // a time to come counts as now
  };
  for (const auto& c : cases) EXPECT_EQ(ParseTileUpdateTime(c.body, kNow), c.expected) << "'" << c.body << "'";
}

class TileCache : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    cache = dir_.path().toStdString() + "/cache/bright_new";
    tdw::setClockForTesting([] { return kNow; });
    proxy.set(TPROXY{});
  }
  void TearDown() override { tdw::setClockForTesting({}); }

  // A renderer whose downloads never finish: nothing listens at its address and a failed attempt waits an
  // hour, so every request it queues stays in the queue for the test to see.
  std::unique_ptr<TOSMRender> renderer(int mode = 0, std::uint64_t updateTime = 0) {
    TTileDownloadOptions o;
    o.retryDelay = 1h;
    o.satelliteHost = "127.0.0.1:" + std::to_string(deadPort_);
    auto r = std::make_unique<TOSMRender>(QString::fromStdString(cache),
                                          QStringLiteral("http://127.0.0.1:%1/bright/").arg(deadPort_), mode, &proxy,
                                          o);
    r->updateTime = updateTime;
    return r;
  }
  static std::set<std::tuple<int, int, int>> queued(const TOSMRender& r) {
    std::set<std::tuple<int, int, int>> out;
    for (const auto& q : r.downloader->QueuedRequests()) out.insert({q.zoom, q.x, q.y});
    return out;
  }
  std::string path(int z, int x, int y) const { return TileCachePath(cache, z, x, y); }

  QTemporaryDir dir_;
  std::string cache;
  int deadPort_ = closedPort();
};

TEST_F(TileCache, StampRulesTable) {
  const std::uint64_t update = static_cast<std::uint64_t>(kNow - 10 * kDay) + kFileTimeEpochOffset;
  const struct {
    const char* what;
    bool exists;
    bool empty;
    Stamps before;
    TileState state;
    Stamps after;
  } cases[] = {
      {"missing", false, false, {}, TileState::Missing, {-1, -1}},
      {"empty", true, true, {kNow - kDay, kNow - 5}, TileState::Missing, {kNow - kDay, kNow - 5}},
      {"fresh, used lately", true, false, {kNow - 2 * kDay, kNow - kDay + 1}, TileState::Fresh,
       {kNow - 2 * kDay, kNow - kDay + 1}},
      {"fresh, used a day ago", true, false, {kNow - 2 * kDay, kNow - kDay}, TileState::Fresh, {kNow - 2 * kDay, kNow}},
      {"fresh, use stamp in the future", true, false, {kNow - 2 * kDay, kNow + 100}, TileState::Fresh,
       {kNow - 2 * kDay, kNow}},
      {"fetched at the update time", true, false, {kNow - 10 * kDay, kNow - 5}, TileState::Fresh,
       {kNow - 10 * kDay, kNow - 5}},
      {"stale", true, false, {kNow - 10 * kDay - 1, kNow - 5}, TileState::Stale, {kNow, kNow}},
  };
  int y = 0;
  for (const auto& c : cases) {
    const std::string p = path(5, 1, y++);
    if (c.exists) {
      writeFile(p, c.empty ? std::string() : tdw::encodeBmp(solidPicture(0x123456)));
      setStamps(p, c.before);
    }
    std::string bytes;
    EXPECT_EQ(InspectTileFile(p, update, kNow, bytes), c.state) << c.what;
    const Stamps s = stampsOf(p);
    EXPECT_EQ(s.fetched, c.after.fetched) << c.what;
    EXPECT_EQ(s.used, c.after.used) << c.what;
    EXPECT_EQ(bytes.empty(), c.state != TileState::Fresh) << c.what;
  }
  // No update time: nothing is ever stale.
  const std::string old = path(5, 2, 0);
  writeCacheTile(old, 0x123456, {1, kNow});
  std::string bytes;
  EXPECT_EQ(InspectTileFile(old, 0, kNow, bytes), TileState::Fresh);
}

TEST_F(TileCache, DrawTilesPlacesCachedTilesAndQueuesTheMissingOnes) {
  auto r = renderer();
  const int z = 3;
  for (const auto& [x, y] : {std::pair{0, 0}, {1, 0}, {0, 1}})
    writeCacheTile(path(z, x, y), tileColour(z, x, y), {kNow - kDay, kNow - 60});
  TestDC out(500, 300);
  // The view's corner lies 100 and 50 pixels inside tile (0, 0): three columns, two rows.
  r->DrawTiles(out.dc, 500, 300, z, 0, 0, 100, 50);
  EXPECT_EQ(out.at(0, 0), tileColour(z, 0, 0));
  EXPECT_EQ(out.at(155, 205), tileColour(z, 0, 0));
  EXPECT_EQ(out.at(156, 0), tileColour(z, 1, 0));
  EXPECT_EQ(out.at(0, 206), tileColour(z, 0, 1));
  EXPECT_EQ(out.at(156, 206), 0xFF000000u);  // (1, 1) is not cached yet
  EXPECT_EQ(out.at(499, 299), 0xFF000000u);
  EXPECT_EQ(queued(*r), (std::set<std::tuple<int, int, int>>{{z, 1, 1}, {z, 2, 0}, {z, 2, 1}}));
  // The paint did not write to the cache: its stamps are as they were.
  EXPECT_EQ(stampsOf(path(z, 0, 0)).used, kNow - 60);
}

TEST_F(TileCache, ViewWestAndNorthOfTheWorldShiftsTileZero) {
  auto r = renderer();
  const int z = 2;
  writeCacheTile(path(z, 0, 0), tileColour(z, 0, 0), {kNow, kNow});
  TestDC out(200, 100);
  const TilePos pos = CanvasToTilePos(-40.0 * (1 << (18 - z)), CanvasWorldSize + 30.0 * (1 << (18 - z)), z);
  ASSERT_EQ(pos.tileX, 0);
  ASSERT_EQ(pos.pixelX, -40);
  ASSERT_EQ(pos.pixelY, -30);
  r->DrawTiles(out.dc, 200, 100, z, pos.tileX, pos.tileY, pos.pixelX, pos.pixelY);
  EXPECT_EQ(out.at(39, 50), 0xFF000000u);
  EXPECT_EQ(out.at(40, 30), tileColour(z, 0, 0));
  EXPECT_EQ(out.at(100, 29), 0xFF000000u);
  EXPECT_TRUE(queued(*r).empty());
}

TEST_F(TileCache, ZoomsOutsideTheLimitsAndSquaresOutsideTheWorldAreLeftAlone) {
  auto r = renderer();
  for (const int z : {1, 19}) {
    writeCacheTile(path(z, 0, 0), 0x00FF00, {kNow, kNow});
    TestDC out(256, 256);
    r->DrawTiles(out.dc, 256, 256, z, 0, 0, 0, 0);
    EXPECT_EQ(out.at(10, 10), 0xFF000000u) << z;
  }
  EXPECT_TRUE(queued(*r).empty());
  // East of the last column and south of the last row there is nothing to draw or fetch.
  TestDC out(512, 512);
  r->DrawTiles(out.dc, 512, 512, 2, 3, 3, 0, 0);
  EXPECT_EQ(queued(*r), (std::set<std::tuple<int, int, int>>{{2, 3, 3}}));
}

TEST_F(TileCache, StaleTileIsRestampedQueuedAndDrawnOnLaterPasses) {
  const std::uint64_t update = static_cast<std::uint64_t>(kNow - kDay) + kFileTimeEpochOffset;
  auto r = renderer(0, update);
  const std::string p = path(4, 7, 7);
  writeCacheTile(p, 0x3366CC, {kNow - 2 * kDay, kNow - 60});
  TestDC first(256, 256);
  r->DrawTiles(first.dc, 256, 256, 4, 7, 7, 0, 0);
  EXPECT_EQ(first.at(5, 5), 0xFF000000u);
  EXPECT_EQ(queued(*r), (std::set<std::tuple<int, int, int>>{{4, 7, 7}}));
  EXPECT_EQ(stampsOf(p).fetched, kNow);
  EXPECT_EQ(stampsOf(p).used, kNow);
  // Until the new picture is in, the old one is drawn, and the tile is not queued twice.
  TestDC second(256, 256);
  r->DrawTiles(second.dc, 256, 256, 4, 7, 7, 0, 0);
  EXPECT_EQ(second.at(5, 5), 0xFF3366CCu);
  EXPECT_EQ(r->downloader->QueuedRequests().size(), 1u);
}

TEST_F(TileCache, DecodedTilesAreKeptWhileTheirFilesStayTheSame) {
  std::int64_t now = kNow;
  tdw::setClockForTesting([&now] { return now; });
  auto r = renderer();
  const int z = 3;
  const std::string p = path(z, 0, 0);
  writeCacheTile(p, 0x3366CC, {kNow - kDay, kNow - 60});
  TestDC first(256, 256);
  r->DrawTiles(first.dc, 256, 256, z, 0, 0, 0, 0);
  EXPECT_EQ(first.at(5, 5), 0xFF3366CCu);
  EXPECT_EQ(r->TileFileReads(), 1u);

  // Drawn again from memory, at an offset that cuts it; the file's stamps are left alone.
  TestDC second(300, 300);
  r->DrawTiles(second.dc, 300, 300, z, 0, 0, 100, 50);
  EXPECT_EQ(second.at(0, 0), 0xFF3366CCu);
  EXPECT_EQ(second.at(155, 205), 0xFF3366CCu);
  EXPECT_EQ(second.at(156, 0), 0xFF000000u);  // the next tile is not cached
  EXPECT_EQ(second.at(0, 206), 0xFF000000u);
  EXPECT_EQ(r->TileFileReads(), 1u);
  EXPECT_EQ(r->TilesFromMemory(), 1u);
  EXPECT_EQ(stampsOf(p).used, kNow - 60);

  // A new picture, renamed onto the file as the downloader does, is read and drawn.
  writeCacheTile(p + ".new", 0x00AA00, {kNow, kNow - 30});
  std::filesystem::rename(p + ".new", p);
  TestDC third(256, 256);
  r->DrawTiles(third.dc, 256, 256, z, 0, 0, 0, 0);
  EXPECT_EQ(third.at(5, 5), 0xFF00AA00u);
  EXPECT_EQ(r->TileFileReads(), 2u);

  // A day later drawing from memory still brings the last use up to date, once.
  now = kNow + kDay;
  for (int i = 0; i < 2; ++i) {
    TestDC later(256, 256);
    r->DrawTiles(later.dc, 256, 256, z, 0, 0, 0, 0);
    EXPECT_EQ(later.at(5, 5), 0xFF00AA00u);
  }
  EXPECT_EQ(stampsOf(p).used, kNow + kDay);
  EXPECT_EQ(stampsOf(p).fetched, kNow);
  EXPECT_EQ(r->TileFileReads(), 2u);

  // Restamped, or gone: looked at afresh, so the stamp rules decide again.
  setStamps(p, {kNow, kNow + kDay});
  TestDC restamped(256, 256);
  r->DrawTiles(restamped.dc, 256, 256, z, 0, 0, 0, 0);
  EXPECT_EQ(restamped.at(5, 5), 0xFF00AA00u);
  EXPECT_EQ(r->TileFileReads(), 3u);
  std::filesystem::remove(p);
  TestDC gone(256, 256);
  r->DrawTiles(gone.dc, 256, 256, z, 0, 0, 0, 0);
  EXPECT_EQ(gone.at(5, 5), 0xFF000000u);
  EXPECT_EQ(queued(*r).count({z, 0, 0}), 1u);
}

TEST_F(TileCache, KeptTilesStayWithinTheirBound) {
  auto r = renderer();
  const int z = 9;
  const int tiles = static_cast<int>(TOSMRender::kMinKeptTiles) * 3;
  for (int x = 0; x < tiles; ++x) writeCacheTile(path(z, x, 0), tileColour(z, x, 0), {kNow, kNow});
  for (int x = 0; x < tiles; ++x) {
    TestDC out(256, 256);
    r->DrawTiles(out.dc, 256, 256, z, x, 0, 0, 0);
    EXPECT_EQ(out.at(5, 5), tileColour(z, x, 0)) << x;
  }
  EXPECT_EQ(r->KeptTiles(), TOSMRender::kMinKeptTiles);
  EXPECT_EQ(r->TileFileReads(), static_cast<std::uint64_t>(tiles));
  // The last ones drawn are the ones kept.
  TestDC again(256, 256);
  r->DrawTiles(again.dc, 256, 256, z, tiles - 1, 0, 0, 0);
  EXPECT_EQ(r->TileFileReads(), static_cast<std::uint64_t>(tiles));
  r->DrawTiles(again.dc, 256, 256, z, 0, 0, 0, 0);
  EXPECT_EQ(r->TileFileReads(), static_cast<std::uint64_t>(tiles) + 1);
  // A paint of more tiles than the least bound keeps twice its own: a big window pans from memory.
  const int wide = static_cast<int>(TOSMRender::kMinKeptTiles) / 2 + 10;
  TestDC big(256 * wide, 256);
  r->DrawTiles(big.dc, 256 * wide, 256, z, 0, 0, 0, 0);
  const std::uint64_t reads = r->TileFileReads();
  r->DrawTiles(big.dc, 256 * wide, 256, z, 0, 0, 0, 0);
  EXPECT_EQ(r->TileFileReads(), reads);
  EXPECT_LE(r->KeptTiles(), 2u * static_cast<std::size_t>(wide));
}

TEST_F(TileCache, DamagedTileIsDeletedAndFetchedAgain) {
  auto r = renderer();
  const struct {
    int y;
    std::string bytes;
  } cases[] = {
      {0, "BM but no bitmap at all"},
      {1, tdw::encodeBmp(solidPicture(0x445566)).substr(0, 1000)},  // cut short by a full disk
      {2, tdw::encodeBmp(solidPicture(0x445566, 128))},             // no tile of ours
  };
  for (const auto& c : cases) {
    writeFile(path(6, 9, c.y), c.bytes);
    setStamps(path(6, 9, c.y), {kNow, kNow});
  }
  TestDC out(256, 3 * 256);
  r->DrawTiles(out.dc, 256, 3 * 256, 6, 9, 0, 0, 0);
  for (const auto& c : cases) {
    EXPECT_FALSE(std::filesystem::exists(path(6, 9, c.y))) << c.y;
    EXPECT_EQ(out.at(10, c.y * 256 + 10), 0xFF000000u) << c.y;
  }
  EXPECT_EQ(queued(*r), (std::set<std::tuple<int, int, int>>{{6, 9, 0}, {6, 9, 1}, {6, 9, 2}}));
}

// Every pixel of a tile lands where it belongs, whatever bitmap layout its file has: the downloads'
// 32-bit rows from the top (read straight into the kept tile), the same with no alpha set (drawn
// opaque), and a 24-bit file with its rows from the bottom (the general reader); tiles of a view are
// drawn side by side, so six of them in a view offset inside its first tile.
TEST_F(TileCache, TilesOfEveryBitmapLayoutAreDrawnPixelForPixel) {
  const auto pixel = [](int kind, int x, int y) {
    return 0xFF000000u | static_cast<std::uint32_t>((kind * 85) << 16 | (x & 255) << 8 | (y & 255));
  };
  const auto picture = [&](int kind) {
    tdw::Picture p = solidPicture(0);
    for (int y = 0; y < kTileSize; ++y)
      for (int x = 0; x < kTileSize; ++x) p.pixels[static_cast<std::size_t>(y) * kTileSize + x] = pixel(kind, x, y);
    return p;
  };
  const auto put32 = [](std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  const auto bottomUp24 = [&](const tdw::Picture& p) {
    const std::size_t rowBytes = kTileSize * 3;
    std::string s(54 + rowBytes * kTileSize, '\0');
    s[0] = 'B';
    s[1] = 'M';
    put32(s, 2, static_cast<std::uint32_t>(s.size()));
    put32(s, 10, 54);
    put32(s, 14, 40);
    put32(s, 18, kTileSize);
    put32(s, 22, kTileSize);
    s[26] = 1;
    s[28] = 24;
    for (int y = 0; y < kTileSize; ++y)
      for (int x = 0; x < kTileSize; ++x) {
        const std::uint32_t v = p.pixels[static_cast<std::size_t>(y) * kTileSize + x];
        char* at = s.data() + 54 + rowBytes * static_cast<std::size_t>(kTileSize - 1 - y) + static_cast<std::size_t>(x) * 3;
        at[0] = static_cast<char>(v);
        at[1] = static_cast<char>(v >> 8);
        at[2] = static_cast<char>(v >> 16);
      }
    return s;
  };
  const std::string downloads = tdw::encodeBmp(picture(0));
  std::string noAlpha = tdw::encodeBmp(picture(1));
  for (std::size_t i = 54 + 3; i < noAlpha.size(); i += 4) noAlpha[i] = 0;
  const std::string files[] = {downloads, noAlpha, bottomUp24(picture(2))};
  const int z = 4;
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 2; ++y) {
      writeFile(path(z, x, y), files[(x + y) % 3]);
      setStamps(path(z, x, y), {kNow, kNow});
    }
  auto r = renderer();
  for (int pass = 0; pass < 2; ++pass) {  // from the files, then from memory
    TestDC out(600, 400);
    r->DrawTiles(out.dc, 600, 400, z, 0, 0, 70, 30);
    int wrong = 0;
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 600; ++x) {
        const int tx = (x + 70) / kTileSize, ty = (y + 30) / kTileSize;
        const std::uint32_t want =
            ty < 2 ? pixel((tx + ty) % 3, (x + 70) % kTileSize, (y + 30) % kTileSize) : 0xFF000000u;
        if (out.at(x, y) != want && ++wrong <= 3) ADD_FAILURE() << "pass " << pass << " at " << x << "," << y;
      }
    EXPECT_EQ(wrong, 0) << "pass " << pass;
  }
  EXPECT_EQ(r->TileFileReads(), 6u);
  EXPECT_EQ(r->TilesFromMemory(), 6u);
}

TEST_F(TileCache, RendererWithoutAFolderDrawsAndQueuesNothing) {
  TOSMRender r(QString(), QString(), 1, &proxy);
  TestDC out(256, 256);
  r.DrawTiles(out.dc, 256, 256, 3, 0, 0, 0, 0);
  EXPECT_TRUE(r.downloader->QueuedRequests().empty());
  EXPECT_EQ(TileRenderer, &r);
}

// ---- trim -------------------------------------------------------------------------------------------------

constexpr std::int64_t MiB = 1024 * 1024;

class TileTrim : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  std::filesystem::path root() const { return std::filesystem::path(dir_.path().toStdString()) / "cache"; }
  // A sparse file: its size without its disk space.
  void file(const std::string& rel, std::int64_t size, std::int64_t lastUse) {
    const auto p = root() / rel;
    std::filesystem::create_directories(p.parent_path());
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    setStamps(p.string(), {lastUse, lastUse});
  }
  bool exists(const std::string& rel) const { return std::filesystem::exists(root() / rel); }
  QTemporaryDir dir_;
};

TEST_F(TileTrim, DeletesLeastRecentlyUsedDownToTheLowerLimit) {
  const struct {
    const char* what;
    std::int64_t lastFile;  // size of the newest file
    std::vector<bool> kept;  // oldest first
    std::uint64_t left;
  } cases[] = {
      // 200 + 100 + 300 + 424 MiB = 1 GiB: trimmed until 768 MiB or less remain.
      {"exactly the limit", 424 * MiB, {false, false, true, true}, 724 * MiB},
      {"one byte under", 424 * MiB - 1, {true, true, true, true}, 1024 * MiB - 1},
      // The first deletion that leaves 768 MiB exactly ends the trim.
      {"stop at the limit", 468 * MiB, {false, false, true, true}, 768 * MiB},
      {"the newest goes too when it must", 900 * MiB, {false, false, false, false}, 0},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(root());
    file("bright_new/3/1/1.bmp.tile", 200 * MiB, kNow - 400);
    file("simple01/9/2/2.bmp.tile", 100 * MiB, kNow - 300);  // another source, same limit
    file("gmap_sat/notes.txt", 300 * MiB, kNow - 200);       // every file counts
    file("bright_new/3/1/2.bmp.tile", c.lastFile, kNow - 100);
    const std::uint64_t left = TrimTileCache(QString::fromStdString(root().string() + "/"));
    EXPECT_EQ(left, c.left) << c.what;
    const char* files[] = {"bright_new/3/1/1.bmp.tile", "simple01/9/2/2.bmp.tile", "gmap_sat/notes.txt",
                           "bright_new/3/1/2.bmp.tile"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(exists(files[i]), c.kept[i]) << c.what << " " << files[i];
  }
}

TEST_F(TileTrim, SymbolicLinksAreNeitherFollowedNorDeleted) {
  QTemporaryDir outside;
  const auto precious = std::filesystem::path(outside.path().toStdString()) / "precious";
  {
    const int fd = ::open(precious.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 2048 * MiB), 0);
    ::close(fd);
    setStamps(precious.string(), {1, 1});
  }
  file("bright_new/2/0/0.bmp.tile", 10 * MiB, kNow);
  std::filesystem::create_directory_symlink(outside.path().toStdString(), root() / "elsewhere");
  std::filesystem::create_symlink(precious, root() / "link.bmp.tile");
  EXPECT_EQ(TrimTileCache(root()), static_cast<std::uint64_t>(10 * MiB));
  EXPECT_TRUE(std::filesystem::exists(precious));
  EXPECT_TRUE(std::filesystem::is_symlink(root() / "link.bmp.tile"));
  std::vector<CacheFile_S> files;
  std::uint64_t total = 0;
  ScanTileCache(root(), total, files);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].timeStamp, kNow);
  EXPECT_EQ(files[0].size, 10 * MiB);
}

}  // namespace

// The tile downloader against loopback servers: the queue's order and its drops, downloads with their
// retries, satellite tiles directly and through a proxy, the redraw message, the stand-in server's
// tiles, and stopping with downloads in flight.
#include "tile_helpers.h"

#include "core/globals.h"
#include "dataserver/dataserver.h"
#include "platform/atomicfile.h"
#include "platform/gcctime.h"
#include "platform/hub.h"
#include "support/eventwait.h"
#include "support/standinserver.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace tdw::test;
using namespace std::chrono_literals;

class TileDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    cache = dir_.path().toStdString() + "/cache/bright_new";
    proxy.set(TPROXY{});
    auto& hub = tdw::MessageHub::instance();
    hub.resetForTesting();
    hub.setHandler([](const tdw::HubMessage& m) { HandleTileMessage(m); });
  }
  void TearDown() override {
    tdw::MessageHub::instance().resetForTesting();
    proxy.set(TPROXY{});
  }

  std::unique_ptr<TOSMRender> renderer(const std::string& base, int mode = 0, TTileDownloadOptions o = {}) {
    auto r = std::make_unique<TOSMRender>(QString::fromStdString(cache), QString::fromStdString(base), mode, &proxy,
                                          std::move(o));
    r->OnUpdate = [this] { ++redraws; };
    return r;
  }
  std::string path(int z, int x, int y) const { return TileCachePath(cache, z, x, y); }
  // The colour of a cache file, or 0 when it is missing or no bitmap.
  std::uint32_t cachedColour(int z, int x, int y) const {
    const auto bytes = tdw::readFileBytes(path(z, x, y));
    tdw::Picture p;
    if (!bytes || !tdw::decodeBmp(*bytes, p) || p.width != 256 || p.height != 256) return 0;
    return p.at(128, 128);
  }

  QTemporaryDir dir_;
  std::string cache;
  int redraws = 0;
};

TEST_F(TileDownload, QueueKeepsOrderDropsDuplicatesAndWhatTheViewLeft) {
  FakeTileServer server;
  auto r = renderer(server.base());
  TImageDownloader& d = *r->downloader;
  server.gate.close();
  const std::string base = server.base();
  for (int x = 0; x < 10; ++x) d.RequestTile(base, x, 5, 0);
  ASSERT_TRUE(server.gate.waitForWaiting(8));

  auto q = d.QueuedRequests();
  ASSERT_EQ(q.size(), 10u);
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(q[x].x, x);
    EXPECT_EQ(q[x].busy, x < 8) << x;  // the eight workers took the first eight, front first
  }
  EXPECT_EQ(q[3].url, base + "5/3/0.png");

  // Queued once, whether a worker has it or not.
  d.RequestTile(base, 0, 5, 0);
  d.RequestTile(base, 9, 5, 0);
  EXPECT_EQ(d.QueuedRequests().size(), 10u);

  // The view moved: what it left and no worker has taken is dropped.
  d.KeepOnly(5, 0, 0, 8, 3);
  q = d.QueuedRequests();
  ASSERT_EQ(q.size(), 9u);
  EXPECT_EQ(q.back().x, 8);

  // Another zoom goes first: the untaken request of the old one goes, those in progress stay.
  d.RequestTile(base, 3, 6, 3);
  q = d.QueuedRequests();
  ASSERT_EQ(q.size(), 9u);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(q[i].busy && q[i].zoom == 5) << i;
  EXPECT_EQ(q[8].zoom, 6);
  EXPECT_FALSE(q[8].busy);

  server.gate.open();
  ASSERT_TRUE(d.WaitUntilIdle(tdw::test::scaled(20s)));
  for (int x = 0; x < 8; ++x) EXPECT_EQ(cachedColour(5, x, 0), tileColour(5, x, 0)) << x;
  EXPECT_EQ(cachedColour(6, 3, 3), tileColour(6, 3, 3));
  EXPECT_FALSE(std::filesystem::exists(path(5, 8, 0)));
  EXPECT_FALSE(std::filesystem::exists(path(5, 9, 0)));
  EXPECT_EQ(server.count("/bright/5/0/0.png"), 1u);
}

TEST_F(TileDownload, EveryTileOnceAtMostEightAtATimeAndOneRedrawForTheBurst) {
  FakeTileServer server;
  auto r = renderer(server.base());
  for (int x = 0; x < 6; ++x)
    for (int y = 0; y < 5; ++y) r->downloader->RequestTile(server.base(), x, 5, y);
  // Waiting without serving events: the workers never wait for the UI thread.
  ASSERT_TRUE(r->downloader->WaitUntilIdle(tdw::test::scaled(30s)));
  EXPECT_EQ(r->downloader->TilesSaved(), 30u);
  // A fresh download is stamped as fetched and used now (looked at before anything reads the file).
  const Stamps s = stampsOf(path(5, 0, 0));
  EXPECT_EQ(s.fetched, s.used);
  EXPECT_LE(std::abs(s.fetched - tdw::gcc_time()), 60);
  for (int x = 0; x < 6; ++x)
    for (int y = 0; y < 5; ++y) {
      EXPECT_EQ(cachedColour(5, x, y), tileColour(5, x, y)) << x << "," << y;
      EXPECT_EQ(server.count("/bright/5/" + std::to_string(x) + "/" + std::to_string(y) + ".png"), 1u);
    }
  EXPECT_LE(server.maxInFlight(), kTileDownloadWorkers);
  EXPECT_EQ(filesContaining(cache, ".tmp"), 0);

  // One message for the whole burst while the UI thread was busy, and one redraw from it.
  EXPECT_EQ(tdw::MessageHub::instance().pendingCount(), 1u);
  ASSERT_TRUE(waitUntil([&] { return redraws == 1; }));
  EXPECT_EQ(tdw::MessageHub::instance().pendingCount(), 0u);
  // A tile saved after the redraw asks for another.
  r->downloader->RequestTile(server.base(), 0, 5, 5);
  ASSERT_TRUE(waitUntil([&] { return redraws == 2; }));
}

TEST_F(TileDownload, FailedAttemptsAreRetriedFiveTimesAndUndecodableTilesOnce) {
  FakeTileServer server;
  const struct {
    int x;
    const char* what;
    std::size_t requests;
    bool saved;
  } cases[] = {
      {1, "four failures, then the tile", 5, true},
      {2, "missing for good", 5, false},
      {3, "no picture", 1, false},
      {4, "plain", 1, true},
  };
  server.failuresBefore["/bright/7/1/1.png"] = 4;
  server.alwaysMissing.insert("/bright/7/2/1.png");
  server.junk.insert("/bright/7/3/1.png");
  TTileDownloadOptions o;
  o.retryDelay = 1ms;
  auto r = renderer(server.base(), 0, o);
  for (const auto& c : cases) r->downloader->RequestTile(server.base(), c.x, 7, 1);
  ASSERT_TRUE(r->downloader->WaitUntilIdle(tdw::test::scaled(30s)));
  for (const auto& c : cases) {
    EXPECT_EQ(server.count("/bright/7/" + std::to_string(c.x) + "/1.png"), c.requests) << c.what;
    EXPECT_EQ(std::filesystem::exists(path(7, c.x, 1)), c.saved) << c.what;
  }
  EXPECT_EQ(r->downloader->TilesSaved(), 2u);
  EXPECT_EQ(filesContaining(cache, ".tmp"), 0);
}

// A plain HTTP proxy that asks for Basic credentials and passes requests on to their server.
struct ForwardingProxy {
  LoopbackHttp http;
  std::mutex m;
  std::vector<std::string> targets;
  ForwardingProxy() {
    http.server().Get(R"(http://.*)", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard l(m);
        targets.push_back(req.path);
      }
      if (req.get_header_value("Proxy-Authorization") != "Basic dXNlcjpzZWNyZXQ=") {  // user:secret
        res.status = 407;
        res.set_header("Proxy-Authenticate", "Basic realm=\"tiles\"");
        return;
      }
      const std::string rest = req.path.substr(7);  // after "http://"
      const auto slash = rest.find('/');
      const std::string hostPort = rest.substr(0, slash);
      const auto colon = hostPort.find(':');
      httplib::Client client(hostPort.substr(0, colon), std::stoi(hostPort.substr(colon + 1)));
      client.set_url_encode(false);
      client.set_read_timeout(60, 0);  // the first tile loads the chart data: slow in a busy sanitizer build
      auto answer = client.Get(rest.substr(slash));
      if (!answer) {
        res.status = 502;
        return;
      }
      res.status = answer->status;
      res.set_content(answer->body, answer->get_header_value("Content-Type"));
    });
    http.start();
  }
};

TEST_F(TileDownload, SatelliteAndMapTilesDirectlyAndThroughAProxy) {
  FakeTileServer server;
  ForwardingProxy forward;
  const std::string satPath = "/kh/v=170&src=app&x=3&y=5&z=4&s=Galile";
  const struct {
    const char* what;
    int mode;
    bool viaProxy;
    std::string serverPath;
  } cases[] = {
      {"satellite, direct", 1, false, satPath},
      {"satellite, proxy", 1, true, satPath},
      {"map, proxy", 0, true, "/bright/4/3/5.png"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(cache);
    TPROXY p;
    if (c.viaProxy) p = TPROXY{true, QStringLiteral("127.0.0.1"), forward.http.port(), QStringLiteral("user"),
                               QStringLiteral("secret"), true};
    proxy.set(p);
    TTileDownloadOptions o;
    o.satelliteHost = server.hostPort();
    o.retryDelay = 1ms;
    auto r = renderer(c.mode == 1 ? std::string() : server.base(), c.mode, o);
    const std::size_t seenBefore = server.count(c.serverPath);
    r->downloader->RequestTile(r->baseAddress.toStdString(), 3, 4, 5);
    ASSERT_TRUE(r->downloader->WaitUntilIdle(tdw::test::scaled(20s))) << c.what;
    EXPECT_EQ(server.count(c.serverPath), seenBefore + 1) << c.what;
    EXPECT_LE(channelDistance(cachedColour(4, 3, 5), tileColour(4, 3, 5)), 8) << c.what;
    if (c.viaProxy) {
      std::lock_guard l(forward.m);
      EXPECT_EQ(forward.targets.back(), "http://" + server.hostPort() + c.serverPath) << c.what;
    } else {
      // What the workers send besides the address.
      std::lock_guard l(server.m);
      const httplib::Request& last = server.requests.back();
      EXPECT_EQ(last.get_header_value("User-Agent"),
                "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:12.0) Gecko/20100101 Firefox/12.0");
      EXPECT_EQ(last.get_header_value("Accept"), "image/png,image/*;q=0.8,*/*;q=0.5");
      EXPECT_EQ(last.get_header_value("Accept-Language"), "en-us,en;q=0.5");
      EXPECT_NE(last.get_header_value("Accept-Encoding").find("gzip"), std::string::npos);
    }
  }
}

TEST_F(TileDownload, StoppingWithDownloadsInFlightReturnsAndCallsNothingAfterwards) {
  const struct {
    const char* what;
    bool stall;  // else every answer fails and the workers wait to try again
  } cases[] = {{"in transfers", true}, {"waiting to retry", false}};
  for (const auto& c : cases) {
    FakeTileServer server;
    TTileDownloadOptions o;
    o.retryDelay = 1h;
    for (int x = 0; x < 12; ++x) server.failuresBefore["/bright/8/" + std::to_string(x) + "/0.png"] = c.stall ? 0 : 99;
    if (c.stall) server.gate.close();
    auto r = renderer(server.base(), 0, o);
    for (int x = 0; x < 12; ++x) r->downloader->RequestTile(server.base(), x, 8, 0);
    if (c.stall) {
      ASSERT_TRUE(server.gate.waitForWaiting(8)) << c.what;
    } else {
      ASSERT_TRUE(waitUntil([&] { return server.paths().size() >= 8; })) << c.what;
    }
    r.reset();
    EXPECT_EQ(TileRenderer, nullptr);
    server.gate.open();
    EXPECT_FALSE(std::filesystem::exists(path(8, 0, 0))) << c.what;
    EXPECT_EQ(filesContaining(cache, ".tmp"), 0) << c.what;
  }
  // A redraw message still on its way when its renderer goes is dropped.
  FakeTileServer server;
  auto r = renderer(server.base());
  r->downloader->RequestTile(server.base(), 1, 3, 1);
  ASSERT_TRUE(r->downloader->WaitUntilIdle(tdw::test::scaled(20s)));
  ASSERT_EQ(tdw::MessageHub::instance().pendingCount(), 1u);
  r.reset();
  ASSERT_TRUE(waitUntil([] { return tdw::MessageHub::instance().pendingCount() == 0; }));
  EXPECT_EQ(redraws, 0);
}

TEST_F(TileDownload, StandInServerTilesDrawForAllThreeSources) {
  tdw::DataServer ds(tdw::test::standInOptions(10));
  ASSERT_TRUE(ds.start()) << ds.errorText();
  const struct {
    const char* style;
    int mode;
    std::uint32_t sea;
  } cases[] = {{"bright", 0, 0xFFAAD3DF}, {"simple", 0, 0xFFD5E5EE}, {"", 1, 0}};
  for (const auto& c : cases) {
    std::filesystem::remove_all(cache);
    TTileDownloadOptions o;
    o.satelliteHost = ds.hostPort();
    auto r = renderer(c.mode == 1 ? std::string() : "http://" + ds.hostPort() + "/" + c.style + "/", c.mode, o);
    if (c.mode == 0) {
      EXPECT_GT(r->updateTime, kFileTimeEpochOffset) << c.style;  // the chart data's file time
    }
    TestDC first(512, 512);
    r->DrawTiles(first.dc, 512, 512, 2, 0, 1, 0, 0);  // tiles (0..1, 1..2) of zoom 2
    ASSERT_TRUE(r->downloader->WaitUntilIdle(tdw::test::scaled(30s))) << c.style;
    EXPECT_EQ(r->downloader->TilesSaved(), 4u) << c.style;
    TestDC second(512, 512);
    r->DrawTiles(second.dc, 512, 512, 2, 0, 1, 0, 0);
    EXPECT_TRUE(r->downloader->QueuedRequests().empty()) << c.style;
    // Tile (0, 1) of zoom 2 holds North America's west and the Pacific: land and sea.
    std::set<std::uint32_t> colours;
    for (int y = 0; y < 256; y += 4)
      for (int x = 0; x < 256; x += 4) colours.insert(second.at(x, y));
    EXPECT_GT(colours.size(), 1u) << c.style;
    EXPECT_EQ(colours.count(0xFF000000u), 0u) << c.style;
    if (c.sea != 0) {
      EXPECT_TRUE(colours.count(c.sea)) << c.style;
    }
  }
}

}  // namespace

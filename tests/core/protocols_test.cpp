#include "core/protocols.h"

#include <QCoreApplication>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/datatables.h"
#include "core/snapshot.h"
#include "platform/gzip.h"
#include "platform/hub.h"
#include "platform/memorystream.h"
#include "support/eventwait.h"
#include "support/loopback_http.h"
#include "support/recordinginfoscript.h"

namespace {

using tdw::test::LoopbackHttp;
namespace wire = tdw::wire;

// Sets the records a request is built from, and puts them back afterwards.
class Protocols : public ::testing::Test {
 protected:
  void SetUp() override {
    params.userName = QStringLiteral("demo");
    params.userKey = QStringLiteral("c7d2e91f04ab36e8");
    params.feedKeyByte = FeedKeyByteFor(params.userKey);
    params.SessionId = QStringLiteral("123456");
    params.winVer = QStringLiteral("Linux");
    params.chartType = QStringLiteral("OSM");
    params.SnapshotScript = QString::fromLatin1(wire::SnapshotScript);
    params.lastUpdate = 1700000000u;
    params.staticUpdate = 1699999000u;
    settings.satDelay = 3;
    settings.language = QStringLiteral("en");
    proxy.set(TPROXY{});
    screenText = QStringLiteral("1920 x 1080");
    memAvailText = QStringLiteral("2048");
    memTotalText = QStringLiteral("8192");
    CreateHttpClients(true);
    tdw::MessageHub::instance().resetForTesting();
    tdw::MessageHub::instance().setHandler([this](const tdw::HubMessage& m) {
      std::lock_guard l(mutex);
      messages.emplace_back(m.code, m.value);
    });
  }
  void TearDown() override {
    // Before the fake servers go: an open kept-alive connection would hold up their shut-down.
    DestroyHttpClients();
    tdw::MessageHub::instance().resetForTesting();
    params.userName = QString();
    params.userKey = QString();
    params.serverHost = QString();
    params.lastUpdate = 0u;
    params.staticUpdate = 0u;
    settings.satDelay = 0;
    proxy.set(TPROXY{});
  }
  std::vector<std::int64_t> progress() {
    std::lock_guard l(mutex);
    std::vector<std::int64_t> v;
    for (auto& [c, value] : messages)
      if (c == ncDownloadProgress) v.push_back(value);
    return v;
  }
  // Declared before the records of the test, so they are destroyed after TearDown dropped the clients.
  LoopbackHttp http;
  std::mutex mutex;
  std::vector<std::pair<int, std::int64_t>> messages;
};

std::string scrambled(const std::string& payload, std::uint8_t key, bool compress = true) {
  std::string s = compress ? tdw::gzip(payload) : payload;
  wire::XorBytes(s, key);
  return s;
}

TEST(JsonQuoteWide, EscapesEverythingOutsidePrintableAscii) {
  const struct {
    QString in;
    const char* out;
  } cases[] = {
      {"plain text", R"("plain text")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {R"(q"s/b\)", R"("q\"s\/b\\")"},
      {QString(QChar(1)), R"("\u0001")"},
      {QString(QChar(0x7F)), "\"\x7F\""},
      {QString::fromUtf8("\xC3\xA9"), R"("\u00e9")"},
      {QString::fromUtf8("\xCE\xA9"), R"("\u03a9")"},
      {QString::fromUtf8("\xF0\x9F\x98\x80"), R"("\ud83d\ude00")"},
      {"", R"("")"},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonQuoteWide(c.in), c.out) << c.in.toStdString();
}

TEST_F(Protocols, EnvelopesAndClientInformation) {
  cJSON* q1 = cJSON_CreateObject();
  cJSON_AddNumberToObject(q1, "IMO_MMSI", 9123456);
  EXPECT_EQ(BuildEnvelope(rkShipSearch, q1),
            R"({"username":"demo","userkey":"c7d2e91f04ab36e8","query_type":1,"query":{"IMO_MMSI":9123456}})");
  EXPECT_EQ(BuildEnvelope(rkCurrentTriggers, nullptr),
            R"({"username":"demo","userkey":"c7d2e91f04ab36e8","query_type":3})");
  cJSON* q14 = cJSON_CreateArray();
  cJSON_AddItemToArray(q14, cJSON_CreateNumber(1));
  cJSON_AddItemToArray(q14, JsonWideString(QString::fromUtf8("Z\xC3\xBCrich/")));
  params.userName = QString::fromUtf8("J\xC3\xB6rg");
  EXPECT_EQ(BuildEnvelope(rkTonnage, q14),
            R"({"username":"J\u00f6rg","userkey":"c7d2e91f04ab36e8","query_type":14,"query":[1,"Z\u00fcrich\/"]})");
  EXPECT_EQ(ClientInfo.get(), "USERNAME:[demo],USERKEY:[c7d2e91f04ab36e8],RES:[1920 x 1080],MEM:[2048/8192],LANG:[en]");
}

TEST(RequestKinds, NamesAndCompression) {
  EXPECT_STREQ(RequestKindName(rkSelection), "Selection");
  EXPECT_STREQ(RequestKindName(rkSailHistory), "Sail Histroy");
  EXPECT_STREQ(RequestKindName(rkPortImage), "Port image with polygon(google)");
  EXPECT_STREQ(RequestKindName(rkVesselPhoto, false), "Vessel photo");
  EXPECT_STREQ(RequestKindName(rkVesselPhoto, true), "Vessel Thumbnail");
  EXPECT_STREQ(RequestKindName(rkDistanceCalculator), "Distance/Calculator");
  EXPECT_STREQ(RequestKindName(16), "?");
  for (int k = 0; k < RequestKindCount; ++k) EXPECT_EQ(RequestKindGzip(k), k != rkVesselPhoto) << k;
}

TEST_F(Protocols, SnapshotUrlEncodesItsValues) {
  params.serverHost = QStringLiteral("127.0.0.1:8617");
  EXPECT_EQ(SnapshotUrl(""),
            "http://127.0.0.1:8617/cgi-bin/dynamic617.cgi?username=demo&userkey=c7d2e91f04ab36e8&randkey=123456"
            "&winver=Linux&lastupdate=1700000000&staticupdate=1699999000&map=OSM&proxy=&&satdelay=3");
  params.userName = QString::fromUtf8("J\xC3\xB6rg & Co+1");
  params.winVer = QStringLiteral("Debian 12 (x86_64)");
  const std::string url = SnapshotUrl("proxy.example:3128");
  EXPECT_NE(url.find("username=J%C3%B6rg%20%26%20Co%2B1&"), std::string::npos) << url;
  EXPECT_NE(url.find("winver=Debian%2012%20%28x86_64%29&"), std::string::npos) << url;
  EXPECT_NE(url.find("&proxy=proxy.example%3A3128&&satdelay=3"), std::string::npos) << url;
}

TEST(UdpPositions, DecodeValidatesAndConverts) {
  wire::UdpPosition p;
  p.mmsi = 244123456;
  p.lat = 52 * 600000 + 300000;
  p.lon = -4 * 600000;
  p.speed = 125;
  p.course = 1234;
  p.heading = 125;
  p.navStatus = 5;
  p.rot = -30;
  auto d = wire::EncodeUdpPosition(p);
  CVessel r;
  ASSERT_TRUE(DecodeUdpPosition(d.data(), d.size(), r));
  EXPECT_EQ(r.MMSI, 244123456u);
  EXPECT_DOUBLE_EQ(r.GetLat(), 52.5);
  EXPECT_DOUBLE_EQ(r.GetLon(), -4.0);
  EXPECT_DOUBLE_EQ(r.GetSpeed(), 12.5);
  EXPECT_NEAR(r.GetCourse(), 123.4, 1e-9);
  EXPECT_EQ(r.heading, 125);
  EXPECT_EQ(r.navStatus, 5);
  EXPECT_EQ(r.rot, -40);
  EXPECT_EQ(r.age, 0);
  EXPECT_FALSE(r.satellite);

  auto badCheck = d;
  badCheck[21] ^= 1;
  auto type2 = d;
  type2[0] ^= 1 ^ 2;  // type 2 once unscrambled
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } rejected[] = {
      {"check byte", {badCheck.begin(), badCheck.end()}},
      {"type 2", {type2.begin(), type2.end()}},
      {"21 bytes", {d.begin(), d.end() - 1}},
      {"23 bytes", [&] { std::vector<std::uint8_t> v(d.begin(), d.end()); v.push_back(0); return v; }()},
      {"empty", {}},
  };
  for (const auto& c : rejected) EXPECT_FALSE(DecodeUdpPosition(c.bytes.data(), c.bytes.size(), r)) << c.what;

  const struct {
    std::int16_t speed, course;
    std::uint16_t heading;
    std::int32_t lat;
    bool speedSet, courseSet, latSet;
    std::uint16_t headingOut;
  } fields[] = {
      {-1, 900, 90, 0, false, true, true, 90},
      {10, 1234, 511, 0, true, true, true, 123},  // no heading: the course's whole degrees
      {10, 3600, 511, 0, true, false, true, 511}, // neither: the heading stays "not available"
      {10, -5, 360, 0, true, false, true, 360},
      {10, 3599, 359, 91 * 600000, true, true, false, 359},
  };
  for (const auto& f : fields) {
    wire::UdpPosition q = p;
    q.speed = f.speed;
    q.course = f.course;
    q.heading = f.heading;
    q.lat = f.lat;
    const auto e = wire::EncodeUdpPosition(q);
    ASSERT_TRUE(DecodeUdpPosition(e.data(), e.size(), r));
    EXPECT_EQ(r.GetSpeed() == r.GetSpeed(), f.speedSet) << f.speed;
    EXPECT_EQ(r.GetCourse() == r.GetCourse(), f.courseSet) << f.course;
    EXPECT_EQ(r.HasLat(), f.latSet) << f.lat;
    EXPECT_EQ(r.heading, f.headingOut) << f.course << " " << f.heading;
  }
}

TEST(LiveSubscription, SendsOnChangeAndAgainAfterAStopOrAServerChange) {
  CGeoPoint ll, ur;
  ll.SetLat(-10.5);
  ll.SetLon(-0.0000001);
  ur.SetLat(11.25);
  ur.SetLon(20);
  const wire::LiveBounds b = ViewBounds(ll, ur);
  EXPECT_EQ(b.north, 11.25 * 600000);
  EXPECT_EQ(b.south, -6300000);
  EXPECT_EQ(b.east, 12000000);
  EXPECT_EQ(b.west, 0);  // truncated toward zero

  LiveSubscription live;
  const auto first = live.Subscribe(b, "demo");
  ASSERT_TRUE(first.has_value());
  ASSERT_EQ(first->size(), 21u);
  EXPECT_EQ((*first)[0], 1);
  EXPECT_EQ(std::string(first->begin() + 17, first->end()), "demo");
  const std::vector<std::uint8_t> north(first->begin() + 1, first->begin() + 5);
  EXPECT_EQ(north, (std::vector<std::uint8_t>{0x30, 0xFF, 0x66, 0x00}));  // 6750000 little-endian
  EXPECT_FALSE(live.Subscribe(b, "demo").has_value());
  live.Forget();  // stop sent, or the server changed
  EXPECT_TRUE(live.Subscribe(b, "demo").has_value());
  wire::LiveBounds moved = b;
  moved.west -= 1;
  EXPECT_TRUE(live.Subscribe(moved, "demo").has_value());

  const auto stop = wire::UdpControlPacket(wire::UdpStop, UserName8bit(QString::fromUtf8("J\xC3\xB6rg\xCE\xA9")));
  EXPECT_EQ(std::string(stop.begin(), stop.end()), std::string("\x02J\xF6rg?"));
}

TEST_F(Protocols, FetchSnapshotUnscramblesAndDecompresses) {
  std::mutex m;
  std::vector<httplib::Request> seen;
  std::atomic<int> mode{0};
  const std::string payload = "RATE(60)RATE TS(1)TS" + std::string(1, '\0') + std::string(5000, 'p');
  http.server().Get(wire::SnapshotScript, [&](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard l(m);
      seen.push_back(req);
    }
    switch (mode.load()) {
      case 0: res.set_content(scrambled(payload, params.feedKeyByte), "application/octet-stream"); break;
      case 1: res.set_content(scrambled("not gzip at all", params.feedKeyByte, false), "application/octet-stream"); break;
      case 2: res.status = 500; break;
      case 3: res.set_content("", "application/octet-stream"); break;
    }
  });
  http.start();
  params.serverHost = QString::fromStdString(http.hostPort());

  tdw::MemoryStream out;
  ASSERT_TRUE(FetchSnapshot(out));
  EXPECT_EQ(out.view(), payload);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].get_header_value("Referer"), ClientInfo.get().toStdString());
  EXPECT_EQ(seen[0].get_param_value("username"), "demo");
  EXPECT_EQ(seen[0].get_param_value("lastupdate"), "1700000000");
  EXPECT_EQ(seen[0].get_param_value("satdelay"), "3");
  EXPECT_TRUE(seen[0].has_param("proxy"));
  const int firstPort = seen[0].remote_port;

  for (int failing : {1, 2, 3}) {
    mode = failing;
    EXPECT_FALSE(FetchSnapshot(out)) << failing;  // out still held the last good payload
    EXPECT_EQ(out.size(), 0) << failing;
  }
  mode = 0;
  ASSERT_TRUE(FetchSnapshot(out));
  EXPECT_EQ(out.view(), payload);
  EXPECT_NE(seen.back().remote_port, firstPort);  // a new client, a new connection
  EXPECT_EQ(seen.back().get_header_value("Referer"), ClientInfo.get().toStdString());
}

TEST_F(Protocols, SnapshotProgressIsPostedAsCode11) {
  const std::string zipped = scrambled(std::string(400000, 'x'), params.feedKeyByte);
  http.server().Get(wire::SnapshotScript, [&](const httplib::Request& req, httplib::Response& res) {
    if (req.get_param_value("map") == "chunked") {
      res.set_chunked_content_provider("application/octet-stream", [&](size_t off, httplib::DataSink& sink) {
        if (off >= zipped.size()) {
          sink.done();
        } else {
          sink.write(zipped.data() + off, std::min<std::size_t>(1000, zipped.size() - off));
        }
        return true;
      });
    } else {
      res.set_content(zipped, "application/octet-stream");
    }
  });
  http.start();
  params.serverHost = QString::fromStdString(http.hostPort());
  tdw::MemoryStream out;
  ASSERT_TRUE(FetchSnapshot(out));
  ASSERT_TRUE(tdw::test::waitUntil([&] { auto p = progress(); return !p.empty() && p.back() == -2; }));
  auto p = progress();
  EXPECT_EQ(p.front(), -1);
  EXPECT_EQ(std::count(p.begin(), p.end(), -1), 1);
  EXPECT_EQ(std::count(p.begin(), p.end(), -2), 1);
  for (std::size_t i = 2; i + 1 < p.size(); ++i) EXPECT_GT(p[i], p[i - 1]);
  EXPECT_EQ(p[p.size() - 2], 100);

  {
    std::lock_guard l(mutex);
    messages.clear();
  }
  params.chartType = QStringLiteral("chunked");
  ASSERT_TRUE(FetchSnapshot(out));
  ASSERT_TRUE(tdw::test::waitUntil([&] { auto q = progress(); return !q.empty() && q.back() == -2; }));
  EXPECT_EQ(progress(), (std::vector<std::int64_t>{-1, -2}));
}

TEST_F(Protocols, ServerQueryRepliesAndFailures) {
  std::mutex m;
  std::vector<httplib::Request> seen;
  http.server().Post(wire::InfoScript, [&](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard l(m);
      seen.push_back(req);
    }
    const std::string reply = "reply to " + req.body;
    if (req.body == "404") {
      res.status = 404;
    } else if (req.body == "photo") {
      res.set_content(scrambled("\xFF\xD8 jpeg bytes", wire::ReplyByte, false), "image/jpeg");
    } else if (req.body == "broken") {
      res.set_content(scrambled("no gzip", wire::ReplyByte, false), "application/octet-stream");
    } else {
      res.set_content(scrambled(reply, wire::ReplyByte), "application/octet-stream");
    }
  });
  http.start();
  params.serverHost = QString::fromStdString(http.hostPort());

  ServerRequest r;
  r.url = InfoScriptUrl();
  r.body = "track please";
  r.kind = rkSailHistory;
  ASSERT_TRUE(ServerQuery(r));
  EXPECT_EQ(r.output, "reply to track please");
  EXPECT_EQ(seen.back().get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(seen.back().get_header_value("Referer"), ClientInfo.get().toStdString() + ",REQUEST:[Sail Histroy]");
  EXPECT_EQ(seen.back().path, "/info617.php");

  ServerRequest photo;
  photo.url = InfoScriptUrl();
  photo.body = "photo";
  photo.kind = rkVesselPhoto;
  photo.gzip = RequestKindGzip(rkVesselPhoto);
  photo.imageClient = true;
  ASSERT_TRUE(ServerQuery(photo));
  EXPECT_EQ(photo.output, "\xFF\xD8 jpeg bytes");
  EXPECT_EQ(seen.back().get_header_value("Referer"), ClientInfo.get().toStdString() + ",REQUEST:[Vessel Thumbnail]");

  for (const char* failing : {"404", "broken"}) {
    ServerRequest f = r;
    f.body = failing;
    f.output = "stale output of an earlier call";
    EXPECT_FALSE(ServerQuery(f)) << failing;
    EXPECT_TRUE(f.output.empty()) << failing;
  }
  // The next query runs on a new client that still carries the client information.
  const int before = seen.back().remote_port;
  ASSERT_TRUE(ServerQuery(r));
  EXPECT_NE(seen.back().remote_port, before);
  EXPECT_EQ(seen.back().get_header_value("Referer"), ClientInfo.get().toStdString() + ",REQUEST:[Sail Histroy]");
}

// Qt's own queued calls (a queued signal, say) cannot be kept back during a query's wait. When one starts
// a second query there, that query waits for the first exchange to end before it touches the client.
TEST_F(Protocols, AQueryStartedInAnotherQuerysWaitNeverSharesTheClient) {
  std::mutex m;
  std::condition_variable cv;
  int inFlight = 0, mostInFlight = 0, served = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // body, Referer
  http.server().Post(wire::InfoScript, [&](const httplib::Request& req, httplib::Response& res) {
    std::unique_lock l(m);
    mostInFlight = std::max(mostInFlight, ++inFlight);
    headers.emplace_back(req.body, req.get_header_value("Referer"));
    cv.notify_all();
    // The first exchange stays open a while: long enough for a second one on the same client to show.
    if (served == 0) cv.wait_for(l, std::chrono::milliseconds(tdw::test::scaledMs(500)), [&] { return inFlight > 1; });
    ++served;
    --inFlight;
    res.set_content(scrambled("reply to " + req.body, wire::ReplyByte), "application/octet-stream");
  });
  http.start();
  params.serverHost = QString::fromStdString(http.hostPort());

  ServerRequest first = InfoScriptRequest(rkSailHistory, "first");
  ServerRequest second = InfoScriptRequest(rkTrack, "second");
  bool secondAnswered = false, secondRan = false;
  QMetaObject::invokeMethod(
      qApp,
      [&] {
        secondRan = true;
        secondAnswered = ServerQuery(second);
      },
      Qt::QueuedConnection);
  EXPECT_TRUE(ServerQuery(first));
  ASSERT_TRUE(tdw::test::waitUntil([&] { return secondRan; }));
  EXPECT_TRUE(secondAnswered);
  EXPECT_EQ(first.output, "reply to first");
  EXPECT_EQ(second.output, "reply to second");
  std::lock_guard l(m);
  EXPECT_EQ(mostInFlight, 1);
  // Each exchange went out with its own headers, whichever went first.
  std::sort(headers.begin(), headers.end());
  const std::string info = ClientInfo.get().toStdString();
  EXPECT_EQ(headers, (std::vector<std::pair<std::string, std::string>>{{"first", info + ",REQUEST:[Sail Histroy]"},
                                                                       {"second", info + ",REQUEST:[Track]"}}));
}

TEST_F(Protocols, AServerThatClosesTheConnectionIsAFailure) {
  // A listener that accepts and closes at once, without a reply.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(fd, 8), 0);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  std::atomic<bool> stop{false};
  std::thread closer([&] {
    while (!stop) {
      const int c = ::accept(fd, nullptr, nullptr);
      if (c >= 0) ::close(c);
    }
  });
  params.serverHost = QString::fromStdString("127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
  tdw::MemoryStream out;
  EXPECT_FALSE(FetchSnapshot(out));
  ServerRequest r;
  r.url = InfoScriptUrl();
  r.body = "{}";
  EXPECT_FALSE(ServerQuery(r));
  EXPECT_EQ(r.outcome, QueryOutcome::NotAnswered);  // a connection closed without a word is no answer
  QueryOutcome outcome = QueryOutcome::Answered;
  EXPECT_EQ(SearchVesselOnServer(1, "", outcome), nullptr);
  EXPECT_EQ(outcome, QueryOutcome::NotAnswered);
  stop = true;
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
  closer.join();
}

TEST_F(Protocols, DisconnectEndsATransferOnAnotherThreadAndLaterExchanges) {
  std::mutex m;
  std::condition_variable cv;
  bool arrived = false, release = false;
  http.server().Get(wire::SnapshotScript, [&](const httplib::Request&, httplib::Response& res) {
    std::unique_lock l(m);
    arrived = true;
    cv.notify_all();
    cv.wait_for(l, tdw::test::scaled(std::chrono::seconds(10)), [&] { return release; });
    res.set_content(scrambled("late", params.feedKeyByte), "application/octet-stream");
  });
  http.start();
  params.serverHost = QString::fromStdString(http.hostPort());
  std::atomic<bool> done{false};
  bool result = true;
  std::thread poller([&] {
    tdw::MemoryStream out;
    result = FetchSnapshot(out);
    done = true;
  });
  {
    std::unique_lock l(m);
    ASSERT_TRUE(cv.wait_for(l, tdw::test::scaled(std::chrono::seconds(10)), [&] { return arrived; }));
  }
  DisconnectHttpClients();
  EXPECT_TRUE(tdw::test::waitUntil([&] { return done.load(); }));
  poller.join();
  EXPECT_FALSE(result);
  {
    std::lock_guard l(m);
    release = true;
  }
  cv.notify_all();
  tdw::MemoryStream out;
  EXPECT_FALSE(FetchSnapshot(out));  // closed: no new exchange starts
  CreateHttpClients(false);
  EXPECT_TRUE(FetchSnapshot(out));
}

TEST_F(Protocols, ProxyRecordIsApplied) {
  LoopbackHttp& fakeProxy = http;
  std::mutex m;
  std::vector<std::string> auth;
  fakeProxy.server().Get(R"(http://.*)", [&](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard l(m);
      auth.push_back(req.get_header_value("Proxy-Authorization"));
    }
    if (req.get_header_value("Proxy-Authorization") != "Basic dXNlcjpwYXNz") {
      res.status = 407;
      res.set_header("Proxy-Authenticate", "Basic realm=\"p\"");
      return;
    }
    res.set_content(scrambled("via proxy", params.feedKeyByte), "application/octet-stream");
  });
  fakeProxy.start();
  params.serverHost = QStringLiteral("data.example.invalid");
  for (bool basic : {true, false}) {
    proxy.set(TPROXY{true, "127.0.0.1", fakeProxy.port(), "user", "pass", basic});
    tdw::MemoryStream out;
    ASSERT_TRUE(FetchSnapshot(out)) << basic;
    EXPECT_EQ(out.view(), "via proxy");
  }
  EXPECT_EQ(auth, (std::vector<std::string>{"Basic dXNlcjpwYXNz", "", "Basic dXNlcjpwYXNz"}));
  // Without the proxy the unknown host cannot be reached.
  proxy.set(TPROXY{false, "127.0.0.1", fakeProxy.port(), "user", "pass", true});
  tdw::MemoryStream out;
  EXPECT_FALSE(FetchSnapshot(out));
}

TEST_F(Protocols, VesselSearchBodies) {
  std::vector<std::string> bodies;
  http.server().Post(wire::InfoScript, [&](const httplib::Request& req, httplib::Response& res) {
    bodies.push_back(req.body);
    res.set_content(scrambled(R"({"imo_array":[[9123456,244123456,"NORDIC STAR"]]})", wire::ReplyByte), "x");
  });
  http.start();
  params.serverHost = QString::fromStdString(http.hostPort());
  cJSON* reply = SearchVesselOnServer(9123456, "ignored");
  ASSERT_NE(reply, nullptr);
  const cJSON* hits = cJSON_GetObjectItem(reply, "imo_array");
  ASSERT_EQ(cJSON_GetArraySize(hits), 1);
  EXPECT_STREQ(cJSON_GetArrayItem(cJSON_GetArrayItem(hits, 0), 2)->valuestring, "NORDIC STAR");
  cJSON_Delete(reply);
  reply = SearchVesselOnServer(0, QString::fromUtf8("caf\xC3\xA9 \xCE\xA9"));
  cJSON_Delete(reply);
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_NE(bodies[0].find(R"("query_type":1,"query":{"IMO_MMSI":9123456})"), std::string::npos) << bodies[0];
  EXPECT_NE(bodies[1].find(R"("query":{"NAME":"caf\u00e9 ?"})"), std::string::npos) << bodies[1];
}

// What the server receives of the search and of the thumbnail, to the byte: the headers, the envelope,
// and the thumbnail on the image client (its own Referer).
TEST_F(Protocols, SearchAndThumbnailRequestsAsTheServerReceivesThem) {
  tdw::test::RecordingInfoScript script([](const std::string& body) {
    return body.find("\"THUMB\"") != std::string::npos ? std::string(1200, 'j') : tdw::gzip("{}");
  });
  params.serverHost = QString::fromStdString(script.hostPort());
  cJSON_Delete(SearchVesselOnServer(9123456, "ignored"));
  cJSON_Delete(SearchVesselOnServer(0, QString::fromUtf8("Nordic St\xC3\xA4r")));
  EXPECT_TRUE(FetchVesselThumbnail(9123456, 211000001).isNull());  // the bytes are no JPEG
  DestroyHttpClients();  // no kept-alive connection holds up the script's shut-down
  const std::string info = ClientInfo.get().toStdString();
  const std::string account = R"({"username":"demo","userkey":"c7d2e91f04ab36e8",)";
  using Script = tdw::test::RecordingInfoScript;
  const std::vector<std::string> expected = {
      Script::posted(info, "Ship search", account + R"("query_type":1,"query":{"IMO_MMSI":9123456}})"),
      Script::posted(info, "Ship search", account + R"("query_type":1,"query":{"NAME":"Nordic St\u00e4r"}})"),
      Script::posted(info, "Vessel Thumbnail",
                     account + R"("query_type":9,"query":{"IMO":9123456,"MMSI":211000001,"THUMB":1}})"),
  };
  EXPECT_EQ(script.requests(), expected);
}

}  // namespace

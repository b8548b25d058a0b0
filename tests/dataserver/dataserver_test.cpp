#include "dataserver/dataserver.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <map>
#include <set>

#include "core/protocols.h"
#include "core/snapshot.h"
#include "dataserver/snapshotwriter.h"
#include "platform/httpclient.h"
#include "platform/hub.h"
#include "platform/memorystream.h"
#include "platform/udpclient.h"
#include "support/standinserver.h"
#include "tdw_build_settings.h"
#include "support/eventwait.h"

namespace {

namespace wire = tdw::wire;
using tdw::DataServer;

std::atomic<std::uint32_t> serverClock{1700000000u};

// A stand-in server on free loopback ports with a clock the test moves, and the viewer's records pointed
// at it.
class StandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    serverClock = 1700000000u;
    DataServer::Options o = tdw::test::standInOptions(400, 7, [] { return serverClock.load(); });
    o.accounts = {tdw::test::demoAccount(), {"stopped", tdw::build::UserKey, true, {}},
                  {"elsewhere", tdw::build::UserKey, false, {"192.0.2.1"}}};
    server = std::make_unique<DataServer>(o);
    ASSERT_TRUE(server->start()) << server->errorText();

    params.serverHost = QString::fromStdString(server->hostPort());
    params.userName = QStringLiteral("demo");
    params.userKey = QString::fromLatin1(tdw::build::UserKey);
    params.feedKeyByte = FeedKeyByteFor(params.userKey);
    params.SnapshotScript = QString::fromLatin1(wire::SnapshotScript);
    params.lastUpdate = 0u;
    params.staticUpdate = 0u;
    settings.satDelay = 3;
    proxy.set(TPROXY{});
    CreateHttpClients(true);
    tileMode = false;
    SetChartExtent(-85, -180, 85, 180);
    store = std::make_unique<CVessels>();
    tdw::MessageHub::instance().resetForTesting();
    tdw::MessageHub::instance().setHandler([this](const tdw::HubMessage& m) {
      if (m.code == ncServerError) errors.push_back(m.value);
      HandleSnapshotMessage(m);
    });
  }
  void TearDown() override {
    DestroyHttpClients();
    tdw::MessageHub::instance().resetForTesting();
    server.reset();
    params.serverHost = QString();
    params.userName = QString();
    params.lastUpdate = 0u;
    params.staticUpdate = 0u;
    settings.satDelay = 0;
  }

  // One poll as the snapshot thread makes it.
  bool poll(std::size_t* bytes = nullptr) {
    tdw::MemoryStream s;
    if (!FetchSnapshot(s)) return false;
    if (bytes) *bytes = static_cast<std::size_t>(s.size());
    return store->LoadSnapshot(s);
  }

  cJSON* query(int kind, cJSON* q) {
    ServerRequest r;
    r.url = InfoScriptUrl();
    r.body = BuildEnvelope(kind, q);
    r.kind = kind;
    if (!ServerQuery(r)) return nullptr;
    return cJSON_ParseWithLength(r.output.data(), r.output.size());
  }

  std::unique_ptr<DataServer> server;
  std::unique_ptr<CVessels> store;
  std::vector<std::int64_t> errors;
};

TEST_F(StandIn, FullPollThenIncrementalPoll) {
  std::size_t fullBytes = 0, incBytes = 0;
  ASSERT_TRUE(poll(&fullBytes));
  EXPECT_EQ(errors, (std::vector<std::int64_t>{-1}));
  EXPECT_EQ(params.lastUpdate.load(), serverClock.load());
  EXPECT_EQ(params.feedRate.load(), 60);
  const auto fleet = server->withSimulation([](tdw::Simulation& s) { return s.vessels(); });
  const auto atons = server->withSimulation([](tdw::Simulation& s) { return s.atons(); });
  ASSERT_EQ(store->GetCount(), static_cast<int>(fleet.size()));
  EXPECT_EQ(store->GetAtons().size(), atons.size());
  int sarts = 0;
  for (const auto& v : fleet) {
    const CVessel* c = store->Find(v.mmsi);
    ASSERT_NE(c, nullptr) << v.mmsi;
    EXPECT_NEAR(c->GetLat(), v.lat, 1.0 / 600000) << v.mmsi;
    EXPECT_NEAR(c->GetLon(), v.lon, 1.0 / 600000) << v.mmsi;
    EXPECT_EQ(c->satellite, v.satellite);
    EXPECT_EQ(c->reportTime, serverClock.load() - tdw::AgeMinutes(v.reportTime, serverClock) * 60);
    if (v.sart) {
      ++sarts;
      EXPECT_EQ(c->Name(), v.navStatus == 14 ? "SART ACTIVE" : "SART TEST");
      continue;
    }
    EXPECT_EQ(c->Name().toStdString(), v.name);
    EXPECT_EQ(c->IMO, v.imo);
    EXPECT_EQ(c->shipType, v.shipType);
    EXPECT_EQ(c->dimA + c->dimB, v.dimA + v.dimB);
    EXPECT_EQ(c->dimC + c->dimD, v.dimC + v.dimD);
    EXPECT_EQ(c->DestPort().toStdString(), v.destPort);
    EXPECT_EQ(c->eta, v.eta == 0 ? 0xFFFFF : static_cast<std::int32_t>(v.eta));
    EXPECT_NEAR(c->GetSpeed(), v.speed, 0.051);
  }
  EXPECT_EQ(sarts, 1);  // index 17 of 400

  // Two minutes later only what moved comes again, as positions.
  serverClock += 120;
  ASSERT_TRUE(poll(&incBytes));
  EXPECT_LT(incBytes, fullBytes / 2);
  EXPECT_EQ(store->snapshotCounter, 2u);
  const auto later = server->withSimulation([](tdw::Simulation& s) { return s.vessels(); });
  int moved = 0;
  for (const auto& v : later) {
    const CVessel* c = store->Find(v.mmsi);
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(c->GetLat(), v.lat, 1.0 / 600000) << v.mmsi;
    moved += std::fabs(c->GetLat() - fleet[&v - &later[0]].lat) > 1e-9;
  }
  EXPECT_GT(moved, 100);
}

TEST_F(StandIn, AccountsAreCheckedOnEveryRequest) {
  const struct {
    const char* user;
    const char* key;
    std::int64_t code;
    const char* infoError;
  } cases[] = {
      {"nobody", tdw::build::UserKey, 1, "INVALID_USERNAME"},
      {"demo", "wrong key", 1, "INVALID_USERNAME"},
      {"Demo", tdw::build::UserKey, 1, "INVALID_USERNAME"},
      {"stopped", tdw::build::UserKey, 5, "BLOCKED_ACCOUNT"},
      {"elsewhere", tdw::build::UserKey, 3, "INVALID_IP"},
  };
  for (const auto& c : cases) {
    errors.clear();
    params.userName = QString::fromLatin1(c.user);
    params.userKey = QString::fromLatin1(c.key);
    params.feedKeyByte = FeedKeyByteFor(params.userKey);
    EXPECT_FALSE(poll()) << c.user;
    EXPECT_EQ(errors, (std::vector<std::int64_t>{c.code})) << c.user;
    EXPECT_EQ(store->GetCount(), 0);
    cJSON* q = cJSON_CreateObject();
    cJSON_AddNumberToObject(q, "IMO_MMSI", 1);
    cJSON* reply = query(rkShipSearch, q);
    ASSERT_NE(reply, nullptr) << c.user;
    EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(reply, "error")), c.infoError);
    cJSON_Delete(reply);
  }
}

TEST_F(StandIn, VesselSearch) {
  const auto fleet = server->withSimulation([](tdw::Simulation& s) { return s.vessels(); });
  const tdw::SimVessel* ship = nullptr;
  for (const auto& v : fleet)
    if (v.imo && !ship) ship = &v;
  ASSERT_NE(ship, nullptr);
  auto hitsOf = [](cJSON* reply) {
    std::vector<std::tuple<double, double, std::string>> hits;
    const cJSON* a = cJSON_GetObjectItem(reply, "imo_array");
    for (const cJSON* h = a ? a->child : nullptr; h; h = h->next)
      hits.emplace_back(cJSON_GetArrayItem(h, 0)->valuedouble, cJSON_GetArrayItem(h, 1)->valuedouble,
                        cJSON_GetArrayItem(h, 2)->valuestring);
    cJSON_Delete(reply);
    return hits;
  };
  const auto byImo = hitsOf(SearchVesselOnServer(ship->imo, ""));
  ASSERT_EQ(byImo.size(), 1u);
  EXPECT_EQ(byImo[0], std::make_tuple(double(ship->imo), double(ship->mmsi), ship->name));
  EXPECT_EQ(hitsOf(SearchVesselOnServer(ship->mmsi, "")), byImo);
  EXPECT_TRUE(hitsOf(SearchVesselOnServer(123, "")).empty());

  const std::string word = ship->name.substr(0, ship->name.find(' '));
  const auto byName = hitsOf(SearchVesselOnServer(0, QString::fromStdString(word).toLower()));
  std::size_t expected = 0;
  for (const auto& v : fleet) expected += !v.sart && v.name.find(word) != std::string::npos;
  EXPECT_EQ(byName.size(), std::min<std::size_t>(expected, 100));
  for (const auto& h : byName) EXPECT_NE(std::get<2>(h).find(word), std::string::npos);

  cJSON* reply = query(99, cJSON_CreateObject());
  ASSERT_NE(reply, nullptr);
  EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(reply, "error")), "Unknown query type");
  cJSON_Delete(reply);
}

// A text with separators is the viewer's pattern: the server finds what the viewer finds among the
// vessels it received, whichever separator is typed.
TEST_F(StandIn, VesselSearchTakesTheSeparatorsAsThePattern) {
  const auto fleet = server->withSimulation([](tdw::Simulation& s) { return s.vessels(); });
  const tdw::SimVessel* ship = nullptr;
  for (const auto& v : fleet)
    if (!v.sart && v.name.find(' ') != std::string::npos && !ship) ship = &v;
  ASSERT_NE(ship, nullptr);
  const std::string first = ship->name.substr(0, ship->name.find(' '));
  const std::string last = ship->name.substr(ship->name.rfind(' ') + 1);
  auto namesOf = [](cJSON* reply) {
    std::multiset<std::string> names;
    const cJSON* a = cJSON_GetObjectItem(reply, "imo_array");
    for (const cJSON* h = a ? a->child : nullptr; h; h = h->next) names.insert(cJSON_GetArrayItem(h, 2)->valuestring);
    cJSON_Delete(reply);
    return names;
  };
  std::vector<std::string> expected;
  for (const auto& v : fleet)
    if (!v.sart && v.name.find(first) != std::string::npos &&
        v.name.find(last, v.name.find(first) + first.size()) != std::string::npos)
      expected.push_back(v.name);
  std::sort(expected.begin(), expected.end());
  if (expected.size() > 100) expected.resize(100);
  const std::multiset<std::string> wanted(expected.begin(), expected.end());
  ASSERT_FALSE(wanted.empty());
  for (const char* separator : {" ", ".", ",", "-", "_", "-_. "}) {
    const std::string text = first + separator + last;
    EXPECT_EQ(namesOf(SearchVesselOnServer(0, QString::fromStdString(text).toLower())), wanted) << text;
  }
  // Separators alone are no pattern that finds everything.
  EXPECT_TRUE(namesOf(SearchVesselOnServer(0, QStringLiteral(".-_"))).empty());
}

TEST_F(StandIn, LivePositionsForASubscribedView) {
  ASSERT_TRUE(poll());
  tdw::UdpClient udp(static_cast<std::uint16_t>(server->udpPort()));
  udp.setHost(params.serverHost.get().toStdString());
  LiveSubscription live;
  const wire::LiveBounds world{80 * 600000, -80 * 600000, 180 * 600000 - 1, -180 * 600000};
  // A zoomed-in view (10 degrees at most) around a vessel that reports by radio.
  const auto ships = server->withSimulation([](tdw::Simulation& s) { return s.vessels(); });
  const auto first = std::find_if(ships.begin(), ships.end(), [](const auto& v) { return !v.satellite && std::abs(v.lat) < 80; });
  ASSERT_NE(first, ships.end());
  const std::int32_t lat0 = tdw::WireDegrees(first->lat), lon0 = tdw::WireDegrees(std::clamp(first->lon, -174.0, 174.0));
  const wire::LiveBounds europe{lat0 + 5 * 600000, lat0 - 5 * 600000, lon0 + 5 * 600000, lon0 - 5 * 600000};

  // A name without an account subscribes nothing.
  const auto strangerPacket = wire::UdpSubscribePacket(world, "nobody");
  ASSERT_TRUE(udp.send(strangerPacket.data(), strangerPacket.size()));
  ASSERT_TRUE(server->waitForUdpPackets(1, tdw::test::scaled(std::chrono::seconds(10))));
  EXPECT_EQ(server->subscriberCount(), 0u);

  const auto packet = live.Subscribe(europe, UserName8bit(params.userName));
  ASSERT_TRUE(packet.has_value());
  ASSERT_TRUE(udp.send(packet->data(), packet->size()));
  const auto keepAlive = wire::UdpControlPacket(wire::UdpKeepAlive, "demo");
  ASSERT_TRUE(udp.send(keepAlive.data(), keepAlive.size()));  // as the viewer does: its address is there
  ASSERT_TRUE(server->waitForUdpPackets(3, tdw::test::scaled(std::chrono::seconds(10))));
  EXPECT_EQ(server->subscriberCount(), 1u);
  serverClock += 60;
  const auto fleetBefore = server->withSimulation([](tdw::Simulation& s) { return s.vessels(); });
  std::set<std::uint32_t> inView;
  for (const auto& v : fleetBefore)
    if (!v.satellite && tdw::WireDegrees(v.lat) >= europe.south && tdw::WireDegrees(v.lat) <= europe.north &&
        tdw::WireDegrees(v.lon) >= europe.west && tdw::WireDegrees(v.lon) <= europe.east)
      inView.insert(v.mmsi);
  const std::size_t sent = server->pumpLive();
  ASSERT_EQ(sent, inView.size());
  ASSERT_GT(sent, 0u);

  std::uint8_t buf[wire::UdpReceiveBufferSize];
  std::size_t received = 0, updated = 0;
  while (received < sent) {
    const int n = udp.receive(buf, sizeof buf, tdw::test::scaledMs(5000));
    ASSERT_GT(n, 0);
    ++received;
    CVessel r;
    ASSERT_TRUE(DecodeUdpPosition(buf, static_cast<std::size_t>(n), r));
    EXPECT_EQ(inView.count(r.MMSI), 1u) << r.MMSI;
    if (store->Update(r.MMSI, r, false)) ++updated;
  }
  EXPECT_EQ(updated, received);
  const auto fleet = server->withSimulation([](tdw::Simulation& s) { return s.vessels(); });
  for (const auto& v : fleet) {
    if (!inView.count(v.mmsi)) continue;
    EXPECT_NEAR(store->Find(v.mmsi)->GetLat(), v.lat, 1.0 / 600000) << v.mmsi;
    EXPECT_EQ(store->Find(v.mmsi)->age, 0);
  }
  // Only what moved since goes out next time.
  EXPECT_EQ(server->pumpLive(), 0u);

  ASSERT_TRUE(udp.send(keepAlive.data(), keepAlive.size()));
  const auto stop = wire::UdpControlPacket(wire::UdpStop, "demo");
  ASSERT_TRUE(udp.send(stop.data(), stop.size()));
  ASSERT_TRUE(server->waitForUdpPackets(5, tdw::test::scaled(std::chrono::seconds(10))));
  EXPECT_EQ(server->subscriberCount(), 0u);
  serverClock += 60;
  EXPECT_EQ(server->pumpLive(), 0u);
  // After a stop the same view is subscribed again.
  live.Forget();
  EXPECT_TRUE(live.Subscribe(world, "demo").has_value());
}

// Transponders report at moments of their own: after the first burst of a new view, the reports of one
// step of the fleet go out spread over the seconds of the step, each vessel once.
TEST_F(StandIn, LiveReportsOfAStepAreSpreadOverItsSeconds) {
  ASSERT_TRUE(poll());
  tdw::UdpClient udp(static_cast<std::uint16_t>(server->udpPort()));
  udp.setHost(params.serverHost.get().toStdString());
  const auto ships = server->withSimulation([](tdw::Simulation& s) { return s.vessels(); });
  const auto first = std::find_if(ships.begin(), ships.end(),
                                  [](const auto& v) { return !v.satellite && v.speed > 5 && std::abs(v.lat) < 80; });
  ASSERT_NE(first, ships.end());
  const std::int32_t lat0 = tdw::WireDegrees(first->lat), lon0 = tdw::WireDegrees(std::clamp(first->lon, -174.0, 174.0));
  const auto packet = wire::UdpSubscribePacket({lat0 + 5 * 600000, lat0 - 5 * 600000, lon0 + 5 * 600000, lon0 - 5 * 600000},
                                               UserName8bit(params.userName));
  ASSERT_TRUE(udp.send(packet.data(), packet.size()));
  const auto keepAlive = wire::UdpControlPacket(wire::UdpKeepAlive, "demo");
  ASSERT_TRUE(udp.send(keepAlive.data(), keepAlive.size()));
  ASSERT_TRUE(server->waitForUdpPackets(2, tdw::test::scaled(std::chrono::seconds(10))));
  ASSERT_EQ(server->subscriberCount(), 1u);
  ASSERT_GT(server->pumpLive(), 0u);  // the new view's burst
  std::uint8_t buf[wire::UdpReceiveBufferSize];
  while (udp.receive(buf, sizeof buf, 200) > 0) {
  }

  // One pump a second through two steps of the fleet.
  std::map<std::uint32_t, int> sentTimes;  // per vessel
  int secondsWithReports = 0;
  for (std::uint32_t second = 0; second < 2 * tdw::Simulation::StepSeconds; ++second) {
    serverClock += 1;
    const std::size_t sent = server->pumpLive();
    secondsWithReports += sent > 0;
    for (std::size_t i = 0; i < sent; ++i) {
      const int n = udp.receive(buf, sizeof buf, tdw::test::scaledMs(5000));
      ASSERT_GT(n, 0);
      CVessel r;
      ASSERT_TRUE(DecodeUdpPosition(buf, static_cast<std::size_t>(n), r));
      ++sentTimes[r.MMSI];
    }
  }
  // All at once would be two seconds with reports, one a step.
  ASSERT_GE(sentTimes.size(), 3u);
  EXPECT_GT(secondsWithReports, 2) << "reports of " << sentTimes.size() << " vessels";
  for (const auto& [mmsi, times] : sentTimes) EXPECT_LE(times, 2) << mmsi;  // once a step at most
}

// The datagrams carry only an account name; a subscription needs that account's key to have come from the
// same address by HTTP lately, and one subscription asks for a zoomed-in view at most.
TEST_F(StandIn, LiveSubscriptionNeedsTheKeyFromTheSameAddressAndABoundedView) {
  const wire::LiveBounds view{50 * 600000, 45 * 600000, 5 * 600000, 0};
  std::vector<std::unique_ptr<tdw::UdpClient>> sockets;
  std::size_t handled = 0;
  auto subscribe = [&](const wire::LiveBounds& bounds, const std::string& name) {
    sockets.push_back(std::make_unique<tdw::UdpClient>(static_cast<std::uint16_t>(server->udpPort())));
    sockets.back()->setHost(params.serverHost.get().toStdString());
    const auto packet = wire::UdpSubscribePacket(bounds, name);
    EXPECT_TRUE(sockets.back()->send(packet.data(), packet.size()));
    EXPECT_TRUE(server->waitForUdpPackets(++handled, tdw::test::scaled(std::chrono::seconds(10))));
    return server->subscriberCount();
  };
  // The name alone, from an address that never showed the key: nothing is subscribed, nothing sent.
  EXPECT_EQ(subscribe(view, "demo"), 0u);
  serverClock += 60;
  EXPECT_EQ(server->pumpLive(), 0u);
  // A wrong key proves nothing.
  params.userKey = QStringLiteral("wrong");
  params.feedKeyByte = FeedKeyByteFor(params.userKey);
  poll();
  EXPECT_EQ(subscribe(view, "demo"), 0u);
  // With the key shown by a snapshot request, the same datagram subscribes.
  params.userKey = QString::fromLatin1(tdw::build::UserKey);
  params.feedKeyByte = FeedKeyByteFor(params.userKey);
  ASSERT_TRUE(poll());
  EXPECT_EQ(subscribe(view, "demo"), 1u);
  // The key of one account authorises no other.
  EXPECT_EQ(subscribe(view, "elsewhere"), 1u);
  // Views larger than a zoomed-in chart, or upside down, are refused.
  const wire::LiveBounds tooLarge[] = {
      {80 * 600000, -80 * 600000, 180 * 600000 - 1, -180 * 600000},
      {60 * 600000, 45 * 600000, 5 * 600000, 0},
      {50 * 600000, 45 * 600000, 5 * 600000, -8 * 600000},
      {45 * 600000, 50 * 600000, 5 * 600000, 0},
      {95 * 600000, 88 * 600000, 5 * 600000, 0},
  };
  for (const auto& b : tooLarge) EXPECT_EQ(subscribe(b, "demo"), 1u);
  // A view across the date line is fine; one address holds at most four subscriptions.
  EXPECT_EQ(subscribe({10 * 600000, 5 * 600000, -178 * 600000, 178 * 600000}, "demo"), 2u);
  EXPECT_EQ(subscribe(view, "demo"), 3u);
  EXPECT_EQ(subscribe(view, "demo"), 4u);
  EXPECT_EQ(subscribe(view, "demo"), 4u);
}

// A server with the account's key proven from this address, the busiest view a zoomed-in chart can show, the
// radio vessels in it, and a UDP client that subscribes to it.
struct LiveRig {
  explicit LiveRig(DataServer::Options o) : server(std::move(o)) {}

  void start() {
    ASSERT_TRUE(server.start()) << server.errorText();
    tdw::HttpClient http;
    std::string body;
    ASSERT_TRUE(http.get("http://" + server.hostPort() + wire::SnapshotScript + "?username=demo&userkey=" +
                             tdw::build::UserKey + "&randkey=1&winver=x&lastupdate=0&staticupdate=0&map=x&proxy=&&satdelay=0",
                         body));
    const auto fleet = server.withSimulation([](tdw::Simulation& s) { return s.vessels(); });
    std::map<std::pair<int, int>, int> perSquare;
    for (const auto& v : fleet)
      if (!v.satellite && std::abs(v.lat) < 80 && std::abs(v.lon) < 170)
        ++perSquare[{static_cast<int>(std::floor(v.lat / 10)), static_cast<int>(std::floor(v.lon / 10))}];
    const auto busiest = std::max_element(perSquare.begin(), perSquare.end(),
                                          [](const auto& a, const auto& b) { return a.second < b.second; });
    const std::int32_t south = busiest->first.first * 10 * 600000, west = busiest->first.second * 10 * 600000;
    view = {south + 10 * 600000 - 1, south, west + 10 * 600000 - 1, west};
    for (const auto& v : fleet) {
      const std::int32_t lat = tdw::WireDegrees(v.lat), lon = tdw::WireDegrees(v.lon);
      if (!v.satellite && v.reportTime != 0 && lat >= view.south && lat <= view.north && lon >= view.west &&
          lon <= view.east)
        inView.insert(v.mmsi);
    }
    udp = std::make_unique<tdw::UdpClient>(static_cast<std::uint16_t>(server.udpPort()));
    udp->setHost(server.options().host);
  }

  void send(const std::vector<std::uint8_t>& d) {
    ASSERT_TRUE(udp->send(d.data(), d.size()));
    ASSERT_TRUE(server.waitForUdpPackets(++handled, tdw::test::scaled(std::chrono::seconds(10))));
  }
  // A subscription whose address is there (the keep-alive that the viewer sends).
  void subscribe(const wire::LiveBounds& bounds) {
    send(wire::UdpSubscribePacket(bounds, "demo"));
    send(wire::UdpControlPacket(wire::UdpKeepAlive, "demo"));
  }
  // The vessels of the positions that arrive, `count` of them.
  std::set<std::uint32_t> receive(std::size_t count) {
    std::set<std::uint32_t> got;
    std::uint8_t buf[wire::UdpReceiveBufferSize];
    for (std::size_t i = 0; i < count; ++i) {
      const int n = udp->receive(buf, sizeof buf, tdw::test::scaledMs(5000));
      if (n <= 0) break;
      CVessel r;
      if (DecodeUdpPosition(buf, static_cast<std::size_t>(n), r)) got.insert(r.MMSI);
    }
    return got;
  }

  DataServer server;
  wire::LiveBounds view{};
  std::set<std::uint32_t> inView;
  std::unique_ptr<tdw::UdpClient> udp;
  std::size_t handled = 0;
};

// A forged sender address must not turn the live port into an amplifier. A subscription draws a few times its
// own size until a second datagram from its address shows the address is there; then the view goes out
// whole, and what the address draws in all stays bounded however often it subscribes.
TEST(LiveAmplification, ASubscriptionDrawsLittleUntilItsAddressShowsItIsThere) {
  std::atomic<std::uint32_t> clock{1700000000u};
  LiveRig rig(tdw::test::standInOptions(20000, 7, [&] { return clock.load(); }));
  ASSERT_NO_FATAL_FAILURE(rig.start());
  ASSERT_GT(rig.inView.size(), 200u);
  const wire::LiveBounds view = rig.view;
  const auto subscribe = wire::UdpSubscribePacket(view, "demo");
  ASSERT_EQ(subscribe.size(), 21u);
  rig.send(subscribe);
  ASSERT_EQ(rig.server.subscriberCount(), 1u);
  // A single subscription: at most three times its 21 bytes, in this round and the next.
  std::size_t unproven = rig.server.pumpLive();
  clock += 60;
  unproven += rig.server.pumpLive();
  EXPECT_LE(unproven * wire::UdpPositionSize, 3 * subscribe.size());
  EXPECT_GT(unproven, 0u);
  // The keep-alive shows the address is there: the view goes out, as much as one burst holds.
  rig.send(wire::UdpControlPacket(wire::UdpKeepAlive, "demo"));
  const auto start = std::chrono::steady_clock::now();
  std::size_t drawn = rig.server.pumpLive();
  EXPECT_GT(drawn, 200u);
  // A new view every round draws no more than the burst and the rate allow.
  for (int round = 0; round < 20; ++round) {
    rig.send(wire::UdpSubscribePacket({view.north, view.south, view.east - round, view.west}, "demo"));
    clock += 1;
    drawn += rig.server.pumpLive();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LE(static_cast<double>(drawn), 500 + 100 * seconds + 1) << "in " << seconds << " s";
}

// An address's budget outlives its subscriptions: a stop and a new subscription draw on what is left of it,
// not on a fresh burst, however often they follow each other.
TEST(LiveBudget, AStopAndANewSubscriptionGetNoFreshBurst) {
  std::atomic<std::uint32_t> clock{1700000000u};
  LiveRig rig(tdw::test::standInOptions(20000, 7, [&] { return clock.load(); }));
  ASSERT_NO_FATAL_FAILURE(rig.start());
  ASSERT_GT(rig.inView.size(), 200u);
  const auto start = std::chrono::steady_clock::now();
  std::size_t drawn = 0;
  for (int round = 0; round < 10; ++round) {
    rig.subscribe(rig.view);
    clock += 1;
    drawn += rig.server.pumpLive();
    rig.send(wire::UdpControlPacket(wire::UdpStop, "demo"));
    ASSERT_EQ(rig.server.subscriberCount(), 0u);
    clock += 1;
    drawn += rig.server.pumpLive();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GT(drawn, 200u);
  EXPECT_LE(static_cast<double>(drawn), 500 + 100 * seconds + 1) << "in " << seconds << " s";
}

// What the budget cuts from a round goes out in the rounds after it: a new view whose vessels outnumber a
// round's share arrives whole over a few rounds, each vessel once.
TEST(LiveBudget, PositionsCutByTheBudgetGoOutInTheNextRounds) {
  std::atomic<std::uint32_t> clock{1700000000u};
  DataServer::Options o = tdw::test::standInOptions(20000, 7, [&] { return clock.load(); });
  o.liveBurstDatagrams = 40;
  o.liveDatagramsPerSecond = 1e9;  // a whole share every round, whenever it comes
  LiveRig rig(std::move(o));
  ASSERT_NO_FATAL_FAILURE(rig.start());
  ASSERT_GT(rig.inView.size(), 120u);
  rig.subscribe(rig.view);
  std::set<std::uint32_t> got;
  std::size_t rounds = 0, drawn = 0;
  // The server clock stands still: nothing but the new view's first positions is due.
  while (rounds < rig.inView.size() / 40 + 2) {
    const std::size_t sent = rig.server.pumpLive();
    ++rounds;
    EXPECT_LE(sent, 40u);
    const auto arrived = rig.receive(sent);
    got.insert(arrived.begin(), arrived.end());
    drawn += sent;
    if (sent == 0) break;
  }
  EXPECT_EQ(got, rig.inView);
  EXPECT_EQ(drawn, rig.inView.size());  // none twice
}

TEST(Simulation, DeterministicPlausibleAndAtSea) {
  tdw::LandMask land;
  const auto file = tdw::LandMask::defaultFile();
  const bool haveLand = !file.empty() && land.loadFile(file);
  if (haveLand) {
    EXPECT_GT(land.landFraction(), 0.2);
    EXPECT_LT(land.landFraction(), 0.4);
    EXPECT_TRUE(land.isLand(48.86, 2.35));     // Paris
    EXPECT_TRUE(land.isLand(-25.0, 135.0));    // inside Australia
    EXPECT_FALSE(land.isLand(30.0, -40.0));    // North Atlantic
    EXPECT_FALSE(land.isLand(-40.0, -120.0));  // South Pacific
  }
  tdw::Simulation::Options o;
  o.vesselCount = 20000;
  o.seed = 42;
  o.startTime = 1700000000u;
  o.land = haveLand ? &land : nullptr;
  tdw::Simulation a(o), b(o);
  a.advanceTo(o.startTime + 3600);
  b.advanceTo(o.startTime + 1800);
  b.advanceTo(o.startTime + 3600);
  ASSERT_EQ(a.vessels().size(), 20000u);
  std::set<std::uint32_t> mmsis;
  int satellite = 0, sart = 0, withImo = 0;
  for (std::size_t i = 0; i < a.vessels().size(); ++i) {
    const auto& v = a.vessels()[i];
    const auto& w = b.vessels()[i];
    ASSERT_EQ(v.mmsi, w.mmsi);
    ASSERT_EQ(v.name, w.name);
    ASSERT_DOUBLE_EQ(v.lat, w.lat);
    ASSERT_DOUBLE_EQ(v.lon, w.lon);
    EXPECT_TRUE(mmsis.insert(v.mmsi).second);
    if (haveLand) {
      EXPECT_TRUE(a.atSea(v.lat, v.lon)) << v.mmsi << " " << v.lat << " " << v.lon;
    }
    satellite += v.satellite;
    sart += v.sart;
    if (v.imo) {
      ++withImo;
      std::uint32_t x = v.imo / 10, sum = 0;
      for (int wgt = 2; wgt <= 7; ++wgt, x /= 10) sum += (x % 10) * wgt;
      EXPECT_EQ(sum % 10, v.imo % 10) << v.imo;
      EXPECT_GE(v.imo, 1000000u);
      EXPECT_LE(v.imo, 9999999u);
    }
    if (!v.sart) {
      const std::uint32_t mid = v.mmsi / 1000000;
      EXPECT_TRUE(mid >= 200 && mid <= 799) << v.mmsi;
      EXPECT_FALSE(v.destPort.empty());
      EXPECT_GT(v.dimA + v.dimB, 0);
      EXPECT_LE(v.name.size(), 20u);
      EXPECT_LE(v.callSign.size(), 7u);
      EXPECT_LT(v.course, 360.0);
    } else {
      EXPECT_TRUE(IsSartMmsi(v.mmsi));
    }
  }
  EXPECT_GT(satellite, 400);
  EXPECT_EQ(sart, 3);
  EXPECT_GT(withImo, 10000);
  EXPECT_FALSE(a.atons().empty());
  o.seed = 43;
  tdw::Simulation c(o);
  EXPECT_NE(c.vessels()[0].mmsi, a.vessels()[0].mmsi);
}

TEST(SnapshotWriter, CountsArePatchedAndSectionsFollowInOrder) {
  tdw::SimVessel v;
  v.mmsi = 244000001;
  v.reportTime = 1000;
  v.lat = 52;
  v.lon = 4;
  tdw::SnapshotWriter w("RATE(60)RATE", "");
  w.beginPositions();
  w.addPosition(v, 1000 + 3 * 3600);  // 180 minutes: counted in 5-minute units
  w.beginFull();
  w.addFull(v, 1000);
  w.addFull(v, 1000);
  const std::string s = w.finish();
  const std::size_t at = std::string("RATE(60)RATE").size() + 2;
  auto u32 = [&](std::size_t p) {
    return std::uint32_t(std::uint8_t(s[p])) | std::uint32_t(std::uint8_t(s[p + 1])) << 8 |
           std::uint32_t(std::uint8_t(s[p + 2])) << 16 | std::uint32_t(std::uint8_t(s[p + 3])) << 24;
  };
  EXPECT_EQ(u32(at), 1u);
  EXPECT_EQ(u32(at + 4) >> 31, 0u);  // 180 minutes still fit one byte
  EXPECT_EQ(u32(at + 4 + 18), 2u);
  EXPECT_EQ(u32(s.size() - 4), 0u);  // no AtoNs
  const std::string err = tdw::SnapshotWriter::ErrorReply("P", "M", 5);
  EXPECT_EQ(err, std::string("P\0M\0\xFF\xFF\xFF\xFF\x05\0\0\0", 12));
}

TEST(DataServerProgram, HelpAndBadOptions) {
  const QString program = QString::fromUtf8(TDW_PROGRAM_DIR) + "/tdw-dataserver";
  QProcess p;
  p.start(program, {"--help"});
  ASSERT_TRUE(p.waitForFinished(tdw::test::scaledMs(20000)));
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_TRUE(p.readAllStandardOutput().contains("Usage: tdw-dataserver"));
  p.start(program, {"--count", "300000"});
  ASSERT_TRUE(p.waitForFinished(tdw::test::scaledMs(20000)));
  EXPECT_EQ(p.exitCode(), 2);
  p.start(program, {"--bogus"});
  ASSERT_TRUE(p.waitForFinished(tdw::test::scaledMs(20000)));
  EXPECT_EQ(p.exitCode(), 2);
}

TEST_F(StandIn, ASecondServerOnATakenPortFailsInsteadOfSharingIt) {
  DataServer::Options o;
  o.httpPort = server->httpPort();
  o.udpPort = 0;
  o.vesselCount = 10;
  o.useLand = false;
  DataServer second(o);
  EXPECT_FALSE(second.start());
  EXPECT_NE(second.errorText().find("cannot bind HTTP port"), std::string::npos) << second.errorText();
}

}  // namespace

// The viewer's HTTP clients through a real proxy: a squid from the system, started on a free loopback port
// with basic authentication, between the clients and the stand-in server. The snapshot poll, an information
// query and a tile go through it with the user's password; with a wrong one each fails at once instead of
// waiting.
#include "tile_helpers.h"

#include "core/globals.h"
#include "core/protocols.h"
#include "dataserver/dataserver.h"
#include "platform/atomicfile.h"
#include "platform/hub.h"
#include "platform/memorystream.h"
#include "support/standinserver.h"
#include "tdw_build_settings.h"
#include "support/eventwait.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kSquid = "/usr/sbin/squid";
constexpr const char* kBasicAuthHelper = "/usr/lib/squid/basic_ncsa_auth";

// A loopback port that is free now.
int freePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
  ::close(s);
  return port;
}

bool accepts(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// squid in the foreground with its own configuration, logs and password file in a temporary folder.
class Squid {
 public:
  Squid(const std::string& user, const std::string& password) {
    root_ = fs::path(dir_.path().toStdString());
    // Started by root, squid drops to its own user: that user must reach the folder.
    fs::permissions(root_, fs::perms::all);
    QProcess htpasswd;
    htpasswd.start(QStringLiteral("htpasswd"), {QStringLiteral("-b"), QStringLiteral("-c"), QStringLiteral("-m"),
                                                QString::fromStdString((root_ / "passwd").string()),
                                                QString::fromStdString(user), QString::fromStdString(password)});
    if (!htpasswd.waitForFinished(tdw::test::scaledMs(10000)) || htpasswd.exitCode() != 0) return;
    fs::permissions(root_ / "passwd", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                          fs::perms::others_read);
    port_ = freePort();
    std::ofstream(root_ / "squid.conf")
        << "http_port 127.0.0.1:" << port_ << "\n"
        << "pid_filename none\n"
        << "cache_log " << (root_ / "cache.log").string() << "\n"
        << "access_log stdio:" << (root_ / "access.log").string() << "\n"
        << "coredump_dir " << root_.string() << "\n"
        << "cache deny all\ncache_mem 1 MB\nnetdb_filename none\nshutdown_lifetime 0 seconds\n"
        << "auth_param basic program " << kBasicAuthHelper << " " << (root_ / "passwd").string() << "\n"
        << "auth_param basic children 2\nauth_param basic realm tidewise-test\n"
        << "acl authed proxy_auth REQUIRED\nhttp_access allow authed\nhttp_access deny all\n";
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QString::fromLatin1(kSquid),
                   {QStringLiteral("-N"), QStringLiteral("-f"), QString::fromStdString((root_ / "squid.conf").string())});
    const auto deadline = std::chrono::steady_clock::now() + tdw::test::scaled(30s);
    while (process_.state() != QProcess::NotRunning && std::chrono::steady_clock::now() < deadline) {
      if (accepts(port_)) {
        ready_ = true;
        return;
      }
      process_.waitForReadyRead(50);  // wakes on squid's output, else after 50 ms
    }
  }
  ~Squid() {
    process_.terminate();
    if (!process_.waitForFinished(tdw::test::scaledMs(15000))) {
      process_.kill();
      process_.waitForFinished(tdw::test::scaledMs(5000));
    }
  }
  bool ready() const { return ready_; }
  int port() const { return port_; }
  std::string accessLog() const { return tdw::readFileBytes(root_ / "access.log").value_or(std::string()); }
  // Why it did not start.
  std::string startLog() { return process_.readAll().toStdString() + tdw::readFileBytes(root_ / "cache.log").value_or(""); }

 private:
  QTemporaryDir dir_;
  fs::path root_;
  QProcess process_;
  int port_ = 0;
  bool ready_ = false;
};

class SquidProxy : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kSquid)) << "squid is not installed (scripts/packages.txt)";
    tdw::DataServer::Options o = tdw::test::standInOptions(50);
    o.accounts = {tdw::test::demoAccount()};
    server = std::make_unique<tdw::DataServer>(std::move(o));
    ASSERT_TRUE(server->start()) << server->errorText();
    params.serverHost = QString::fromStdString(server->hostPort());
    params.userName = QStringLiteral("demo");
    params.userKey = QString::fromLatin1(tdw::build::UserKey);
    params.SessionId = QStringLiteral("424242");
    params.lastUpdate = 0;
    params.staticUpdate = 0;
    proxy.set(TPROXY{});
    CreateHttpClients(true);  // the clients exist before the proxy is set, as in the running viewer
    auto& hub = tdw::MessageHub::instance();
    hub.resetForTesting();
    hub.setHandler([](const tdw::HubMessage& m) { HandleTileMessage(m); });
    cache = cacheDir.path().toStdString() + "/cache/bright_new";
  }
  void TearDown() override {
    DestroyHttpClients();
    tdw::MessageHub::instance().resetForTesting();
    server.reset();
    proxy.set(TPROXY{});
    params.serverHost = QString();
    params.userName = QString();
  }
  void useProxy(const Squid& squid, const char* password, bool basicAuth) {
    proxy.set(TPROXY{true, QStringLiteral("127.0.0.1"), squid.port(), QStringLiteral("skipper"),
                     QString::fromLatin1(password), basicAuth});
  }
  bool query() {
    ServerRequest r;
    r.url = InfoScriptUrl();
    r.body = BuildEnvelope(rkCurrentTriggers, nullptr);
    r.kind = rkCurrentTriggers;
    r.gzip = RequestKindGzip(rkCurrentTriggers);
    return ServerQuery(r) && r.output.find("error") == std::string::npos;
  }
  // One map tile of the stand-in server into a fresh cache; true when it was saved.
  bool tile() {
    fs::remove_all(cache);
    TTileDownloadOptions options;
    options.retryDelay = 1ms;
    TOSMRender renderer(QString::fromStdString(cache), QString::fromStdString("http://" + server->hostPort() + "/bright/"),
                        0, &proxy, options);
    renderer.downloader->RequestTile(renderer.baseAddress.toStdString(), 1, 2, 1);
    EXPECT_TRUE(renderer.downloader->WaitUntilIdle(tdw::test::scaled(60s)));
    return fs::exists(TileCachePath(cache, 2, 1, 1));
  }

  std::unique_ptr<tdw::DataServer> server;
  QTemporaryDir cacheDir;
  std::string cache;
};

TEST_F(SquidProxy, SnapshotQueryAndTileGoThroughItWithTheUsersPassword) {
  Squid squid("skipper", "s3cret");
  ASSERT_TRUE(squid.ready()) << squid.startLog();
  for (const bool preemptive : {true, false}) {  // credentials sent at once, or when the proxy asks
    useProxy(squid, "s3cret", preemptive);
    tdw::MemoryStream snapshot;
    EXPECT_TRUE(FetchSnapshot(snapshot)) << preemptive;
    EXPECT_GT(snapshot.size(), 0) << preemptive;
    EXPECT_TRUE(query()) << preemptive;
    EXPECT_TRUE(tile()) << preemptive;
  }
  const std::string log = squid.accessLog();
  const std::string host = "http://" + server->hostPort();
  EXPECT_NE(log.find("GET " + host + "/cgi-bin/dynamic617.cgi"), std::string::npos) << log;
  EXPECT_NE(log.find("POST " + host + "/info617.php skipper"), std::string::npos) << log;
  EXPECT_NE(log.find("GET " + host + "/bright/2/1/1.png skipper"), std::string::npos) << log;
}

TEST_F(SquidProxy, AWrongPasswordFailsEveryRequestWithoutWaiting) {
  Squid squid("skipper", "s3cret");
  ASSERT_TRUE(squid.ready()) << squid.startLog();
  useProxy(squid, "wrong", true);
  tdw::MemoryStream snapshot;
  EXPECT_FALSE(FetchSnapshot(snapshot));
  EXPECT_EQ(snapshot.size(), 0);
  EXPECT_FALSE(query());
  EXPECT_FALSE(tile());
  EXPECT_NE(squid.accessLog().find("TCP_DENIED/407"), std::string::npos) << squid.accessLog();
  // The same clients work again once the password is right: the failure left nothing behind.
  useProxy(squid, "s3cret", true);
  EXPECT_TRUE(FetchSnapshot(snapshot));
  EXPECT_TRUE(query());
}

}  // namespace

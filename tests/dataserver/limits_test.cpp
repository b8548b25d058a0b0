// The stand-in server under hostile HTTP clients: coded, oversized and endless requests, clients that send or
// read one byte at a time. Each runs against a server on free loopback ports.
#include "dataserver/dataserver.h"

#include "core/wire.h"
#include "platform/gzip.h"
#include "platform/httpclient.h"
#include "platform/leakcheck.h"
#include "support/fake_update_server.h"
#include "support/eventwait.h"
#include "support/standinserver.h"
#include "tdw_build_settings.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <atomic>
#include <fstream>
#include <functional>
#include <chrono>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A search by name in the information script, with the demo account.
std::string searchEnvelope() {
  return std::string("{\"username\":\"") + tdw::build::DefaultUser + "\",\"userkey\":\"" + tdw::build::UserKey +
         "\",\"query_type\":1,\"query\":{\"NAME\":\"A\"}}";
}

// One raw TCP connection to the server.
class RawConnection {
 public:
  // from: the loopback address to send from (all of 127/8 is this machine), in host order.
  explicit RawConnection(int port, std::uint32_t from = INADDR_LOOPBACK) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    source.sin_addr.s_addr = htonl(from);
    if (from != INADDR_LOOPBACK) ::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }
  int fd() const { return fd_; }

  // False once the server has closed the connection.
  bool send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  // What arrives until the server closes the connection or `within` passes; `closed` tells which.
  std::string receive(std::chrono::milliseconds within, bool* closed = nullptr) {
    std::string out;
    const auto end = Clock::now() + within;
    if (closed) *closed = false;
    while (Clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0))) != 1) break;
      char buf[65536];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        if (closed) *closed = true;
        break;
      }
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

std::string statusOf(const std::string& reply) { return reply.substr(0, std::min<std::size_t>(reply.find("\r\n"), 12)); }

class HostileClients : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(updateDir.isValid());
    tdw::DataServer::Options o = tdw::test::standInOptions(50);
    o.updateFolder = tdw::test::pathOf(updateDir);
    // The limits scale with the waits below, so that a loaded machine keeps their order.
    o.httpLimits.requestDeadline = tdw::test::scaled(1500ms);
    o.httpLimits.writeIdle = tdw::test::scaled(1000ms);
    server = std::make_unique<tdw::DataServer>(o);
    ASSERT_TRUE(server->start()) << server->errorText();
  }

  // A search through the viewer's own client: the server still answers everyone else.
  bool searchAnswers(std::chrono::milliseconds within) {
    within = tdw::test::scaled(within);
    tdw::HttpClient client;
    client.setReadTimeoutMs(within.count());
    client.setConnectTimeoutMs(within.count());
    std::string body;
    const auto start = Clock::now();
    const bool ok = client.post("http://" + server->hostPort() + tdw::wire::InfoScript, searchEnvelope(), body);
    return ok && !body.empty() && Clock::now() - start < within;
  }

  std::string requestHead(const std::string& extra) const {
    return std::string("POST ") + tdw::wire::InfoScript + " HTTP/1.1\r\nHost: " + server->hostPort() + "\r\n" + extra +
           "\r\n";
  }

  QTemporaryDir updateDir;
  std::unique_ptr<tdw::DataServer> server;
};

TEST_F(HostileClients, CodedOversizedAndEndlessRequestsAreRefusedBeforeTheyAreRead) {
  // 20 MB of zeros, gzip-coded into a few kilobytes: the server must not inflate it.
  const std::string bomb = tdw::gzip(std::string(20 * 1024 * 1024, '\0'), 9);
  std::string manyHeaders;
  for (int i = 0; i < 2000; ++i) manyHeaders += "X-Filler-" + std::to_string(i) + ": " + std::string(60, 'x') + "\r\n";
  const struct {
    const char* what;
    std::string bytes;
    const char* status;
  } cases[] = {
      {"gzip-coded body",
       requestHead("Content-Encoding: gzip\r\nContent-Length: " + std::to_string(bomb.size()) + "\r\n") + bomb,
       "HTTP/1.1 415"},
      {"300 MB body announced, none sent", requestHead("Content-Length: 300000000\r\n"), "HTTP/1.1 413"},
      {"chunked body without end", requestHead("Transfer-Encoding: chunked\r\n") + "ffffff\r\nabc", "HTTP/1.1 411"},
      {"140 KB of header lines", requestHead(manyHeaders), "HTTP/1.1 431"},
      {"head without end", "GET / HTTP/1.1\r\n" + std::string(200000, 'a'), "HTTP/1.1 431"},
      {"two lengths", requestHead("Content-Length: 2\r\nContent-Length: 3\r\n") + "{}", "HTTP/1.1 400"},
  };
  for (const auto& c : cases) {
    RawConnection conn(server->httpPort());
    ASSERT_TRUE(conn.connected()) << c.what;
    conn.send(c.bytes);  // may fail part-way once the server has refused and closed
    bool closed = false;
    const std::string reply = conn.receive(tdw::test::scaled(5000ms), &closed);
    EXPECT_EQ(statusOf(reply), c.status) << c.what;
    EXPECT_TRUE(closed) << c.what;
  }
  EXPECT_TRUE(searchAnswers(5000ms));

  // An envelope of ordinary size, sent plainly, still works through a raw connection.
  RawConnection plain(server->httpPort());
  ASSERT_TRUE(plain.send(requestHead("Content-Length: " + std::to_string(searchEnvelope().size()) + "\r\n") + searchEnvelope()));
  EXPECT_EQ(statusOf(plain.receive(tdw::test::scaled(5000ms))), "HTTP/1.1 200");
}

TEST_F(HostileClients, SlowSendersHoldNoWorkerAndAreCutOff) {
  // Twice as many connections as workers, each sending its head one byte every 200 ms.
  const std::string head = "GET " + std::string(tdw::wire::SnapshotScript) + "?username=demo HTTP/1.1\r\n";
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (std::size_t i = 0; i < 4 * server->options().httpLimits.workers; ++i) {
    slow.push_back(std::make_unique<RawConnection>(server->httpPort()));
    ASSERT_TRUE(slow.back()->connected());
    slow.back()->send(head.substr(0, 1));
  }
  std::atomic<bool> stopTrickle{false};
  std::thread trickle([&] {
    for (std::size_t pos = 1; pos < head.size() && !stopTrickle; ++pos) {
      for (auto& c : slow) c->send(head.substr(pos, 1));
      const auto until = Clock::now() + 200ms;
      while (!stopTrickle && Clock::now() < until) std::this_thread::yield();
    }
  });
  struct Join {
    std::atomic<bool>& stop;
    std::thread& t;
    ~Join() {
      stop = true;
      t.join();
    }
  } join{stopTrickle, trickle};

  EXPECT_TRUE(searchAnswers(1000ms));
  // Each slow head is cut off at the request deadline with a 408, though bytes keep coming.
  for (auto& c : slow) {
    bool closed = false;
    const std::string reply = c->receive(tdw::test::scaled(5000ms), &closed);
    EXPECT_EQ(statusOf(reply), "HTTP/1.1 408");
    EXPECT_TRUE(closed);
  }
}

TEST_F(HostileClients, ReaderThatStopsReadingIsCutOff) {
  const auto files = tdw::test::pathOf(updateDir) / "updates-tdw-launcher" / "files";
  std::filesystem::create_directories(files);
  const std::size_t size = 24 * 1024 * 1024;  // far more than the socket buffers hold
  tdw::test::writeBytes(files / "big", std::string(size, 'b'));

  RawConnection reader(server->httpPort());
  const int small = 65536;
  ::setsockopt(reader.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ASSERT_TRUE(reader.send("GET /updates-tdw-launcher/files/big HTTP/1.1\r\nHost: x\r\n\r\n"));
  // While its reply is stuck, the others are served.
  EXPECT_TRUE(searchAnswers(1000ms));
  // After the write deadline the server gives up: what arrives ends well short of the file.
  const auto until = Clock::now() + tdw::test::scaled(60000ms);
  while (server->http().cutOffReplies() == 0 && Clock::now() < until) std::this_thread::yield();
  EXPECT_EQ(server->http().cutOffReplies(), 1u);
  bool closed = false;
  const std::string got = reader.receive(tdw::test::scaled(10000ms), &closed);
  EXPECT_TRUE(closed);
  EXPECT_LT(got.size(), size);
}

// The gate's budget counts what clients have sent, not what their heads promise: heads that announce bodies
// five times the budget and send a few bytes of them are all taken in, and a search is answered beside them.
TEST(GateBudget, BodiesPromisedAndNotSentTakeNoBudget) {
  tdw::DataServer::Options o = tdw::test::standInOptions(50);
  o.httpLimits.bufferedBytes = 4 * 1000 * 1000;
  o.httpLimits.requestDeadline = std::chrono::minutes(5);  // the promises wait, however slow the machine
  tdw::DataServer server(o);
  ASSERT_TRUE(server.start()) << server.errorText();
  const std::string head = std::string("POST ") + tdw::wire::InfoScript + " HTTP/1.1\r\nHost: " + server.hostPort() +
                           "\r\nContent-Length: 1000000\r\n\r\n[1,";
  std::vector<std::unique_ptr<RawConnection>> promises;
  for (int i = 0; i < 20; ++i) {
    promises.push_back(std::make_unique<RawConnection>(server.httpPort(), 0x7f000020));
    ASSERT_TRUE(promises.back()->connected());
    ASSERT_TRUE(promises.back()->send(head));
  }
  ASSERT_TRUE(tdw::test::waitUntil([&] { return server.http().accepted() >= promises.size(); }, 5000));
  tdw::HttpClient client;
  client.setReadTimeoutMs(tdw::test::scaledMs(2000));
  std::string body;
  const std::string envelope = searchEnvelope();
  EXPECT_TRUE(client.post("http://" + server.hostPort() + tdw::wire::InfoScript, envelope, body));
  EXPECT_FALSE(body.empty());
  EXPECT_EQ(server.http().refusals(), 0u);
}

// One worker, held by a long request, with more long requests waiting for it: a short request that comes
// after them is served next, not after them all, so a crowd of large bodies never keeps a search waiting.
TEST(WorkerOrder, AShortRequestGoesBeforeTheLongOnesWaiting) {
  tdw::HttpLimits limits;
  limits.workers = 1;
  tdw::BoundedHttpServer http(limits);
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  std::vector<std::string> served;  // the requests' names, in the order a worker took them
  http.Post("/work", [&](const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(mutex);
    served.push_back(req.get_param_value("name"));
    changed.wait(lock, [&] { return released; });
    res.set_content("done", "text/plain");
  });
  const int port = http.bindListening("127.0.0.1", 0);
  ASSERT_GT(port, 0);
  std::thread listening([&] { http.listen_after_bind(); });
  // However the test ends, the held worker goes on and the server stops.
  struct Ending {
    std::function<void()> run;
    ~Ending() { run(); }
  } ending{[&] {
    {
      std::lock_guard lock(mutex);
      released = true;
    }
    changed.notify_all();
    http.stopAll();
    listening.join();
  }};
  auto request = [](const std::string& name, std::size_t bodyBytes) {
    return "POST /work?name=" + name + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: " +
           std::to_string(bodyBytes) + "\r\n\r\n" + std::string(bodyBytes, 'x');
  };
  auto servedCount = [&] {
    std::lock_guard lock(mutex);
    return served.size();
  };
  const struct {
    const char* name;
    std::size_t bodyBytes;
  } sent[] = {{"long-1", 200000}, {"long-2", 200000}, {"long-3", 200000}, {"short", 300}};
  std::vector<std::unique_ptr<RawConnection>> clients;
  for (const auto& r : sent) {
    clients.push_back(std::make_unique<RawConnection>(port));
    ASSERT_TRUE(clients.back()->connected());
    ASSERT_TRUE(clients.back()->send(request(r.name, r.bodyBytes)));
    // Each waits for the worker (the first holds it) before the next is sent.
    ASSERT_TRUE(tdw::test::waitUntil([&] { return http.queuedRequests() == clients.size(); }, 10000)) << r.name;
    if (clients.size() == 1) {
      ASSERT_TRUE(tdw::test::waitUntil([&] { return servedCount() == 1; }, 10000)) << clients.back()->receive(100ms);
    }
  }
  {
    std::lock_guard lock(mutex);
    released = true;
  }
  changed.notify_all();
  for (auto& c : clients) EXPECT_NE(c->receive(tdw::test::scaled(10000ms)).find("done"), std::string::npos);
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(served, (std::vector<std::string>{"long-1", "short", "long-2", "long-3"}));
  }
}

// Room for a thousand sockets on each side, whatever the shell's soft limit.
void allowManySockets() {
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < 4096) {
    r.rlim_cur = std::min<rlim_t>(4096, r.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &r);
  }
}

// Slow clients of a few addresses (each connection sends one byte of its head and waits) fill the gate far past
// its limits; a search from another address is still answered at once, and the crowd's surplus is refused.
TEST(OneAddressPerGate, CrowdsOfOtherAddressesDoNotLockOutAnAddress) {
  allowManySockets();
  const struct {
    const char* what;
    std::size_t maxConnections, perAddress;
    std::vector<std::pair<std::uint32_t, std::size_t>> crowds;  // address, connections
  } cases[] = {
      {"520 from one address, the limits as shipped", 512, 64, {{0x7f000002, 520}}},
      {"a gate filled by three addresses", 24, 12, {{0x7f000002, 12}, {0x7f000003, 12}, {0x7f000004, 12}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tdw::DataServer::Options o = tdw::test::standInOptions(20);
    o.httpLimits.maxConnections = c.maxConnections;
    o.httpLimits.maxConnectionsPerAddress = c.perAddress;
    o.httpLimits.requestDeadline = tdw::test::scaled(60000ms);  // the crowd stays for the whole test
    tdw::DataServer server(o);
    ASSERT_TRUE(server.start()) << server.errorText();
    std::vector<std::unique_ptr<RawConnection>> crowd;
    for (const auto& [address, count] : c.crowds) {
      for (std::size_t i = 0; i < count; ++i) {
        crowd.push_back(std::make_unique<RawConnection>(server.httpPort(), address));
        ASSERT_TRUE(crowd.back()->connected());
        crowd.back()->send("G");
        // One at a time: the accept queue holds only a few, and a connection dropped from it waits a second.
        const auto until = Clock::now() + tdw::test::scaled(10000ms);
        while (server.http().accepted() < crowd.size() && Clock::now() < until) std::this_thread::yield();
      }
    }
    // Every crowd connection is in the gate or refused before the search starts: no address holds more than
    // its share, nor the gate more than its limit.
    const std::size_t held = std::min(c.maxConnections, c.perAddress * c.crowds.size());
    EXPECT_TRUE(tdw::test::waitUntil([&] { return server.http().refusals() + held >= crowd.size(); }))
        << server.http().refusals() << " refused";

    tdw::HttpClient client;
    client.setReadTimeoutMs(tdw::test::scaledMs(5000));
    std::string body;
    const std::string envelope = searchEnvelope();
    EXPECT_TRUE(client.post("http://" + server.hostPort() + tdw::wire::InfoScript, envelope, body));
    EXPECT_EQ(client.status(), 200);
    EXPECT_FALSE(body.empty());
  }
}

// Resident memory of a process in kilobytes: now (VmRSS) or its peak (VmHWM).
long residentKb(qint64 pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field) + 1);
  return -1;
}

// Under AddressSanitizer the server's memory says nothing of its own (shadow memory, freed blocks kept in
// quarantine): the test then checks only that it answers.
constexpr bool MemoryIsMeasurable = !tdw::AddressSanitizerBuild;

// The server program under 300 clients of twenty addresses that each post a 1 MiB information-script
// envelope of numbers at once (values past the bound: each is refused, or turned away when the gate's
// budget is spent). Its resident memory grows by less than 130 MB (under 150 MB with the 20 MB it starts with), a search from
// another address is answered within 2 s meanwhile, and once the crowd is gone the server gives the memory
// back. The server runs as its own process, so that its memory is what is measured.
// Starts the server program on free ports and gives the host:port it says it serves HTTP on (empty when it
// says none in time; `said` keeps what it wrote).
std::string startServerProgram(QProcess& server, std::string& said) {
  server.start(QString::fromUtf8(TDW_PROGRAM_DIR) + "/tdw-dataserver",
               {"--http-port", "0", "--udp-port", "0", "--count", "2000", "--no-land"});
  if (!server.waitForStarted(tdw::test::scaledMs(20000))) return {};
  std::string hostPort;
  const auto until = Clock::now() + tdw::test::scaled(30000ms);
  while (hostPort.empty() && Clock::now() < until && server.state() == QProcess::Running) {
    server.waitForReadyRead(200);
    said += server.readAllStandardOutput().toStdString();
    const auto at = said.find("HTTP on ");
    const auto end = said.find(',', at);
    if (at != std::string::npos && end != std::string::npos) hostPort = said.substr(at + 8, end - at - 8);
  }
  return hostPort;
}

int portOf(const std::string& hostPort) { return std::stoi(hostPort.substr(hostPort.rfind(':') + 1)); }

// The queue length the kernel gives the IPv4 TCP socket listening on `port` (what `ss -ltn` shows as its
// Send-Q), from its socket diagnostics; -1 when no such socket is found.
long listenQueueLength(int port) {
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return -1;
  struct {
    nlmsghdr head;
    inet_diag_req_v2 request;
  } ask{};
  ask.head.nlmsg_len = sizeof ask;
  ask.head.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.head.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  ask.request.sdiag_family = AF_INET;
  ask.request.sdiag_protocol = IPPROTO_TCP;
  ask.request.idiag_states = 1u << TCP_LISTEN;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  long length = -1;
  if (::sendto(fd, &ask, sizeof ask, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) == sizeof ask) {
    alignas(nlmsghdr) char buffer[16384];
    bool done = false;
    while (!done) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      int left = static_cast<int>(n);
      for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
        if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
          done = true;
          break;
        }
        const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
        if (ntohs(socket->id.idiag_sport) == port) length = socket->idiag_wqueue;
      }
    }
  }
  ::close(fd);
  return length;
}

long systemListenQueueLimit() {
  std::ifstream in("/proc/sys/net/core/somaxconn");
  long limit = 0;
  return in >> limit ? limit : SOMAXCONN;
}

// Crowds connect faster than the server accepts: a short listen queue overflows, and the kernel drops the
// connections of bystanders too, who retry a second or more later. The server, run in a test or as its own
// program, listens with the longest queue the system allows (at least its usual 4096).
TEST(ListenQueue, TheServerListensWithTheLongestQueueTheSystemAllows) {
  const long wanted = std::min(systemListenQueueLimit(), 4096L);
  tdw::DataServer inside(tdw::test::standInOptions(10));
  ASSERT_TRUE(inside.start()) << inside.errorText();
  EXPECT_GE(listenQueueLength(inside.httpPort()), wanted);

  QProcess program;
  std::string said;
  const std::string hostPort = startServerProgram(program, said);
  ASSERT_FALSE(hostPort.empty()) << said;
  EXPECT_GE(listenQueueLength(portOf(hostPort)), wanted);
  program.terminate();
  program.waitForFinished(tdw::test::scaledMs(10000));
}

TEST(ServerMemory, ClientsPostingLargeBodiesTogetherLeaveTheServerSmallAndAnswering) {
  allowManySockets();
  QProcess server;
  std::string said;
  const std::string hostPort = startServerProgram(server, said);
  ASSERT_FALSE(hostPort.empty()) << said;
  const int port = portOf(hostPort);
  const long before = residentKb(server.processId(), "VmRSS:");
  ASSERT_GT(before, 0);

  std::string numbers = "{\"username\":\"x\",\"userkey\":\"y\",\"query_type\":1,\"query\":[";
  while (numbers.size() < 1024 * 1024 - 4) numbers += "1,";
  numbers += "1]}";
  const std::string request = std::string("POST ") + tdw::wire::InfoScript + " HTTP/1.1\r\nHost: " + hostPort +
                              "\r\nContent-Length: " + std::to_string(numbers.size()) + "\r\n\r\n" + numbers;
  constexpr int Clients = 300;
  const std::string envelope = searchEnvelope();
  // Two crowds, one after the other: one whose clients send whole requests as fast as they can (what a
  // kept-alive connection holds after its reply counts), and one whose clients hold back their last byte
  // until all have sent the rest (as many bodies as the server takes are in it at once).
  for (const bool together : {false, true}) {
    SCOPED_TRACE(together ? "bodies held together" : "bodies sent at once");
    std::atomic<int> finished{0};
    std::latch allSent(Clients);
    std::vector<std::thread> clients;
    for (int i = 0; i < Clients; ++i) {
      clients.emplace_back([&, i] {
        RawConnection c(port, 0x7f000010 + static_cast<std::uint32_t>(i % 20));
        // A server that neither reads nor refuses must not hold the crowd for ever.
        timeval limit{static_cast<time_t>(tdw::test::scaledMs(20000) / 1000), 0};
        ::setsockopt(c.fd(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        bool open = c.connected();
        if (together) {
          open = open && c.send(request.substr(0, request.size() - 1));
          allSent.arrive_and_wait();
          open = open && c.send(request.substr(request.size() - 1));
        } else {
          open = open && c.send(request);
        }
        if (open) c.receive(tdw::test::scaled(20000ms));
        ++finished;
      });
    }
    // Meanwhile a search from another address is answered.
    std::size_t answered = 0, asked = 0;
    std::string unanswered;  // how each search that was not answered in time went
    while (finished.load() < Clients) {
      tdw::HttpClient client;
      const auto within = tdw::test::scaled(2000ms);
      client.setReadTimeoutMs(within.count());
      client.setConnectTimeoutMs(within.count());
      std::string body;
      const auto start = Clock::now();
      ++asked;
      const bool posted = client.post("http://" + hostPort + tdw::wire::InfoScript, envelope, body);
      const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
      if (posted && !body.empty() && took < within) {
        ++answered;
      } else {
        unanswered += "\n  after " + std::to_string(took.count()) + " ms: status " +
                      std::to_string(client.status()) + ", " + std::to_string(body.size()) + " bytes" +
                      (posted ? std::string() : ", " + client.errorText());
      }
    }
    for (auto& t : clients) t.join();
    EXPECT_GT(asked, 0u);
    EXPECT_EQ(answered, asked) << unanswered;
  }
  const long peak = residentKb(server.processId(), "VmHWM:");
  // What the crowd took goes back (the clients have closed their connections).
  long after = residentKb(server.processId(), "VmRSS:");
  if (MemoryIsMeasurable)
    tdw::test::waitUntil([&] { return (after = residentKb(server.processId(), "VmRSS:")) - before < 20 * 1024; },
                         5000);
  server.terminate();
  server.waitForFinished(tdw::test::scaledMs(10000));
  RecordProperty("server_peak_mb", static_cast<int>(peak / 1024));
  RecordProperty("server_after_mb", static_cast<int>(after / 1024));
  if (!MemoryIsMeasurable) return;
  EXPECT_LT(peak - before, 130 * 1024) << "from " << before / 1024 << " MB to " << peak / 1024 << " MB";
  EXPECT_LT(after - before, 20 * 1024) << "from " << before / 1024 << " MB to " << after / 1024 << " MB after";
}

}  // namespace

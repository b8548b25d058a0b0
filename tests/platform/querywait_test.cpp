// The UI thread's wait for a transfer: the windows repaint, and no handler runs in the middle of the
// waiting one (hub messages, queued calls, timers and input come after it, in their order).
#include "platform/querywait.h"

#include "platform/httpclient.h"
#include "platform/hub.h"
#include "support/eventwait.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// What arrived, and whether it arrived while the transfer still ran.
struct Arrival {
  std::string what;
  bool duringWait;
};

class Probe : public QWidget {
 public:
  explicit Probe(const bool& waiting, std::vector<Arrival>& log) : waiting_(waiting), log_(log) {}
  std::atomic<int> paintsDuringWait{0};

 protected:
  void paintEvent(QPaintEvent*) override {
    if (waiting_) ++paintsDuringWait;
  }
  void keyPressEvent(QKeyEvent*) override { log_.push_back({"key", waiting_}); }

 private:
  const bool& waiting_;
  std::vector<Arrival>& log_;
};

// Marks that the UI thread served its posted events up to this one.
class Marker : public QObject {
 public:
  std::atomic<bool> passed{false};
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    passed = true;
    return true;
  }
};

class QueryWait : public ::testing::Test {
 protected:
  void SetUp() override {
    hub.resetForTesting();
    hub.setHandler([this](const tdw::HubMessage& m) { log.push_back({"hub " + std::to_string(m.code), waiting}); });
  }
  void TearDown() override { hub.resetForTesting(); }

  // Waits on the transfer's thread, serving nothing, until `ready` holds; false after the deadline.
  static bool waitOnWorker(const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + tdw::test::scaled(10s);
    while (!ready()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }

  tdw::MessageHub& hub = tdw::MessageHub::instance();
  bool waiting = false;  // UI thread only
  std::vector<Arrival> log;
};

TEST_F(QueryWait, WindowsRepaintWhileHandlersTimersAndInputWaitForTheEnd) {
  Probe window(waiting, log);
  window.resize(120, 80);
  window.show();
  ASSERT_TRUE(tdw::test::waitUntil([&] { return window.isVisible(); }));
  QCoreApplication::processEvents();

  int ticksDuringWait = 0, ticks = 0;
  QTimer timer;
  timer.setInterval(0);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    ++ticks;
    if (waiting) ++ticksDuringWait;
  });
  Marker marker;
  hub.post(1, 0);  // queued before the wait, not delivered yet
  timer.start();
  window.update();
  waiting = true;
  bool sawEverything = false;
  // Made here: an input event made on another thread would create the keyboard device there.
  auto* key = new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  EXPECT_FALSE(tdw::UiCallsHeld());
  tdw::WaitForTransfer([&] {
    hub.post(2, 0);
    tdw::PostUiCall(&window, [&] { log.push_back({"call", waiting}); });
    QCoreApplication::postEvent(&window, key);
    QCoreApplication::postEvent(&marker, new QEvent(QEvent::User));
    // The UI thread has now passed everything posted above, and painted the window.
    sawEverything = waitOnWorker([&] { return marker.passed.load() && window.paintsDuringWait.load() > 0; });
  });
  waiting = false;
  EXPECT_TRUE(sawEverything);
  EXPECT_GT(window.paintsDuringWait.load(), 0);
  EXPECT_EQ(ticksDuringWait, 0);
  EXPECT_TRUE(log.empty());

  ASSERT_TRUE(tdw::test::waitUntil([&] { return log.size() >= 4 && ticks > 0; }));
  for (const Arrival& a : log) EXPECT_FALSE(a.duringWait) << a.what;
  // The hub's messages in the order they were posted, the queued call and the key after the wait.
  std::vector<std::string> hubOrder;
  for (const Arrival& a : log)
    if (a.what.rfind("hub", 0) == 0) hubOrder.push_back(a.what);
  EXPECT_EQ(hubOrder, (std::vector<std::string>{"hub 1", "hub 2"}));
  const auto has = [&](const char* what) {
    return std::any_of(log.begin(), log.end(), [&](const Arrival& a) { return a.what == what; });
  };
  EXPECT_TRUE(has("call"));
  EXPECT_TRUE(has("key"));
}

// A loopback server that takes every connection and never answers.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] {
      for (;;) {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;  // the listening socket was shut down
        taken_.push_back(c);
      }
    });
  }
  ~SilentServer() {
    ::shutdown(fd_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    for (int c : taken_) ::close(c);
    ::close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::vector<int> taken_;  // acceptor thread only, until the join
};

double processCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

TEST_F(QueryWait, TheUiThreadSleepsWhileTheServerKeepsSilent) {
  SilentServer server;
  ASSERT_NE(server.port(), 0);
  Probe window(waiting, log);
  window.resize(120, 80);
  window.show();
  ASSERT_TRUE(tdw::test::waitUntil([&] { return window.isVisible(); }));
  // What a window keeps running: a timer that is always due and one that comes due within the wait.
  int ticksDuringWait = 0;
  QTimer always, soon;
  always.setInterval(0);
  soon.setSingleShot(true);
  soon.setInterval(5);
  for (QTimer* t : {&always, &soon})
    QObject::connect(t, &QTimer::timeout, [&] { ticksDuringWait += waiting ? 1 : 0; });
  always.start();
  soon.start();

  // And a socket that becomes readable within the wait.
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  QSocketNotifier readable(pair[0], QSocketNotifier::Read);
  QObject::connect(&readable, &QSocketNotifier::activated, [&] {
    ticksDuringWait += waiting ? 1 : 0;
    readable.setEnabled(false);
  });
  ASSERT_EQ(::write(pair[1], "x", 1), 1);

  tdw::HttpClient client;
  client.setReadTimeoutMs(2000);
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/silent";
  std::string reply;
  bool got = true;
  waiting = true;
  const auto wallStart = std::chrono::steady_clock::now();
  const double cpuStart = processCpuSeconds();
  tdw::WaitForTransfer([&] { got = client.post(url, "{}", reply); });
  const double cpu = processCpuSeconds() - cpuStart;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  waiting = false;

  EXPECT_FALSE(got);
  EXPECT_GE(wall, 1.9);
  EXPECT_LT(cpu, wall / 4) << "the UI thread kept " << cpu << " s of CPU busy over a " << wall << " s wait";
  EXPECT_EQ(ticksDuringWait, 0);
  // The timer that came due fires after the wait, and the socket is served.
  EXPECT_TRUE(tdw::test::waitUntil([&] { return !soon.isActive() && !readable.isEnabled(); }));
  ::close(pair[0]);
  ::close(pair[1]);
}

TEST_F(QueryWait, TheTransfersExceptionReachesTheCaller) {
  EXPECT_THROW(tdw::WaitForTransfer([] { throw std::runtime_error("lost"); }), std::runtime_error);
  EXPECT_FALSE(tdw::UiCallsHeld());
  // Nothing is held after it: a message is handled as always.
  hub.post(3, 0);
  EXPECT_TRUE(tdw::test::waitUntil([&] { return log.size() == 1; }));
}

TEST_F(QueryWait, OffTheUiThreadTheTransferRunsOnTheCallingThread) {
  std::thread::id ranOn;
  std::thread caller([&] { tdw::WaitForTransfer([&] { ranOn = std::this_thread::get_id(); }); });
  const std::thread::id callerId = caller.get_id();
  caller.join();
  EXPECT_EQ(ranOn, callerId);
}

}  // namespace

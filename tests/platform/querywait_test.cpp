// The UI thread's wait for a transfer: the windows repaint, and no handler runs in the middle of the
// waiting one (hub messages, queued calls, timers and input come after it, in their order).
#include "platform/querywait.h"

#include "platform/hub.h"
#include "support/eventwait.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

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

// Stopping the main window's two workers while one of them waits in the hub for the window to handle a
// message: the stop must not wait on the thread that is joining it.
#include "core/globals.h"
#include "core/notifycodes.h"
#include "core/vessels.h"
#include "mainwindow/liveloop.h"
#include "mainwindow/mainstate.h"
#include "mainwindow/pollloop.h"
#include "platform/hub.h"
#include "platform/udpclient.h"
#include "support/eventwait.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Releases the hub after a time-out, so that a stop that hangs fails the test instead of blocking it.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : thread_([this, limit] {
          std::unique_lock lock(mutex_);
          if (!done_.wait_for(lock, tdw::test::scaled(limit), [this] { return cancelled_; })) {
            fired_ = true;
            tdw::MessageHub::instance().resetForTesting();
          }
        }) {}
  ~Watchdog() { cancel(); }
  void cancel() {
    {
      std::lock_guard lock(mutex_);
      cancelled_ = true;
    }
    done_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  bool fired() const { return fired_; }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool cancelled_ = false;
  bool fired_ = false;
  std::thread thread_;
};

class LoopStop : public ::testing::Test {
 protected:
  void SetUp() override {
    hub.resetForTesting();
    hub.setHandler([this](const tdw::HubMessage& m) { handled.push_back(m.code); });
    params.serverHost = QStringLiteral("127.0.0.1:9");  // refused at once: the thumbnail request fails fast
  }
  void TearDown() override {
    hub.resetForTesting();
    liveOn = false;
    thumbRequest = TThumbPair{};

    secondsToUpdate = 0;
    params.serverHost = QString();
  }

  tdw::MessageHub& hub = tdw::MessageHub::instance();
  std::vector<int> handled;  // UI thread only
};

// Each worker, started so that it soon sends to the window: the live loop the thumbnail the selection
// asked for, the poll loop the start of a download.
TEST_F(LoopStop, AStopReleasesAWorkerWaitingInTheHubForTheWindow) {
  tdw::UdpClient udp(9);
  auto store = std::make_unique<CVessels>();
  tdw::LiveLoop live(hub, udp);
  tdw::PollLoop poll(hub, *store, udp, {});
  const struct {
    const char* name;
    int code;
    std::function<void()> start;
    std::function<void()> stop;
    std::function<bool()> running;
  } cases[] = {
      {"live loop, thumbnail", ncThumbnail,
       [&] {
         liveOn = false;
         RequestThumbnail(9074729, -1);
         live.start();
       },
       [&] { live.stop(); }, [&] { return live.running(); }},
      {"poll loop, download", ncDownloadBusy,
       [&] {
         secondsToUpdate = 0;  // polls at once
         poll.start();
       },
       [&] { poll.stop(); }, [&] { return poll.running(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    handled.clear();
    c.start();
    // No event is served here, so the send waits for this thread.
    ASSERT_TRUE(hub.waitUntilPending(1, tdw::test::scaled(10s)));
    Watchdog watchdog(10s);
    c.stop();
    watchdog.cancel();
    EXPECT_FALSE(watchdog.fired()) << "the stop waited for the hub to be released";
    EXPECT_FALSE(c.running());
    // The message the worker gave up on is not handled afterwards.
    EXPECT_EQ(hub.pendingCount(), 0u);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(std::count(handled.begin(), handled.end(), c.code), 0);
    hub.resetForTesting();
    hub.setHandler([this](const tdw::HubMessage& m) { handled.push_back(m.code); });
  }
}

}  // namespace

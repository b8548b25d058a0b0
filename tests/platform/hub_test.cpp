#include "platform/hub.h"

#include <QCoreApplication>
#include <QDialog>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include "support/qt_printers.h"
#include "support/eventwait.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

struct Seen {
  int code;
  std::int64_t value;
  std::string text;  // the payload when it is a std::string
  bool onUiThread;
};

// A hub with a recording handler; every test leaves the hub as it found it.
class Hub : public ::testing::Test {
 protected:
  void SetUp() override {
    hub.resetForTesting();
    hub.setHandler([this](const tdw::HubMessage& m) {
      const auto* text = std::any_cast<std::string>(&m.payload);
      seen.push_back({m.code, m.value, text ? *text : std::string(),
                      QThread::currentThread() == QCoreApplication::instance()->thread()});
      if (onMessage) onMessage(m);
    });
  }
  void TearDown() override {
    finishWorkers();
    hub.resetForTesting();
  }

  void startWorker(std::function<void()> work) {
    workers.emplace_back([this, work = std::move(work)] {
      work();
      ++finished;
    });
  }
  // Serves events until every worker has ended; releases senders a failed test left waiting.
  void finishWorkers() {
    if (!QTest::qWaitFor([&] { return finished == workers.size(); }, tdw::test::scaledMs(5000))) {
      ADD_FAILURE() << "a worker was still blocked";
      hub.resetForTesting();
    }
    for (auto& t : workers) t.join();
    workers.clear();
    finished = 0;
  }

  // Waits, serving no event, until `count` workers have ended; false after a time-out.
  bool endedWithoutServing(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + tdw::test::scaled(5s);
    while (finished < count && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return finished >= count;
  }

  // Serves events until the handler has seen `count` messages.
  bool serveUntilSeen(std::size_t count) {
    return QTest::qWaitFor([&] { return seen.size() >= count; }, tdw::test::scaledMs(5000));
  }

  tdw::MessageHub& hub = tdw::MessageHub::instance();
  std::vector<Seen> seen;  // UI thread only
  std::function<void(const tdw::HubMessage&)> onMessage;
  std::vector<std::thread> workers;
  std::atomic<std::size_t> finished{0};
};

TEST_F(Hub, PostsArriveInOrderFromEveryThread) {
  constexpr int kPerWorker = 300;
  for (int w = 0; w < 3; ++w) {
    startWorker([this, w] {
      for (int i = 0; i < kPerWorker; ++i) hub.post(w, i, std::string("w") + std::to_string(w));
    });
  }
  ASSERT_TRUE(serveUntilSeen(3 * kPerWorker));
  std::int64_t next[3] = {0, 0, 0};
  for (const Seen& s : seen) {
    ASSERT_GE(s.code, 0);
    ASSERT_LT(s.code, 3);
    EXPECT_EQ(s.value, next[s.code]++) << "worker " << s.code;
    EXPECT_EQ(s.text, "w" + std::to_string(s.code));
    EXPECT_TRUE(s.onUiThread);
  }
  EXPECT_EQ(hub.pendingCount(), 0u);
}

TEST_F(Hub, PostsAndSendsOfOneThreadKeepTheirOrder) {
  std::atomic<bool> sendResult{false};
  startWorker([&] {
    hub.post(1, 10);
    sendResult = hub.send(2, 20);
    hub.post(3, std::int64_t{1} << 40);  // values are 64-bit
  });
  ASSERT_TRUE(serveUntilSeen(3));
  EXPECT_EQ(seen[0].code, 1);
  EXPECT_EQ(seen[1].code, 2);
  EXPECT_EQ(seen[2].code, 3);
  EXPECT_EQ(seen[2].value, std::int64_t{1} << 40);
  finishWorkers();
  EXPECT_TRUE(sendResult);
}

TEST_F(Hub, PostOnTheUiThreadIsQueuedNotRunAtOnce) {
  hub.post(1, 0);
  EXPECT_TRUE(seen.empty());
  ASSERT_TRUE(serveUntilSeen(1));
}

TEST_F(Hub, SendBlocksTheWorkerUntilTheHandlerReturned) {
  std::atomic<bool> workerPastSend{false};
  std::atomic<bool> handlerFinished{false};
  bool workerPastSendDuringHandler = true;
  bool handlerFinishedWhenSendReturned = false;
  bool result = false;
  onMessage = [&](const tdw::HubMessage&) {
    workerPastSendDuringHandler = workerPastSend;
    handlerFinished = true;
  };
  startWorker([&] {
    result = hub.send(9, -1);
    handlerFinishedWhenSendReturned = handlerFinished;
    workerPastSend = true;
  });
  // No event is served until the send is queued, so the worker cannot have been answered yet.
  ASSERT_TRUE(hub.waitUntilPending(1, tdw::test::scaled(5s)));
  EXPECT_FALSE(workerPastSend);
  ASSERT_TRUE(serveUntilSeen(1));
  finishWorkers();
  EXPECT_TRUE(result);
  EXPECT_FALSE(workerPastSendDuringHandler);
  EXPECT_TRUE(handlerFinishedWhenSendReturned);
  EXPECT_EQ(seen[0].value, -1);
  EXPECT_TRUE(seen[0].onUiThread);
}

TEST_F(Hub, SendOnTheUiThreadRunsAtOnce) {
  hub.post(1, 0);
  EXPECT_TRUE(hub.send(2, 5, std::string("inline")));
  ASSERT_EQ(seen.size(), 1u);  // ahead of the queued post
  EXPECT_EQ(seen[0].code, 2);
  EXPECT_EQ(seen[0].text, "inline");
  ASSERT_TRUE(serveUntilSeen(2));
  EXPECT_EQ(seen[1].code, 1);
}

TEST_F(Hub, SendIsServedInsideAModalDialog) {
  QDialog dialog;
  bool handledWhileModal = false;
  std::atomic<bool> sent{false};
  onMessage = [&](const tdw::HubMessage& m) {
    if (m.code == 10) {
      handledWhileModal = dialog.isVisible();
      dialog.accept();
    }
  };
  QTimer::singleShot(0, &dialog, [&] {
    startWorker([&] { sent = hub.send(10, 0, std::string("RATE(60)RATE")); });
  });
  QTimer::singleShot(5000, &dialog, &QDialog::reject);  // time-out: the test fails instead of hanging
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_TRUE(handledWhileModal);
  finishWorkers();
  EXPECT_TRUE(sent);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, "RATE(60)RATE");
}

TEST_F(Hub, PostsAreServedInsideNestedProcessEvents) {
  std::vector<int> order;
  onMessage = [&](const tdw::HubMessage& m) {
    order.push_back(m.code);
    if (m.code == 1) {
      // a nested loop in the handler
      EXPECT_TRUE(QTest::qWaitFor([&] { return seen.size() >= 2; }, tdw::test::scaledMs(5000)));
      order.push_back(-1);
    }
  };
  hub.post(1, 0);
  hub.post(2, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() >= 3; }, tdw::test::scaledMs(5000)));
  EXPECT_EQ(order, (std::vector<int>{1, 2, -1}));
}

TEST_F(Hub, BeginShutdownReleasesABlockedSenderAndDropsTheRest) {
  std::atomic<int> result{-1};
  hub.post(1, 0);
  startWorker([&] { result = hub.send(9, 0) ? 1 : 0; });
  ASSERT_TRUE(hub.waitUntilPending(2, tdw::test::scaled(5s)));
  hub.beginShutdown();
  // The worker ends without any event being served: the shut-down itself released it.
  ASSERT_TRUE(endedWithoutServing(1));
  finishWorkers();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(hub.shuttingDown());
  EXPECT_EQ(hub.pendingCount(), 0u);

  // Later messages are dropped; sends from any thread say "not delivered" at once.
  hub.post(3, 0);
  EXPECT_FALSE(hub.send(4, 0));
  bool workerSend = true;
  std::thread([&] { workerSend = hub.send(5, 0); }).join();
  EXPECT_FALSE(workerSend);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_TRUE(seen.empty());
}

// A worker whose sends are tied to its stop: delivered as usual before it, released by it while it
// waits (without any event being served), and refused at once after it; the released message is not
// handled later.
TEST_F(Hub, ASendTiedToAStopIsReleasedByItAndItsMessageDropped) {
  std::stop_source stop;
  std::promise<void> go;
  std::atomic<int> first{-1}, second{-1}, third{-1};
  startWorker([&] {
    tdw::MessageHub::releaseSendsOnStop(stop.get_token());
    first = hub.send(1, 0) ? 1 : 0;
    go.get_future().wait();
    second = hub.send(2, 0) ? 1 : 0;
    third = hub.send(3, 0) ? 1 : 0;
  });
  ASSERT_TRUE(serveUntilSeen(1));
  go.set_value();
  ASSERT_TRUE(hub.waitUntilPending(1, tdw::test::scaled(5s)));
  stop.request_stop();
  ASSERT_TRUE(endedWithoutServing(1)) << "the stop did not release the sender";
  finishWorkers();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(third, 0);
  EXPECT_EQ(hub.pendingCount(), 0u);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].code, 1);
}

// A stop that comes while the handler runs the message leaves the sender waiting until the handler has
// returned: the payload may point at the sender's memory.
TEST_F(Hub, AStopWaitsForAMessageTheHandlerHasTaken) {
  std::stop_source stop;
  std::mutex mutex;
  std::condition_variable past;
  bool workerPastSend = false;  // guarded by mutex
  bool workerPastSendDuringHandler = true;
  std::atomic<int> result{-1};
  onMessage = [&](const tdw::HubMessage&) {
    stop.request_stop();
    // Gives a wrongly released sender the time to get past its send; a waiting one never does.
    std::unique_lock lock(mutex);
    workerPastSendDuringHandler = past.wait_for(lock, 300ms, [&] { return workerPastSend; });
  };
  startWorker([&] {
    tdw::MessageHub::releaseSendsOnStop(stop.get_token());
    result = hub.send(5, 0) ? 1 : 0;
    {
      std::lock_guard lock(mutex);
      workerPastSend = true;
    }
    past.notify_all();
  });
  ASSERT_TRUE(serveUntilSeen(1));
  finishWorkers();
  EXPECT_FALSE(workerPastSendDuringHandler);
  EXPECT_EQ(result, 1);
}

TEST_F(Hub, WithoutHandlerSendsAreNotDelivered) {
  hub.setHandler(nullptr);
  EXPECT_FALSE(hub.send(1, 0));
  bool result = true;
  startWorker([&] { result = hub.send(2, 0); });
  ASSERT_TRUE(hub.waitUntilPending(1, tdw::test::scaled(5s)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return hub.pendingCount() == 0; }, tdw::test::scaledMs(5000)));
  finishWorkers();
  EXPECT_FALSE(result);
}

// Exceptions out of a handler are reported and the hub goes on.
TEST_F(Hub, GuardedDispatchReportsWhatEscapes) {
  std::vector<QString> reports;
  const tdw::ExceptionReporter previous =
      tdw::setExceptionReporter([&](const QString& message) { reports.push_back(message); });
  onMessage = [&](const tdw::HubMessage& m) {
    if (m.code == 1) throw std::runtime_error("No such file: cinfo.json");
    if (m.code == 2) throw 42;
  };
  std::atomic<bool> sendResult{false};
  hub.post(1, 0);
  startWorker([&] { sendResult = hub.send(2, 0); });
  ASSERT_TRUE(hub.waitUntilPending(2, tdw::test::scaled(5s)));
  hub.post(3, 0);
  ASSERT_TRUE(serveUntilSeen(3));
  finishWorkers();
  EXPECT_TRUE(sendResult);  // the handler ran, even though it threw
  EXPECT_TRUE(hub.send(1, 0));  // on the UI thread too
  tdw::setExceptionReporter(previous);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0], QStringLiteral("No such file: cinfo.json"));
  EXPECT_EQ(reports[1], QStringLiteral("Unknown exception"));
  EXPECT_EQ(reports[2], QStringLiteral("No such file: cinfo.json"));
}

TEST(Guarded, ReportsFromWorkerThreadsOnTheUiThread) {
  std::vector<std::pair<QString, bool>> reports;
  const tdw::ExceptionReporter previous = tdw::setExceptionReporter([&](const QString& message) {
    reports.emplace_back(message, QThread::currentThread() == QCoreApplication::instance()->thread());
  });
  std::thread([] { tdw::guarded([] { throw std::out_of_range("slot 200000"); }); }).join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.empty(); }, tdw::test::scaledMs(5000)));
  tdw::setExceptionReporter(previous);
  EXPECT_EQ(reports[0].first, QStringLiteral("slot 200000"));
  EXPECT_TRUE(reports[0].second);
}

}  // namespace

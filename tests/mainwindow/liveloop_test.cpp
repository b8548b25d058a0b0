// The live-position worker on its own: what it does when the client has no socket, and the datagrams
// the UI thread hands it.
#include "mainwindow/liveloop.h"

#include "core/globals.h"
#include "mainwindow/mainstate.h"
#include "platform/hub.h"
#include "platform/udpclient.h"
#include "support/eventwait.h"
#include "support/udppeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using tdw::test::Peer;

class LiveLoopTest : public ::testing::Test {
 protected:
  void SetUp() override { liveOn = true; }
  void TearDown() override {
    liveOn = false;
    params.serverHost = QString();
  }
};

// With no socket to wait on (no host, or a name that does not resolve) a receive fails at once: the
// worker must then wait, not go round again. Over a third of a second a spinning worker tries
// thousands of receives; a waiting one one or two.
TEST_F(LiveLoopTest, AReceiveWithoutASocketIsFollowedByAWaitNotASpin) {
  tdw::UdpClient udp(9);
  params.serverHost = QString();  // the worker's host at its start
  tdw::LiveLoop loop(tdw::MessageHub::instance(), udp);
  loop.start();
  ASSERT_TRUE(tdw::test::waitUntil([&] { return loop.Receives() >= 1; }, 10000));
  const auto before = loop.Receives();
  const auto start = std::chrono::steady_clock::now();
  tdw::test::waitUntil([&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300); },
                       5000);
  EXPECT_LE(loop.Receives() - before, 2u);
  const auto stopAt = std::chrono::steady_clock::now();
  loop.stop();  // the wait ends at once
  EXPECT_LT(std::chrono::steady_clock::now() - stopAt, tdw::LiveLoop::kErrorWait / 2);
}

// The UI thread's datagrams go out from the worker, which wakes for them, whether live positions are on
// or off; without a worker they go at once.
TEST_F(LiveLoopTest, QueuedDatagramsGoOutFromTheWorker) {
  Peer server;
  tdw::UdpClient udp(server.port);
  params.serverHost = QStringLiteral("127.0.0.1");
  tdw::LiveLoop loop(tdw::MessageHub::instance(), udp);
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "live on" : "live off");
    liveOn = on;
    loop.start();
    loop.send({'s', 'u', 'b'});
    loop.send({'k', 'a'});
    EXPECT_EQ(server.receive(), "sub");
    EXPECT_EQ(server.receive(), "ka");
    loop.stop();
  }
  loop.send({'s', 't', 'o', 'p'});
  EXPECT_EQ(server.receive(), "stop");
}

}  // namespace

namespace {

// The thumbnail request goes from the selection (UI thread) to the live thread as one value: while the
// user picks vessel after vessel, every request the thread takes is one vessel's pair, never the IMO of
// one with the MMSI of the next (whose reply would be dropped as stale, the new vessel never asked for).
TEST(ThumbnailRequest, IsTakenWholeWhileTheSelectionChanges) {
  constexpr std::int32_t kImoOfA = 9074729, kMmsiOfB = 211000001;  // A asks by IMO, B by MMSI
  thumbRequest = TThumbPair{};
  std::atomic<bool> done{false};
  std::thread selection([&] {
    for (int i = 0; !done; ++i) {
      if (i % 2 == 0)
        RequestThumbnail(kImoOfA, -1);
      else
        RequestThumbnail(-1, kMmsiOfB);
    }
  });
  // Until the thread has taken a good many requests in the middle of the changes (or a bound of tries).
  int taken = 0, mixed = 0;
  for (long tries = 0; tries < 50000000 && taken < 20000; ++tries) {
    const TThumbPair r = TakeThumbnailRequest();
    if (r == TThumbPair{}) continue;
    ++taken;
    if (!(r == TThumbPair{kImoOfA, -1}) && !(r == TThumbPair{-1, kMmsiOfB})) ++mixed;
  }
  done = true;
  selection.join();
  thumbRequest = TThumbPair{};
  EXPECT_GT(taken, 0);
  EXPECT_EQ(mixed, 0) << "of " << taken << " requests taken";
}

}  // namespace

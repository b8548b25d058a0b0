// The poll thread's arithmetic: the wait before the next poll, the full-snapshot rule, and a refresh
// asked for while a snapshot is being merged.
#include "core/globals.h"
#include "mainwindow/mainstate.h"

#include <gtest/gtest.h>

namespace {

TEST(PollDelay, LargerOfUserAndServerPlusTheRandomPart) {
  const struct {
    std::int32_t interval, rate;
    int random;
    std::int32_t wait;
  } cases[] = {
      {600, 60, 0, 600},    {600, 60, 4, 604},  {60, 120, 2, 122}, {0, 0, 3, 3},
      {60, -5, 1, 86401},   // a negative rate counts as huge, and is held to a day
      {-1, 60, 0, 86400},   {90000, 60, 4, 86404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.interval << " " << c.rate << " " << c.random);
    EXPECT_EQ(NextPollDelay(c.interval, c.rate, c.random), c.wait);
  }
}

TEST(PollDelay, FullSnapshotAfterFiveMinutesOrWhenServerTimeGoesBack) {
  const struct {
    std::uint32_t lastUpdate;
    std::int32_t rate, first;
    bool full;
  } cases[] = {
      {1000, 60, 800, false},  // 260 s since the last full one
      {1040, 60, 800, false},  // exactly 300
      {1041, 60, 800, true},
      {1000, 300, 800, true},
      {700, 60, 800, true},    // the server's clock went back past the first snapshot
      {0, 60, 0, false},       // nothing yet: the next request asks for everything anyway
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lastUpdate << " " << c.rate << " " << c.first);
    EXPECT_EQ(FullSnapshotDue(c.lastUpdate, c.rate, c.first), c.full);
  }
}

TEST(PollDelay, RefreshDuringADownloadSurvivesTheMerge) {
  // Idle: the request takes effect at once and leaves nothing for later.
  downloadBusy = false;
  params.lastUpdate = 5000u;
  RequestFullSnapshot(1);
  EXPECT_EQ(secondsToUpdate.load(), 1);
  EXPECT_EQ(params.lastUpdate.load(), 0u);
  secondsToUpdate = 64;
  params.lastUpdate = 5060u;
  ApplyPendingSnapshotRequest();
  EXPECT_EQ(secondsToUpdate.load(), 64);
  EXPECT_EQ(params.lastUpdate.load(), 5060u);

  // During a download the thread then writes its own countdown and the server time; the request is
  // applied again after the merge.
  downloadBusy = true;
  RequestFullSnapshot(3);
  secondsToUpdate = 62;
  params.lastUpdate = 5120u;
  firstUpdateTime = 5000;
  downloadBusy = false;
  ApplyPendingSnapshotRequest();
  EXPECT_EQ(secondsToUpdate.load(), 3);
  EXPECT_EQ(params.lastUpdate.load(), 0u);
  EXPECT_EQ(firstUpdateTime.load(), 0);
  secondsToUpdate = 61;
  ApplyPendingSnapshotRequest();  // once only
  EXPECT_EQ(secondsToUpdate.load(), 61);
  secondsToUpdate = 0;
}

}  // namespace

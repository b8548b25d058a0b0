/*
 * Holds the poll and search state shared by the main window and decides when polls run and when
 * they ask for a full snapshot. A full-snapshot request resets the times and the countdown at
 * once. During a download it is also parked until the poll thread replays it after the merge.
 */
#include "mainwindow/mainstate.h"

#include "core/globals.h"

std::atomic<std::int32_t> secondsToUpdate{0};
std::atomic<std::int32_t> firstUpdateTime{0};
std::atomic<bool> downloadBusy{false};
std::atomic<bool> filterDialogOpen{false};
std::atomic<bool> liveOn{false};
std::atomic<TThumbPair> thumbRequest{TThumbPair{}};
static_assert(std::atomic<TThumbPair>::is_always_lock_free, "the live thread takes the request without a lock");

bool vesselsDrawn = false;
std::int32_t erasedEntityCount = 0;
std::uint64_t lastAtonSnapshot = 0;
bool searchPlaceholder = true;
bool searchPending = false;
std::int32_t searchTicks = 0;
bool searchFromTimer = false;

namespace {
// -1 means nothing is parked; the exchange below takes and clears it in one step.
std::atomic<std::int32_t> pendingSnapshotRequest{-1};

// Zero times make the next request ask for everything.
void askForFullSnapshot(std::int32_t seconds) {
  firstUpdateTime = 0;
  params.staticUpdate = 0;
  params.lastUpdate = 0;
  secondsToUpdate = seconds;
}
}  // namespace

void RequestFullSnapshot(std::int32_t seconds) {
  if (downloadBusy) pendingSnapshotRequest = seconds;
  askForFullSnapshot(seconds);
}

void ApplyPendingSnapshotRequest() {
  const std::int32_t seconds = pendingSnapshotRequest.exchange(-1);
  if (seconds >= 0) askForFullSnapshot(seconds);
}

std::int32_t NextPollDelay(std::int32_t refreshInterval, std::int32_t feedRate, int random04) {
  const auto user = static_cast<std::uint32_t>(refreshInterval);
  const auto server = static_cast<std::uint32_t>(feedRate);
  // Example: a refreshInterval of -1 reads as 4294967295, wins and is clamped to 86400, so with
  // random04 3 the delay is 86403.
  std::uint32_t wait = user > server ? user : server;
  // A negative setting read as unsigned would wait for decades: keep the wait a sane whole day at most.
  if (wait > 86400u) wait = 86400u;
  return static_cast<std::int32_t>(wait) + random04;
}

bool FullSnapshotDue(std::uint32_t lastUpdate, std::int32_t feedRate, std::int32_t firstUpdateTime) {
  // Example: 1000 + 60 - 900 gives 160, so no full snapshot is due; a firstUpdateTime of 1100
  // wraps the result to near 2^32, so one is due.
  const std::uint32_t span =
      lastUpdate + static_cast<std::uint32_t>(feedRate) - static_cast<std::uint32_t>(firstUpdateTime);
  return span > 300u;
}

// State that the main window's worker threads, its timers and its commands share. Numbers and flags
// that a worker thread touches are atomics; the rest belongs to the UI thread.
#pragma once

#include "core/notifycodes.h"

#include <atomic>
#include <cstdint>
#include <mutex>


// Seconds left before the next poll; commands shorten it (1 for a refresh, 3 for a chart load).
extern std::atomic<std::int32_t> secondsToUpdate;
// Server time of the first snapshot since the last full one.
extern std::atomic<std::int32_t> firstUpdateTime;
// A snapshot is being downloaded and merged (set and cleared by codes 2 and 3).
extern std::atomic<bool> downloadBusy;
// A filter dialog is open: the countdown pauses.
extern std::atomic<bool> filterDialogOpen;
namespace tdw {
// Sets filterDialogOpen while it lives and clears it on every path out, exceptions included.
struct PausedPolls {
  PausedPolls() { filterDialogOpen = true; }
  ~PausedPolls() { filterDialogOpen = false; }
  PausedPolls(const PausedPolls&) = delete;
  PausedPolls& operator=(const PausedPolls&) = delete;
};
}  // namespace tdw
// Live positions are on (the keep-alive timer runs); the live thread reads it.
extern std::atomic<bool> liveOn;
// The thumbnail the live thread should fetch: thumbImo, or thumbMmsi when the IMO is not usable; -1 none.
// The two travel as one value: a selection made while the thread takes the request never hands it half of
// the old vessel's pair and half of the new one's (its reply would be dropped as another vessel's, and the
// new vessel's thumbnail never asked for).
struct TThumbPair {
  std::int32_t thumbImo = -1;
  std::int32_t thumbMmsi = -1;
  bool operator==(const TThumbPair&) const = default;
};
extern std::atomic<TThumbPair> thumbRequest;
// UI thread: asks for the thumbnail of this pair (replacing a request not yet taken).
inline void RequestThumbnail(std::int32_t imo, std::int32_t mmsi) { thumbRequest = TThumbPair{imo, mmsi}; }
// Live thread: takes the request and clears it in one step.
inline TThumbPair TakeThumbnailRequest() { return thumbRequest.exchange(TThumbPair{}); }

// UI thread only.
extern bool vesselsDrawn;
extern std::int32_t erasedEntityCount;
extern std::uint64_t lastAtonSnapshot;
// The search box shows its placeholder (it is empty and has not been entered since).
extern bool searchPlaceholder;
extern bool searchPending;
extern std::int32_t searchTicks;
extern bool searchFromTimer;

// Asks for a full snapshot after `seconds` (a refresh, a chart load, a changed account...). During a
// download the request is also kept for the poll thread, which applies it again after the merge: the
// snapshot in flight would otherwise overwrite the countdown and the times it resets.
void RequestFullSnapshot(std::int32_t seconds);
// The poll thread, after a download: a request made during it takes effect now.
void ApplyPendingSnapshotRequest();


// Whole seconds the next poll waits: a random 0 to 4 plus the larger of the user's interval and the
// server's rate (both taken unsigned). `random04` is that random part.
std::int32_t NextPollDelay(std::int32_t refreshInterval, std::int32_t feedRate, int random04);
// Whether the next request must ask for a full snapshot: lastUpdate + feedRate - firstUpdateTime, taken as
// an unsigned 32-bit number, exceeds 300 (server time going back counts as more).
bool FullSnapshotDue(std::uint32_t lastUpdate, std::int32_t feedRate, std::int32_t firstUpdateTime);

// State that the main window's worker threads, its timers and its commands share. Numbers and flags
// that a worker thread touches are atomics; the rest belongs to the UI thread.
#pragma once

#include <QImage>

#include <atomic>
#include <cstdint>
#include <mutex>

// Hub codes the main window handles beside those of the snapshot parser and the protocols.
enum NotifyCode : int {
  ncPlaceVessels = 1,
  ncDownloadBusy = 2,
  ncDownloadIdle = 3,
  ncCountdownLength = 4,
  ncCountdownPosition = 5,
  ncRefreshMyShips = 6,
  ncServerMessage = 7,
  ncThumbnail = 8,
  ncServerError = 9,
  ncFeedParameters = 10,
  ncDownloadProgress = 11,
  ncLiveOn = 101,
  ncLiveOff = 102,
  ncKeepAlive = 103,
  ncVesselMoved = 104,
  // The second start-up phase, sent by the one-shot start-up thread; value 0 runs it.
  ncStartup = 1026,
};

// Seconds left before the next poll; commands shorten it (1 for a refresh, 3 for a chart load).
extern std::atomic<std::int32_t> secondsToUpdate;
// Server time of the first snapshot since the last full one.
extern std::atomic<std::int32_t> firstUpdateTime;
// A snapshot is being downloaded and merged (set and cleared by codes 2 and 3).
extern std::atomic<bool> downloadBusy;
// A filter dialog is open: the countdown pauses.
extern std::atomic<bool> filterDialogOpen;
// Live positions are on (the keep-alive timer runs); the live thread reads it.
extern std::atomic<bool> liveOn;
// The thumbnail the live thread should fetch: IMO, or MMSI when the IMO is not usable; -1 none.
extern std::atomic<std::int32_t> thumbImo;
extern std::atomic<std::int32_t> thumbMmsi;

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

// The thumbnail the live thread fetched, with the numbers it was asked for: it is shown only while
// the selection still asks for the same picture.
struct TThumbnailReply {
  QImage picture;  // null when no photograph came or it did not decode
  std::int32_t imo = -1;
  std::int32_t mmsi = -1;
};

// Whole seconds the next poll waits: a random 0 to 4 plus the larger of the user's interval and the
// server's rate (both taken unsigned). `random04` is that random part.
std::int32_t NextPollDelay(std::int32_t refreshInterval, std::int32_t feedRate, int random04);
// Whether the next request must ask for a full snapshot: lastUpdate + feedRate - firstUpdateTime, taken as
// an unsigned 32-bit number, exceeds 300 (server time going back counts as more).
bool FullSnapshotDue(std::uint32_t lastUpdate, std::int32_t feedRate, std::int32_t firstUpdateTime);


// Pictures shown when a vessel has no photograph (thumbnail and full size).
extern QImage noPhotoThumb;
extern QImage noPhotoImage;

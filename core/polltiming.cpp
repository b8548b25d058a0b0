/*
 * Logs timing stages of a snapshot, from its reply to the painted frame. The shared atomics hold
 * the steady-clock time of the last reply and which reply's vessels await painting. Each function
 * returns at once unless its category's debug output is on. Placed or FirstPlaced marks the reply,
 * and FramePainted then logs once.
 */
#include "core/polltiming.h"

#include <atomic>
#include <chrono>
#include <cstdint>

Q_LOGGING_CATEGORY(lcPoll, "tdw.poll", QtInfoMsg)
Q_LOGGING_CATEGORY(lcFrame, "tdw.frame", QtInfoMsg)

namespace tdw::polltiming {

namespace {

std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// 0 means no reply recorded yet; without one, sinceReplyMs measures from the steady clock's epoch.
std::atomic<std::int64_t> replyAt{0};
std::atomic<std::int64_t> placedFor{0};  // the reply whose vessels were placed and not yet painted
std::atomic<const char*> placedWhat{""};  // what the frame after it shows

double sinceReplyMs() { return static_cast<double>(nowNs() - replyAt.load()) / 1e6; }

}  // namespace

void ReplyArrived() {
  if (!lcPoll().isDebugEnabled()) return;
  replyAt = nowNs();
  qCDebug(lcPoll, "snapshot reply in");
}

void Stage(const char* what) {
  if (!lcPoll().isDebugEnabled()) return;
  qCDebug(lcPoll, "%s: %.1f ms after the reply", what, sinceReplyMs());
}

void FirstPlaced() {
  if (!lcPoll().isDebugEnabled()) return;
  placedWhat = "first frame with the first vessels";
  placedFor = replyAt.load();
  Stage("first vessels placed");
}

void Placed() {
  if (!lcPoll().isDebugEnabled()) return;
  placedWhat = "first frame with the vessels";
  placedFor = replyAt.load();
  Stage("vessels placed");
}

void FramePainted() {
  if (!lcPoll().isDebugEnabled()) return;
  // Exchanging with 0 lets only the first frame after placing log.
  const std::int64_t placed = placedFor.exchange(0);
  // If a newer reply arrived after placing, the frame no longer matches it and nothing is logged.
  if (placed != 0 && placed == replyAt.load()) Stage(placedWhat.load());
}

void FrameTime(double milliseconds, int tileZoom) {
  if (!lcFrame().isDebugEnabled()) return;
  qCDebug(lcFrame, "frame %.2f ms, tile zoom %d", milliseconds, tileZoom);
}

}  // namespace tdw::polltiming

// How long a snapshot takes from its reply to the chart, as the viewer runs: debug messages of the
// "tdw.poll" category, off unless turned on (QT_LOGGING_RULES="tdw.poll.debug=true"). Each message
// gives the milliseconds since the last snapshot reply had fully arrived.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPoll)
// How long each chart frame takes: "tdw.frame", off unless turned on (QT_LOGGING_RULES="tdw.frame.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcFrame)

namespace tdw::polltiming {

// Snapshot thread: the reply's last byte is in; the clock of the stages below starts again.
void ReplyArrived();
// Any thread: one stage of the snapshot done (unpacked, a piece merged, placed).
void Stage(const char* what);
// UI thread: the first of the vessels of the last reply were placed on the chart, the rest follows.
void FirstPlaced();
// UI thread: the vessels of the last reply were placed on the chart.
void Placed();
// UI thread, after each chart frame: the first frame after FirstPlaced, and the first after Placed, log once.
void FramePainted();
// UI thread, after each chart frame: its time, logged with the tile zoom it showed (0: no tile chart).
void FrameTime(double milliseconds, int tileZoom);

}  // namespace tdw::polltiming

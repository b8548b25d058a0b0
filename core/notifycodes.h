// The message hub's codes: every code a worker, a timer or a command sends to the main window, each
// with what its value and its payload carry. One definition here; senders and handlers name these.
// A payload is read only through payloadOf<code>(), so a changed payload type breaks the build of every
// reader instead of turning into an empty display.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <string>

class CVessel;
struct SnapshotBatch;
struct TThumbnailReply;

enum NotifyCode : int {
  ncPlaceVessels = 1,        // value 0; no payload: place the store's vessels on the chart
  ncDownloadBusy = 2,        // value 0; no payload: a snapshot download begins
  ncDownloadIdle = 3,        // value 0; no payload: the download and its merge are over
  ncCountdownLength = 4,     // value: seconds to the next poll; no payload
  ncCountdownPosition = 5,   // value: seconds left; no payload
  ncRefreshMyShips = 6,      // value 0; no payload: refill the My Ships sheet
  ncServerMessage = 7,       // value 0; no payload: the text waits in serverMessage
  ncThumbnail = 8,           // value 1 photograph, 0 none; payload TThumbnailReply
  ncServerError = 9,         // value: the server's error code, -1 none, 0 no connection; no payload
  ncFeedParameters = 10,     // value 0; payload std::string, the snapshot's parameter text
  ncDownloadProgress = 11,   // value -1 start, 0 to 100 percent, -2 end; no payload
  ncMergeSnapshot = 12,      // value 0; payload std::shared_ptr<SnapshotBatch>, the decoded records
  ncTilesReady = 13,         // value: the tile downloader's generation; no payload
  ncLiveOn = 101,            // value 1 when the server changed, else 0; no payload
  ncLiveOff = 102,           // value 0; no payload: the view is too large for live positions
  ncKeepAlive = 103,         // value 0; no payload: the keep-alive datagram is due
  ncVesselMoved = 104,       // value: the vessel's slot, -1 when the payload says; payload CVessel (optional)
  ncStartup = 1026,          // value 0 runs the second start-up phase; no payload
};

// The payload type of each code that carries one; codes without a payload have no entry.
template <int Code>
struct NotifyPayload;
template <>
struct NotifyPayload<ncThumbnail> {
  using type = TThumbnailReply;
};
template <>
struct NotifyPayload<ncFeedParameters> {
  using type = std::string;
};
template <>
struct NotifyPayload<ncMergeSnapshot> {
  using type = std::shared_ptr<SnapshotBatch>;
};
template <>
struct NotifyPayload<ncVesselMoved> {
  using type = CVessel;
};

// The payload of a message of code Code, or null when it carries none.
template <int Code>
const typename NotifyPayload<Code>::type* payloadOf(const std::any& payload) {
  return std::any_cast<typename NotifyPayload<Code>::type>(&payload);
}

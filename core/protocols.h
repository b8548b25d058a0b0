// How the viewer speaks to the data server: the snapshot poll, the information script and the live
// position datagrams.
//
// Three HTTP clients, each used by one thread only: the query client (UI thread), the image client
// (live-position thread, thumbnails) and the snapshot client (snapshot thread). Each exchange creates
// its own client when missing and destroys it after a failure, so the next exchange starts afresh.
#pragma once

#include <QImage>
#include <QString>

#include <cjson/cJSON.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/globals.h"
#include "core/notifycodes.h"
#include "core/vessels.h"
#include "core/wire.h"
#include "platform/json.h"  // JsonWideString, which builds the queries below

namespace tdw {
class HttpClient;
class MemoryStream;
class GunzipStream;
}  // namespace tdw

// Request kinds of the information script (the JSON "query_type").
enum RequestKind : int {
  rkSelection = 0,
  rkShipSearch = 1,
  rkFullVesselInfo = 2,
  rkCurrentTriggers = 3,
  rkPortImage = 4,
  rkUpdateUserContact = 5,
  rkChangeTrigger = 6,
  rkSailHistory = 7,
  rkTrack = 8,
  rkVesselPhoto = 9,
  rkVesselsInPort = 10,
  rkArrivalsDepartures = 11,
  rkTransits = 12,
  rkInmarsatDetails = 13,
  rkTonnage = 14,
  rkDistanceCalculator = 15,
};
inline constexpr int RequestKindCount = 16;

// The kind's name as the Referer carries it ("?" outside 0..15); kind 9 is "Vessel Thumbnail" on the image
// client and "Vessel photo" on the query client.
const char* RequestKindName(int kind, bool imageClient = false);
// Whether the kind's reply is gzip-compressed (all but the pictures of kind 9).
bool RequestKindGzip(int kind);

// How a query ended: a reply came; no reply came at all (the server could not be reached, or it kept
// silent until the read time-out); or what came was no usable reply (an error status, nothing, or bytes
// that do not unpack).
enum class QueryOutcome { Answered, NotAnswered, BadReply };

struct ServerRequest {
  std::string url;          // InfoScriptUrl() for every kind
  std::string body;         // the printed envelope (BuildEnvelope)
  std::string output;       // the reply, unscrambled and decompressed; emptied first
  int kind = rkSelection;
  bool gzip = true;
  bool imageClient = false;
  // The window shows its own message when the query fails; otherwise a query of the UI thread that gets no
  // answer is reported through SetQueryFailureReporter.
  bool ownFailureMessage = false;
  QueryOutcome outcome = QueryOutcome::Answered;  // set by ServerQuery
};

// The text a window shows for a failed query: "The server did not answer." for a query that got no reply,
// "The server's reply could not be read." for one whose reply was of no use; empty for an answered one.
QString QueryFailureText(QueryOutcome outcome);
// Who tells the user that a query of the UI thread got no answer (the main window sets it; empty: nobody).
// Called on the UI thread with QueryFailureText's text.
void SetQueryFailureReporter(std::function<void(const QString&)> reporter);

// "USERNAME:[...],USERKEY:[...],RES:[...],MEM:[avail/total],LANG:[...]", built by CreateHttpClients(true).
extern tdw::SharedText ClientInfo;
QString BuildClientInfo(const QString& userName, const QString& userKey, const QString& screen,
                        const QString& memAvail, const QString& memTotal, const QString& language);

// The snapshot-unscrambling byte of a client key (params.feedKeyByte is set from it at start).
std::uint8_t FeedKeyByteFor(const QString& userKey);

// Creates whichever of the three clients is missing (call on the UI thread before the workers start);
// with rebuild set it first rebuilds ClientInfo from params, settings and the machine texts (screenText,
// memAvailText, memTotalText of core/datatables.h).
void CreateHttpClients(bool rebuild);
// At shut-down: ends the transfers of every client (also one running on another thread) and closes the
// query client's connections. Every later exchange fails at once, until CreateHttpClients runs again.
void DisconnectHttpClients();
// Drops all three clients and closes their connections (after the worker threads have ended).
void DestroyHttpClients();
// Proxy of the record `proxy` when it is in use, else none (and never one from the environment).
void ApplyProxy(tdw::HttpClient& client);

// "http://" + serverHost + "/info617.php".
std::string InfoScriptUrl();
// The snapshot request of the current parameters; every value is percent-encoded.
std::string SnapshotUrl(const std::string& proxyHost);

// GETs a snapshot, unscrambling and decompressing it into `output` as it arrives (its memory is reused, and
// the compressed reply is kept nowhere). True when a decoded, non-empty payload is there; on false `output`
// is empty and the snapshot client is dropped. Posts code 11 while the body is read.
bool FetchSnapshot(tdw::MemoryStream& output);
// Decompresses an unscrambled snapshot reply into `output`, from its start; false (and `output` empty)
// when the reply is not a whole gzip stream.
bool UnpackSnapshot(std::string_view compressed, tdw::MemoryStream& output);
// The same for a reply that arrives in pieces, still scrambled with the feed's key byte: each piece is
// unscrambled and inflated into `output` as it comes, so that no copy of the compressed reply is kept.
// finish() is true when a whole gzip stream came and `output` holds a payload that is not empty; on false
// `output` is empty.
class SnapshotUnpacker {
 public:
  SnapshotUnpacker(tdw::MemoryStream& output, std::uint8_t key);
  ~SnapshotUnpacker();
  SnapshotUnpacker(const SnapshotUnpacker&) = delete;
  SnapshotUnpacker& operator=(const SnapshotUnpacker&) = delete;
  bool feed(std::string_view scrambled);
  bool finish();

 private:
  tdw::MemoryStream& output_;
  std::uint8_t key_;
  std::string piece_;  // the piece being unscrambled
  std::unique_ptr<tdw::GunzipStream> inflater_;
};
// POSTs request.body and fills request.output. True when the output is not empty; on false the client used
// is dropped. request.outcome says how it ended. On the UI thread the wait cursor shows while it waits.
bool ServerQuery(ServerRequest& request);
// A request of `kind` to the information script with the printed envelope `body`, compressed as the kind
// wants (RequestKindGzip), on the query client.
ServerRequest InfoScriptRequest(int kind, std::string body);
// The same with the envelope (BuildEnvelope) around `query` (owned; null sends no "query").
ServerRequest InfoScriptRequest(int kind, cJSON* query);

// The envelope {"username", "userkey", "query_type", "query"} printed without formatting; `query` (owned,
// may be null for the kinds that send none) becomes the "query" member.
std::string BuildEnvelope(int kind, cJSON* query);

// Kind 9 on the image client: the thumbnail of a vessel by IMO (or MMSI when the IMO is not usable;
// -1 for the number not asked). A null image when no photograph came (a reply of 1000 bytes or less is
// the server's "none") or it did not decode.
QImage FetchVesselThumbnail(std::int32_t imo, std::int32_t mmsi);

// The thumbnail the live thread fetched (the payload of ncThumbnail), with the numbers it was asked
// for: it is shown only while the selection still asks for the same picture.
struct TThumbnailReply {
  QImage picture;  // null when no photograph came or it did not decode
  std::int32_t imo = -1;
  std::int32_t mmsi = -1;
};

// Kind 1: {"IMO_MMSI": number} when number is not 0, else {"NAME": text} (the text as the 8-bit code page
// can carry it). The parsed reply (free it with cJSON_Delete), or null; `outcome` says why there is none
// (a reply that is no JSON counts as BadReply). The search shows its own message.
cJSON* SearchVesselOnServer(std::uint32_t number, const QString& text, QueryOutcome& outcome);
inline cJSON* SearchVesselOnServer(std::uint32_t number, const QString& text) {
  QueryOutcome outcome = QueryOutcome::Answered;
  return SearchVesselOnServer(number, text, outcome);
}

// A live datagram as received (scrambled). True when it is a valid position datagram; `record` then holds
// it (reset first, so fields the datagram does not set stay unset).
bool DecodeUdpPosition(const void* buffer, std::size_t length, CVessel& record);

// The view edges of a subscription: latitudes and longitudes of the view's lower-left and upper-right
// corners in 1/600000 degree, truncated toward zero.
tdw::wire::LiveBounds ViewBounds(const CGeoPoint& lowerLeft, const CGeoPoint& upperRight);

// The subscription state of live positions: sends a subscription only when the view changed, and again
// after a stop or a change of server even when it did not, so the server always knows the view.
class LiveSubscription {
 public:
  // The subscribe datagram to send for this view, or nothing when it is the view subscribed last.
  std::optional<std::vector<std::uint8_t>> Subscribe(const tdw::wire::LiveBounds& view, std::string_view userName8bit);
  // After the stop datagram or a change of the server's host.
  void Forget() { last_.reset(); }
  const std::optional<tdw::wire::LiveBounds>& LastSubscribed() const { return last_; }

 private:
  std::optional<tdw::wire::LiveBounds> last_;
};

// The account name as the datagrams carry it: the 8-bit code page, "?" for what it cannot hold.
std::string UserName8bit(const QString& userName);

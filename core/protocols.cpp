#include "core/protocols.h"

#include <QCoreApplication>
#include <QThread>

#include <cmath>
#include <optional>
#include <memory>
#include <mutex>

#include "core/countries.h"
#include "core/datatables.h"
#include "core/polltiming.h"
#include "core/snapshot.h"
#include "core/translator.h"
#include "platform/codepage.h"
#include "platform/gzip.h"
#include "platform/httpclient.h"
#include "platform/jpeg.h"
#include "platform/hub.h"
#include "platform/lereader.h"
#include "platform/memorystream.h"
#include "platform/querywait.h"
#include "platform/waitcursor.h"

tdw::SharedText ClientInfo;

namespace {

// The three clients. clientsMutex guards the pointers, which the UI thread reads at shut-down to abort a
// transfer on another thread, and the one-time creation. The snapshot client is its thread's own. The query
// and image clients serve whichever thread asks (a UI query runs on the wait's worker), so every use of
// one, from its headers to its reply's status, happens under its use mutex: two exchanges never share a
// client at once, whoever started them.
std::mutex clientsMutex;
std::shared_ptr<tdw::HttpClient> queryHttp;
std::shared_ptr<tdw::HttpClient> imageHttp;
std::shared_ptr<tdw::HttpClient> snapshotHttp;
std::mutex queryUse;
std::mutex imageUse;
// Set by DisconnectHttpClients: from then on no exchange starts, so no worker blocks the shut-down.
bool clientsClosed = false;

struct KindInfo {
  const char* name;
  bool gzip;
};
constexpr KindInfo Kinds[RequestKindCount] = {
    {"Selection", true},
    {"Ship search", true},
    {"Full vessel info", true},
    {"Current triggers", true},
    {"Port image with polygon(google)", true},
    {"Update user phone/mail", true},
    {"Insert/Update/Delete trigger", true},
    {"Sail Histroy", true},
    {"Track", true},
    {"Vessel photo", false},
    {"Vessels in port", true},
    {"Arrivals/Departures", true},
    {"Get Transits", true},
    {"Inmarsat Details", true},
    {"Gross Tonnage/DeadWeight", true},
    {"Distance/Calculator", true},
};

void configure(tdw::HttpClient& c) {
  c.setReadTimeoutMs(60000);
  c.setConnectTimeoutMs(10000);
  c.setFollowRedirects(true);
  c.setReferer(ClientInfo.get().toStdString());
}

// The snapshot client reports its download as code 11: -1 at the start, each new whole percent, -2 at
// the end. Without an expected size only the start and the end are posted.
void attachProgress(tdw::HttpClient& c) {
  struct State {
    std::int64_t onePercent = 0;
    std::int64_t last = -1;
  };
  auto state = std::make_shared<State>();
  c.setProgress([state](tdw::HttpClient::Phase phase, std::int64_t bytes, std::int64_t expected) {
    auto& hub = tdw::MessageHub::instance();
    switch (phase) {
      case tdw::HttpClient::Phase::Begin:
        state->onePercent = expected > 0 ? expected / 100 : 0;
        state->last = -1;
        hub.post(ncDownloadProgress, -1);
        break;
      case tdw::HttpClient::Phase::Work:
        if (state->onePercent > 0) {
          // A server that sends more than it announced does not push the bar past its end.
          const std::int64_t p = std::min<std::int64_t>(bytes / state->onePercent, 100);
          if (p != state->last) {
            state->last = p;
            hub.post(ncDownloadProgress, p);
          }
        }
        break;
      case tdw::HttpClient::Phase::End:
        hub.post(ncDownloadProgress, -2);
        break;
    }
  });
}

std::shared_ptr<tdw::HttpClient> newClient(bool snapshot) {
  auto c = std::make_shared<tdw::HttpClient>();
  configure(*c);
  if (snapshot) attachProgress(*c);
  return c;
}

// The client of one exchange, created when missing. Only the calling thread's own client is touched.
std::shared_ptr<tdw::HttpClient> ownClient(std::shared_ptr<tdw::HttpClient>& slot, bool snapshot) {
  std::lock_guard lock(clientsMutex);
  if (!slot) slot = newClient(snapshot);
  if (clientsClosed) slot->abort();
  return slot;
}

void dropClient(std::shared_ptr<tdw::HttpClient>& slot, const std::shared_ptr<tdw::HttpClient>& client) {
  std::lock_guard lock(clientsMutex);
  if (slot == client) slot.reset();
}

std::string hostOf() { return params.serverHost.get().toStdString(); }

}  // namespace

const char* RequestKindName(int kind, bool imageClient) {
  if (kind < 0 || kind >= RequestKindCount) return "?";
  if (kind == rkVesselPhoto && imageClient) return "Vessel Thumbnail";
  return Kinds[kind].name;
}

bool RequestKindGzip(int kind) { return kind >= 0 && kind < RequestKindCount && Kinds[kind].gzip; }

QString BuildClientInfo(const QString& userName, const QString& userKey, const QString& screen,
                        const QString& memAvail, const QString& memTotal, const QString& language) {
  return "USERNAME:[" + userName + "],USERKEY:[" + userKey + "],RES:[" + screen + "],MEM:[" + memAvail + "/" +
         memTotal + "],LANG:[" + language + "]";
}

std::uint8_t FeedKeyByteFor(const QString& userKey) { return tdw::wire::DeriveFeedKeyByte(userKey.toStdString()); }

void CreateHttpClients(bool rebuild) {
  if (rebuild)
    ClientInfo = BuildClientInfo(params.userName.get(), params.userKey, screenText, memAvailText, memTotalText,
                                 settings.language);
  std::lock_guard lock(clientsMutex);
  if (clientsClosed) {
    // Disconnected clients refuse every request from then on: a new start gets new ones.
    queryHttp.reset();
    imageHttp.reset();
    snapshotHttp.reset();
  }
  clientsClosed = false;
  if (!queryHttp) queryHttp = newClient(false);
  if (!imageHttp) imageHttp = newClient(false);
  if (!snapshotHttp) snapshotHttp = newClient(true);
}

void DisconnectHttpClients() {
  std::shared_ptr<tdw::HttpClient> q, i, s;
  {
    std::lock_guard lock(clientsMutex);
    clientsClosed = true;
    q = queryHttp;
    i = imageHttp;
    s = snapshotHttp;
  }
  // abort() is the one call a client takes while another thread may use it; it ends that exchange soon,
  // and the query client's connections close once no exchange holds it.
  if (s) s->abort();
  if (i) i->abort();
  if (q) {
    q->abort();
    std::lock_guard use(queryUse);
    q->disconnect();
  }
}

void DestroyHttpClients() {
  std::shared_ptr<tdw::HttpClient> q, i, s;
  {
    std::lock_guard lock(clientsMutex);
    q.swap(queryHttp);
    i.swap(imageHttp);
    s.swap(snapshotHttp);
  }
  // The clients close their connections as the last references go, outside the lock.
}

void ApplyProxy(tdw::HttpClient& client) {
  const TPROXY p = proxy.get();
  if (p.useProxy && !p.proxyHost.isEmpty()) {
    client.setProxy({p.proxyHost.toStdString(), p.proxyPort, p.proxyUserName.toStdString(),
                     p.proxyPassword.toStdString(), p.proxyBasicAuth});
  } else {
    client.clearProxy();
  }
}

std::string InfoScriptUrl() { return "http://" + hostOf() + tdw::wire::InfoScript; }

std::string SnapshotUrl(const std::string& proxyHost) {
  using tdw::percentEncode;
  const QString script = params.SnapshotScript.get();
  return "http://" + hostOf() + (script.isEmpty() ? std::string(tdw::wire::SnapshotScript) : script.toStdString()) +
         "?username=" + percentEncode(params.userName.get().toStdString()) +
         "&userkey=" + percentEncode(params.userKey.toStdString()) +
         "&randkey=" + percentEncode(params.SessionId.toStdString()) +
         "&winver=" + percentEncode(params.winVer.toStdString()) +
         "&lastupdate=" + std::to_string(params.lastUpdate.load()) +
         "&staticupdate=" + std::to_string(params.staticUpdate.load()) +
         "&map=" + percentEncode(params.chartType.get().toStdString()) + "&proxy=" + percentEncode(proxyHost) +
         "&&satdelay=" + std::to_string(settings.satDelay.load());
}

bool UnpackSnapshot(std::string_view compressed, tdw::MemoryStream& output) {
  output.rewind();
  return tdw::gunzipInPlace(compressed, output.bytes()) && output.size() > 0;
}

namespace {
std::vector<std::uint8_t>& rewound(tdw::MemoryStream& stream) {
  stream.rewind();
  return stream.bytes();
}
}  // namespace

SnapshotUnpacker::SnapshotUnpacker(tdw::MemoryStream& output, std::uint8_t key)
    : output_(output), key_(key), inflater_(std::make_unique<tdw::GunzipStream>(rewound(output))) {}

SnapshotUnpacker::~SnapshotUnpacker() = default;

bool SnapshotUnpacker::feed(std::string_view scrambled) {
  piece_.assign(scrambled);
  tdw::wire::XorBytes(piece_, key_);
  return inflater_->feed(piece_);
}

bool SnapshotUnpacker::finish() {
  if (inflater_->finish() && output_.size() > 0) return true;
  output_.clear();
  return false;
}

bool FetchSnapshot(tdw::MemoryStream& output) {
  // The reply is inflated as it arrives, straight into the stream, which keeps its memory from poll to
  // poll; the compressed bytes are kept nowhere.
  const auto client = ownClient(snapshotHttp, true);
  bool ok = false;
  try {
    ApplyProxy(*client);
    client->setReferer(ClientInfo.get().toStdString());
    const std::uint8_t key = params.feedKeyByte ? params.feedKeyByte : FeedKeyByteFor(params.userKey);
    SnapshotUnpacker unpacker(output, key);
    bool any = false;
    const bool got = client->get(SnapshotUrl(client->proxy().host), [&](std::string_view piece) {
      any = any || !piece.empty();
      return unpacker.feed(piece);
    });
    if (got && any) {
      tdw::polltiming::ReplyArrived();
      ok = unpacker.finish();
      tdw::polltiming::Stage("unpacked");
    }
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) {
    output.clear();
    dropClient(snapshotHttp, client);
  }
  return ok;
}

namespace {

std::function<void(const QString&)>& queryFailureReporter() {
  static std::function<void(const QString&)> reporter;
  return reporter;
}

}  // namespace

QString QueryFailureText(QueryOutcome outcome) {
  switch (outcome) {
    case QueryOutcome::Answered:
      return {};
    case QueryOutcome::NotAnswered:
      return translateText(QStringLiteral("eServerNotAnswered"));
    case QueryOutcome::BadReply:
      return translateText(QStringLiteral("eServerBadReply"));
  }
  return {};
}

void SetQueryFailureReporter(std::function<void(const QString&)> reporter) {
  queryFailureReporter() = std::move(reporter);
}

ServerRequest InfoScriptRequest(int kind, std::string body) {
  ServerRequest r;
  r.url = InfoScriptUrl();
  r.body = std::move(body);
  r.kind = kind;
  r.gzip = RequestKindGzip(kind);
  return r;
}

ServerRequest InfoScriptRequest(int kind, cJSON* query) { return InfoScriptRequest(kind, BuildEnvelope(kind, query)); }

bool ServerQuery(ServerRequest& request) {
  request.output.clear();  // a failed exchange must never leave an earlier reply behind
  request.outcome = QueryOutcome::NotAnswered;
  // The UI thread waits for the reply: the hourglass says so until it came or the time-out passed.
  const bool uiQuery = !request.imageClient && tdw::OnUiThread();
  std::optional<tdw::WaitCursor> wait;
  if (uiQuery) wait.emplace();
  auto& slot = request.imageClient ? imageHttp : queryHttp;
  std::mutex& use = request.imageClient ? imageUse : queryUse;
  const auto client = ownClient(slot, false);
  const std::string referer =
      (ClientInfo.get() + ",REQUEST:[" + RequestKindName(request.kind, request.imageClient) + "]").toStdString();
  bool ok = false;
  try {
    std::string reply;
    bool got = false;
    long status = 0;
    const auto exchange = [&] {
      std::lock_guard inUse(use);
      const std::string previousType = client->contentType();
      client->setReferer(referer);
      client->setContentType("application/json");
      ApplyProxy(*client);
      got = client->post(request.url, request.body, reply);
      status = client->status();
      client->setContentType(previousType);
    };
    // The UI thread's windows keep repainting while the transfer runs on a worker; nothing else runs
    // on the UI thread until it ended, so the query stays synchronous for its caller.
    if (uiQuery)
      tdw::WaitForTransfer(exchange);
    else
      exchange();
    // A status line, even an error's, is an answer; no status at all is silence.
    if (got || status != 0) request.outcome = QueryOutcome::BadReply;
    if (got) {
      tdw::wire::XorBytes(reply, tdw::wire::ReplyByte);
      if (request.gzip) {
        tdw::gunzip(reply, request.output);
      } else {
        request.output.swap(reply);
      }
    }
    ok = !request.output.empty();
  } catch (const std::exception&) {
    ok = false;
  }
  if (ok) request.outcome = QueryOutcome::Answered;
  if (!ok) {
    request.output.clear();
    dropClient(slot, client);
  }
  wait.reset();
  if (!ok && uiQuery && !request.ownFailureMessage && request.outcome == QueryOutcome::NotAnswered &&
      queryFailureReporter())
    queryFailureReporter()(QueryFailureText(request.outcome));
  return ok;
}

std::string BuildEnvelope(int kind, cJSON* query) {
  cJSON* env = cJSON_CreateObject();
  cJSON_AddItemToObject(env, "username", JsonWideString(params.userName.get()));
  cJSON_AddItemToObject(env, "userkey", JsonWideString(params.userKey));
  cJSON_AddNumberToObject(env, "query_type", kind);
  if (query) cJSON_AddItemToObject(env, "query", query);
  std::string out;
  if (char* text = cJSON_PrintUnformatted(env)) {
    out = text;
    cJSON_free(text);
  }
  cJSON_Delete(env);
  return out;
}

cJSON* SearchVesselOnServer(std::uint32_t number, const QString& text, QueryOutcome& outcome) {
  cJSON* query = cJSON_CreateObject();
  if (number != 0) {
    cJSON_AddNumberToObject(query, "IMO_MMSI", number);
  } else {
    // The name goes through the 8-bit code page: what it cannot hold arrives as "?".
    cJSON_AddItemToObject(query, "NAME", JsonWideString(tdw::cp1252ToQString(tdw::qstringToCp1252(text))));
  }
  ServerRequest r = InfoScriptRequest(rkShipSearch, query);
  r.ownFailureMessage = true;
  const bool answered = ServerQuery(r);
  outcome = r.outcome;
  if (!answered) return nullptr;
  cJSON* reply = cJSON_ParseWithLength(r.output.data(), r.output.size());
  if (!reply) outcome = QueryOutcome::BadReply;
  return reply;
}

QImage FetchVesselThumbnail(std::int32_t imo, std::int32_t mmsi) {
  cJSON* query = cJSON_CreateObject();
  cJSON_AddNumberToObject(query, "IMO", imo);
  cJSON_AddNumberToObject(query, "MMSI", mmsi);
  cJSON_AddNumberToObject(query, "THUMB", 1);
  ServerRequest request = InfoScriptRequest(rkVesselPhoto, query);
  request.imageClient = true;
  if (!ServerQuery(request) || request.output.size() <= 1000) return {};
  return tdw::decodeJpeg(std::string_view(request.output));
}

bool DecodeUdpPosition(const void* buffer, std::size_t length, CVessel& record) {
  if (length != tdw::wire::UdpPositionSize || buffer == nullptr) return false;
  std::uint8_t d[tdw::wire::UdpPositionSize];
  std::memcpy(d, buffer, sizeof d);
  tdw::wire::XorBytes(d, sizeof d, tdw::wire::ReplyByte);
  std::uint8_t check = 0;
  for (std::size_t i = 1; i <= 20; ++i) check ^= d[i];
  if (d[0] != tdw::wire::UdpPositionType || d[21] != check) return false;
  tdw::LEReader in(d, sizeof d);
  in.skip(1);
  record = CVessel::MakeRecord();
  record.MMSI = in.u32();
  record.SetLat(in.s32() / 600000.0);
  record.SetLon(in.s32() / 600000.0);
  record.SetSpeed(in.s16() * 0.1);
  const double course = in.s16() * 0.1;
  record.SetCourse(course);
  record.heading = in.u16();
  // A heading that is not available is taken from the course, when the course itself was accepted.
  if (record.heading > 359 && course >= 0.0 && course < 360.0)
    record.heading = static_cast<std::uint16_t>(std::trunc(course));
  record.navStatus = in.u8();
  record.age = 0;
  std::uint8_t rotIndicator = 0;
  DecodeRateOfTurn(in.s8(), record.rot, rotIndicator);
  record.rotIndicator = rotIndicator;
  const std::uint16_t mid = GetMIDFromMMSI(record.MMSI);
  record.flagPicture = mid < CountryTable.size() ? CountryTable[mid] : nullptr;
  return true;
}

tdw::wire::LiveBounds ViewBounds(const CGeoPoint& lowerLeft, const CGeoPoint& upperRight) {
  auto wireDeg = [](double deg) {
    const double v = std::trunc(deg * 600000.0);
    if (!(v > -2147483648.0 && v < 2147483647.0)) return std::int32_t{0};
    return static_cast<std::int32_t>(v);
  };
  tdw::wire::LiveBounds b;
  b.north = wireDeg(upperRight.GetLat());
  b.south = wireDeg(lowerLeft.GetLat());
  b.east = wireDeg(upperRight.GetLon());
  b.west = wireDeg(lowerLeft.GetLon());
  return b;
}

std::optional<std::vector<std::uint8_t>> LiveSubscription::Subscribe(const tdw::wire::LiveBounds& view,
                                                                     std::string_view userName8bit) {
  if (last_ && *last_ == view) return std::nullopt;
  last_ = view;
  return tdw::wire::UdpSubscribePacket(view, userName8bit);
}

std::string UserName8bit(const QString& userName) { return tdw::qstringToCp1252(userName); }

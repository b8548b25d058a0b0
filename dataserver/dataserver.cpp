#include "dataserver/dataserver.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "core/wire.h"
#include "dataserver/snapshotwriter.h"
#include "dataserver/updates.h"
#include "platform/gzip.h"
#include "tdw_build_settings.h"

namespace tdw {
namespace {

std::uint32_t parseU32(const std::string& s, std::uint32_t fallback) {
  if (s.empty() || s.size() > 10) return fallback;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return fallback;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  return v > 0xFFFFFFFFull ? fallback : static_cast<std::uint32_t>(v);
}

std::string errorKey(ServerError e) {
  switch (e) {
    case ServerError::InvalidIp: return "INVALID_IP";
    case ServerError::BlockedAccount: return "BLOCKED_ACCOUNT";
    default: return "INVALID_USERNAME";
  }
}

std::string addressKey(const sockaddr_storage& a) {
  char host[INET6_ADDRSTRLEN] = {0};
  int port = 0;
  if (a.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&a);
    inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
    port = ntohs(in->sin_port);
  } else if (a.ss_family == AF_INET6) {
    const auto* in = reinterpret_cast<const sockaddr_in6*>(&a);
    inet_ntop(AF_INET6, &in->sin6_addr, host, sizeof host);
    port = ntohs(in->sin6_port);
  }
  return std::string(host) + "|" + std::to_string(port);
}

// What one subscription may ask for: a view no larger than a zoomed-in chart ever shows, and a bounded burst of
// datagrams per round; one address holds a few subscriptions at most, the server a bounded number in all.
constexpr std::int32_t MaxLiveSpan = 10 * 600000;
constexpr std::size_t MaxDatagramsPerRound = 500;
constexpr std::size_t MaxSubscriptionsPerAddress = 4;
constexpr std::size_t MaxSubscriptions = 4096;

// A datagram's sender address can be forged, so the live port must not turn a small datagram into a flood
// towards someone else. A new subscription draws at most UnprovenFactor times its own size (2 positions, 44
// bytes, for a 21-byte subscription) until a second datagram from the same address and port (the viewer's
// keep-alive) shows the address is there; then the view goes out whole. What one address draws in all is
// bounded too: a burst of Options::liveBurstDatagrams (500, 11,000 bytes) and liveDatagramsPerSecond (100,
// 2,200 bytes a second) after it, however often it subscribes, stops and subscribes again: an address's
// budget is kept until it has filled up again, whatever its subscriptions do. Positions a round's budget cuts
// off go out in the rounds after it.
constexpr std::size_t UnprovenFactor = 3;

// An information-script envelope is parsed whole before its account is checked, some 80 bytes a value: the
// values are counted first and a text of more is refused unread. The largest envelope the viewer sends, a
// tonnage query of a few thousand IMO numbers, stays far below.
constexpr std::size_t MaxEnvelopeValues = 32768;

// An upper bound on the values of a JSON text, counted up to `limit` + 1: every value but the first follows a
// ',', a ':' or an opening bracket outside a string.
std::size_t jsonValueBound(std::string_view text, std::size_t limit) {
  std::size_t values = 1;
  bool inString = false;
  for (std::size_t i = 0; i < text.size() && values <= limit; ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == ',' || c == ':' || c == '[' || c == '{') {
      ++values;
    }
  }
  return values;
}

bool acceptableView(std::int32_t north, std::int32_t south, std::int32_t east, std::int32_t west) {
  constexpr std::int32_t lat90 = 90 * 600000, lon180 = 180 * 600000;
  if (north > lat90 || south < -lat90 || north < south || north - south > MaxLiveSpan) return false;
  if (east > lon180 || east < -lon180 || west > lon180 || west < -lon180) return false;
  const std::int64_t width = west <= east ? std::int64_t(east) - west : std::int64_t(east) - west + 2 * lon180;
  return width <= MaxLiveSpan;
}

std::string ipOfKey(const std::string& key) { return key.substr(0, key.rfind('|')); }

// The fleet moves in whole steps, every vessel at once; transponders report at moments of their own. A
// vessel's report therefore goes out live this many seconds after its step (fixed by its MMSI), so that a
// zoomed-in view sees a few vessels move every second or two instead of all of them twice a minute.
std::uint32_t liveDelay(std::uint32_t mmsi) { return (mmsi * 2654435761u >> 16) % Simulation::StepSeconds; }

std::int32_t s32At(const unsigned char* p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t(p[i]) << (8 * i);
  return static_cast<std::int32_t>(v);
}

}  // namespace

InfoReply InfoReply::Json(cJSON* json) {
  InfoReply r;
  if (char* text = cJSON_PrintUnformatted(json)) {
    r.body = text;
    cJSON_free(text);
  }
  cJSON_Delete(json);
  r.contentType = "application/json";
  return r;
}

InfoReply InfoReply::Error(const std::string& text) {
  cJSON* o = cJSON_CreateObject();
  cJSON_AddStringToObject(o, "error", text.c_str());
  return Json(o);
}

InfoReply InfoReply::Status(int status) {
  InfoReply r;
  r.status = status;
  return r;
}

DataServer::DataServer(Options options) : options_(std::move(options)), http_(std::make_unique<BoundedHttpServer>(options_.httpLimits)) {
  if (options_.updateSigningKeyHex.empty()) options_.updateSigningKeyHex = updateSigningKeyBesideProgram();
  accounts_ = options_.accounts;
  if (accounts_.empty()) accounts_.push_back({build::DefaultUser, build::UserKey, false, {}});
  if (options_.useLand) {
    const auto file = options_.landFile.empty() ? LandMask::defaultFile() : options_.landFile;
    if (!file.empty() && land_.loadFile(file)) landFile_ = file;
    rivers_ = LoadDefaultRiverNetwork();
  }
  Simulation::Options so;
  so.vesselCount = options_.vesselCount;
  so.seed = options_.seed;
  so.startTime = now();
  so.land = land_.loaded() ? &land_ : nullptr;
  so.rivers = rivers_ ? &*rivers_ : nullptr;
  so.ports = options_.portsFile.empty() ? LoadDefaultPorts() : LoadPortsJson(options_.portsFile);
  sim_ = std::make_unique<Simulation>(std::move(so));
  addRoutes();
  RegisterServerModules(*this);
}

DataServer::~DataServer() { stop(); }

double DataServer::riverMiles() const {
  double total = 0;
  if (rivers_)
    for (const auto& e : rivers_->edges()) total += e.length;
  return total;
}

std::uint32_t DataServer::now() const {
  return options_.clock ? options_.clock() : static_cast<std::uint32_t>(std::time(nullptr));
}

std::string DataServer::hostPort() const { return options_.host + ":" + std::to_string(httpPort_); }

void DataServer::registerInfoKind(int kind, InfoHandler handler) { kinds_[kind] = std::move(handler); }

bool DataServer::hasInfoKind(int kind) const { return kinds_.count(kind) != 0; }

const DataServerAccount* DataServer::checkAccount(const std::string& userName, const std::string& userKey,
                                                  const std::string& remoteAddress, ServerError* error) const {
  for (const auto& a : accounts_) {
    if (a.userName != userName || a.userKey != userKey) continue;
    if (a.blocked) {
      if (error) *error = ServerError::BlockedAccount;
      return nullptr;
    }
    if (!a.allowedAddresses.empty() &&
        std::find(a.allowedAddresses.begin(), a.allowedAddresses.end(), remoteAddress) == a.allowedAddresses.end()) {
      if (error) *error = ServerError::InvalidIp;
      return nullptr;
    }
    return &a;
  }
  if (error) *error = ServerError::InvalidUserName;
  return nullptr;
}

void DataServer::authoriseLive(const std::string& userName, const std::string& remoteAddress) {
  std::lock_guard lock(subsMutex_);
  const auto now = std::chrono::steady_clock::now();
  // Old records go when new ones come, so the table holds only the addresses of the last lifetime.
  for (auto it = liveAuthorised_.begin(); it != liveAuthorised_.end();)
    it = now - it->second > options_.liveAuthorisationLifetime ? liveAuthorised_.erase(it) : std::next(it);
  liveAuthorised_[remoteAddress + "|" + userName] = now;
}

bool DataServer::liveAuthorised(const std::string& userName, const std::string& ip,
                                std::chrono::steady_clock::time_point now) const {
  const auto it = liveAuthorised_.find(ip + "|" + userName);
  return it != liveAuthorised_.end() && now - it->second <= options_.liveAuthorisationLifetime;
}

void DataServer::addRoutes() {
  // The snapshot script.
  http_->Get(wire::SnapshotScript, [this](const httplib::Request& req, httplib::Response& res) {
    ++snapshotRequests_;
    const std::string user = req.get_param_value("username");
    const std::string key = req.get_param_value("userkey");
    const std::uint32_t lastUpdate = parseU32(req.get_param_value("lastupdate"), 0);
    const std::uint32_t staticUpdate = parseU32(req.get_param_value("staticupdate"), 0);
    std::uint32_t satDelay = parseU32(req.get_param_value("satdelay"), 3);
    satDelay = std::clamp<std::uint32_t>(satDelay, 1, 48);
    ServerError err{};
    const DataServerAccount* account = checkAccount(user, key, req.remote_addr, &err);
    if (account) authoriseLive(account->userName, req.remote_addr);
    std::string payload;
    if (!account) {
      payload = SnapshotWriter::ErrorReply(SnapshotWriter::Parameters(options_.rateSeconds, now()), "",
                                           static_cast<std::int32_t>(err));
    } else {
      payload = withSimulation([&](Simulation& sim) {
        return WriteSimulationSnapshot(sim, lastUpdate, staticUpdate, satDelay, options_.rateSeconds, options_.message);
      });
    }
    std::string body = gzip(payload, 1);
    wire::XorBytes(body, wire::DeriveFeedKeyByte(key));
    res.set_content(std::move(body), "application/octet-stream");
  });

  // The information script.
  http_->Post(wire::InfoScript, [this](const httplib::Request& req, httplib::Response& res) {
    ++infoRequests_;
    if (jsonValueBound(req.body, MaxEnvelopeValues) > MaxEnvelopeValues) {
      res.status = 413;
      return;
    }
    std::unique_ptr<cJSON, void (*)(cJSON*)> env(cJSON_ParseWithLength(req.body.data(), req.body.size()),
                                                 cJSON_Delete);
    if (!cJSON_IsObject(env.get())) {
      res.status = 400;
      return;
    }
    const cJSON* user = cJSON_GetObjectItemCaseSensitive(env.get(), "username");
    const cJSON* key = cJSON_GetObjectItemCaseSensitive(env.get(), "userkey");
    const cJSON* type = cJSON_GetObjectItemCaseSensitive(env.get(), "query_type");
    InfoRequest ir;
    ir.kind = cJSON_IsNumber(type) ? type->valueint : -1;
    ir.envelope = env.get();
    ir.query = cJSON_GetObjectItemCaseSensitive(env.get(), "query");
    ir.http = &req;
    ServerError err{};
    ir.account = cJSON_IsString(user) && cJSON_IsString(key)
                     ? checkAccount(user->valuestring, key->valuestring, req.remote_addr, &err)
                     : (err = ServerError::InvalidUserName, nullptr);
    if (ir.account) authoriseLive(ir.account->userName, req.remote_addr);
    InfoReply reply;
    if (!ir.account) {
      reply = ir.kind == 9 ? InfoReply::Status(403) : InfoReply::Error(errorKey(err));
    } else if (auto it = kinds_.find(ir.kind); it == kinds_.end()) {
      reply = InfoReply::Error("Unknown query type");
    } else {
      reply = it->second(*this, ir);
    }
    if (reply.status != 200) {
      res.status = reply.status;
      return;
    }
    std::string body = reply.gzip ? gzip(reply.body, 6) : std::move(reply.body);
    wire::XorBytes(body, wire::ReplyByte);
    res.set_content(std::move(body), "application/octet-stream");
  });
}

bool DataServer::start() {
  if (running_) return true;
  error_.clear();
  stopping_ = false;
  // UDP first: nothing to undo when it fails.
  const int wantUdp = options_.udpPort < 0 ? build::UdpPort : options_.udpPort;
  {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* res = nullptr;
    if (getaddrinfo(options_.host.c_str(), std::to_string(wantUdp).c_str(), &hints, &res) != 0 || !res) {
      error_ = "cannot resolve " + options_.host;
      return false;
    }
    udpFd_ = ::socket(res->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (udpFd_ < 0 || ::bind(udpFd_, res->ai_addr, res->ai_addrlen) != 0) {
      error_ = "cannot bind UDP port " + std::to_string(wantUdp) + ": " + std::strerror(errno);
      if (udpFd_ >= 0) ::close(udpFd_);
      udpFd_ = -1;
      freeaddrinfo(res);
      return false;
    }
    freeaddrinfo(res);
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    getsockname(udpFd_, reinterpret_cast<sockaddr*>(&a), &len);
    udpPort_ = a.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port)
                                       : ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
  }
  const int wantHttp = options_.httpPort < 0 ? build::HttpPort : options_.httpPort;
  httpPort_ = http_->bindListening(options_.host, wantHttp);
  if (httpPort_ <= 0) {
    error_ = "cannot bind HTTP port " + std::to_string(wantHttp) + " on " + options_.host;
    ::close(udpFd_);
    udpFd_ = -1;
    httpPort_ = 0;
    return false;
  }
  httpThread_ = std::thread([this] { http_->listen_after_bind(); });
  udpThread_ = std::thread([this] { udpLoop(); });
  running_ = true;
  return true;
}

void DataServer::stop() {
  if (!running_) return;
  stopping_ = true;
  // stop() has no effect before the accept loop runs; the socket is bound already, so this is short.
  while (!http_->is_running() && httpThread_.joinable()) std::this_thread::yield();
  http_->stop();
  if (httpThread_.joinable()) httpThread_.join();
  http_->stopAll();
  if (udpThread_.joinable()) udpThread_.join();
  if (udpFd_ >= 0) ::close(udpFd_);
  udpFd_ = -1;
  running_ = false;
}

void DataServer::udpLoop() {
  auto nextPump = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.livePeriodMs);
  unsigned char buf[1500];
  while (!stopping_) {
    pollfd p{udpFd_, POLLIN, 0};
    if (::poll(&p, 1, 50) == 1) {
      sockaddr_storage from{};
      socklen_t len = sizeof from;
      const ssize_t n = ::recvfrom(udpFd_, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
      if (n > 0) handleDatagram(buf, static_cast<std::size_t>(n), &from, len);
    }
    if (options_.livePeriodMs > 0 && std::chrono::steady_clock::now() >= nextPump) {
      pumpLive();
      nextPump = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.livePeriodMs);
    }
  }
}

void DataServer::handleDatagram(const unsigned char* data, std::size_t size, const void* from, unsigned fromLen) {
  sockaddr_storage addr{};
  std::memcpy(&addr, from, std::min<std::size_t>(fromLen, sizeof addr));
  const std::string key = addressKey(addr);
  std::lock_guard lock(subsMutex_);
  ++udpHandled_;
  const std::uint8_t type = size ? data[0] : 0;
  const std::size_t nameAt = type == wire::UdpSubscribe ? wire::UdpSubscribeHeaderSize : 1;
  if (size >= nameAt && size - nameAt <= 64) {
    const std::string name(reinterpret_cast<const char*>(data + nameAt), size - nameAt);
    // The datagrams carry no key: the name must belong to an account in good standing whose key came from
    // this address lately.
    const std::string ip = ipOfKey(key);
    const bool known = std::any_of(accounts_.begin(), accounts_.end(),
                                   [&](const DataServerAccount& a) { return a.userName == name && !a.blocked; }) &&
                       liveAuthorised(name, ip, std::chrono::steady_clock::now());
    const std::size_t fromThisAddress = static_cast<std::size_t>(std::count_if(
        subscribers_.begin(), subscribers_.end(), [&](const auto& e) { return e.first != key && e.second.ip == ip; }));
    const bool room = subscribers_.count(key) ||
                      (subscribers_.size() < MaxSubscriptions && fromThisAddress < MaxSubscriptionsPerAddress);
    const auto existing = subscribers_.find(key);
    const bool again = existing != subscribers_.end() && existing->second.userName == name;
    if (known && again && (type == wire::UdpSubscribe || type == wire::UdpKeepAlive) && !existing->second.present) {
      existing->second.present = true;
      existing->second.sentUpTo = 0;  // the view it was sent only a little of goes out whole
      existing->second.cut = false;
    }
    if (known && type == wire::UdpSubscribe && room &&
        acceptableView(s32At(data + 1), s32At(data + 5), s32At(data + 9), s32At(data + 13))) {
      Subscriber& s = subscribers_[key];
      if (!again) {
        s.present = false;
        s.unprovenLeft = UnprovenFactor * size / wire::UdpPositionSize;
      }
      s.ip = ip;
      s.address.assign(reinterpret_cast<const unsigned char*>(&addr),
                       reinterpret_cast<const unsigned char*>(&addr) + fromLen);
      s.userName = name;
      s.north = s32At(data + 1);
      s.south = s32At(data + 5);
      s.east = s32At(data + 9);
      s.west = s32At(data + 13);
      s.lastSeen = std::chrono::steady_clock::now();
      s.sentUpTo = 0;  // a new view gets every vessel in it once
      s.cut = false;
    } else if (known && type == wire::UdpStop) {
      auto it = subscribers_.find(key);
      if (it != subscribers_.end() && it->second.userName == name) subscribers_.erase(it);
    } else if (known && type == wire::UdpKeepAlive) {
      auto it = subscribers_.find(key);
      if (it != subscribers_.end() && it->second.userName == name) it->second.lastSeen = std::chrono::steady_clock::now();
    }
  }
  subsChanged_.notify_all();
}

std::size_t DataServer::pumpLive() {
  std::lock_guard subsLock(subsMutex_);
  const auto steadyNow = std::chrono::steady_clock::now();
  for (auto it = subscribers_.begin(); it != subscribers_.end();) {
    if (steadyNow - it->second.lastSeen > options_.subscriptionLifetime ||
        !liveAuthorised(it->second.userName, it->second.ip, steadyNow))
      it = subscribers_.erase(it);
    else
      ++it;
  }
  // A budget that has filled up again is the same as none: only those go (a stop does not reset a budget).
  for (auto it = liveBudgets_.begin(); it != liveBudgets_.end();)
    it = budgetFull(it->second, steadyNow) ? liveBudgets_.erase(it) : std::next(it);
  if (subscribers_.empty() || udpFd_ < 0) return 0;
  std::size_t sent = 0;
  withSimulation([&](Simulation& sim) {
    const std::uint32_t t = now();
    const auto& vessels = sim.vessels();
    for (auto& [key, s] : subscribers_) {
      std::size_t forThis = 0;
      const std::size_t allowed =
          std::min(MaxDatagramsPerRound, s.present ? budgetOf(s.ip, steadyNow) : s.unprovenLeft);
      // Sends what vessels[begin..] owe the view: every vessel in it once, where it is now (newView), or the
      // reports due in (from, to]. False when the budget ran out first, with `stop` where it did.
      auto scan = [&](std::size_t begin, bool newView, std::uint32_t from, std::uint32_t to, std::size_t& stop) {
        for (std::size_t i = begin; i < vessels.size(); ++i) {
          const auto& v = vessels[i];
          if (v.satellite || v.reportTime == 0) continue;
          const std::uint32_t due = v.reportTime + liveDelay(v.mmsi);
          if (!newView && (due <= from || due > to)) continue;
          const std::int32_t lat = WireDegrees(v.lat), lon = WireDegrees(v.lon);
          if (lat > s.north || lat < s.south) continue;
          const bool inLon = s.west <= s.east ? (lon >= s.west && lon <= s.east) : (lon >= s.west || lon <= s.east);
          if (!inLon) continue;
          if (forThis >= allowed) {
            stop = i;
            return false;
          }
          wire::UdpPosition p;
          p.mmsi = v.mmsi;
          p.lat = lat;
          p.lon = lon;
          p.speed = static_cast<std::int16_t>(std::lround(v.speed * 10));
          p.course = static_cast<std::int16_t>(std::lround(v.course * 10) % 3600);
          p.heading = v.heading;
          p.navStatus = v.navStatus;
          p.rot = v.rot;
          const auto d = wire::EncodeUdpPosition(p);
          if (::sendto(udpFd_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(s.address.data()),
                       static_cast<socklen_t>(s.address.size())) == static_cast<ssize_t>(d.size()))
            ++sent;
          ++forThis;
        }
        return true;
      };
      std::size_t stop = 0;
      bool done = true;
      // First the rest of a round the budget cut short, then this round's own reports.
      if (s.cut) {
        done = scan(s.resumeAt, s.cutNewView, s.sentUpTo, s.cutUpTo, stop);
        if (done) {
          s.cut = false;
          s.sentUpTo = s.cutUpTo;
        } else {
          s.resumeAt = stop;
        }
      }
      if (done) {
        const bool newView = s.sentUpTo == 0;
        if (scan(0, newView, s.sentUpTo, t, stop)) {
          s.sentUpTo = t;
        } else {
          s.cut = true;
          s.cutNewView = newView;
          s.resumeAt = stop;
          s.cutUpTo = t;
        }
      }
      if (s.present)
        liveBudgets_[s.ip].datagrams -= static_cast<double>(forThis);
      else
        s.unprovenLeft -= forThis;
    }
  });
  return sent;
}

// With subsMutex_ held: the positions an address may draw now, its budget refilled for the time gone by.
std::size_t DataServer::budgetOf(const std::string& ip, std::chrono::steady_clock::time_point now) {
  auto [it, fresh] = liveBudgets_.try_emplace(ip, LiveBudget{options_.liveBurstDatagrams, now});
  LiveBudget& b = it->second;
  if (!fresh) {
    const double seconds = std::chrono::duration<double>(now - b.refilled).count();
    b.datagrams = std::min(options_.liveBurstDatagrams, b.datagrams + seconds * options_.liveDatagramsPerSecond);
    b.refilled = now;
  }
  return b.datagrams < 1 ? 0 : static_cast<std::size_t>(b.datagrams);
}

// Whether a budget has refilled to a whole burst by now, which a new one would start with.
bool DataServer::budgetFull(const LiveBudget& b, std::chrono::steady_clock::time_point now) const {
  const double seconds = std::chrono::duration<double>(now - b.refilled).count();
  return b.datagrams + seconds * options_.liveDatagramsPerSecond >= options_.liveBurstDatagrams;
}

std::size_t DataServer::subscriberCount() const {
  std::lock_guard lock(subsMutex_);
  return subscribers_.size();
}

std::size_t DataServer::udpPacketsHandled() const {
  std::lock_guard lock(subsMutex_);
  return udpHandled_;
}

bool DataServer::waitForUdpPackets(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(subsMutex_);
  return subsChanged_.wait_for(lock, timeout, [&] { return udpHandled_ >= count; });
}

}  // namespace tdw

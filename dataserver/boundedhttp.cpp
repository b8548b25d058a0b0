#include "dataserver/boundedhttp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace tdw {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t ReadChunk = 16 * 1024;

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

const char* reason(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 431: return "Request Header Fields Too Large";
    default: return "Service Unavailable";
  }
}

void setNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

int millisUntil(Clock::time_point when) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1000000));
}

void addressOf(const sockaddr_storage& a, std::string& ip, int& port) {
  char host[INET6_ADDRSTRLEN] = {0};
  if (a.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&a);
    ::inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
    port = ntohs(in->sin_port);
  } else if (a.ss_family == AF_INET6) {
    const auto* in = reinterpret_cast<const sockaddr_in6*>(&a);
    ::inet_ntop(AF_INET6, &in->sin6_addr, host, sizeof host);
    port = ntohs(in->sin6_port);
  }
  ip = host;
}

// The address the per-address bound counts: an IPv4 address, or the /64 of an IPv6 one (what one site
// usually holds); an IPv4 client of a dual-stack socket counts as its IPv4 address.
std::string peerOf(int fd) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return {};
  if (a.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&a);
    return std::string(reinterpret_cast<const char*>(&in->sin_addr), 4);
  }
  if (a.ss_family == AF_INET6) {
    const auto* in = reinterpret_cast<const sockaddr_in6*>(&a);
    const char* bytes = reinterpret_cast<const char*>(&in->sin6_addr);
    if (IN6_IS_ADDR_V4MAPPED(&in->sin6_addr)) return std::string(bytes + 12, 4);
    return std::string(bytes, 8);
  }
  return {};
}

// The stream a worker hands to the routes: the request comes from memory (the gate read it whole), the reply
// goes to the socket under the write limits.
class BufferedSocketStream : public httplib::Stream {
 public:
  BufferedSocketStream(int fd, std::string& buffer, const HttpLimits& limits)
      : fd_(fd), buffer_(buffer), limits_(limits), deadline_(Clock::now() + limits.writeDeadline) {}

  bool is_readable() const override { return pos_ < buffer_.size(); }

  bool is_writable() const override { return !failed_ && waitWritable(); }

  ssize_t read(char* ptr, std::size_t size) override {
    const std::size_t n = std::min(size, buffer_.size() - pos_);
    std::memcpy(ptr, buffer_.data() + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, std::size_t size) override {
    std::size_t done = 0;
    while (done < size && !failed_) {
      const ssize_t n = ::send(fd_, ptr + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!waitWritable()) failed_ = true;
      } else {
        failed_ = true;
      }
    }
    return failed_ ? -1 : static_cast<ssize_t>(done);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) addressOf(a, ip, port);
  }

  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) addressOf(a, ip, port);
  }

  socket_t socket() const override { return fd_; }

  // What the routes did not read: the start of a next request.
  std::string rest() const { return buffer_.substr(pos_); }
  bool failed() const { return failed_; }

 private:
  bool waitWritable() const {
    const auto idleEnd = Clock::now() + limits_.writeIdle;
    pollfd p{fd_, POLLOUT, 0};
    const int r = ::poll(&p, 1, millisUntil(std::min(idleEnd, deadline_)));
    return r == 1 && (p.revents & POLLOUT) && !(p.revents & (POLLERR | POLLHUP));
  }

  int fd_;
  std::string& buffer_;
  std::size_t pos_ = 0;
  const HttpLimits& limits_;
  Clock::time_point deadline_;
  bool failed_ = false;
};

}  // namespace

BoundedHttpServer::BoundedHttpServer(HttpLimits limits) : limits_(limits) {
  set_payload_max_length(limits_.payloadBytes);
  set_keep_alive_max_count(limits_.keepAliveRequests);
  // The accept loop's own queue only hands connections to the gate.
  new_task_queue = [] { return new httplib::ThreadPool(2); };
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  pool_ = std::make_unique<httplib::ThreadPool>(std::max<std::size_t>(1, limits_.workers));
  gate_ = std::thread([this] { gateLoop(); });
}

int BoundedHttpServer::bindListening(const std::string& host, int port) {
  // The library's default would also share the port with any server already listening there, which then
  // gets part of the connections meant for this one: a taken port is an error instead. The socket it binds
  // last is the one it listens on.
  int bound = -1;
  set_socket_options([&bound](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    bound = sock;
  });
  const int result = port == 0 ? bind_to_any_port(host) : bind_to_port(host, port) ? port : -1;
  set_socket_options([](socket_t) {});
  if (result <= 0) return -1;
  // The library listens with a queue of 5 connections, built into it: a crowd connecting at once overflows
  // that, and the kernel drops the connections of bystanders too, who retry a second or more later. Listening
  // again on the listening socket only sets its queue; the kernel caps the length at net.core.somaxconn.
  constexpr int kListenQueue = 65535;
  int listening = 0;
  socklen_t size = sizeof listening;
  if (bound >= 0 && ::getsockopt(bound, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening)
    ::listen(bound, kListenQueue);
  return result;
}

BoundedHttpServer::~BoundedHttpServer() {
  stopAll();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void BoundedHttpServer::stopAll() {
  if (is_running()) stop();
  if (stopping_.exchange(true)) return;
  const std::uint64_t one = 1;
  if (::write(wakeFd_, &one, sizeof one) < 0) {
  }
  if (gate_.joinable()) gate_.join();
  {
    std::unique_lock lock(mutex_);
    for (const int fd : busy_) ::shutdown(fd, SHUT_RDWR);  // a worker's write ends at once
    idle_.wait(lock, [this] { return queued_ == 0; });
  }
  pool_->shutdown();
  std::lock_guard lock(mutex_);
  for (auto& c : incoming_) ::close(c.fd);
  incoming_.clear();
}

bool BoundedHttpServer::process_and_close_socket(socket_t sock) {
  Connection c;
  c.fd = sock;
  c.peer = peerOf(sock);
  adopt(std::move(c));
  ++accepted_;
  return true;
}

void BoundedHttpServer::adopt(Connection c) {
  setNonBlocking(c.fd);
  c.deadline = Clock::now() + limits_.requestDeadline;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      ::close(c.fd);
      return;
    }
    incoming_.push_back(std::move(c));
  }
  const std::uint64_t one = 1;
  if (::write(wakeFd_, &one, sizeof one) < 0) {
  }
}

void BoundedHttpServer::closeConnection(Connection& c) {
  if (c.fd >= 0) {
    ::shutdown(c.fd, SHUT_RDWR);
    ::close(c.fd);
  }
  c.fd = -1;
}

void BoundedHttpServer::refuse(Connection& c, int status) {
  ++refusals_;
  const std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) +
                            "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
  if (::send(c.fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
    // the client is gone or not reading: closing is all that is left
  }
  closeConnection(c);
}

BoundedHttpServer::Verdict BoundedHttpServer::judge(const Connection& c, int& status,
                                                    std::size_t& requestBytes) const {
  const std::size_t end = c.buffer.find("\r\n\r\n");
  if (end == std::string::npos) {
    if (c.buffer.size() > limits_.headBytes) {
      status = 431;
      return Verdict::Refuse;
    }
    return Verdict::Wait;
  }
  const std::size_t headBytes = end + 4;
  if (headBytes > limits_.headBytes) {
    status = 431;
    return Verdict::Refuse;
  }
  std::string_view head(c.buffer.data(), end);
  bool haveLength = false;
  std::size_t length = 0;
  std::size_t pos = head.find('\n');  // the request line is the routes' to judge
  while (pos != std::string_view::npos && pos < head.size()) {
    const std::size_t next = head.find('\n', pos + 1);
    const std::string_view line = head.substr(pos + 1, next == std::string_view::npos ? std::string_view::npos
                                                                                      : next - pos - 1);
    pos = next;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = trim(line.substr(0, colon));
    const std::string_view value = trim(line.substr(colon + 1));
    if (equalsNoCase(name, "transfer-encoding")) {
      status = 411;
      return Verdict::Refuse;
    }
    if (equalsNoCase(name, "content-encoding") && !equalsNoCase(value, "identity")) {
      status = 415;
      return Verdict::Refuse;
    }
    if (equalsNoCase(name, "content-length")) {
      std::size_t v = 0;
      bool digits = !value.empty() && value.size() <= 18;
      for (const char ch : value) {
        if (ch < '0' || ch > '9') digits = false;
        else v = v * 10 + static_cast<std::size_t>(ch - '0');
      }
      if (!digits || (haveLength && v != length)) {
        status = 400;
        return Verdict::Refuse;
      }
      haveLength = true;
      length = v;
    }
  }
  if (length > limits_.payloadBytes) {
    status = 413;
    return Verdict::Refuse;
  }
  requestBytes = headBytes + length;
  return c.buffer.size() < requestBytes ? Verdict::Wait : Verdict::Ready;
}

// Reads what the request still lacks. Reading stops when the head is whole until consider() has judged it
// and knows the whole request's size; then no more than that request is read (a pipelined next request
// waits in the socket), and the buffer, which doubles as it fills, is never made larger than that size.
// The budget is charged as the buffer grows, so a client takes of it only about twice what it has sent.
void BoundedHttpServer::readFrom(Connection& c, bool& eof) {
  eof = false;
  char chunk[ReadChunk];
  for (;;) {
    std::size_t room = sizeof chunk;
    if (c.expected > 0) {
      if (c.buffer.size() >= c.expected) return;
      room = std::min(room, c.expected - c.buffer.size());
    } else if (c.buffer.size() > limits_.headBytes || c.buffer.find("\r\n\r\n") != std::string::npos) {
      return;  // judged next
    }
    const ssize_t n = ::recv(c.fd, chunk, room, MSG_DONTWAIT);
    if (n > 0) {
      const std::size_t need = c.buffer.size() + static_cast<std::size_t>(n);
      const std::size_t doubled = std::max(need, 2 * c.buffer.capacity());
      if (need > c.buffer.capacity() &&
          !grow(c, c.expected > 0 ? std::min(c.expected, doubled)
                                  : std::min(doubled, std::max(need, limits_.headBytes + sizeof chunk)))) {
        eof = true;
        overBudget_ = true;
        return;
      }
      c.buffer.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    eof = true;  // the client closed its side, or the connection failed
    return;
  }
}

// Gives the buffer room for `capacity` bytes if the budget has it. A new string reserved from empty takes
// what it is asked for (growing one in place may double it), and that is what the budget is charged.
bool BoundedHttpServer::grow(Connection& c, std::size_t capacity) {
  if (capacity <= c.buffer.capacity()) return true;
  {
    std::lock_guard lock(mutex_);
    if (buffered_ - std::min(buffered_, c.charged) + capacity > limits_.bufferedBytes) return false;
    buffered_ -= std::min(buffered_, c.charged);
    buffered_ += capacity;
  }
  std::string bigger;
  bigger.reserve(capacity);
  bigger.append(c.buffer);
  c.buffer.swap(bigger);
  std::lock_guard lock(mutex_);
  buffered_ += c.buffer.capacity() - std::min(c.buffer.capacity(), capacity);
  c.charged = c.buffer.capacity();
  return true;
}

void BoundedHttpServer::release(Connection& c) {
  std::lock_guard lock(mutex_);
  buffered_ -= std::min(buffered_, c.charged);
  c.charged = 0;
}

void BoundedHttpServer::takeIncoming(std::vector<int>& fresh) {
  std::lock_guard lock(mutex_);
  while (!incoming_.empty()) {
    Connection c = std::move(incoming_.front());
    incoming_.pop_front();
    if (perPeer_[c.peer] >= limits_.maxConnectionsPerAddress || !makeRoomFor(c.peer)) {
      if (perPeer_[c.peer] == 0) perPeer_.erase(c.peer);
      buffered_ -= std::min(buffered_, c.charged);
      c.charged = 0;
      refuse(c, 503);
      continue;
    }
    const int fd = c.fd;
    if (!c.buffer.empty()) fresh.push_back(fd);
    ++perPeer_[c.peer];
    gateConnections_[fd] = std::move(c);
  }
}

// With mutex_ held. A full gate makes room for an address that holds fewer connections than the busiest
// one: that one gives up its connection nearest the request deadline (the one that has waited longest).
bool BoundedHttpServer::makeRoomFor(const std::string& peer) {
  if (gateConnections_.size() < limits_.maxConnections) return true;
  auto busiest = perPeer_.end();
  for (auto it = perPeer_.begin(); it != perPeer_.end(); ++it)
    if (busiest == perPeer_.end() || it->second > busiest->second) busiest = it;
  const auto own = perPeer_.find(peer);
  const std::size_t held = own == perPeer_.end() ? 0 : own->second;
  if (busiest == perPeer_.end() || busiest->second <= held + 1) return false;
  auto victim = gateConnections_.end();
  for (auto it = gateConnections_.begin(); it != gateConnections_.end(); ++it) {
    if (it->second.peer != busiest->first) continue;
    if (victim == gateConnections_.end() || it->second.deadline < victim->second.deadline) victim = it;
  }
  if (victim == gateConnections_.end()) return false;
  Connection c = takeOut(victim);
  buffered_ -= std::min(buffered_, c.charged);
  c.charged = 0;
  refuse(c, 503);
  return true;
}

// Takes a connection out of the gate's own; the caller releases or hands it on.
BoundedHttpServer::Connection BoundedHttpServer::takeOut(std::map<int, Connection>::iterator it) {
  Connection c = std::move(it->second);
  gateConnections_.erase(it);
  const auto peer = perPeer_.find(c.peer);
  if (peer != perPeer_.end() && --peer->second == 0) perPeer_.erase(peer);
  return c;
}

// Hands a complete request on, refuses one past a limit, or lets it wait for more bytes. `eof`: the client
// sent all it will; a complete request is still answered, then the connection closes.
void BoundedHttpServer::consider(int fd, bool eof) {
  auto it = gateConnections_.find(fd);
  if (it == gateConnections_.end()) return;
  int status = 0;
  std::size_t bytes = 0;
  Verdict v = judge(it->second, status, bytes);
  if (overBudget_) {
    overBudget_ = false;
    v = Verdict::Refuse;
    status = 503;
  }
  if (v == Verdict::Wait && !eof) {
    if (bytes > 0) it->second.expected = bytes;  // the head is whole: the buffer grows to this and no further
    return;
  }
  Connection c = takeOut(it);
  if (v == Verdict::Ready) {
    if (eof) c.requests = limits_.keepAliveRequests;
    dispatch(std::move(c));
    return;
  }
  release(c);
  if (v == Verdict::Refuse)
    refuse(c, status);
  else
    closeConnection(c);
}

void BoundedHttpServer::gateLoop() {
  std::vector<pollfd> polls;
  std::vector<int> order, fresh;
  while (!stopping_) {
    fresh.clear();
    takeIncoming(fresh);
    for (const int fd : fresh) consider(fd, false);  // came back from a worker with the next request read

    polls.clear();
    order.clear();
    polls.push_back(pollfd{wakeFd_, POLLIN, 0});
    Clock::time_point nearest = Clock::now() + std::chrono::seconds(1);
    for (const auto& [fd, c] : gateConnections_) {
      polls.push_back(pollfd{fd, POLLIN, 0});
      order.push_back(fd);
      nearest = std::min(nearest, c.deadline);
    }
    const int r = ::poll(polls.data(), polls.size(), millisUntil(nearest));
    if (r < 0 && errno != EINTR) break;
    if (polls[0].revents & POLLIN) {
      std::uint64_t count = 0;
      if (::read(wakeFd_, &count, sizeof count) < 0) {
        // nothing to drain
      }
    }
    for (std::size_t i = 1; i < polls.size(); ++i) {
      if (!polls[i].revents) continue;
      auto it = gateConnections_.find(order[i - 1]);
      if (it == gateConnections_.end()) continue;
      bool eof = false;
      readFrom(it->second, eof);
      consider(order[i - 1], eof);
    }
    const auto now = Clock::now();
    for (auto it = gateConnections_.begin(); it != gateConnections_.end();) {
      if (it->second.deadline > now) {
        ++it;
        continue;
      }
      Connection c = takeOut(it++);
      const bool idle = c.buffer.empty();  // an idle kept-alive connection: no reply is owed
      release(c);
      if (idle)
        closeConnection(c);
      else
        refuse(c, 408);
    }
  }
  for (auto& [fd, c] : gateConnections_) {
    release(c);
    closeConnection(c);
  }
  gateConnections_.clear();
  perPeer_.clear();
}

// A request no longer than this goes to a worker before every longer one waiting: a crowd posting large
// bodies (each parsed for a while) would otherwise hold the short requests of everyone else behind it.
constexpr std::size_t kShortRequestBytes = 64 * 1024;

void BoundedHttpServer::dispatch(Connection c) {
  {
    std::lock_guard lock(mutex_);
    ++queued_;
    busy_.insert(c.fd);
    auto& lane = c.buffer.size() <= kShortRequestBytes ? shortWaiting_ : longWaiting_;
    lane.push_back(std::move(c));
  }
  // One task a request: each takes the first waiting request of the first lane that has one.
  pool_->enqueue([this] { serveNext(); });
}

void BoundedHttpServer::serveNext() {
  Connection c;
  {
    std::lock_guard lock(mutex_);
    auto& lane = shortWaiting_.empty() ? longWaiting_ : shortWaiting_;
    if (lane.empty()) return;
    c = std::move(lane.front());
    lane.pop_front();
  }
  serve(std::move(c));
}

void BoundedHttpServer::serve(Connection c) {
  ++c.requests;
  const bool lastAllowed = c.requests >= limits_.keepAliveRequests || stopping_;
  bool closedByClient = false;
  bool keep = false;
  std::string rest;
  {
    BufferedSocketStream stream(c.fd, c.buffer, limits_);
    keep = process_request(stream, lastAllowed, closedByClient, nullptr) && !lastAllowed && !closedByClient &&
           !stream.failed();
    rest = stream.rest();
    if (stream.failed()) ++cutOff_;
  }
  release(c);
  {
    std::lock_guard lock(mutex_);
    busy_.erase(c.fd);
  }
  if (keep && !stopping_) {
    // The served request's buffer goes now: a kept-alive connection keeps only what it read beyond it
    // (assigning to the old string would keep its capacity while the connection idles in the gate).
    c.buffer.swap(rest);
    std::string().swap(rest);
    c.expected = 0;
    {
      std::lock_guard lock(mutex_);
      c.charged = c.buffer.capacity();
      buffered_ += c.charged;
    }
    adopt(std::move(c));
  } else {
    closeConnection(c);
  }
  std::lock_guard lock(mutex_);
  --queued_;
  idle_.notify_all();
}

}  // namespace tdw

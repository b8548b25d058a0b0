#include "platform/udpclient.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tdw_build_settings.h"

namespace tdw {

struct UdpClient::Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

std::string hostWithoutPort(const std::string& host) {
  if (!host.empty() && host[0] == '[') {
    const auto end = host.find(']');
    return end == std::string::npos ? host.substr(1) : host.substr(1, end - 1);
  }
  const auto colon = host.find(':');
  if (colon != std::string::npos && host.find(':', colon + 1) == std::string::npos) return host.substr(0, colon);
  return host;  // a plain name, or an IPv6 address without brackets
}

UdpClient::UdpClient(std::uint16_t port) : port_(port ? port : std::uint16_t(build::UdpPort)) {}

UdpClient::~UdpClient() = default;

void UdpClient::setHost(const std::string& host) {
  std::lock_guard lock(mutex_);
  if (host != host_) {
    host_ = host;
    dirty_ = true;
  }
}

std::string UdpClient::host() const {
  std::lock_guard lock(mutex_);
  return host_;
}

void UdpClient::setPort(std::uint16_t port) {
  std::lock_guard lock(mutex_);
  if (port != port_) {
    port_ = port;
    dirty_ = true;
  }
}

std::uint16_t UdpClient::port() const {
  std::lock_guard lock(mutex_);
  return port_;
}

void UdpClient::close() {
  std::lock_guard lock(mutex_);
  sock_.reset();
  dirty_ = true;
}

std::uint16_t UdpClient::localPort() const {
  std::shared_ptr<Socket> s;
  {
    std::lock_guard lock(mutex_);
    s = sock_;
  }
  if (!s) return 0;
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (getsockname(s->fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
  if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
  return 0;
}

// The socket in use, opened and connected first when the host changed. A thread that is still waiting on
// the previous socket keeps it alive through its own reference, so a descriptor is never closed under it.
// The name is looked up without the lock: a stalled resolver holds up only the thread that asked, never a
// setHost or a send of another thread. A socket made for a host that changed meanwhile is thrown away.
std::shared_ptr<UdpClient::Socket> UdpClient::socket() {
  std::string name;
  std::uint16_t port = 0;
  {
    std::lock_guard lock(mutex_);
    if (!dirty_) return sock_;
    sock_.reset();
    name = hostWithoutPort(host_);
    port = port_;
  }
  if (name.empty()) return nullptr;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  const std::string service = std::to_string(port);
  if (getaddrinfo(name.c_str(), service.c_str(), &hints, &res) != 0 || !res) return nullptr;
  std::shared_ptr<Socket> s;
  for (addrinfo* a = res; a; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    // Connected: the kernel delivers only datagrams whose source is this address and port.
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      s = std::make_shared<Socket>();
      s->fd = fd;
      break;
    }
    ::close(fd);
  }
  freeaddrinfo(res);
  if (!s) return nullptr;
  std::lock_guard lock(mutex_);
  if (!dirty_) return sock_;  // another thread connected first
  if (hostWithoutPort(host_) != name || port_ != port) return nullptr;  // changed while we looked it up
  sock_ = s;
  dirty_ = false;
  return sock_;
}

bool UdpClient::send(const void* data, std::size_t size) {
  const auto s = socket();
  if (!s) return false;
  const ssize_t n = ::send(s->fd, data, size, MSG_NOSIGNAL);
  return n == static_cast<ssize_t>(size);
}

int UdpClient::receive(void* buffer, std::size_t capacity, int timeoutMs) {
  const auto s = socket();
  if (!s) return -1;
  pollfd p{s->fd, POLLIN, 0};
  int rc;
  do {
    rc = ::poll(&p, 1, timeoutMs);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) return -1;
  if (rc == 0) return 0;
  const ssize_t n = ::recv(s->fd, buffer, capacity, MSG_DONTWAIT);
  if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
  return static_cast<int>(n);
}

}  // namespace tdw

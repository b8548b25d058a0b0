// A datagram socket on a free port of 127.0.0.1, standing in for a data server (or a stranger) in
// tests of the live-position client.
#pragma once

#include "support/eventwait.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace tdw::test {

// A socket of `type` (SOCK_DGRAM, SOCK_STREAM) bound to a free port of 127.0.0.1, which goes to `port`.
inline int bindLoopbackSocket(int type, std::uint16_t& port) {
  const int fd = ::socket(AF_INET, type, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

struct Peer {
  int fd = -1;
  std::uint16_t port = 0;
  Peer() { fd = bindLoopbackSocket(SOCK_DGRAM, port); }
  ~Peer() { ::close(fd); }
  // Receives one datagram (waiting up to 5 s, scaled); returns its text and where it came from.
  std::string receive(std::uint16_t* fromPort = nullptr) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, tdw::test::scaledMs(5000)) != 1) return "<none>";
    char buf[200];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (fromPort) *fromPort = ntohs(from.sin_port);
    return std::string(buf, n > 0 ? std::size_t(n) : 0);
  }
  void sendTo(std::uint16_t toPort, const std::string& data) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(toPort);
    ::sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
};

}  // namespace tdw::test

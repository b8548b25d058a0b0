// A UDP client on POSIX sockets, connected to one server so that only that server's datagrams arrive.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace tdw {

class UdpClient {
 public:
  explicit UdpClient(std::uint16_t port = 0);  // 0 = the live-position port of the build settings
  ~UdpClient();
  UdpClient(const UdpClient&) = delete;
  UdpClient& operator=(const UdpClient&) = delete;

  // Any thread. The host text may carry ":port" (as the HTTP server's host does); that port is ignored, the
  // datagrams always go to port(). A changed host (or port) takes effect at the next send or receive, on a
  // new socket connected to the new address.
  void setHost(const std::string& host);
  std::string host() const;
  void setPort(std::uint16_t port);
  std::uint16_t port() const;

  // Sends one datagram to the server. False when the host is empty or cannot be resolved, or the send failed.
  bool send(const void* data, std::size_t size);
  // Waits up to timeoutMs for one datagram from the server. Returns its length (at most capacity; a longer
  // datagram is cut), 0 when none came in time, -1 on an error (no host, refused by the peer...).
  int receive(void* buffer, std::size_t capacity, int timeoutMs = 50);

  // Closes the socket; the next send or receive opens a new one.
  void close();

  // The local port of the current socket (0 when none is open): the source port the server sees.
  std::uint16_t localPort() const;

 private:
  struct Socket;
  std::shared_ptr<Socket> socket();

  mutable std::mutex mutex_;  // guards host_, port_, dirty_ and sock_ between the sending and receiving threads
  std::string host_;
  std::uint16_t port_;
  bool dirty_ = true;
  std::shared_ptr<Socket> sock_;
};

// The host part of "host", "host:port", "[v6]" or "[v6]:port".
std::string hostWithoutPort(const std::string& host);

}  // namespace tdw

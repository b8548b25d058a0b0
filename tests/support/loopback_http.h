// A cpp-httplib server on a free loopback port, run on its own thread for the life of the object.
#pragma once
#include <httplib.h>

#include <string>
#include <thread>

namespace tdw::test {

class LoopbackHttp {
 public:
  LoopbackHttp() = default;
  ~LoopbackHttp() { stop(); }
  LoopbackHttp(const LoopbackHttp&) = delete;
  LoopbackHttp& operator=(const LoopbackHttp&) = delete;

  httplib::Server& server() { return server_; }

  // Binds to a free port on 127.0.0.1 and starts serving; routes may be added before or after.
  int start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    return port_;
  }
  void stop() {
    if (thread_.joinable()) {
      // stop() is a no-op until the loop runs; the socket listens already, so this wait is short.
      while (!server_.is_running()) std::this_thread::yield();
      server_.stop();
      thread_.join();
    }
  }
  int port() const { return port_; }
  std::string hostPort() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& path) const { return "http://" + hostPort() + path; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace tdw::test

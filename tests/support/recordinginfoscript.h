// An information script on loopback that writes down every request as it arrived, for the tests that pin
// what the viewer sends: the method, the path, every header but the host (its port changes from run to
// run) and the body. It answers each request with the bytes `reply` gives for its body, scrambled as the
// real server does; compressing them is the caller's choice.
//
// The server runs on its own thread: requests() takes a copy under the lock.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/wire.h"
#include "support/loopback_http.h"

namespace tdw::test {

class RecordingInfoScript {
 public:
  explicit RecordingInfoScript(std::function<std::string(const std::string& body)> reply = {})
      : reply_(std::move(reply)) {
    http_.server().Post(tdw::wire::InfoScript, [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(wireText(req));
      }
      std::string bytes = reply_ ? reply_(req.body) : std::string();
      tdw::wire::XorBytes(bytes, tdw::wire::ReplyByte);
      res.set_content(bytes, "application/octet-stream");
    });
    http_.start();
  }

  std::string hostPort() const { return http_.hostPort(); }
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  // The text wireText gives for the viewer's POST of `body` to the information script, with the client
  // information and the request's name in the Referer.
  static std::string posted(const std::string& clientInfo, const std::string& request, const std::string& body) {
    return "POST " + std::string(tdw::wire::InfoScript) + "\nAccept: */*\nContent-Length: " +
           std::to_string(body.size()) + "\nContent-Type: application/json\nReferer: " + clientInfo +
           ",REQUEST:[" + request + "]\n\n" + body;
  }

  // "POST /path\n", then "Name: value\n" for each header in the server's order, a blank line and the body.
  static std::string wireText(const httplib::Request& req) {
    std::string text = req.method + " " + req.target + "\n";
    for (const auto& [name, value] : req.headers) {
      // The server's own notes on the connection, and the host with its port of this run.
      if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT" ||
          name == "Host")
        continue;
      text += name + ": " + value + "\n";
    }
    return text + "\n" + req.body;
  }

 private:
  std::function<std::string(const std::string&)> reply_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  LoopbackHttp http_;  // last: stopped before the records it writes go
};

}  // namespace tdw::test

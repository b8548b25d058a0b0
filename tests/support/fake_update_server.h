// A scriptable update server on loopback for the update clients' tests: each path (query ignored) answers
// with a body, a status, or a body cut off after some bytes; lists are signed with a key of the test's own.
#pragma once

#include "platform/md5.h"
#include "platform/signature.h"
#include "platform/updateengine.h"
#include "support/loopback_http.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tdw::test {

class FakeUpdateServer {
 public:
  struct Reply {
    int status = 200;
    std::string body;
    std::size_t cutAfter = std::string::npos;  // send this many bytes of a body announced in full, then drop
    std::string location;                      // for redirects
  };

  FakeUpdateServer() : keys_(generateEd25519KeyPair().value()) {
    http_.server().Get(".*", [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
    http_.start();
  }

  const Ed25519KeyPair& keys() const { return keys_; }
  std::string url(const std::string& path) const { return http_.url(path); }
  QString qurl(const std::string& path) const { return QString::fromStdString(url(path)); }

  void set(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(reply);
  }
  void setBody(const std::string& path, std::string body) { set(path, Reply{200, std::move(body), std::string::npos, {}}); }
  void remove(const std::string& path) {
    std::lock_guard lock(mutex_);
    replies_.erase(path);
  }

  // Serves a list at path and its signature at path + ".sig", signed for the given kind of list.
  void setSignedList(const std::string& path, const std::string& body, UpdateEngine::ListKind kind) {
    setBody(path, body);
    setBody(path + ".sig", signEd25519(UpdateEngine::SignedMessage(kind, body), keys_.privateKeyHex).value() + "\n");
  }

  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  void clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
    targets_.clear();
  }
  // Request targets as sent, with their queries.
  std::vector<std::string> targets() const {
    std::lock_guard lock(mutex_);
    return targets_;
  }
  bool requested(const std::string& path) const {
    for (const auto& r : requests())
      if (r == path) return true;
    return false;
  }

 private:
  void answer(const httplib::Request& req, httplib::Response& res) {
    std::optional<Reply> reply;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(req.path);
      targets_.push_back(req.target);
      auto it = replies_.find(req.path);
      if (it != replies_.end()) reply = it->second;
    }
    if (!reply) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    res.status = reply->status;
    if (!reply->location.empty()) res.set_header("Location", reply->location);
    if (reply->cutAfter == std::string::npos) {
      res.set_content(reply->body, "application/octet-stream");
      return;
    }
    auto body = std::make_shared<std::string>(reply->body);
    const std::size_t cut = reply->cutAfter;
    res.set_content_provider(body->size(), "application/octet-stream",
                             [body, cut](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (offset < cut) {
                                 sink.write(body->data() + offset, cut - offset);
                                 return true;
                               }
                               return false;  // drop the connection before the announced end
                             });
  }

  Ed25519KeyPair keys_;
  mutable std::mutex mutex_;
  std::map<std::string, Reply> replies_;
  std::vector<std::string> requests_;
  std::vector<std::string> targets_;
  LoopbackHttp http_;  // last: stopped first, while the handler's state still exists
};

inline std::string md5Of(const std::string& bytes) { return md5Hex(bytes); }

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::filesystem::path pathOf(const QTemporaryDir& dir) { return std::filesystem::path(dir.path().toStdString()); }

}  // namespace tdw::test

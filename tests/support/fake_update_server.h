// A scriptable update server on loopback for the update clients' tests: each path (query ignored) answers
// with a body, a status, a body cut off after some bytes, or a body without end; lists are signed with a key of
// the test's own.
#pragma once

#include "platform/md5.h"
#include "platform/signature.h"
#include "platform/updateengine.h"
#include "platform/updatelist.h"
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
    bool endless = false;                      // repeat body for ever (chunked), until the client gives up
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
    signedLists_.erase(path);
    replies_[path] = std::move(reply);
  }
  void setBody(const std::string& path, std::string body) { set(path, Reply{200, std::move(body), std::string::npos, {}}); }
  void remove(const std::string& path) {
    std::lock_guard lock(mutex_);
    replies_.erase(path);
    signedLists_.erase(path);
  }

  // Serves a list at path and its signature file at path + ".sig", signed for the given kind of list with the
  // given serial. The signature file is made when it is asked for, naming for each file of the list the size of
  // the body served for it then (a list at ".../dir/name" has its files at ".../dir" + files path + name, the
  // files path being "/files/" for a list of pairs); a file served by no body gets no size.
  void setSignedList(const std::string& path, const std::string& body, UpdateEngine::ListKind kind,
                     std::uint64_t serial = 1) {
    setBody(path, body);
    std::lock_guard lock(mutex_);
    signedLists_[path + ".sig"] = SignedList{path, body, kind, serial};
  }

  // A signature file made by this server's key (or another) for any manifest.
  std::string signatureFile(UpdateEngine::ListKind kind, const UpdateListManifest& manifest, const std::string& body,
                            const std::string& privateKeyHex = {}) const {
    return makeUpdateSignatureFile(kind, manifest, body, privateKeyHex.empty() ? keys_.privateKeyHex : privateKeyHex)
        .value();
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
  struct SignedList {
    std::string listPath;
    std::string body;
    UpdateEngine::ListKind kind;
    std::uint64_t serial;
  };

  // Called with mutex_ held.
  std::string makeSignature(const SignedList& list) const {
    UpdateList parsed;
    QString error;
    parseUpdateList(list.kind, list.body, parsed, error);
    const std::string dir = list.listPath.substr(0, list.listPath.rfind('/'));
    const std::string filesPath =
        list.kind == UpdateEngine::ListKind::WithHeader ? parsed.filesPath.toStdString() : std::string("/files/");
    UpdateListManifest manifest;
    manifest.serial = list.serial;
    for (const auto& entry : parsed.entries) {
      const auto it = replies_.find(dir + filesPath + entry.name.toStdString());
      if (it != replies_.end()) manifest.sizes[entry.name.toStdString()] = it->second.body.size();
    }
    return makeUpdateSignatureFile(list.kind, manifest, list.body, keys_.privateKeyHex).value();
  }

  void answer(const httplib::Request& req, httplib::Response& res) {
    std::optional<Reply> reply;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(req.path);
      targets_.push_back(req.target);
      auto it = replies_.find(req.path);
      if (it != replies_.end()) reply = it->second;
      auto sig = signedLists_.find(req.path);
      if (sig != signedLists_.end()) reply = Reply{200, makeSignature(sig->second), std::string::npos, {}};
    }
    if (!reply) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    res.status = reply->status;
    if (!reply->location.empty()) res.set_header("Location", reply->location);
    if (reply->endless) {
      auto chunk = std::make_shared<std::string>(reply->body.empty() ? std::string(65536, 'x') : reply->body);
      res.set_chunked_content_provider("application/octet-stream", [chunk](std::size_t, httplib::DataSink& sink) {
        return sink.write(chunk->data(), chunk->size());  // false once the client has gone
      });
      return;
    }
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
  std::map<std::string, SignedList> signedLists_;  // by the signature file's path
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

#include "dataserver/updates.h"

#include "platform/md5.h"
#include "platform/safepath.h"
#include "platform/signature.h"
#include "platform/updateengine.h"

#include <httplib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace tdw {
namespace fs = std::filesystem;

namespace {

constexpr const char* DefaultStartCommand = "tdw";

std::vector<std::string> plainFiles(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.' || !isPlainFileName(name)) continue;
    std::error_code typeEc;
    if (!it->is_regular_file(typeEc)) continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string pairs(const fs::path& dir) {
  std::string out;
  for (const auto& name : plainFiles(dir)) {
    const auto sum = md5FileHex(dir / name);
    if (!sum) continue;  // vanished or unreadable: not offered
    out += name + "\n" + *sum + "\n";
  }
  return out;
}

std::string firstLine(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.pop_back();
  std::size_t start = 0;
  while (start < line.size() && static_cast<unsigned char>(line[start]) <= ' ') ++start;
  return line.substr(start);
}

void serveList(httplib::Response& res, const std::string& body) {
  res.set_content(body, "text/plain");
}

void serveSignature(httplib::Response& res, const std::string& body, UpdateEngine::ListKind kind,
                    const std::string& key) {
  const auto sig = signEd25519(UpdateEngine::SignedMessage(kind, body), key);
  if (!sig) {
    res.status = 500;
    res.set_content("no signing key\n", "text/plain");
    return;
  }
  res.set_content(*sig + "\n", "text/plain");
}

void serveFile(const httplib::Request& req, httplib::Response& res, const fs::path& dir) {
  const std::string name = req.matches[1];
  std::error_code ec;
  if (!isPlainFileName(name) || name.front() == '.' || !fs::is_regular_file(dir / name, ec)) {
    res.status = 404;
    return;
  }
  std::ifstream in(dir / name, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    res.status = 500;
    return;
  }
  res.set_content(std::move(bytes), "application/octet-stream");
}

}  // namespace

std::string readUpdateSigningKey(const fs::path& keyFile) {
  std::string key = firstLine(keyFile);
  if (!ed25519PublicKeyHex(key)) return {};
  return key;
}

std::string buildViewerUpdateList(const fs::path& folder) {
  std::string start = firstLine(folder / "updates" / "start-command");
  if (start.empty()) start = DefaultStartCommand;
  return "/files/\n" + start + "\n" + pairs(folder / "updates" / "files");
}

std::string buildLauncherUpdateList(const fs::path& folder) {
  return pairs(folder / "updates-tdw-launcher" / "files");
}

void registerUpdateRoutes(httplib::Server& server, UpdateRoutesOptions options) {
  auto opt = std::make_shared<const UpdateRoutesOptions>(std::move(options));
  using Kind = UpdateEngine::ListKind;

  server.Get("/updates/update.php", [opt](const httplib::Request&, httplib::Response& res) {
    serveList(res, buildViewerUpdateList(opt->folder));
  });
  server.Get("/updates/update.php.sig", [opt](const httplib::Request&, httplib::Response& res) {
    serveSignature(res, buildViewerUpdateList(opt->folder), Kind::WithHeader, opt->signingKeyHex);
  });
  server.Get(R"(/updates/files/([^/]+))", [opt](const httplib::Request& req, httplib::Response& res) {
    serveFile(req, res, opt->folder / "updates" / "files");
  });
  server.Get("/updates-tdw-launcher/index.php", [opt](const httplib::Request&, httplib::Response& res) {
    serveList(res, buildLauncherUpdateList(opt->folder));
  });
  server.Get("/updates-tdw-launcher/index.php.sig", [opt](const httplib::Request&, httplib::Response& res) {
    serveSignature(res, buildLauncherUpdateList(opt->folder), Kind::Pairs, opt->signingKeyHex);
  });
  server.Get(R"(/updates-tdw-launcher/files/([^/]+))", [opt](const httplib::Request& req, httplib::Response& res) {
    serveFile(req, res, opt->folder / "updates-tdw-launcher" / "files");
  });
}

}  // namespace tdw

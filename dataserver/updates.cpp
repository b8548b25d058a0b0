#include "dataserver/updates.h"

#include "platform/md5.h"
#include "platform/safepath.h"
#include "platform/signature.h"
#include "platform/updatelist.h"
#include "dataserver/serverfolders.h"
#include "tdw_build_settings.h"

#include <httplib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace tdw {
namespace fs = std::filesystem;

namespace {

constexpr const char* DefaultStartCommand = "tdw";

// A list and what its signature file carries besides the signature.
struct ServedList {
  std::string body;
  UpdateListManifest manifest;
};

bool isServableName(const std::string& name) { return !name.empty() && name.front() != '.' && isPlainFileName(name); }

// The bytes of a regular file that is itself in dir: a symbolic link (which could lead out of the folder) is
// never followed, and neither is anything but a regular file read.
std::optional<std::string> readServedFile(const fs::path& dir, const std::string& name) {
  if (!isServableName(name)) return std::nullopt;
  const fs::path path = dir / name;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> bytes;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::string out;
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < out.size()) {
      const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ok = false;
      else done += static_cast<std::size_t>(n);
    }
    if (ok) bytes = std::move(out);
  }
  ::close(fd);
  return bytes;
}

// The modification time that counts in a list's serial. A date ahead of the clock (a file touched with one,
// a clock that was wrong once) does not count: a serial from the future would make the programs refuse every
// genuine list until that date. The server says once which file it is.
std::uint64_t modifiedSeconds(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return 0;
  if (st.st_mtime <= 0) return 0;
  const std::time_t now = std::time(nullptr);
  if (st.st_mtime > now) {
    static std::mutex mutex;
    static std::set<std::pair<std::string, std::time_t>> told;
    std::lock_guard lock(mutex);
    if (told.emplace(p.string(), st.st_mtime).second) {
      char date[32] = "";
      std::tm utc{};
      if (::gmtime_r(&st.st_mtime, &utc)) std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S UTC", &utc);
      std::fprintf(stderr,
                   "tdw-dataserver: %s is dated %s, ahead of the clock; the update list's serial leaves it out\n",
                   p.c_str(), date);
    }
    return 0;
  }
  return static_cast<std::uint64_t>(st.st_mtime);
}

// The list's serial is the newest change of what it lists: the folder (a file added or removed), a file in
// it, or the start command. Lists change only when the folder does, so the serial only grows with them.
void addPairs(const fs::path& dir, ServedList& list) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (isServableName(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  list.manifest.serial = std::max(list.manifest.serial, modifiedSeconds(dir));
  for (const auto& name : names) {
    const auto bytes = readServedFile(dir, name);
    if (!bytes) continue;  // a link, a folder, vanished or unreadable: not offered
    list.body += name + "\n" + md5Hex(*bytes) + "\n";
    list.manifest.sizes[name] = bytes->size();
    list.manifest.serial = std::max(list.manifest.serial, modifiedSeconds(dir / name));
  }
}

// The first line of `bytes`, without the blanks and control characters around it.
std::string trimmedFirstLine(const std::string& bytes) {
  std::string line = bytes.substr(0, bytes.find('\n'));
  while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.pop_back();
  std::size_t start = 0;
  while (start < line.size() && static_cast<unsigned char>(line[start]) <= ' ') ++start;
  return line.substr(start);
}

// The first line of a regular file, trimmed; a link is not read through.
std::string firstLine(const fs::path& file) {
  const auto bytes = readServedFile(file.parent_path(), file.filename().string());
  return bytes ? trimmedFirstLine(*bytes) : std::string();
}

ServedList viewerList(const fs::path& folder) {
  ServedList list;
  const fs::path startFile = folder / "updates" / "start-command";
  std::string start = firstLine(startFile);
  if (start.empty()) start = DefaultStartCommand;
  list.body = "/files/\n" + start + "\n";
  list.manifest.serial = modifiedSeconds(startFile);
  addPairs(folder / "updates" / "files", list);
  return list;
}

ServedList launcherList(const fs::path& folder) {
  ServedList list;
  addPairs(folder / "updates-tdw-launcher" / "files", list);
  return list;
}

void serveList(httplib::Response& res, const std::string& body) {
  res.set_content(body, "text/plain");
}

void serveSignature(httplib::Response& res, const ServedList& list, UpdateListKind kind, const std::string& key) {
  const auto sig = makeUpdateSignatureFile(kind, list.manifest, list.body, key);
  if (!sig) {
    res.status = 500;
    res.set_content("no signing key\n", "text/plain");
    return;
  }
  res.set_content(*sig, "text/plain");
}

void serveFile(const httplib::Request& req, httplib::Response& res, const fs::path& dir) {
  auto bytes = readServedFile(dir, req.matches[1]);
  if (!bytes) {
    res.status = 404;
    return;
  }
  res.set_content(std::move(*bytes), "application/octet-stream");
}

}  // namespace

std::string readUpdateSigningKey(const fs::path& keyFile, std::string* why) {
  const std::string name = keyFile.string();
  auto fail = [&](const std::string& reason) {
    if (why) *why = reason;
    return std::string();
  };
  // A key file is one short line; anything much longer is no key file, and is not read whole.
  constexpr std::size_t kMaxKeyFileBytes = 4096;
  const int fd = ::open(keyFile.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) return fail("the key file " + name + " does not exist");
    return fail("the key file " + name + " can not be read: " + std::strerror(err));
  }
  struct stat st {};
  std::string bytes;
  int err = 0;
  if (::fstat(fd, &st) != 0) {
    err = errno;
  } else if (S_ISREG(st.st_mode)) {
    bytes.resize(kMaxKeyFileBytes);
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) err = errno;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
  }
  ::close(fd);
  if (err != 0) return fail("the key file " + name + " can not be read: " + std::strerror(err));
  if (!S_ISREG(st.st_mode)) return fail(name + " is not a file");
  const std::string key = trimmedFirstLine(bytes);
  if (!ed25519PublicKeyHex(key)) return fail("no Ed25519 key in the file " + name);
  return key;
}

std::string updateSigningKeyBesideProgram() {
  const fs::path file = FindServerDataFile({build::UpdateSigningKeyName});
  return file.empty() ? std::string() : readUpdateSigningKey(file);
}

std::string buildViewerUpdateList(const fs::path& folder) { return viewerList(folder).body; }

std::string buildLauncherUpdateList(const fs::path& folder) { return launcherList(folder).body; }

void registerUpdateRoutes(httplib::Server& server, UpdateRoutesOptions options) {
  auto opt = std::make_shared<const UpdateRoutesOptions>(std::move(options));
  using Kind = UpdateListKind;

  server.Get("/updates/update.php", [opt](const httplib::Request&, httplib::Response& res) {
    serveList(res, buildViewerUpdateList(opt->folder));
  });
  server.Get("/updates/update.php.sig", [opt](const httplib::Request&, httplib::Response& res) {
    serveSignature(res, viewerList(opt->folder), Kind::WithHeader, opt->signingKeyHex);
  });
  server.Get(R"(/updates/files/([^/]+))", [opt](const httplib::Request& req, httplib::Response& res) {
    serveFile(req, res, opt->folder / "updates" / "files");
  });
  server.Get("/updates-tdw-launcher/index.php", [opt](const httplib::Request&, httplib::Response& res) {
    serveList(res, buildLauncherUpdateList(opt->folder));
  });
  server.Get("/updates-tdw-launcher/index.php.sig", [opt](const httplib::Request&, httplib::Response& res) {
    serveSignature(res, launcherList(opt->folder), Kind::Pairs, opt->signingKeyHex);
  });
  server.Get(R"(/updates-tdw-launcher/files/([^/]+))", [opt](const httplib::Request& req, httplib::Response& res) {
    serveFile(req, res, opt->folder / "updates-tdw-launcher" / "files");
  });
}

}  // namespace tdw

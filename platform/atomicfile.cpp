#include "platform/atomicfile.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tdw {

namespace {

bool fail(std::string* error, const std::string& what, int err) {
  if (error != nullptr) *error = what + ": " + std::strerror(err);
  return false;
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);  // best effort: makes the rename itself durable
    ::close(fd);
  }
}

}  // namespace

bool writeFileAtomic(const std::filesystem::path& target, std::string_view bytes, unsigned mode,
                     std::string* error) {
  if (target.filename().empty()) return fail(error, "no file name in " + target.string(), EINVAL);
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";

  mode &= 07777;
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;

  std::random_device seed;
  std::mt19937_64 rng((std::uint64_t{seed()} << 32) ^ seed() ^ static_cast<std::uint64_t>(::getpid()));
  std::filesystem::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tmp%016llx", static_cast<unsigned long long>(rng()));
    temp = folder / (target.filename().string() + suffix);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0 && errno != EEXIST) return fail(error, "cannot create " + temp.string(), errno);
  }
  if (fd < 0) return fail(error, "cannot create a temporary file beside " + target.string(), EEXIST);

  const auto abandon = [&](const std::string& what) {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return fail(error, what, err);
  };
  if (exists && ::fchmod(fd, static_cast<mode_t>(existing.st_mode & mode)) != 0) {
    return abandon("cannot set the permissions of " + temp.string());
  }
  if (!writeAll(fd, bytes)) return abandon("cannot write " + temp.string());
  if (::fsync(fd) != 0) return abandon("cannot flush " + temp.string());
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return abandon("cannot close " + temp.string());
  if (::rename(temp.c_str(), target.c_str()) != 0) return abandon("cannot replace " + target.string());
  syncFolder(folder);
  return true;
}

bool isAtomicTemporaryName(std::string_view name) {
  constexpr std::size_t kDigits = 16;
  constexpr std::string_view kMark = ".tmp";
  if (name.size() < kMark.size() + kDigits + 1) return false;
  const std::string_view digits = name.substr(name.size() - kDigits);
  for (char c : digits) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return name.substr(name.size() - kDigits - kMark.size(), kMark.size()) == kMark;
}

namespace {

// Removes the temporary files in folder (not below it, never through a link) that `remove` accepts.
int removeTemporaryFilesIf(
    const std::filesystem::path& folder,
    const std::function<bool(const std::filesystem::directory_entry&, std::string_view target)>& remove) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(folder, ec))) return 0;
  fs::directory_iterator it(folder, ec);
  if (ec) return 0;
  int removed = 0;
  constexpr std::size_t kSuffix = 4 + 16;  // ".tmp" and the digits
  for (const fs::directory_entry& entry : it) {
    const std::string name = entry.path().filename().string();
    if (!isAtomicTemporaryName(name)) continue;
    std::error_code e;
    if (!entry.is_regular_file(e) || entry.is_symlink(e)) continue;
    if (!remove(entry, std::string_view(name).substr(0, name.size() - kSuffix))) continue;
    if (fs::remove(entry.path(), e)) ++removed;
  }
  return removed;
}

}  // namespace

int removeStaleTemporaryFiles(const std::filesystem::path& folder, std::chrono::seconds minAge) {
  const auto now = std::filesystem::file_time_type::clock::now();
  return removeTemporaryFilesIf(folder, [&](const std::filesystem::directory_entry& entry, std::string_view) {
    std::error_code e;
    const auto changed = entry.last_write_time(e);
    return !e && now - changed >= minAge;
  });
}

int removeTemporaryFilesOf(const std::filesystem::path& folder,
                           const std::function<bool(std::string_view target)>& owned) {
  return removeTemporaryFilesIf(
      folder, [&](const std::filesystem::directory_entry&, std::string_view target) { return owned(target); });
}

std::optional<std::string> readFileBytes(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // Read in large blocks into room for the size the file has now; a file that grows meanwhile is read to its end.
  std::string bytes;
  const auto size = std::filesystem::file_size(file, ec);
  if (!ec) bytes.reserve(static_cast<std::size_t>(size));
  std::array<char, 1 << 16> block;
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    bytes.append(block.data(), static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace tdw

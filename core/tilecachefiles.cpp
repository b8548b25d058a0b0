#include "core/tilecachefiles.h"

#include <system_error>

namespace tdw {

namespace {

constexpr std::string_view kMark = ".bmp.tile.tmp";

// Leading decimal digits of `s`, which are taken off it; false when there are none.
bool takeDigits(std::string_view& s) {
  std::size_t n = 0;
  while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
  s.remove_prefix(n);
  return n > 0;
}

}  // namespace

std::string TileTemporaryPath(const std::string& cacheFile, long pid, std::uint64_t n) {
  return cacheFile + ".tmp" + std::to_string(pid) + "." + std::to_string(n);
}

bool IsTileTemporaryName(std::string_view name) {
  if (!takeDigits(name) || name.substr(0, kMark.size()) != kMark) return false;
  name.remove_prefix(kMark.size());
  if (!takeDigits(name) || name.empty() || name.front() != '.') return false;
  name.remove_prefix(1);
  return takeDigits(name) && name.empty();
}

int RemoveTileTemporaries(const std::filesystem::path& cacheFolder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(cacheFolder, ec))) return 0;
  int removed = 0;
  // The cache is <style>/<zoom>/<x>/<y>.bmp.tile: a few levels, walked without following a link anywhere.
  fs::recursive_directory_iterator it(cacheFolder, fs::directory_options::none, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code e;
    const fs::file_status st = it->symlink_status(e);
    if (e || !fs::is_regular_file(st)) continue;
    if (!IsTileTemporaryName(it->path().filename().string())) continue;
    if (fs::remove(it->path(), e)) ++removed;
  }
  return removed;
}

}  // namespace tdw

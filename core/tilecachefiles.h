// The temporary files of the tile cache: a tile is saved as <y>.bmp.tile.tmp<pid>.<n> beside its cache file
// and renamed over it. A kill between the two leaves the temporary file, which nothing else ever reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tdw {

// The temporary file of the n-th save of process `pid` for the cache file `cacheFile`.
std::string TileTemporaryPath(const std::string& cacheFile, long pid, std::uint64_t n);

// Whether `name` is a tile cache file's temporary: digits, ".bmp.tile.tmp", digits, ".", digits.
bool IsTileTemporaryName(std::string_view name);

// Removes the tiles' temporary files anywhere below `cacheFolder` (links are never followed) and returns how
// many went. Only for a process that knows no tile is being saved now: the viewer at its start.
int RemoveTileTemporaries(const std::filesystem::path& cacheFolder);

}  // namespace tdw

// Files the program writes are replaced atomically: the bytes go to a temporary file in the same
// folder, are flushed to disk, and the temporary file is renamed over the target. A reader sees the
// old file or the new one, never a part of either; after a crash the old file is still there.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tdw {

// Writes `bytes` as the whole new content of `target`. A new file gets `mode` less the umask (pass
// 0600 for files only the user may read); a file that exists keeps its permissions, never looser
// than `mode`. On failure the target is untouched, no temporary file stays behind, false is returned
// and, when `error` is given, the reason is stored there.
bool writeFileAtomic(const std::filesystem::path& target, std::string_view bytes, unsigned mode = 0666,
                     std::string* error = nullptr);

// Whether `name` is that of a temporary file writeFileAtomic makes: the target's name, ".tmp" and 16
// lower-case hex digits.
bool isAtomicTemporaryName(std::string_view name);

// Removes what interrupted atomic writes left behind in `folder` (not below it): regular files with a
// temporary file's name last changed at least `minAge` ago, so that a write in progress is never
// touched. Links are never followed. Returns how many were removed.
int removeStaleTemporaryFiles(const std::filesystem::path& folder,
                              std::chrono::seconds minAge = std::chrono::minutes(10));

// The same at any age, for the targets `owned` accepts (given the target's file name): for a writer that knows
// nobody else writes those targets now, so every temporary file of theirs is left from a write cut off.
int removeTemporaryFilesOf(const std::filesystem::path& folder,
                           const std::function<bool(std::string_view target)>& owned);

// The whole content of a regular file, or nothing when it is none or cannot be read.
std::optional<std::string> readFileBytes(const std::filesystem::path& file);

}  // namespace tdw

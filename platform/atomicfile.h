// Files the program writes are replaced atomically: the bytes go to a temporary file in the same
// folder, are flushed to disk, and the temporary file is renamed over the target. A reader sees the
// old file or the new one, never a part of either; after a crash the old file is still there.
#pragma once

#include <filesystem>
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

// The whole content of a regular file, or nothing when it is none or cannot be read.
std::optional<std::string> readFileBytes(const std::filesystem::path& file);

}  // namespace tdw

// Moves a file onto a name the user chose, replacing what is there. Within one file system this is a
// rename (atomic); across file systems the file is copied into the target's folder under a temporary
// name, renamed over the target, and the source is removed afterwards.
#pragma once

#include <filesystem>
#include <string>

namespace tdw {

// True when `to` now holds what `from` held and `from` is gone. On failure `errorText` (when given)
// gets the system's message for the error; the target is either untouched or, when only removing the
// source failed after a copy, already the new file.
bool MoveFileReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::string* errorText = nullptr);

namespace detail {
// The copying path of MoveFileReplace, also used when the rename reports a cross-device move.
bool CopyReplaceAndRemove(const std::filesystem::path& from, const std::filesystem::path& to, std::string* errorText);
}  // namespace detail

}  // namespace tdw

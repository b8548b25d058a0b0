// MD5 sums as the update lists give them: 32 lower-case hexadecimal digits.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tdw {

std::string md5Hex(std::string_view bytes);

// The sum of a regular file's content, read in pieces; nothing when it is none or cannot be read.
std::optional<std::string> md5FileHex(const std::filesystem::path& file);

}  // namespace tdw

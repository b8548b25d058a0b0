// Test helpers that make data containers (json.dat and the like) from members given in the test.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/tgzwriter.h"

namespace tdw::test {

using Members = std::vector<std::pair<std::string, std::string>>;  // name (UTF-8, "/"), bytes

// Writes a container of regular members to `path` (encrypted with the build's key unless the options say other).
void writeContainer(const std::filesystem::path& path, const Members& members,
                    const ContainerOptions& options = {});

// Reads a whole file; empty when it does not open.
std::string readFileBytes(const std::filesystem::path& path);
// Writes a whole file, creating its folders.
void writeFileBytes(const std::filesystem::path& path, const std::string& bytes);
// The bytes of a PNG picture of w x h pixels in one colour (0xAARRGGBB), for a picture member.
std::string pngBytes(int w, int h, unsigned int colour);

}  // namespace tdw::test

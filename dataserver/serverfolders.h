// Folders the stand-in server takes its data files from when no option names them.
#pragma once
#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace tdw {

// The folder of the running program, then the fallback folders added (those that are other folders). The
// program folder carries what the server needs, so the server finds it wherever the folder was moved or
// copied to; only programs of the build tree add fallbacks (dataserver/buildtree).
std::vector<std::filesystem::path> ServerDataFolders();

// Adds a folder that ServerDataFolders() names after the program's own. Safe from any thread.
void AddServerDataFallbackFolder(const std::filesystem::path& folder);

// The first of `names` (in order of preference) in the first of ServerDataFolders() that holds one of them;
// an empty path when there is none.
std::filesystem::path FindServerDataFile(std::initializer_list<std::string_view> names);

}  // namespace tdw

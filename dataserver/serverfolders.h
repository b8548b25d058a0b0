// Folders the stand-in server takes its data files from when no option names them.
#pragma once
#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace tdw {

// The folder of the running program, then the build's program folder when that is another one. The program
// folder carries what the server needs, so the server finds it wherever the folder was moved or copied to.
std::vector<std::filesystem::path> ServerDataFolders();

// The first of `names` (in order of preference) in the first of ServerDataFolders() that holds one of them,
// then in `extraFolders`; an empty path when there is none.
std::filesystem::path FindServerDataFile(std::initializer_list<std::string_view> names,
                                         const std::vector<std::filesystem::path>& extraFolders = {});

}  // namespace tdw

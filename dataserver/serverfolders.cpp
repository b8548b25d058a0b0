#include "dataserver/serverfolders.h"

#include <system_error>

namespace tdw {

std::vector<std::filesystem::path> ServerDataFolders() {
  std::vector<std::filesystem::path> folders;
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && exe.has_parent_path()) folders.push_back(exe.parent_path());
#ifdef TDW_DATASERVER_PROGRAM_DIR
  const std::filesystem::path build = TDW_DATASERVER_PROGRAM_DIR;
  if (folders.empty() || !std::filesystem::equivalent(folders.front(), build, ec)) folders.push_back(build);
#endif
  return folders;
}

std::filesystem::path FindServerDataFile(std::initializer_list<std::string_view> names,
                                         const std::vector<std::filesystem::path>& extraFolders) {
  auto folders = ServerDataFolders();
  folders.insert(folders.end(), extraFolders.begin(), extraFolders.end());
  for (const auto& folder : folders) {
    for (const std::string_view name : names) {
      const std::filesystem::path p = folder / name;
      std::error_code ec;
      if (std::filesystem::is_regular_file(p, ec)) return p;
    }
  }
  return {};
}

}  // namespace tdw

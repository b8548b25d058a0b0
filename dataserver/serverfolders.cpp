/*
 * Keeps a process-wide list of fallback folders behind a mutex and combines it with the running
 * program's own folder to locate server data files. ServerDataFolders puts the program's folder
 * first, then each fallback not already listed; FindServerDataFile walks those folders in that
 * order, trying every name in each.
 */
#include "dataserver/serverfolders.h"

#include <mutex>
#include <system_error>

namespace tdw {

namespace {

// Function-local statics are built on first call, so callers during static initialization still
// find them constructed.
std::mutex& fallbackMutex() {
  static std::mutex m;
  return m;
}

std::vector<std::filesystem::path>& fallbackFolders() {
  static std::vector<std::filesystem::path> folders;
  return folders;
}

}  // namespace

void AddServerDataFallbackFolder(const std::filesystem::path& folder) {
  std::lock_guard lock(fallbackMutex());
  fallbackFolders().push_back(folder);
}

std::vector<std::filesystem::path> ServerDataFolders() {
  std::vector<std::filesystem::path> folders;
  std::error_code ec;
  // When /proc/self/exe cannot be read, ec is set and only the fallbacks are returned.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && exe.has_parent_path()) folders.push_back(exe.parent_path());
  std::lock_guard lock(fallbackMutex());
  for (const auto& folder : fallbackFolders()) {
    bool known = false;
    // equivalent also catches one folder spelled two ways; it yields false when either path is
    // missing, so such a fallback is still added.
    for (const auto& f : folders) known = known || f == folder || std::filesystem::equivalent(f, folder, ec);
    if (!known) folders.push_back(folder);
  }
  return folders;
}

std::filesystem::path FindServerDataFile(std::initializer_list<std::string_view> names) {
  for (const auto& folder : ServerDataFolders()) {
    for (const std::string_view name : names) {
      const std::filesystem::path p = folder / name;
      std::error_code ec;
      // The error_code overload answers false for missing or unreadable paths instead of throwing.
      if (std::filesystem::is_regular_file(p, ec)) return p;
    }
  }
  return {};
}

}  // namespace tdw

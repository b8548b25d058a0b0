// Feeds arbitrary bytes to the restore's reading of a backup file and checks what it would restore:
// only the four configuration files, each whole, non-empty and within the size limit.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/configbackup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<tdw::RestoreMember> members;
  const bool ok = tdw::ReadConfigBackup(std::string_view(reinterpret_cast<const char*>(data), size), members);
  if (!ok && !members.empty()) __builtin_trap();
  for (const auto& m : members) {
    if (m.data.empty() || static_cast<std::int64_t>(m.data.size()) > tdw::kMaxBackupMemberSize) __builtin_trap();
    if (m.data.size() > size) __builtin_trap();
    const auto& name = tdw::BackupMemberOf(m.file);
    if (name.file != m.file) __builtin_trap();
  }
  return 0;
}

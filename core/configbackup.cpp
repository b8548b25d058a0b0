#include "core/configbackup.h"

#include "core/tarreader.h"
#include "core/tgzwriter.h"
#include "platform/atomicfile.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cctype>
#include <system_error>

namespace tdw {

namespace {

namespace fs = std::filesystem;

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

const BackupMemberName* memberNamed(std::string_view name) {
  for (const BackupMemberName& m : kBackupMembers)
    if (sameNameIgnoringCase(name, m.member)) return &m;
  return nullptr;
}

// The file of a member as this system names it; the notes of another system may still be "Notes".
std::optional<fs::path> existingFile(const fs::path& folder, const BackupMemberName& m) {
  std::error_code ec;
  for (const char* name : {m.fileName, m.member}) {
    const fs::path path = folder / name;
    if (fs::is_regular_file(path, ec)) return path;
  }
  return std::nullopt;
}

// What a member must be to replace its file: the JSON files parse, the ini files are text.
bool memberSound(BackupFile file, std::string_view data) {
  if (file == BackupFile::Notes || file == BackupFile::MyShips) {
    cJSON* json = cJSON_ParseWithLength(data.data(), data.size());
    const bool ok = json && (file != BackupFile::Notes || cJSON_IsArray(json));
    cJSON_Delete(json);
    return ok;
  }
  return data.find('\0') == std::string_view::npos;
}

}  // namespace

const BackupMemberName& BackupMemberOf(BackupFile file) {
  for (const BackupMemberName& m : kBackupMembers)
    if (m.file == file) return m;
  return kBackupMembers.front();
}

bool BuildConfigBackup(const fs::path& folder, bool myShipsOnly, std::int64_t mtime, BackupArchive& out,
                       QString& error) {
  out = BackupArchive{};
  error.clear();
  TTGZWriter writer;
  for (const BackupMemberName& m : kBackupMembers) {
    if (myShipsOnly && m.file != BackupFile::MyShips) continue;
    const auto path = existingFile(folder, m);
    if (!path) continue;  // a missing file is left out without a word
    const auto bytes = readFileBytes(*path);
    if (!bytes) {
      // The files after it are not looked at; what was added before is still a backup.
      error = QStringLiteral("Cannot read the file %1").arg(QString::fromStdString(path->string()));
      break;
    }
    if (bytes->empty()) continue;
    writer.AddFile(m.member, *bytes, mtime);
  }
  out.members = static_cast<int>(writer.count());
  if (out.members > 0) out.tar = writer.BuildTar(TarFormat::Ustar);
  return error.isEmpty();
}

QString DefaultBackupFileName(bool myShipsOnly, const QDateTime& now) {
  return (myShipsOnly ? QStringLiteral("tdw_ms_backup_") : QStringLiteral("tdw_backup_")) +
         now.toString(QStringLiteral("yyyyMMddhhmm")) + QStringLiteral(".twb");
}

bool ReadConfigBackup(std::string_view bytes, std::vector<RestoreMember>& members) {
  members.clear();
  if (static_cast<std::int64_t>(bytes.size()) > kMaxBackupFileSize) return false;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  TTarReader reader(data, static_cast<std::int64_t>(bytes.size()));
  std::vector<RestoreMember> found;
  bool sound = true;
  const TarWalkEnd end = reader.Walk([&](const TarHeaderInfo& entry) {
    if (!sound || !entry.regular || entry.size <= 0) return;
    const BackupMemberName* m = memberNamed(entry.name);
    if (!m) return;
    if (entry.size > kMaxBackupMemberSize) {
      sound = false;
      return;
    }
    // The walk has checked that the entry's data lies inside the archive.
    const std::int64_t from = entry.dataPosition;
    std::string content(bytes.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(entry.size)));
    if (!memberSound(m->file, content)) {
      sound = false;
      return;
    }
    found.push_back({m->file, std::move(content)});
  });
  // Only a walk that reached the end record saw the whole archive: a backup cut short between two
  // members would otherwise restore half of itself.
  if (!sound || end != TarWalkEnd::EndMarker) return false;
  members = std::move(found);
  return true;
}

int ApplyConfigBackup(const fs::path& folder, const std::vector<RestoreMember>& members,
                      const std::function<void(BackupFile)>& restored,
                      const std::function<void(const QString&)>& report) {
  int count = 0;
  for (const RestoreMember& m : members) {
    ++count;
    const fs::path target = folder / BackupMemberOf(m.file).fileName;
    std::string why;
    // The proxy settings hold the protected proxy password: only the user reads them.
    const unsigned mode = m.file == BackupFile::Proxy ? 0600 : 0666;
    if (!writeFileAtomic(target, m.data, mode, &why)) {
      if (report) report(QString::fromStdString(why));
      continue;
    }
    if (restored) restored(m.file);
  }
  return count;
}

bool IsValidAccountName(const QString& name) {
  if (name.isEmpty()) return false;
  return std::all_of(name.begin(), name.end(), [](QChar c) {
    const char16_t u = c.unicode();
    return u == u'-' || u == u'_' || (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
  });
}

}  // namespace tdw

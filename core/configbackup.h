// Backups of the user's configuration: an uncompressed tar archive (".twb") of the settings, the proxy
// settings, the notes and My Ships of the program folder, or of My Ships alone, and the restore of
// such an archive into the program folder.
//
// A backup file comes from outside (another computer, another user), so a restore trusts nothing in
// it: the files it writes are the four fixed files of the folder, chosen by the member's name compared
// without regard to letter case, never a path taken from the archive; the whole archive is read and
// checked before any file is replaced, so a damaged or cut-off backup leaves every file as it was; and
// each file is replaced atomically. Reading is pure: ReadConfigBackup only looks at bytes.
#pragma once

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tdw {

enum class BackupFile { Settings, Proxy, Notes, MyShips };

struct BackupMemberName {
  BackupFile file;
  const char* member;    // the name in the archive
  const char* fileName;  // the file of the program folder
};

// In the order a backup holds them. The notes are the file "notes", kept as the member "Notes".
inline constexpr std::array<BackupMemberName, 4> kBackupMembers{{
    {BackupFile::Settings, "tdw.ini", "tdw.ini"},
    {BackupFile::Proxy, "proxy.ini", "proxy.ini"},
    {BackupFile::Notes, "Notes", "notes"},
    {BackupFile::MyShips, "myships", "myships"},
}};

const BackupMemberName& BackupMemberOf(BackupFile file);

// Backup files larger than this are not read; members larger than this are refused (the four files
// are small, even with a very large My Ships list).
inline constexpr std::int64_t kMaxBackupFileSize = 64ll << 20;
inline constexpr std::int64_t kMaxBackupMemberSize = 32ll << 20;

struct BackupArchive {
  std::string tar;  // the archive; empty when no member was added
  int members = 0;
};

// The archive of the folder's files (My Ships alone with `myShipsOnly`): each file that exists and is
// not empty becomes a member, stamped `mtime` (Unix seconds). False with `error` when a file that
// exists cannot be read; the files after it are left out and `out` holds the members added before it.
bool BuildConfigBackup(const std::filesystem::path& folder, bool myShipsOnly, std::int64_t mtime, BackupArchive& out,
                       QString& error);

// "tdw_backup_" (full) or "tdw_ms_backup_" (My Ships) + "yyyyMMddhhmm" of `now` + ".twb".
QString DefaultBackupFileName(bool myShipsOnly, const QDateTime& now);

struct RestoreMember {
  BackupFile file;
  std::string data;
};

// Reads a whole backup. True when the bytes are a sound tar archive (through its end record) whose
// members for the four files are all whole and sound (the notes and My Ships parse as JSON; the ini
// files hold text); `members` then holds them in archive order. Entries that are no regular file, are
// empty or carry another name (a path, "../tdw.ini") are passed over. False leaves `members` empty.
bool ReadConfigBackup(std::string_view bytes, std::vector<RestoreMember>& members);

// Replaces each member's file of `folder` atomically, in order, and calls `restored(file)` after each
// one written. A file that cannot be written is reported through `report(message)` and the rest are
// still restored. Returns how many members were taken (written or not).
int ApplyConfigBackup(const std::filesystem::path& folder, const std::vector<RestoreMember>& members,
                      const std::function<void(BackupFile)>& restored,
                      const std::function<void(const QString&)>& report);

// An account name as the account command takes it: not empty, and only "-", "_", digits and the
// letters A to Z and a to z.
bool IsValidAccountName(const QString& name);

}  // namespace tdw

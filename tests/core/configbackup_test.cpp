// Configuration backups: what a backup holds, what a restore takes from an archive, and that damaged or
// hostile archives change nothing.
#include "core/configbackup.h"
#include "core/tarreader.h"
#include "core/tgzwriter.h"
#include "platform/atomicfile.h"
#include "support/qt_printers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

// Small contents for the four backed-up files. The notes are a JSON list and myships a JSON
// object, the shapes that a restore checks for further down.
const std::string kIni = "[Main]\nUserName=demo\n";
const std::string kProxy = "[Proxy]\nHost=proxy.example\n";
const std::string kNotes = R"([{"MMSI":211000001,"Note":"old friend"}])";
const std::string kMyShips = R"({"groups":[{"name":"Ferries","ships":[]}]})";

// A scratch directory for one test, which QTemporaryDir deletes again when the Folder goes out of
// scope.
class Folder {
 public:
  Folder() { EXPECT_TRUE(dir_.isValid()); }
  fs::path path() const { return fs::path(dir_.path().toStdString()); }
  // The ASSERT inside this helper only leaves write itself, so the calling test goes on after a
  // failed write and is marked failed.
  void write(const std::string& name, const std::string& bytes) const { ASSERT_TRUE(tdw::writeFileAtomic(path() / name, bytes)); }
  // Every regular file of the folder with its bytes.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(path()))
      if (e.is_regular_file()) out[e.path().filename().string()] = *tdw::readFileBytes(e.path());
    return out;
  }

 private:
  QTemporaryDir dir_;
};

// The members of an archive as the tar reader sees them: name and bytes, in order.
std::vector<std::pair<std::string, std::string>> membersOf(const std::string& tar) {
  std::vector<std::pair<std::string, std::string>> out;
  // Each member's bytes are cut straight from the tar string by data offset and size. How the walk
  // ended is ignored here.
  tdw::TTarReader reader(reinterpret_cast<const std::uint8_t*>(tar.data()), static_cast<std::int64_t>(tar.size()));
  reader.Walk([&](const tdw::TarHeaderInfo& e) {
    out.emplace_back(e.name, tar.substr(static_cast<std::size_t>(e.dataPosition), static_cast<std::size_t>(e.size)));
  });
  return out;
}

using Members = std::vector<std::pair<std::string, std::string>>;

// Each case fills a fresh folder and compares the archive member by member, in order. The archive
// order is tdw.ini, proxy.ini, Notes, myships, whatever order the files were written in. A
// lowercase notes file is stored as "Notes", and files such as other.txt are left out.
TEST(ConfigBackup, FullAndMyShipsBackupsHoldTheFilesThatExist) {
  const struct {
    const char* what;
    std::map<std::string, std::string> files;
    bool myShipsOnly;
    Members expected;
  } cases[] = {
      {"full",
       {{"myships", kMyShips}, {"notes", kNotes}, {"proxy.ini", kProxy}, {"tdw.ini", kIni}, {"other.txt", "x"}},
       false,
       {{"tdw.ini", kIni}, {"proxy.ini", kProxy}, {"Notes", kNotes}, {"myships", kMyShips}}},
      {"My Ships only", {{"myships", kMyShips}, {"tdw.ini", kIni}}, true, {{"myships", kMyShips}}},
      {"missing and empty files left out", {{"tdw.ini", ""}, {"notes", kNotes}}, false, {{"Notes", kNotes}}},
      {"notes of another system", {{"Notes", kNotes}}, false, {{"Notes", kNotes}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder;
    for (const auto& [name, bytes] : c.files) folder.write(name, bytes);
    tdw::BackupArchive archive;
    QString error;
    // The time value is fixed so that the archive does not depend on the clock. On success the
    // error text stays unused.
    ASSERT_TRUE(tdw::BuildConfigBackup(folder.path(), c.myShipsOnly, 1700000000, archive, error)) << error.toStdString();
    EXPECT_EQ(archive.members, static_cast<int>(c.expected.size()));
    EXPECT_EQ(membersOf(archive.tar), c.expected);
  }
}

// An empty settings file counts as absent. The build still succeeds in both modes but yields zero
// members and no tar bytes, so callers must check members rather than the return value.
TEST(ConfigBackup, NothingToBackUpGivesNoArchive) {
  Folder folder;
  folder.write("tdw.ini", "");
  for (bool myShipsOnly : {false, true}) {
    tdw::BackupArchive archive;
    QString error;
    ASSERT_TRUE(tdw::BuildConfigBackup(folder.path(), myShipsOnly, 0, archive, error));
    EXPECT_EQ(archive.members, 0);
    EXPECT_TRUE(archive.tar.empty());
  }
}

TEST(ConfigBackup, DefaultFileNames) {
  // The seconds are dropped: 2026-03-07 09:05:41 gives 202603070905. The My Ships-only name adds
  // "ms_".
  const QDateTime when(QDate(2026, 3, 7), QTime(9, 5, 41));
  EXPECT_EQ(tdw::DefaultBackupFileName(false, when), QStringLiteral("tdw_backup_202603070905.twb"));
  EXPECT_EQ(tdw::DefaultBackupFileName(true, when), QStringLiteral("tdw_ms_backup_202603070905.twb"));
}

TEST(ConfigBackup, RoundTripIntoAFreshFolder) {
  Folder source;
  source.write("tdw.ini", kIni);
  source.write("proxy.ini", kProxy);
  source.write("notes", kNotes);
  source.write("myships", kMyShips);
  tdw::BackupArchive archive;
  QString error;
  ASSERT_TRUE(tdw::BuildConfigBackup(source.path(), false, 1700000000, archive, error));

  Folder target;
  std::vector<tdw::RestoreMember> members;
  ASSERT_TRUE(tdw::ReadConfigBackup(archive.tar, members));
  std::vector<tdw::BackupFile> restored;
  // The first callback hears each file that was written and the second any error message, which
  // here fails the test.
  const int count = tdw::ApplyConfigBackup(target.path(), members, [&](tdw::BackupFile f) { restored.push_back(f); },
                                           [](const QString& m) { ADD_FAILURE() << m.toStdString(); });
  EXPECT_EQ(count, 4);
  EXPECT_EQ(restored, (std::vector<tdw::BackupFile>{tdw::BackupFile::Settings, tdw::BackupFile::Proxy,
                                                    tdw::BackupFile::Notes, tdw::BackupFile::MyShips}));
  // The files come back under the source's own names and with the same bytes. The other.txt-style
  // extras are absent because the source had none.
  EXPECT_EQ(target.files(), source.files());
  // Only its user may read the proxy settings.
  EXPECT_EQ(fs::status(target.path() / "proxy.ini").permissions() & (fs::perms::group_all | fs::perms::others_all),
            fs::perms::none);
}

// The archive names match in any letter case. Names with path parts, other names, empty members,
// directories and symlinks are all dropped. The members that remain keep the archive's order.
TEST(ConfigBackup, RestoreTakesTheFourNamesInAnyCaseAndNothingElse) {
  tdw::TTGZWriter w;
  w.AddFile("TDW.INI", kIni);
  w.AddFile("NOTES", kNotes);
  w.AddFile("MyShips", kMyShips);
  w.AddFile("../tdw.ini", "[Main]\nUserName=evil\n");
  w.AddFile("/proxy.ini", "[Proxy]\nHost=evil\n");
  w.AddFile("sub/myships", R"({"evil":1})");
  w.AddFile("tdw.ini.bak", "x");
  w.AddFile("proxy.ini", "");  // empty: passed over
  w.AddDirectory("Notes/");
  w.AddSymlink("proxy.ini", "/etc/passwd");
  std::vector<tdw::RestoreMember> members;
  ASSERT_TRUE(tdw::ReadConfigBackup(w.BuildTar(tdw::TarFormat::Ustar), members));
  // Both proxy.ini entries, one empty and one a symlink, are refused, so there is no Proxy member.
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].file, tdw::BackupFile::Settings);
  EXPECT_EQ(members[0].data, kIni);
  EXPECT_EQ(members[1].file, tdw::BackupFile::Notes);
  EXPECT_EQ(members[2].file, tdw::BackupFile::MyShips);

  // Written under the names of this system, beside nothing else.
  Folder folder;
  // The callbacks may be left empty.
  tdw::ApplyConfigBackup(folder.path(), members, {}, {});
  EXPECT_EQ(folder.files(), (std::map<std::string, std::string>{{"tdw.ini", kIni}, {"notes", kNotes}, {"myships", kMyShips}}));
  // Checks that "../tdw.ini" did not reach the parent directory.
  EXPECT_FALSE(fs::exists(folder.path().parent_path() / "tdw.ini"));
}

TEST(ConfigBackup, ArchivesWithoutTheFourFilesRestoreNothing) {
  tdw::TTGZWriter w;
  w.AddFile("readme.txt", "hello");
  std::vector<tdw::RestoreMember> members;
  // An archive with none of the four files is still a valid read: true with an empty list.
  EXPECT_TRUE(tdw::ReadConfigBackup(w.BuildTar(tdw::TarFormat::Ustar), members));
  EXPECT_TRUE(members.empty());
}

TEST(ConfigBackup, DamagedOrHostileBackupsChangeNothing) {
  tdw::TTGZWriter good;
  good.AddFile("tdw.ini", kIni);
  good.AddFile("myships", kMyShips);
  good.AddFile("Notes", kNotes);
  // Every member here is under 512 bytes, so each takes one 512-byte header plus one padded data
  // block, 1024 bytes in all. The three members therefore end at 3 * 1024, before the end records.
  const std::string tar = good.BuildTar(tdw::TarFormat::Ustar);

  std::vector<std::pair<std::string, std::string>> cases = {
      {"not a tar", "this is no archive at all, just text that is long enough to fill nothing"},
      {"empty file", ""},
      {"cut in the first header", tar.substr(0, 300)},
      {"cut inside a member", tar.substr(0, 1024 + 10)},
      {"cut between members", tar.substr(0, 1024)},
      {"cut before the end record", tar.substr(0, 3 * 1024)},
      {"too large", std::string(static_cast<std::size_t>(tdw::kMaxBackupFileSize) + 1, '\0')},
  };
  std::string badChecksum = tar;
  // Changing a name byte breaks the second header's stored checksum.
  badChecksum[1024 + 3] ^= 0x20;  // the second header's name
  cases.emplace_back("header checksum", badChecksum);
  std::string hugeSize = tar;
  // The first member claims far more data than the archive holds (its checksum fixed up).
  std::memcpy(&hugeSize[124], "77777777777", 11);
  unsigned sum = 0;
  // A tar checksum is the sum of all 512 header bytes, counted with the 8-byte checksum field at
  // 148 set to spaces. It is written as six octal digits and a NUL, and the eighth byte stays a
  // space, so only the size is wrong.
  std::memset(&hugeSize[148], ' ', 8);
  for (int i = 0; i < 512; ++i) sum += static_cast<unsigned char>(hugeSize[static_cast<std::size_t>(i)]);
  std::snprintf(&hugeSize[148], 8, "%06o", sum);
  cases.emplace_back("huge member", hugeSize);
  tdw::TTGZWriter badJson;
  badJson.AddFile("tdw.ini", kIni);
  // Along with a good tdw.ini, this truncated JSON still fails the whole archive, so a restore is
  // all or nothing.
  badJson.AddFile("myships", R"({"groups":[{"name":"Ferr)");
  cases.emplace_back("My Ships that do not parse", badJson.BuildTar(tdw::TarFormat::Ustar));
  tdw::TTGZWriter badNotes;
  badNotes.AddFile("Notes", R"({"MMSI":1})");
  cases.emplace_back("notes that are no list", badNotes.BuildTar(tdw::TarFormat::Ustar));
  tdw::TTGZWriter binaryIni;
  binaryIni.AddFile("tdw.ini", std::string("[Main]\0\0\0", 9));
  cases.emplace_back("binary settings", binaryIni.BuildTar(tdw::TarFormat::Ustar));

  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    // The list starts non-empty to show that a failed read clears it rather than leaving old or
    // partial members behind.
    std::vector<tdw::RestoreMember> members{{tdw::BackupFile::Notes, "left over"}};
    EXPECT_FALSE(tdw::ReadConfigBackup(bytes, members));
    EXPECT_TRUE(members.empty());
  }
  std::vector<tdw::RestoreMember> members;
  // The untouched archive still reads, so each failure above comes from its damage alone.
  EXPECT_TRUE(tdw::ReadConfigBackup(tar, members));
  EXPECT_EQ(members.size(), 3u);
}

TEST(ConfigBackup, AFileThatCannotBeWrittenIsReportedAndTheOthersStillRestored) {
  Folder folder;
  // A directory in the way makes the notes write fail.
  fs::create_directory(folder.path() / "notes");  // a folder where the notes file should go
  const std::vector<tdw::RestoreMember> members = {
      {tdw::BackupFile::Notes, kNotes}, {tdw::BackupFile::MyShips, kMyShips}};
  std::vector<tdw::BackupFile> restored;
  std::vector<QString> reports;
  const int count = tdw::ApplyConfigBackup(folder.path(), members, [&](tdw::BackupFile f) { restored.push_back(f); },
                                           [&](const QString& m) { reports.push_back(m); });
  // The count includes the failed member, so it is the number of members handled, not the number
  // written. Only successes reach the first callback, and each failure gives one non-empty report.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(restored, (std::vector<tdw::BackupFile>{tdw::BackupFile::MyShips}));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_FALSE(reports[0].isEmpty());
  EXPECT_EQ(*tdw::readFileBytes(folder.path() / "myships"), kMyShips);
}

TEST(ConfigBackup, AccountNames) {
  const struct {
    const char* name;
    bool valid;
  } cases[] = {{"demo", true},   {"Demo_User-7", true}, {"", false},      {"demo user", false},
               {"a&b", false},   {"a#b", false},        {" demo", false}, {"d\xC3\xA9mo", false}};
  // Accepted: ASCII letters, digits, underscore and hyphen. Rejected: empty names, spaces, "&",
  // "#", a leading space and multibyte UTF-8.
  for (const auto& c : cases) EXPECT_EQ(tdw::IsValidAccountName(QString::fromUtf8(c.name)), c.valid) << c.name;
}

TEST(TarWalk, TellsHowTheArchiveEnded) {
  tdw::TTGZWriter w;
  // 700 bytes fill one data block plus 188 bytes of a second, so the member spans 512 + 1024 bytes
  // before the end records.
  w.AddFile("a", std::string(700, 'a'));
  const std::string tar = w.BuildTar(tdw::TarFormat::Ustar);
  auto walkEnd = [](const std::string& bytes) {
    tdw::TTarReader r(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::int64_t>(bytes.size()));
    return r.Walk([](const tdw::TarHeaderInfo&) {});
  };
  EXPECT_EQ(walkEnd(tar), tdw::TarWalkEnd::EndMarker);
  // A walk that stops on a block boundary, or right after complete data, is EndOfData. Bytes
  // missing inside a header or inside the data count as Damaged.
  EXPECT_EQ(walkEnd(tar.substr(0, 512 + 1024)), tdw::TarWalkEnd::EndOfData);  // no end records
  EXPECT_EQ(walkEnd(tar.substr(0, 512 + 700)), tdw::TarWalkEnd::EndOfData);   // no padding either
  EXPECT_EQ(walkEnd(tar.substr(0, 512 + 600)), tdw::TarWalkEnd::Damaged);     // data cut off
  EXPECT_EQ(walkEnd(tar.substr(0, 200)), tdw::TarWalkEnd::Damaged);           // header cut off
  EXPECT_EQ(walkEnd(std::string()), tdw::TarWalkEnd::EndOfData);
  // A full 512-byte block that is not a valid header counts as Damaged, not as the end.
  EXPECT_EQ(walkEnd(std::string(512, 'x')), tdw::TarWalkEnd::Damaged);
}

}  // namespace

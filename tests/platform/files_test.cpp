#include "platform/atomicfile.h"
#include "platform/md5.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class Files : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  fs::path path(const char* name) const { return fs::path(dir_.path().toStdString()) / name; }
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_.path().toStdString()), {}));
  }
  QTemporaryDir dir_;
};

TEST_F(Files, AtomicWriteCreatesAndReplaces) {
  const fs::path target = path("tdw.ini");
  ASSERT_TRUE(tdw::writeFileAtomic(target, "[Main]\nRefresh=60\n"));
  EXPECT_EQ(tdw::readFileBytes(target), "[Main]\nRefresh=60\n");
  ASSERT_TRUE(tdw::writeFileAtomic(target, std::string("bin\0ary", 7)));
  EXPECT_EQ(tdw::readFileBytes(target), std::string("bin\0ary", 7));
  ASSERT_TRUE(tdw::writeFileAtomic(target, ""));
  EXPECT_EQ(tdw::readFileBytes(target), "");
  EXPECT_EQ(entries(), 1u) << "no temporary file stays behind";
}

TEST_F(Files, AtomicWriteKeepsPermissionsNeverLooser) {
  const fs::path secret = path("key");
  ASSERT_TRUE(tdw::writeFileAtomic(secret, "k1", 0600));
  struct stat st {};
  ASSERT_EQ(::stat(secret.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(tdw::writeFileAtomic(secret, "k2"));  // default mode: the file stays private
  ASSERT_EQ(::stat(secret.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(tdw::readFileBytes(secret), "k2");
}

TEST_F(Files, AtomicWriteFailureLeavesTheTargetAlone) {
  std::string error;
  EXPECT_FALSE(tdw::writeFileAtomic(path("missing/folder/x.ini"), "x", 0666, &error));
  EXPECT_FALSE(error.empty());
  // A folder in the target's place cannot be replaced by a file: the folder stays, nothing is left over.
  fs::create_directory(path("notes"));
  EXPECT_FALSE(tdw::writeFileAtomic(path("notes"), "[]"));
  EXPECT_TRUE(fs::is_directory(path("notes")));
  EXPECT_EQ(entries(), 1u);
  EXPECT_FALSE(tdw::writeFileAtomic(fs::path(dir_.path().toStdString()) / "", "x"));
}

TEST_F(Files, TemporaryNamesOfAtomicWrites) {
  struct Case {
    const char* name;
    bool temporary;
  } cases[] = {
      {"tdw.ini.tmp0123456789abcdef", true},  {".tmp0123456789abcdef", false},
      {"tdw.ini.tmp0123456789ABCDEF", false}, {"tdw.ini.tmp0123456789abcde", false},
      {"tdw.ini.tmq0123456789abcdef", false}, {"tl.tmp", false},
  };
  for (const Case& c : cases) EXPECT_EQ(tdw::isAtomicTemporaryName(c.name), c.temporary) << c.name;
}

TEST_F(Files, ReadingWhatIsNoFile) {
  EXPECT_FALSE(tdw::readFileBytes(path("absent")).has_value());
  EXPECT_FALSE(tdw::readFileBytes(dir_.path().toStdString()).has_value());
  EXPECT_FALSE(tdw::md5FileHex(path("absent")).has_value());
  EXPECT_FALSE(tdw::md5FileHex(dir_.path().toStdString()).has_value());
}

TEST_F(Files, Md5OfTextsAndFiles) {
  const struct {
    std::string bytes;
    const char* md5;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
      {std::string(200000, 'a'), "561b1994f6baacd6e5eaf4baaa12849f"},  // several read pieces
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tdw::md5Hex(c.bytes), c.md5);
    const fs::path file = path("f.bin");
    ASSERT_TRUE(tdw::writeFileAtomic(file, c.bytes));
    EXPECT_EQ(tdw::md5FileHex(file), c.md5);
  }
}

}  // namespace

// The small helpers of the tool windows: wait cursor, busy buttons, file move, checked formats.
#include "platform/checkedformat.h"
#include "platform/filemove.h"
#include "platform/waitcursor.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
void writeAll(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

TEST(WaitCursor, RestoredOnEveryPathAndNests) {
  ASSERT_EQ(QApplication::overrideCursor(), nullptr);
  try {
    tdw::WaitCursor outer;
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    {
      tdw::WaitCursor inner;
    }
    EXPECT_NE(QApplication::overrideCursor(), nullptr) << "the inner guard leaves the outer one's cursor";
    throw std::runtime_error("query failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(WaitCursor, PendingMessagesRunOnce) {
  int ran = 0;
  QTimer::singleShot(0, [&ran] { ++ran; });
  tdw::ProcessPendingMessages();
  EXPECT_EQ(ran, 1);
}

TEST(DisableWhileBusy, DisablesAndRestoresOwnStates) {
  QWidget parent;
  auto* search = new QPushButton(&parent);
  auto* clear = new QPushButton(&parent);
  auto* already = new QPushButton(&parent);
  auto* deleted = new QPushButton(&parent);
  already->setEnabled(false);
  try {
    tdw::DisableWhileBusy busy({search, clear, already, deleted, nullptr});
    EXPECT_FALSE(search->isEnabled());
    EXPECT_FALSE(clear->isEnabled());
    // A click delivered by the message pass while the query runs does nothing.
    int clicks = 0;
    QObject::connect(search, &QPushButton::clicked, [&clicks] { ++clicks; });
    search->click();
    EXPECT_EQ(clicks, 0);
    delete deleted;
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(search->isEnabled());
  EXPECT_TRUE(clear->isEnabled());
  EXPECT_FALSE(already->isEnabled());
}

TEST(FormatChecked, HostileAndOrdinaryTexts) {
  struct Case {
    const char* format;
    QStringList args;
    const char* out;
  } cases[] = {
      {"Selection (%d)", {"12"}, "Selection (12)"},
      {"Delete the view \"%s\"?", {"Rotterdam"}, "Delete the view \"Rotterdam\"?"},
      {"%s of %u", {"3", "40"}, "3 of 40"},
      {"%S and %D", {"a", "b"}, "a and b"},
      {"%n%n%n%x%p", {"a"}, "%n%n%n%x%p"},
      {"%s%s%s%s", {"a"}, "a"},
      {"no placeholders", {"a", "b"}, "no placeholders"},
      {"100%% sure, %d%%", {"5"}, "100% sure, 5%"},
      {"ends in %", {}, "ends in %"},
      {"%1 and %2", {"a", "b"}, "a and b"},
      {"Delete the view \"%1\"?", {"Rotterdam"}, "Delete the view \"Rotterdam\"?"},
      {"%2 before %1, %1 again", {"a", "b"}, "b before a, a again"},
      {"%3 missing, %0 and %10", {"a"}, "%3 missing, %0 and a0"},
      {"%1", {"%1%s"}, "%1%s"},
      {"%5.2f m", {"3"}, "%5.2f m"},
      {"%-10s|", {"x"}, "%-10s|"},
      {"%s", {"%s%d%n"}, "%s%d%n"},
      {"", {"a"}, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tdw::FormatChecked(QString::fromLatin1(c.format), c.args), QString::fromLatin1(c.out)) << c.format;
  // Non-Latin text passes through untouched.
  EXPECT_EQ(tdw::FormatChecked(QString::fromUtf8("Удалить «%s»?"), {QString::fromUtf8("Порт")}),
            QString::fromUtf8("Удалить «Порт»?"));
}

class FileMove : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  fs::path path(const char* name) const { return fs::path(dir_.path().toStdString()) / name; }
  QTemporaryDir dir_;
};

TEST_F(FileMove, ReplacesTheTarget) {
  writeAll(path("tl.tmp"), "new track");
  writeAll(path("track.kml"), "old");
  std::string error;
  ASSERT_TRUE(tdw::MoveFileReplace(path("tl.tmp"), path("track.kml"), &error)) << error;
  EXPECT_EQ(readAll(path("track.kml")), "new track");
  EXPECT_FALSE(fs::exists(path("tl.tmp")));
}

TEST_F(FileMove, ReportsTheSystemsError) {
  std::string error;
  EXPECT_FALSE(tdw::MoveFileReplace(path("missing"), path("x"), &error));
  EXPECT_EQ(error, std::make_error_code(std::errc::no_such_file_or_directory).message());
  writeAll(path("tl.tmp"), "data");
  error.clear();
  EXPECT_FALSE(tdw::MoveFileReplace(path("tl.tmp"), path("no/such/folder/x.kml"), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(readAll(path("tl.tmp")), "data") << "a failed move keeps the source";
  fs::create_directory(path("folder"));
  writeAll(path("folder/inside"), "keep");
  error.clear();
  EXPECT_FALSE(tdw::MoveFileReplace(path("tl.tmp"), path("folder"), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(readAll(path("folder/inside")), "keep");
}

TEST_F(FileMove, CopyingPathReplacesAtomicallyAndRemovesTheSource) {
  const std::string big(3 << 20, 'x');
  writeAll(path("tl.tmp"), big);
  writeAll(path("t.xls"), "old");
  std::string error;
  ASSERT_TRUE(tdw::detail::CopyReplaceAndRemove(path("tl.tmp"), path("t.xls"), &error)) << error;
  EXPECT_EQ(readAll(path("t.xls")), big);
  EXPECT_FALSE(fs::exists(path("tl.tmp")));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path().toStdString()), {}), 1) << "no temporary file left";
  // A target folder that cannot be written leaves the target and the source as they were.
  fs::create_directory(path("ro"));
  writeAll(path("ro/t.xls"), "old");
  writeAll(path("tl.tmp"), "new");
  fs::permissions(path("ro"), fs::perms::owner_read | fs::perms::owner_exec);
  if (::access(path("ro").c_str(), W_OK) != 0) {  // root writes anyway
    EXPECT_FALSE(tdw::detail::CopyReplaceAndRemove(path("tl.tmp"), path("ro/t.xls"), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(readAll(path("ro/t.xls")), "old");
    EXPECT_EQ(readAll(path("tl.tmp")), "new");
  }
  fs::permissions(path("ro"), fs::perms::owner_all);
}

// A real move between two file systems, when the machine has two (tmpfs in /dev/shm is common).
TEST_F(FileMove, AcrossFileSystems) {
  struct stat here {};
  ASSERT_EQ(::stat(dir_.path().toUtf8().constData(), &here), 0);
  fs::path other;
  for (const char* candidate : {"/dev/shm", "/run/user", "/var/tmp", "/tmp"}) {
    struct stat st {};
    if (::stat(candidate, &st) == 0 && st.st_dev != here.st_dev && ::access(candidate, W_OK) == 0) {
      other = candidate;
      break;
    }
  }
  if (other.empty()) GTEST_SKIP() << "only one writable file system here";
  QTemporaryDir far(QString::fromStdString((other / "tdw-move-XXXXXX").string()));
  ASSERT_TRUE(far.isValid());
  const fs::path target = fs::path(far.path().toStdString()) / "export.kml";
  writeAll(target, "old");
  writeAll(path("tl.tmp"), "<kml/>");
  std::string error;
  ASSERT_TRUE(tdw::MoveFileReplace(path("tl.tmp"), target, &error)) << error;
  EXPECT_EQ(readAll(target), "<kml/>");
  EXPECT_FALSE(fs::exists(path("tl.tmp")));
}

}  // namespace

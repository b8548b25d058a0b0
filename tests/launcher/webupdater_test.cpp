#include "launcher/webupdater.h"

#include "support/fake_update_server.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using tdw::UpdateEngine;
using tdw::launcher::webUpdater;
using tdw::test::FakeUpdateServer;
using tdw::test::md5Of;
using tdw::test::pathOf;
using tdw::test::readBytes;
using tdw::test::writeBytes;

namespace {

class LauncherUpdater : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  void serveList(const std::string& body) {
    server.setSignedList("/updates/update.php", body, UpdateEngine::ListKind::WithHeader);
  }
  QString base() const { return server.qurl("/updates"); }
  const QString listName = QStringLiteral("update.php?params=1&username=demo");

  FakeUpdateServer server;
  QTemporaryDir dir;
  webUpdater updater{server.keys().publicKeyHex};
};

TEST_F(LauncherUpdater, HeaderLinesAndDownloadPath) {
  // CR LF line ends, blanks around the start command, an upper-case digest.
  std::string digest = md5Of("dll v2");
  for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  serveList("/files/\r\n  tdw -x  \r\nA.dll\r\n" + digest + "\r\n");
  server.setBody("/updates/files/A.dll", "dll v2");

  int events = 0;
  updater.OnFileStart = [&](int, const QString&, std::int64_t) { ++events; };
  updater.OnProgress = [&](std::int64_t) { ++events; };
  EXPECT_EQ(updater.CheckForUpdates(base(), dir.path(), listName), 1) << updater.GetErrorMessage().toStdString();
  EXPECT_EQ(events, 0);  // the list fetch reports no file progress
  EXPECT_EQ(updater.FilesPath(), "/files/");
  EXPECT_EQ(updater.StartCommand(), "tdw -x");
  ASSERT_EQ(updater.Files().size(), 1u);
  EXPECT_EQ(updater.Files()[0].FileName, "A.dll");
  EXPECT_EQ(updater.Files()[0].MD5.toStdString(), md5Of("dll v2"));
  // The query of the list name stays behind the signature's path.
  EXPECT_TRUE(server.requested("/updates/update.php.sig"));

  ASSERT_TRUE(updater.Update(base(), dir.path(), listName)) << updater.GetErrorMessage().toStdString();
  EXPECT_GT(events, 0);
  EXPECT_EQ(readBytes(pathOf(dir) / "A.dll"), "dll v2");
  // base + FilesPath + name, nothing put between them.
  EXPECT_TRUE(server.requested("/updates/files/A.dll"));
}

TEST_F(LauncherUpdater, ShortListsAndNamesInUrls) {
  // A list of the two header lines only, and one with an empty start command.
  serveList("/files/\n");
  EXPECT_EQ(updater.CheckForUpdates(base(), dir.path(), listName), 0);
  EXPECT_EQ(updater.FilesPath(), "/files/");
  EXPECT_TRUE(updater.StartCommand().isEmpty());

  // A blank in a name is percent-encoded in the download address.
  serveList("/files/\n\nmy file.txt\n" + md5Of("x") + "\n\n\n");
  server.setBody("/updates/files/my file.txt", "x");
  ASSERT_TRUE(updater.Update(base(), dir.path(), listName)) << updater.GetErrorMessage().toStdString();
  EXPECT_EQ(readBytes(pathOf(dir) / "my file.txt"), "x");
}

TEST_F(LauncherUpdater, ViewerListIsNotAcceptedAsLauncherList) {
  const std::string list = "tdw\n" + md5Of("x") + "\n";
  server.setSignedList("/updates/update.php", list, UpdateEngine::ListKind::Pairs);
  EXPECT_EQ(updater.CheckForUpdates(base(), dir.path(), listName), -1);
  EXPECT_EQ(updater.GetErrorMessage(), "Signature of the update list is not valid!");
}

}  // namespace

#include "dataserver/updates.h"

#include "dataserver/dataserver.h"

#include "core/webupdater.h"
#include "platform/httpclient.h"
#include "support/fake_update_server.h"
#include "support/eventwait.h"
#include "support/standinserver.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <map>

namespace fs = std::filesystem;
using tdw::UpdateEngine;
using tdw::test::md5Of;
using tdw::test::pathOf;
using tdw::test::readBytes;
using tdw::test::writeBytes;

namespace {

class UpdateRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(serverDir.isValid());
    root = pathOf(serverDir);
    fs::create_directories(root / "updates" / "files");
    fs::create_directories(root / "updates-tdw-launcher" / "files");
    tdw::registerUpdateRoutes(http.server(), {root, keys.privateKeyHex});
    http.start();
  }

  // Whether a served signature file is well formed, signed by our key over the list, and what it names.
  bool verifies(tdw::UpdateListKind kind, const std::string& list, const std::string& signatureFile,
                tdw::UpdateListManifest* manifest = nullptr) {
    tdw::UpdateListManifest m;
    std::string signature;
    QString error;
    if (!tdw::parseUpdateSignatureFile(signatureFile, m, signature, error)) return false;
    if (manifest) *manifest = m;
    return tdw::verifyEd25519(tdw::updateListSignedMessage(kind, m, list), signature, keys.publicKeyHex);
  }

  std::string get(const std::string& target, long* status = nullptr) {
    tdw::HttpClient client;
    std::string body;
    client.get(http.url(target), body);
    if (status) *status = client.status();
    return body;
  }

  tdw::Ed25519KeyPair keys = tdw::generateEd25519KeyPair().value();
  QTemporaryDir serverDir;
  fs::path root;
  tdw::test::LoopbackHttp http;
};

TEST_F(UpdateRoutes, ListsNameTheVisibleFilesAndAreSigned) {
  writeBytes(root / "updates" / "files" / "tdw", "viewer");
  writeBytes(root / "updates" / "files" / "json.dat", "data");
  writeBytes(root / "updates" / "files" / ".hidden", "x");
  fs::create_directory(root / "updates" / "files" / "subfolder");
  writeBytes(root / "updates-tdw-launcher" / "files" / "tidewise", "launcher");

  const std::string viewerList = get("/updates/update.php?params=1&username=demo");
  EXPECT_EQ(viewerList, "/files/\ntdw\njson.dat\n" + md5Of("data") + "\ntdw\n" + md5Of("viewer") + "\n");
  tdw::UpdateListManifest manifest;
  EXPECT_TRUE(verifies(tdw::UpdateListKind::WithHeader, viewerList, get("/updates/update.php.sig?params=1&username=demo"),
                       &manifest));
  EXPECT_EQ(manifest.sizes, (std::map<std::string, std::uint64_t>{{"json.dat", 4}, {"tdw", 6}}));
  EXPECT_GT(manifest.serial, 0u);

  const std::string launcherList = get("/updates-tdw-launcher/index.php");
  EXPECT_EQ(launcherList, "tidewise\n" + md5Of("launcher") + "\n");
  const std::string sig = get("/updates-tdw-launcher/index.php.sig");
  EXPECT_TRUE(verifies(tdw::UpdateListKind::Pairs, launcherList, sig));
  EXPECT_FALSE(verifies(tdw::UpdateListKind::WithHeader, launcherList, sig));

  // The start command comes from its own file.
  writeBytes(root / "updates" / "start-command", "  tdw -u  \nignored\n");
  EXPECT_EQ(get("/updates/update.php").substr(0, 15), "/files/\ntdw -u\n");
}

// A file dated in the future (touched with a date, or a clock that was wrong once) never puts the serial
// ahead of the server's clock, which would lock the programs out of every genuine list until that date; the
// server names the file. The file is still listed and served.
TEST_F(UpdateRoutes, AFileDatedAheadLeavesTheSerialAtTheClock) {
  const fs::path ahead = root / "updates" / "files" / "a.txt";
  writeBytes(root / "updates" / "files" / "tdw", "viewer");
  writeBytes(ahead, "from the future");
  const timespec times[2] = {{4102444800, 0}, {4102444800, 0}};  // 2100-01-01
  ASSERT_EQ(::utimensat(AT_FDCWD, ahead.c_str(), times, 0), 0);
  ::testing::internal::CaptureStderr();
  const std::string list = get("/updates/update.php");
  tdw::UpdateListManifest manifest;
  EXPECT_TRUE(verifies(tdw::UpdateListKind::WithHeader, list, get("/updates/update.php.sig"), &manifest));
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(list.find("a.txt\n" + md5Of("from the future") + "\n"), std::string::npos) << list;
  EXPECT_GT(manifest.serial, 0u);
  EXPECT_LE(manifest.serial, static_cast<std::uint64_t>(std::time(nullptr)));
  EXPECT_NE(said.find(ahead.string()), std::string::npos) << said;
  EXPECT_NE(said.find("2100-01-01"), std::string::npos) << said;
}

TEST_F(UpdateRoutes, ServesOnlyFilesOfTheFolders) {
  writeBytes(root / "updates" / "files" / "tdw", "viewer");
  writeBytes(root / "updates" / "secret", "not served");
  // Links are neither listed nor served, wherever they lead.
  fs::create_symlink(root / "updates" / "secret", root / "updates" / "files" / "link");
  fs::create_symlink("/etc/passwd", root / "updates" / "files" / "passwd");
  fs::create_symlink(root / "updates" / "files" / "tdw", root / "updates" / "files" / "inside");
  EXPECT_EQ(get("/updates/update.php"), "/files/\ntdw\ntdw\n" + md5Of("viewer") + "\n");
  long status = 0;
  EXPECT_EQ(get("/updates/files/tdw", &status), "viewer");
  EXPECT_EQ(status, 200);
  for (const char* target : {"/updates/files/..%2Fsecret", "/updates/files/%2E%2E%2Fsecret", "/updates/files/missing",
                             "/updates/files/.hidden", "/updates-tdw-launcher/files/tdw",
                             "/updates/files/link", "/updates/files/passwd", "/updates/files/inside"}) {
    EXPECT_EQ(get(target, &status), "") << target;
    EXPECT_EQ(status, 404) << target;
  }
  // A start command that is a link is not read through: the list names the default program.
  writeBytes(root / "secret-command", "rm -rf ~");
  fs::create_symlink(root / "secret-command", root / "updates" / "start-command");
  EXPECT_EQ(get("/updates/update.php").substr(0, 12), "/files/\ntdw\n");
}

TEST_F(UpdateRoutes, ViewerUpdatesTheLauncherFromTheStandInServer) {
  QTemporaryDir programDir;
  ASSERT_TRUE(programDir.isValid());
  writeBytes(pathOf(programDir) / "tidewise", "launcher v1");
  writeBytes(root / "updates-tdw-launcher" / "files" / "tidewise", "launcher v2");

  tdw::webUpdater updater(keys.publicKeyHex);
  const QString base = QString::fromStdString(http.url("/updates-tdw-launcher"));
  ASSERT_TRUE(updater.Update(base, programDir.path() + "/", "index.php")) << updater.LastError().toStdString();
  EXPECT_EQ(readBytes(pathOf(programDir) / "tidewise"), "launcher v2");
  EXPECT_EQ(updater.GetFileList(base, programDir.path(), "index.php"), 0);
}

// A small stand-in server on free ports that serves an update folder signed with the given key.
tdw::DataServer::Options updateServerOptions(const fs::path& folder, const std::string& privateKeyHex) {
  tdw::DataServer::Options o = tdw::test::standInOptions(10);
  o.updateFolder = folder;
  o.updateSigningKeyHex = privateKeyHex;
  return o;
}

TEST(DataServerUpdates, ServesItsUpdateFolderSignedWithItsKey) {
  QTemporaryDir serverDir, programDir;
  ASSERT_TRUE(serverDir.isValid() && programDir.isValid());
  const auto pair = tdw::generateEd25519KeyPair().value();
  fs::create_directories(pathOf(serverDir) / "updates-tdw-launcher" / "files");
  writeBytes(pathOf(serverDir) / "updates-tdw-launcher" / "files" / "tidewise", "launcher v2");
  writeBytes(pathOf(programDir) / "tidewise", "launcher v1");

  tdw::DataServer server(updateServerOptions(pathOf(serverDir), pair.privateKeyHex));
  ASSERT_TRUE(server.start()) << server.errorText();

  tdw::webUpdater updater(pair.publicKeyHex);
  const QString base = QString::fromStdString("http://" + server.hostPort() + "/updates-tdw-launcher");
  ASSERT_TRUE(updater.Update(base, programDir.path(), "index.php")) << updater.LastError().toStdString();
  EXPECT_EQ(readBytes(pathOf(programDir) / "tidewise"), "launcher v2");
  server.stop();
}

// The serial of a list follows the folder: a change raises it, so an old list and its files, served again
// (by a mirror or an attacker on the path), are refused by a client that took the newer one.
TEST(DataServerUpdates, OldListServedAgainIsRefused) {
  QTemporaryDir oldDir, newDir, programDir;
  ASSERT_TRUE(oldDir.isValid() && newDir.isValid() && programDir.isValid());
  const auto pair = tdw::generateEd25519KeyPair().value();
  auto makeFolder = [](const fs::path& root, const std::string& bytes, int ageSeconds) {
    const fs::path files = root / "updates-tdw-launcher" / "files";
    fs::create_directories(files);
    writeBytes(files / "tidewise", bytes);
    const auto when = fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds);
    fs::last_write_time(files / "tidewise", when);
    fs::last_write_time(files, when);
  };
  makeFolder(pathOf(oldDir), "launcher v1", 3600);
  makeFolder(pathOf(newDir), "launcher v2", 60);

  auto serve = [&](const fs::path& folder, const char* expected, const char* refusal) {
    tdw::DataServer server(updateServerOptions(folder, pair.privateKeyHex));
    ASSERT_TRUE(server.start()) << server.errorText();
    tdw::webUpdater updater(pair.publicKeyHex);
    const QString base = QString::fromStdString("http://" + server.hostPort() + "/updates-tdw-launcher");
    EXPECT_EQ(updater.Update(base, programDir.path(), "index.php"), refusal == nullptr)
        << updater.LastError().toStdString();
    if (refusal) {
      EXPECT_TRUE(updater.LastError().contains(QLatin1String(refusal))) << updater.LastError().toStdString();
    }
    EXPECT_EQ(readBytes(pathOf(programDir) / "tidewise"), expected);
    server.stop();
  };
  serve(pathOf(oldDir), "launcher v1", nullptr);
  serve(pathOf(newDir), "launcher v2", nullptr);
  serve(pathOf(oldDir), "launcher v2", "is older than list");
  // A server without any update folder offers no list at all, and the client says just that.
  QTemporaryDir noUpdates;
  ASSERT_TRUE(noUpdates.isValid());
  serve(pathOf(noUpdates), "launcher v2", "The server offers no updates.");
}

TEST(UpdateSigningKey, ReadsOnlyWellFormedKeyFiles) {
  QTemporaryDir dir;
  const auto pair = tdw::generateEd25519KeyPair().value();
  writeBytes(pathOf(dir) / "good.key", pair.privateKeyHex + "\n");
  writeBytes(pathOf(dir) / "bad.key", "not a key\n");
  EXPECT_EQ(tdw::readUpdateSigningKey(pathOf(dir) / "good.key"), pair.privateKeyHex);
  EXPECT_EQ(tdw::readUpdateSigningKey(pathOf(dir) / "bad.key"), "");
  EXPECT_EQ(tdw::readUpdateSigningKey(pathOf(dir) / "missing.key"), "");
}

// A key file that is refused is refused for a reason the operator can act on, naming the file.
TEST(UpdateSigningKey, SaysWhyAKeyFileIsRefused) {
  QTemporaryDir dir;
  const fs::path folder = pathOf(dir);
  const auto pair = tdw::generateEd25519KeyPair().value();
  writeBytes(folder / "bad.key", "not a key\n");
  writeBytes(folder / "empty.key", "");
  writeBytes(folder / "long.key", std::string(100000, 'a'));
  writeBytes(folder / "locked.key", pair.privateKeyHex + "\n");
  ::chmod((folder / "locked.key").c_str(), 0);
  const bool rootReadsAnyway = ::geteuid() == 0;
  const struct {
    fs::path file;
    const char* reason;  // nullptr: read
  } cases[] = {
      {folder / "missing.key", " does not exist"},
      {folder / "no-folder" / "missing.key", " does not exist"},
      {folder, " is not a file"},
      {folder / "bad.key", "no Ed25519 key in the file "},
      {folder / "empty.key", "no Ed25519 key in the file "},
      {folder / "long.key", "no Ed25519 key in the file "},
      {folder / "locked.key", rootReadsAnyway ? nullptr : " can not be read: "},
  };
  for (const auto& c : cases) {
    std::string why;
    const std::string key = tdw::readUpdateSigningKey(c.file, &why);
    if (!c.reason) {
      EXPECT_EQ(key, pair.privateKeyHex) << c.file;
      continue;
    }
    EXPECT_EQ(key, "") << c.file;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.file << ": " << why;
    EXPECT_NE(why.find(c.file.string()), std::string::npos) << c.file << ": " << why;
  }
}

// The server program refuses a key file it can not use before it starts, and says why.
TEST(UpdateSigningKey, TheServerProgramSaysAKeyFileIsMissing) {
  QTemporaryDir dir;
  const std::string missing = (pathOf(dir) / "missing.key").string();
  QProcess p;
  p.start(QString::fromUtf8(TDW_PROGRAM_DIR) + "/tdw-dataserver",
          {"--http-port", "0", "--udp-port", "0", "--update-key", QString::fromStdString(missing)});
  ASSERT_TRUE(p.waitForFinished(tdw::test::scaledMs(20000)));
  EXPECT_EQ(p.exitCode(), 2);
  const std::string said = p.readAllStandardError().toStdString();
  EXPECT_NE(said.find("the key file " + missing + " does not exist"), std::string::npos) << said;
  EXPECT_EQ(said.find("no Ed25519 key"), std::string::npos) << said;
}

}  // namespace

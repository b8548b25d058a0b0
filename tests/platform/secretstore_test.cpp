// Per-user protection of the proxy password.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/secretstore.h"

namespace fs = std::filesystem;
namespace secret = tdw::secret;

namespace {

class SecretStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    useFolder("user-a");
  }
  void TearDown() override { secret::setKeyFolder({}); }
  fs::path useFolder(const std::string& name) {
    const fs::path folder = fs::path(dir_.path().toStdString()) / name / "tidewise";
    secret::setKeyFolder(folder);
    return folder;
  }
  QTemporaryDir dir_;
};

unsigned modeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

}  // namespace

TEST_F(SecretStoreTest, ProtectsAndUnprotectsForTheSameUser) {
  for (const QString& password : {QString("s3cret"), QString::fromUtf8("pässwörd €"), QString(300, u'x')}) {
    const QString stored = secret::protect(password);
    EXPECT_TRUE(secret::isProtected(stored));
    EXPECT_TRUE(stored.startsWith("{TDWP1}"));
    EXPECT_FALSE(stored.contains(password));
    EXPECT_NE(secret::protect(password), stored);  // a fresh nonce every time
    const auto back = secret::unprotect(stored);
    EXPECT_EQ(back.status, secret::Status::Decrypted);
    EXPECT_EQ(back.text, password);
  }
}

TEST_F(SecretStoreTest, KeyFileIsPrivateToTheUser) {
  const fs::path folder = useFolder("fresh");
  EXPECT_FALSE(fs::exists(folder));
  secret::protect("x");
  const fs::path key = folder / secret::kKeyFileName;
  ASSERT_TRUE(fs::is_regular_file(key));
  EXPECT_EQ(fs::file_size(key), 32u);
  EXPECT_EQ(modeOf(key), 0600u);
  EXPECT_EQ(modeOf(folder), 0700u);
  // Access by others that appears later is taken away when the key is next used.
  fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  const QString stored = secret::protect("y");
  EXPECT_EQ(modeOf(key), 0600u);
  EXPECT_EQ(secret::unprotect(stored).text, "y");
}

TEST_F(SecretStoreTest, EmptyClearAndForeignTexts) {
  const QString mine = secret::protect("mine");
  EXPECT_EQ(secret::protect(""), "");

  struct Case {
    QString stored;
    secret::Status status;
    QString text;
  };
  QString damaged = mine;
  damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == u'A' ? u'B' : u'A';
  const Case cases[] = {
      {"", secret::Status::Empty, ""},
      {"plain old password", secret::Status::Clear, "plain old password"},
      {"{TDWP1}", secret::Status::Failed, ""},
      {"{TDWP1}not*base64", secret::Status::Failed, ""},
      {"{TDWP1}AAAA", secret::Status::Failed, ""},
      {damaged, secret::Status::Failed, ""},
      {mine.left(mine.size() - 4), secret::Status::Failed, ""},
  };
  for (const auto& c : cases) {
    const auto r = secret::unprotect(c.stored);
    EXPECT_EQ(r.status, c.status) << c.stored.toStdString();
    EXPECT_EQ(r.text, c.text) << c.stored.toStdString();
  }

  // Another user (another key) cannot read it, and reading never makes a key.
  const fs::path other = useFolder("user-b");
  const auto foreign = secret::unprotect(mine);
  EXPECT_EQ(foreign.status, secret::Status::Failed);
  EXPECT_TRUE(foreign.text.isEmpty());
  EXPECT_FALSE(fs::exists(other / secret::kKeyFileName));
  secret::protect("b's own");  // user b's key now exists, and still does not open a's text
  EXPECT_EQ(secret::unprotect(mine).status, secret::Status::Failed);
}

TEST_F(SecretStoreTest, BadKeyFileIsNotUsed) {
  const fs::path folder = useFolder("bad");
  fs::create_directories(folder);
  std::ofstream(folder / secret::kKeyFileName) << "too short";
  EXPECT_THROW(secret::protect("x"), secret::SecretError);
  EXPECT_EQ(secret::unprotect("{TDWP1}AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA").status, secret::Status::Failed);
}

TEST_F(SecretStoreTest, ProgramsCreatingTheKeyTogetherShareOne) {
  useFolder("race");
  std::vector<QString> stored(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    threads.emplace_back([&stored, i] { stored[i] = secret::protect(QString::number(i)); });
  }
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(secret::unprotect(stored[i]).text, QString::number(i));
  }
}

TEST_F(SecretStoreTest, EnvironmentChoosesTheFolderWithoutOverride) {
  const fs::path folder = fs::path(dir_.path().toStdString()) / "from-env";
  secret::setKeyFolder({});
  ::setenv("TDW_SECRET_DIR", folder.c_str(), 1);
  EXPECT_EQ(secret::keyFolder(), folder);
  const QString stored = secret::protect("env");
  ::unsetenv("TDW_SECRET_DIR");
  EXPECT_TRUE(fs::exists(folder / secret::kKeyFileName));
  secret::setKeyFolder(folder);
  EXPECT_EQ(secret::unprotect(stored).text, "env");
}

#include "platform/singleinstance.h"
#include "support/eventwait.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <future>
#include <thread>

using tdw::SingleInstance;
using Activation = SingleInstance::Activation;

namespace {

// Asks for activation from a worker thread while the test thread keeps serving events for the primary.
Activation activateFromThread(const SingleInstance& client) {
  auto result = std::async(std::launch::async, [&client] { return client.requestActivation(tdw::test::scaledMs(5000)); });
  const bool done = tdw::test::waitUntil(
      [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 15000);
  EXPECT_TRUE(done);
  return result.get();
}

constexpr char kChildFolderVar[] = "TDW_SINGLEINSTANCE_CHILD_FOLDER";

}  // namespace

TEST(SingleInstance, OnlyOneHolderPerNameAndTheNameIsFreedWithTheHolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto first = std::make_unique<SingleInstance>("TDWTEST", dir.path());
  SingleInstance second("TDWTEST", dir.path());
  SingleInstance otherName("TDWOTHER", dir.path());

  EXPECT_TRUE(first->acquire());
  EXPECT_TRUE(first->isPrimary());
  EXPECT_FALSE(second.acquire());
  EXPECT_FALSE(second.isPrimary());
  EXPECT_TRUE(otherName.acquire());
  EXPECT_TRUE(first->socketPath().endsWith(QString::number(::geteuid())));

  first.reset();
  EXPECT_TRUE(second.acquire());
}

TEST(SingleInstance, ActivationAnswersFollowTheHandler) {
  struct Case {
    const char* name;
    bool serve;         // a primary exists
    int handler;        // -1 none, 0 returns false, 1 returns true, 2 throws
    Activation expected;
  };
  const Case cases[] = {
      {"shown", true, 1, Activation::Shown},
      {"not ready", true, 0, Activation::NotReady},
      {"no handler", true, -1, Activation::NotReady},
      {"throwing handler", true, 2, Activation::NotReady},
      {"nobody listening", false, -1, Activation::NoAnswer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SingleInstance primary("TDWTEST", dir.path());
    int calls = 0;
    if (c.serve) {
      ASSERT_TRUE(primary.acquire());
      if (c.handler >= 0) {
        primary.setActivateHandler([&calls, h = c.handler]() -> bool {
          ++calls;
          if (h == 2) throw std::runtime_error("window gone");
          return h == 1;
        });
      }
    }
    SingleInstance client("TDWTEST", dir.path());
    EXPECT_EQ(activateFromThread(client), c.expected);
    EXPECT_EQ(calls, c.handler >= 0 && c.serve ? 1 : 0);
  }
}

TEST(SingleInstance, GarbageOnTheSocketIsRefusedAndServingGoesOn) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  SingleInstance primary("TDWTEST", dir.path());
  ASSERT_TRUE(primary.acquire());
  int calls = 0;
  primary.setActivateHandler([&] { return ++calls, true; });

  QLocalSocket raw;
  raw.connectToServer(primary.socketPath());
  ASSERT_TRUE(raw.waitForConnected(tdw::test::scaledMs(5000)));
  raw.write("HELLO\n");
  ASSERT_TRUE(tdw::test::waitUntil([&] { return raw.canReadLine(); }));
  EXPECT_EQ(raw.readLine().trimmed(), QByteArray("NOTREADY"));
  EXPECT_EQ(calls, 0);

  SingleInstance client("TDWTEST", dir.path());
  EXPECT_EQ(activateFromThread(client), Activation::Shown);
  EXPECT_EQ(calls, 1);
}

// Runs only as the child of the test below: holds the name and serves until its parent kills it.
TEST(SingleInstanceChild, ServeUntilKilled) {
  const QByteArray folder = qgetenv(kChildFolderVar);
  if (folder.isEmpty()) GTEST_SKIP() << "started only by SingleInstance.WorksAcrossProcessesAndSurvivesACrash";
  SingleInstance primary("TDWTEST", QString::fromLocal8Bit(folder));
  ASSERT_TRUE(primary.acquire());
  primary.setActivateHandler([] {
    fputs("ACTIVATED\n", stdout);
    fflush(stdout);
    return true;
  });
  fputs("READY\n", stdout);
  fflush(stdout);
  tdw::test::waitUntil([] { return false; }, 120000);
}

TEST(SingleInstance, WorksAcrossProcessesAndSurvivesACrash) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kChildFolderVar, dir.path());
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::SeparateChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=SingleInstanceChild.ServeUntilKilled"});
  ASSERT_TRUE(child.waitForStarted(tdw::test::scaledMs(10000)));
  QByteArray out;
  auto childSaid = [&](const char* word) {
    return tdw::test::waitUntil([&] {
      out += child.readAllStandardOutput();
      return out.contains(word) || child.state() == QProcess::NotRunning;
    }, 30000) && out.contains(word);
  };
  ASSERT_TRUE(childSaid("READY")) << out.constData() << child.readAllStandardError().constData();

  SingleInstance second("TDWTEST", dir.path());
  EXPECT_FALSE(second.acquire());
  EXPECT_EQ(second.requestActivation(10000), Activation::Shown);
  EXPECT_TRUE(childSaid("ACTIVATED"));

  // A killed instance leaves its socket file behind; the next start still becomes the one instance.
  child.kill();
  ASSERT_TRUE(child.waitForFinished(tdw::test::scaledMs(10000)));
  EXPECT_TRUE(QFileInfo::exists(second.socketPath()));
  EXPECT_EQ(second.requestActivation(2000), Activation::NoAnswer);
  EXPECT_TRUE(second.acquire());
  SingleInstance third("TDWTEST", dir.path());
  EXPECT_EQ(activateFromThread(third), Activation::NotReady);
}

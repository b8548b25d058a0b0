#include "launcher/frmmain.h"

#include "dataserver/updates.h"
#include "support/fake_update_server.h"
#include "tdw_build_settings.h"
#include "support/eventwait.h"

#include <QDateTime>
#include <QLocale>
#include <QTest>
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using tdw::UpdateEngine;
using tdw::launcher::LauncherOptions;
using tdw::launcher::TfrmMain;
using tdw::test::FakeUpdateServer;
using tdw::test::md5Of;
using tdw::test::pathOf;
using tdw::test::readBytes;
using tdw::test::writeBytes;

namespace {

constexpr int WaitMs = 20000;

TEST(LauncherProgress, SixtyFourBitArithmetic) {
  struct Case {
    std::int64_t count, size;
    int percent;
  } percents[] = {
      {0, 0, 0},                        // no size sent: no division
      {500, 0, 0},
      {0, 1000, 0},
      {500, 1000, 50},
      {1000, 1000, 100},
      {21474837, 21474837 * 2, 50},     // beyond where count * 100 leaves 32 bits
      {1500000000, 3000000000, 50},
      {3000000000, 3000000000, 100},
      {6000000000, 3000000000, 100},    // more than announced
  };
  for (const auto& c : percents)
    EXPECT_EQ(tdw::launcher::CurrentFilePercent(c.count, c.size), c.percent) << c.count << "/" << c.size;

  // Kilobytes of everything begun so far, the current file counted by what has arrived.
  EXPECT_EQ(tdw::launcher::OverallKilobytes(2048, 0, 1024), 1);
  EXPECT_EQ(tdw::launcher::OverallKilobytes(0, 0, 0), 0);
  const std::int64_t fiveGiB = std::int64_t{5} << 30;
  EXPECT_EQ(tdw::launcher::OverallKilobytes(fiveGiB + 4096, 2048, 4096), (fiveGiB + 2048) / 1024);
}

TEST(LauncherListName, UserNameIsEncoded) {
  EXPECT_EQ(tdw::launcher::UpdateListName(""), "update.php?params=1");
  EXPECT_EQ(tdw::launcher::UpdateListName("demo"), "update.php?params=1&username=demo");
  EXPECT_EQ(tdw::launcher::UpdateListName("a&params=2 #x"), "update.php?params=1&username=a%26params%3D2%20%23x");
  // The name's UTF-8 bytes, as every other request of the programs encodes them.
  EXPECT_EQ(tdw::launcher::UpdateListName(QString::fromUtf8("Zo\xc3\xab~_.-")), "update.php?params=1&username=Zo%C3%AB~_.-");
  EXPECT_TRUE(tdw::launcher::DefaultUpdateServerUrl().endsWith("/updates"));
}

// The window against a scripted server, with a recording program starter and message display.
class LauncherWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    folder = pathOf(dir);
  }

  LauncherOptions options() {
    LauncherOptions o;
    o.appFolder = dir.path();
    o.updateServerUrl = server.qurl("/updates");
    o.publicKeyHex = server.keys().publicKeyHex;
    o.starter = [this](const QString& program, const QStringList& args, const QString& workDir) {
      starts.push_back({program, args, workDir});
      return true;
    };
    o.showMessage = [this](const QString& text) { messages.push_back(text); };
    o.finishDelayMs = 0;
    o.startDelayMs = 0;
    return o;
  }

  void serveList(const std::string& body) {
    server.setSignedList("/updates/update.php", body, UpdateEngine::ListKind::WithHeader);
  }

  void run(TfrmMain& window) {
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.finished(); }, tdw::test::scaledMs(WaitMs)));
  }

  struct Start {
    QString program;
    QStringList args;
    QString workDir;
  };
  FakeUpdateServer server;
  QTemporaryDir dir{QDir::tempPath() + "/launcher-app-XXXXXX"};  // a "-" in the folder's path
  fs::path folder;
  std::vector<Start> starts;
  std::vector<QString> messages;
};

TEST_F(LauncherWindow, UpToDateStartsTheDefaultViewer) {
  writeBytes(folder / "tdw", "viewer");
  serveList("/files/\n\ntdw\n" + md5Of("viewer") + "\n");  // no start command in the list
  TfrmMain window(options());
  run(window);

  EXPECT_EQ(window.lblMessage->text(), "Software is up to date.");
  EXPECT_TRUE(window.lblMessage->styleSheet().contains("0, 128, 0"));
  EXPECT_TRUE(messages.empty());
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].program, dir.path() + "/tdw");
  EXPECT_TRUE(starts[0].args.isEmpty());
  EXPECT_EQ(starts[0].workDir, dir.path() + "/");
  EXPECT_FALSE(window.isVisible());
  // Without tdw.ini the default account name is sent.
  EXPECT_EQ(window.updateUserName(), QString::fromUtf8(tdw::build::DefaultUser));
  EXPECT_EQ(server.targets().at(0), std::string("/updates/update.php?params=1&username=") + tdw::build::DefaultUser);
}

TEST_F(LauncherWindow, DownloadsShowProgressThenStartTheListedProgram) {
  writeBytes(folder / "tdw", "viewer v1");
  const std::string v2(300000, 'v');
  const std::string lib(5000, 'l');
  serveList("/files/\ntdw -x -y\ntdw\n" + md5Of(v2) + "\nlib.so\n" + md5Of(lib) + "\n");
  server.setBody("/updates/files/tdw", v2);
  server.setBody("/updates/files/lib.so", lib);
  TfrmMain window(options());
  run(window);

  EXPECT_EQ(window.lblMessage->text(), "Successfull update.");
  EXPECT_EQ(readBytes(folder / "tdw"), v2);
  EXPECT_EQ(readBytes(folder / "lib.so"), lib);
  EXPECT_EQ(window.progressOverall->maximum(), 2);
  EXPECT_EQ(window.progressOverall->value(), 2);
  EXPECT_EQ(window.lblCurrentFile->text(), "lib.so");
  EXPECT_EQ(window.progressCurrent->value(), 100);
  EXPECT_EQ(window.lblOverall->text(), QString::number((v2.size() + lib.size()) / 1024) + " KB");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].program, dir.path() + "/tdw");
  EXPECT_EQ(starts[0].args, (QStringList{"-x", "-y"}));
}

// The overall bar counts the files that are done: while the second of two files arrives it reads 1 / 2.
TEST_F(LauncherWindow, OverallCountsFinishedFiles) {
  writeBytes(folder / "tdw", "viewer v1");
  const std::string v2(300000, 'v'), lib(600000, 'l');
  serveList("/files/\ntdw\ntdw\n" + md5Of(v2) + "\nlib.so\n" + md5Of(lib) + "\n");
  server.setBody("/updates/files/tdw", v2);
  server.setBody("/updates/files/lib.so", lib);
  TfrmMain window(options());
  std::vector<QString> whileSecond;  // the overall count at each step of lib.so below 100 %
  QObject::connect(window.progressCurrent, &QProgressBar::valueChanged, [&](int percent) {
    if (window.lblCurrentFile->text() == "lib.so" && percent < 100) whileSecond.push_back(window.progressOverall->text());
  });
  run(window);

  ASSERT_FALSE(whileSecond.empty());
  for (const QString& text : whileSecond) EXPECT_EQ(text, "1 / 2");
  EXPECT_EQ(window.progressOverall->text(), "2 / 2");  // both in place
}

// Without a server the message names the server and the reason in plain words, not the library's text.
TEST_F(LauncherWindow, NoServerIsSaidInPlainWords) {
  writeBytes(folder / "tdw", "viewer");
  LauncherOptions o = options();
  o.updateServerUrl = QStringLiteral("http://127.0.0.1:1/updates");  // nothing listens on port 1
  TfrmMain window(o);
  run(window);

  ASSERT_EQ(messages.size(), 1u);
  const QString& text = messages[0];
  EXPECT_TRUE(text.startsWith("The update list can not be downloaded! The server 127.0.0.1:1 can not be reached"))
      << text.toStdString();
  for (const char* raw : {"Couldn't", "Failed to connect", " ms", "port 1 after"})
    EXPECT_EQ(text.indexOf(QLatin1String(raw)), -1) << raw << " in " << text.toStdString();
  EXPECT_EQ(window.lblMessage->text(), text);
  // The red line shows the whole text, within the window.
  const QRect needed = window.lblMessage->fontMetrics().boundingRect(
      QRect(0, 0, window.lblMessage->width(), 1000), Qt::TextWordWrap | Qt::AlignCenter, text);
  EXPECT_LE(needed.height(), window.lblMessage->height()) << text.toStdString();
  EXPECT_LE(window.lblMessage->mapTo(&window, QPoint(0, window.lblMessage->height())).y(), window.height());
  ASSERT_EQ(starts.size(), 1u);  // the installed viewer starts all the same
}

// A server without an update list signs an empty one with serial 0: after a list was taken, the window
// says in plain words that the server offers nothing, not that a list is old, and the viewer starts.
TEST_F(LauncherWindow, NoListOnTheServerIsSaidInPlainWords) {
  writeBytes(folder / "tdw", "viewer");
  writeBytes(folder / UpdateEngine::SerialFileName(UpdateEngine::ListKind::WithHeader), "1797505648\n");
  server.setSignedList("/updates/update.php", "/files/\ntdw\n", UpdateEngine::ListKind::WithHeader, 0);
  TfrmMain window(options());
  run(window);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], QStringLiteral("The server offers no updates."));
  EXPECT_EQ(window.lblMessage->text(), messages[0]);
  EXPECT_EQ(starts.size(), 1u);
}

// Updates installed while the clock read later (here a record ten years ahead of it): the next list is
// refused, the record stays, and the window says in plain words that the clock is behind the installed
// updates, with both dates and the record to clear; the installed viewer starts.
TEST_F(LauncherWindow, AClockBehindTheInstalledUpdatesIsSaidInPlainWords) {
  const fs::path record = folder / UpdateEngine::SerialFileName(UpdateEngine::ListKind::WithHeader);
  const auto now = static_cast<std::uint64_t>(std::time(nullptr));
  const std::uint64_t ahead = now + 3652ull * 24 * 60 * 60;
  writeBytes(folder / "tdw", "viewer");
  writeBytes(record, std::to_string(ahead) + "\n");
  server.setSignedList("/updates/update.php", "/files/\n\ntdw\n" + md5Of("viewer v2") + "\n",
                       UpdateEngine::ListKind::WithHeader, now);
  server.setBody("/updates/files/tdw", "viewer v2");
  TfrmMain window(options());
  run(window);

  ASSERT_EQ(messages.size(), 1u);
  const QString& text = messages[0];
  const QString recorded = QLocale::c().toString(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(ahead)),
                                                 QStringLiteral("d MMMM yyyy"));
  EXPECT_TRUE(text.startsWith("This computer's clock is behind the updates already installed")) << text.toStdString();
  EXPECT_TRUE(text.contains(recorded)) << text.toStdString();
  EXPECT_TRUE(text.contains(QString::number(QDate::currentDate().year()))) << text.toStdString();
  EXPECT_TRUE(text.contains("Set this computer's date and time")) << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromStdString(record.string()))) << text.toStdString();
  EXPECT_EQ(window.lblMessage->text(), text);
  EXPECT_LE(window.lblMessage->mapTo(&window, QPoint(0, window.lblMessage->height())).y(), window.height());
  EXPECT_EQ(readBytes(record), std::to_string(ahead) + "\n");
  EXPECT_EQ(readBytes(folder / "tdw"), "viewer");
  EXPECT_EQ(starts.size(), 1u);
}

// With nothing to update the count says so, and no caption or status text is cut off in the font at hand.
TEST_F(LauncherWindow, NothingToUpdateCountsNoFilesAndTextsFit) {
  writeBytes(folder / "tdw", "viewer");
  serveList("/files/\ntdw\n");
  TfrmMain window(options());
  EXPECT_EQ(window.progressOverall->text(), "");  // before the list is read: no count
  run(window);
  EXPECT_EQ(window.progressOverall->text(), "0 / 0");
  EXPECT_EQ(window.progressOverall->value(), window.progressOverall->maximum());
  for (QLabel* label : {window.RzLabel1, window.RzLabel2})
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << label->text().toStdString();
  const QRect needed = window.lblMessage->fontMetrics().boundingRect(
      QRect(0, 0, window.lblMessage->width(), 1000), Qt::TextWordWrap | Qt::AlignCenter, window.lblMessage->text());
  EXPECT_LE(needed.height(), window.lblMessage->height()) << window.lblMessage->text().toStdString();
  EXPECT_LE(window.lblMessage->geometry().bottom(), window.RzPanel1->height());
}

TEST_F(LauncherWindow, ErrorIsShownThenTheInstalledViewerStartsOnce) {
  writeBytes(folder / "tdw", "viewer");
  // No list on the server. The message box stays open a while; the viewer must wait for it.
  std::size_t startsWhileBoxOpen = 99;
  TfrmMain* shown = nullptr;
  auto o = options();
  o.showMessage = [&](const QString& text) {
    messages.push_back(text);
    // The box stays open, its event loop running, until the worker has ended.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown->workerFinished(); }, tdw::test::scaledMs(WaitMs)));
    startsWhileBoxOpen = starts.size();
  };
  TfrmMain window(o);
  shown = &window;
  run(window);

  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].indexOf("404"), -1) << messages[0].toStdString();
  EXPECT_EQ(window.lblMessage->text(), messages[0]);
  EXPECT_TRUE(window.lblMessage->styleSheet().contains("255, 0, 0"));
  EXPECT_EQ(startsWhileBoxOpen, 0u);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].program, dir.path() + "/tdw");

  // Showing the window again runs nothing a second time.
  server.clearRequests();
  window.show();
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(starts.size(), 1u);
}

TEST_F(LauncherWindow, AFailureAtTheFirstShowingIsShownAndTheInstalledViewerStarts) {
  writeBytes(folder / "tdw", "viewer");
  auto o = options();
  o.makeUpdater = [](const std::string&) -> std::unique_ptr<tdw::launcher::webUpdater> {
    throw std::runtime_error("no update client today");
  };
  TfrmMain window(o);
  run(window);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], QStringLiteral("no update client today"));
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].program, dir.path() + "/tdw");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(LauncherWindow, MissingProgramIsReported) {
  serveList("/files/\nviewer -x\n");
  TfrmMain window(options());
  run(window);
  EXPECT_TRUE(starts.empty());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "File '" + dir.path() + "/viewer' does not exist!");
}

TEST_F(LauncherWindow, EmptyUserNameSendsNone) {
  writeBytes(folder / "tdw.ini", "[Main]\r\nUserName=\r\n");
  serveList("/files/\n\n");
  TfrmMain window(options());
  run(window);
  EXPECT_TRUE(window.updateUserName().isEmpty());
  EXPECT_EQ(server.targets().at(0), "/updates/update.php?params=1");
}

// The whole road: the stand-in server's update routes serve a stand-in viewer, the launcher installs it,
// makes it runnable and starts it from its folder with the listed parameters.
TEST(LauncherEndToEnd, InstallsAndStartsTheStandInViewer) {
  QTemporaryDir serverDir;
  QTemporaryDir appDir(QDir::tempPath() + "/launcher-app-XXXXXX");
  ASSERT_TRUE(serverDir.isValid() && appDir.isValid());
  const fs::path files = pathOf(serverDir) / "updates" / "files";
  fs::create_directories(files);
  fs::copy_file(TDW_FAKE_VIEWER, files / "tdw");
  writeBytes(pathOf(serverDir) / "updates" / "start-command", "tdw -name \"two words\" -z\n");

  // Signed with the build's own key when this build made one, so the launcher's built-in key is used.
  std::string signingKey = tdw::readUpdateSigningKey(tdw::build::UpdateSigningKeyFile);
  std::string publicKey;
  if (signingKey.empty()) {
    const auto pair = tdw::generateEd25519KeyPair().value();
    signingKey = pair.privateKeyHex;
    publicKey = pair.publicKeyHex;
  }
  tdw::test::LoopbackHttp http;
  tdw::registerUpdateRoutes(http.server(), {pathOf(serverDir), signingKey});
  http.start();

  LauncherOptions o;
  o.appFolder = appDir.path();
  o.updateServerUrl = QString::fromStdString(http.url("/updates"));
  o.publicKeyHex = publicKey;
  std::vector<QString> messages;
  o.showMessage = [&](const QString& text) { messages.push_back(text); };
  o.finishDelayMs = 0;
  o.startDelayMs = 0;
  TfrmMain window(o);
  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.finished(); }, tdw::test::scaledMs(WaitMs)));
  EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
  EXPECT_EQ(window.lblMessage->text(), "Successfull update.");

  const fs::path started = pathOf(appDir) / "started.txt";
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(started); }, tdw::test::scaledMs(WaitMs)));
  const std::string expected = "cwd=" + appDir.path().toStdString() + "\narg=-name\narg=two words\narg=-z\n";
  EXPECT_EQ(readBytes(started), expected);
  EXPECT_NE(fs::status(pathOf(appDir) / "tdw").permissions() & fs::perms::owner_exec, fs::perms::none);
}

}  // namespace

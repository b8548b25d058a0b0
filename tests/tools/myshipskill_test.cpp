// A process killed while it saves My Ships never leaves a broken file: the file is always one of the
// trees it saved, whole.
#include "support/myships_trees.h"
#include "tools/jsontree.h"

#include "platform/atomicfile.h"
#include "support/eventwait.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

// Waits until the saver has reported `count` finished saves; the time the last one took, in
// microseconds, or -1 when the saver ended or said nothing for a minute.
long long WaitForSaves(QProcess& saver, int count) {
  long long took = -1;
  for (int seen = 0; seen < count;) {
    if (!saver.canReadLine() && !saver.waitForReadyRead(tdw::test::scaledMs(60000))) return -1;
    while (saver.canReadLine()) {
      took = saver.readLine().trimmed().toLongLong();
      ++seen;
    }
  }
  return took;
}

TEST(MyShipsFileKill, AProcessKilledWhileSavingLeavesTheFileWhole) {
  QTemporaryDir dir;
  const std::filesystem::path file = std::filesystem::path(dir.path().toStdString()) / "myships";
  CJsonTree printer(file, true);
  QTreeWidget a;
  QTreeWidget b;
  tdw::test::BuildSaverTreeA(a, printer);
  tdw::test::BuildSaverTreeB(b, printer);
  const std::string textA = printer.Print(&a);
  const std::string textB = printer.Print(&b);
  ASSERT_NE(textA, textB);

  QRandomGenerator random(20261216);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    QProcess saver;
    saver.start(QStringLiteral(TDW_MYSHIPS_SAVER), {QString::fromStdString(file.string())});
    ASSERT_TRUE(saver.waitForStarted(tdw::test::scaledMs(30000)));
    const long long took = WaitForSaves(saver, 1 + random.bounded(3));
    ASSERT_GT(took, 0);
    // The pause only picks the moment of the kill, somewhere inside the save that runs now: right
    // after a report the saver is still building the text, and the write comes later.
    std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(took + 1)));
    saver.kill();
    ASSERT_TRUE(saver.waitForFinished(tdw::test::scaledMs(30000)));

    const std::string text = tdw::readFileBytes(file).value_or("");
    EXPECT_TRUE(text == textA || text == textB) << "a file of " << text.size() << " bytes";
    QTreeWidget view;
    CJsonTree reader(file, true);
    const auto& index = reader.LoadFromFile(&view);
    EXPECT_TRUE(index.size() == 2400u || index.size() == 2700u) << index.size();
  }
}

}  // namespace

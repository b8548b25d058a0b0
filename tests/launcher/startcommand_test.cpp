#include "launcher/startcommand.h"

#include "support/fake_update_server.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using tdw::launcher::PlanStart;
using tdw::launcher::SplitStartCommand;

TEST(StartCommand, SplitsAtTheFirstDash) {
  struct Case {
    const char* command;
    const char* program;
    const char* parameterText;
    QStringList arguments;
  } cases[] = {
      {"", "", "", {}},
      {"tdw", "tdw", "", {}},
      {"  tdw  ", "tdw", "", {}},
      {"tdw -u", "tdw", "-u", {"-u"}},
      {"  tdw  -a -b ", "tdw", "-a -b", {"-a", "-b"}},
      {"tdw -name \"two words\" x", "tdw", "-name \"two words\" x", {"-name", "two words", "x"}},
      {"-x", "", "-x", {"-x"}},
      {"tdw;rm -rf x", "tdw;rm", "-rf x", {"-rf", "x"}},
  };
  for (const auto& c : cases) {
    const auto parts = SplitStartCommand(QString::fromUtf8(c.command));
    EXPECT_EQ(parts.program, c.program) << c.command;
    EXPECT_EQ(parts.parameterText, c.parameterText) << c.command;
    EXPECT_EQ(parts.arguments, c.arguments) << c.command;
  }
}

TEST(StartCommand, StartsOnlyAProgramOfTheFolder) {
  // The folder's own path holds a "-": only the command is split.
  QTemporaryDir dir(QDir::tempPath() + "/launcher-start-XXXXXX");
  ASSERT_TRUE(dir.isValid());
  const QString folder = dir.path() + "/";
  tdw::test::writeBytes(tdw::test::pathOf(dir) / "tdw", "program");
  tdw::test::writeBytes(tdw::test::pathOf(dir) / "viewer2", "program");

  auto plan = PlanStart(folder, "tdw -u");
  EXPECT_TRUE(plan.ok) << plan.error.toStdString();
  EXPECT_EQ(plan.programFile, folder + "tdw");
  EXPECT_EQ(plan.arguments, QStringList{"-u"});

  plan = PlanStart(folder, "   ");  // no command: the default program
  EXPECT_TRUE(plan.ok);
  EXPECT_EQ(plan.programFile, folder + "tdw");
  EXPECT_TRUE(plan.arguments.isEmpty());

  plan = PlanStart(folder, "viewer2");
  EXPECT_TRUE(plan.ok);
  EXPECT_EQ(plan.programFile, folder + "viewer2");

  plan = PlanStart(folder, "missing -x");
  EXPECT_FALSE(plan.ok);
  EXPECT_EQ(plan.error, "File '" + folder + "missing' does not exist!");

  for (const char* outside : {"../tdw", "/bin/sh -c x", "sub/tdw", "-x", ".."}) {
    plan = PlanStart(folder, outside);
    EXPECT_FALSE(plan.ok) << outside;
    EXPECT_TRUE(plan.error.startsWith("Program '")) << outside << ": " << plan.error.toStdString();
  }
}

}  // namespace

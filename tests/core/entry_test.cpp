// The viewer's entry run as a program: the hand-over to the launcher and the second start.
#include "core/startup.h"
#include "platform/singleinstance.h"
#include "support/eventwait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const fs::path kViewer = fs::path(TDW_PROGRAM_DIR) / "tdw";

// A program folder holding the viewer (a hard link, so the viewer finds this folder as its own) and a
// stand-in launcher that notes its working directory and its argument count.
class ProgramFolder {
 public:
  ProgramFolder() : dir_(QString::fromStdString((fs::path(TDW_BINARY_DIR) / "entry-test-XXXXXX").string())) {
    path_ = fs::path(dir_.path().toStdString());
    std::error_code ec;
    fs::create_hard_link(kViewer, path_ / "tdw", ec);
    if (ec) fs::copy_file(kViewer, path_ / "tdw", ec);
    viewerReady_ = !ec;
    QFile launcher(QString::fromStdString((path_ / "tidewise").string()));
    launcher.open(QIODevice::WriteOnly);
    launcher.write("#!/bin/sh\nprintf '%s\\n%s\\n' \"$PWD\" \"$#\" > started.tmp && mv started.tmp started\n");
    launcher.close();
    launcher.setPermissions(launcher.permissions() | QFileDevice::ExeOwner);
    runtime_ = path_ / "runtime";
    fs::create_directory(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
  }
  bool viewerReady() const { return viewerReady_; }
  fs::path path() const { return path_; }
  QString runtime() const { return QString::fromStdString(runtime_.string()); }
  void copyJsonDat() const { fs::copy_file(fs::path(TDW_PROGRAM_DIR) / "json.dat", path_ / "json.dat"); }
  QString marker() const { return QString::fromStdString((path_ / "started").string()); }

  // The viewer as a process in this folder's private runtime folder.
  void start(QProcess& p, const QStringList& args, bool display = true) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime());
    if (!display) {  // a platform that cannot start here: the run must not need one
      env.insert("QT_QPA_PLATFORM", "xcb");
      env.remove("DISPLAY");
      env.remove("WAYLAND_DISPLAY");
    }
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QDir::tempPath());
    p.start(QString::fromStdString((path_ / "tdw").string()), args);
  }

 private:
  QTemporaryDir dir_;
  fs::path path_;
  fs::path runtime_;
  bool viewerReady_ = false;
};

bool finished(QProcess& p, int timeoutMs = 30000) {
  return tdw::test::waitUntil([&] { return p.state() == QProcess::NotRunning; }, timeoutMs);
}

}  // namespace

TEST(Entry, UpdateOptionInAnyPositionAndCase) {
  struct Case {
    QStringList args;
    bool handOver;
  };
  const Case cases[] = {
      {{"tdw", "-U"}, true},  {{"tdw", "a", "-u"}, true}, {{"tdw", "-u", "x"}, true},
      {{"tdw", "-ux"}, false}, {{"tdw", "u"}, false},      {{"tdw", "--u"}, false},
      {{"tdw"}, false},        {{"-u"}, false},  // the program's own name is not a parameter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    EXPECT_EQ(tdw::HasUpdateOption(c.args), c.handOver);
  }
}

TEST(Entry, TitleAndProgramFolder) {
  EXPECT_EQ(ApplicationTitle(), QString("Tidewise 6.17"));
  const std::string folder = tdw::ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(fs::equivalent(folder + "tdw_tests_core", QCoreApplication::applicationFilePath().toStdString()));
}

TEST(Entry, UpdateOptionStartsTheLauncherAndEnds) {
  for (const QStringList& args : {QStringList{"-U"}, QStringList{"a", "-u"}, QStringList{"-u", "x"}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    ProgramFolder folder;
    ASSERT_TRUE(folder.viewerReady()) << "build the viewer (target tdw) first";
    QProcess viewer;
    folder.start(viewer, args, /*display=*/false);
    ASSERT_TRUE(finished(viewer));
    EXPECT_EQ(viewer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(viewer.exitCode(), 0) << viewer.readAllStandardError().constData();

    ASSERT_TRUE(tdw::test::waitUntil([&] { return QFileInfo::exists(folder.marker()); }));
    QFile marker(folder.marker());
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = marker.readAll().split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(fs::equivalent(lines[0].toStdString(), folder.path()));  // started in the program folder
    EXPECT_EQ(lines[1], QByteArray("0"));                                   // with no arguments
    // The hand-over never became the one instance.
    EXPECT_TRUE(QDir(folder.runtime()).isEmpty());
  }
}

TEST(Entry, ASecondStartBringsTheRunningViewerToTheFront) {
  ProgramFolder folder;
  ASSERT_TRUE(folder.viewerReady()) << "build the viewer (target tdw) first";
  tdw::SingleInstance running(QStringLiteral("TIDEWISE"), folder.runtime());
  ASSERT_TRUE(running.acquire());
  int asked = 0;
  running.setActivateHandler([&] { return ++asked, true; });

  QProcess second;
  folder.start(second, {});
  ASSERT_TRUE(finished(second));
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(second.readAllStandardError().contains("Another instance"));
  EXPECT_FALSE(QFileInfo::exists(folder.marker()));
}

TEST(Entry, ASecondStartWhileTheViewerIsNotReadySaysSo) {
  ProgramFolder folder;
  ASSERT_TRUE(folder.viewerReady()) << "build the viewer (target tdw) first";
  tdw::SingleInstance running(QStringLiteral("TIDEWISE"), folder.runtime());
  ASSERT_TRUE(running.acquire());
  int asked = 0;
  running.setActivateHandler([&] { return ++asked, false; });

  QProcess second;
  folder.start(second, {});
  QByteArray err;
  const bool said = tdw::test::waitUntil([&] {
    err += second.readAllStandardError();
    return err.contains(tdw::AnotherInstanceText) || second.state() == QProcess::NotRunning;
  });
  EXPECT_TRUE(said && err.contains(tdw::AnotherInstanceText)) << err.constData();
  EXPECT_EQ(asked, 1);
  // It now waits in its message box for the user; the test ends it.
  second.kill();
  second.waitForFinished(tdw::test::scaledMs(10000));
}

TEST(Entry, TheOneInstanceStartsAndShowsItsWindowToALaterStart) {
  ProgramFolder folder;
  ASSERT_TRUE(folder.viewerReady()) << "build the viewer (target tdw) first";
  folder.copyJsonDat();
  QProcess viewer;
  folder.start(viewer, {});
  ASSERT_TRUE(viewer.waitForStarted(tdw::test::scaledMs(10000)));

  // A later start asks until the viewer has made all its windows and answers that it showed the main one.
  tdw::SingleInstance later(QStringLiteral("TIDEWISE"), folder.runtime());
  const bool shown = tdw::test::waitUntil([&] {
    return viewer.state() == QProcess::NotRunning ||
           later.requestActivation(tdw::test::scaledMs(2000)) == tdw::SingleInstance::Activation::Shown;
  }, 60000);
  EXPECT_TRUE(shown && viewer.state() == QProcess::Running) << viewer.readAllStandardError().constData();
  EXPECT_FALSE(later.acquire());
  viewer.kill();
  viewer.waitForFinished(tdw::test::scaledMs(10000));
  // Once it is gone, the next start is the one instance again.
  EXPECT_TRUE(later.acquire());
}

TEST(Entry, WithoutJsonDatTheViewerSaysWhyAndStartsNothing) {
  ProgramFolder folder;
  ASSERT_TRUE(folder.viewerReady()) << "build the viewer (target tdw) first";
  QProcess viewer;
  folder.start(viewer, {});
  QByteArray err;
  const QByteArray expected = QByteArray("No such file: ") + QByteArray::fromStdString((folder.path() / "json.dat").string());
  tdw::test::waitUntil([&] {
    err += viewer.readAllStandardError();
    return err.contains(expected) || viewer.state() == QProcess::NotRunning;
  });
  EXPECT_TRUE(err.contains(expected)) << err.constData();
  // While it shows the message it holds the name but has no window to show.
  tdw::SingleInstance later(QStringLiteral("TIDEWISE"), folder.runtime());
  EXPECT_FALSE(later.acquire());
  EXPECT_EQ(later.requestActivation(tdw::test::scaledMs(5000)), tdw::SingleInstance::Activation::NotReady);
  viewer.kill();
  viewer.waitForFinished(tdw::test::scaledMs(10000));
}

// The splash window: its shipped frames, the forth-and-back frame order, and when it lets itself close.
#include "mainwindow/frmsplash.h"

#include "core/startup.h"
#include "core/tgzcontainer.h"
#include "platform/jpeg.h"
#include "support/containers.h"
#include "support/programfolder.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kShippedJson = fs::path(TDW_PROGRAM_DIR) / "json.dat";

TEST(SplashFrames, ShippedFramesDecodeAndMove) {
  ASSERT_TRUE(fs::exists(kShippedJson)) << "the data build makes " << kShippedJson;
  const auto frames = tdw::LoadSplashFrames(kShippedJson);
  for (int i = 0; i < tdw::splashFrameCount; ++i) {
    const QImage& frame = frames[static_cast<std::size_t>(i)];
    ASSERT_FALSE(frame.isNull()) << "frame " << i;
    EXPECT_EQ(frame.size(), QSize(238, 158)) << "frame " << i;
    if (i > 0) {
      EXPECT_NE(frame, frames[static_cast<std::size_t>(i - 1)]) << "frame " << i << " repeats the one before";
    }
  }
  // A picture, not a flat fill: the sky at the top is darker than the sun's glow near the horizon.
  EXPECT_LT(qGray(frames[0].pixel(120, 2)), qGray(frames[0].pixel(188, 86)));
}

TEST(SplashFrames, BrokenOrMissingFramesStayEmpty) {
  tdw::test::ProgramFolder folder;
  QImage picture(238, 158, QImage::Format_RGB32);
  picture.fill(QColor(10, 120, 200));
  const std::string good = tdw::encodeJpeg(picture);
  ASSERT_FALSE(good.empty());
  tdw::test::Members members;
  for (int i = 0; i < tdw::splashFrameCount; ++i) {
    const std::string name = "res/SPLASH_" + std::to_string(i) + ".jpg";
    if (i == 3) continue;                                           // missing
    if (i == 4) members.emplace_back(name, good.substr(0, good.size() / 2));  // cut short
    else if (i == 5) members.emplace_back(name, "not a picture");
    else members.emplace_back(name, good);
  }
  tdw::test::writeContainer(folder.file("json.dat"), members);
  const auto frames = tdw::LoadSplashFrames(folder.file("json.dat"));
  for (int i = 0; i < tdw::splashFrameCount; ++i) {
    EXPECT_EQ(frames[static_cast<std::size_t>(i)].isNull(), i >= 3 && i <= 5) << "frame " << i;
  }
  EXPECT_TRUE(tdw::LoadSplashFrames(folder.file("absent.dat"))[0].isNull());

  // The window holds the last good picture over a missing frame.
  TfrmSplash splash;
  for (int tick = 0; tick < 5; ++tick) splash.timerSplashTimer();
  EXPECT_EQ(splash.ShownFrame(), 4);
  const QImage held = splash.img->pixmap().toImage();
  ASSERT_FALSE(held.isNull());
  EXPECT_EQ(held.pixel(10, 10), tdw::decodeJpeg(good).pixel(10, 10));
}

TEST(Splash, StartsWithTitleTextAndFirstFrame) {
  TfrmSplash splash;
  EXPECT_EQ(splash.pnlTitle->text(), ApplicationTitle());
  EXPECT_EQ(splash.pnlSplashText->text(), QString("not translated"));  // "tSplashStart" without a translator
  EXPECT_EQ(splash.ShownFrame(), 0);
  EXPECT_EQ(splash.size(), QSize(240, 204));
  EXPECT_EQ(splash.img->size(), QSize(238, 158));
  EXPECT_EQ(splash.timerSplash->interval(), 30);
  EXPECT_FALSE(splash.timerSplash->isActive());
  splash.SetText("Loading the chart 40%");
  EXPECT_EQ(splash.pnlSplashText->text(), QString("Loading the chart 40%"));
}

TEST(Splash, FramesRunForthAndBack) {
  TfrmSplash splash;
  std::vector<int> shown;
  for (int tick = 0; tick < 59; ++tick) {
    splash.timerSplashTimer();
    shown.push_back(splash.ShownFrame());
  }
  std::vector<int> expected;
  for (int i = 0; i <= 28; ++i) expected.push_back(i);
  for (int i = 27; i >= 0; --i) expected.push_back(i);
  expected.push_back(1);
  expected.push_back(2);
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(splash.splashCycles, 2);
}

TEST(Splash, CloseRequestWaitsForTheEndOfTheCycle) {
  TfrmSplash splash;
  splash.show();
  for (int tick = 0; tick < 40; ++tick) splash.timerSplashTimer();  // in the backward run of cycle 1
  splash.CloseRequested = true;
  int ticks = 0;
  while (splash.isVisible() && ticks < 100) {
    splash.timerSplashTimer();
    ++ticks;
  }
  // The backward run had shown frames 27..17 (index 12 next); it ends after index 28, then the turn.
  EXPECT_EQ(ticks, 29 - 12 + 1);
  EXPECT_FALSE(splash.isVisible());
  EXPECT_TRUE(splash.splashCanClose);
  EXPECT_EQ(splash.ShownFrame(), 0);
}

TEST(Splash, ClosesItselfAfterTheCycleLimit) {
  TfrmSplash splash;
  splash.splashCycleLimit = 3;
  splash.show();
  int ticks = 0;
  while (splash.isVisible() && ticks < 1000) {
    splash.timerSplashTimer();
    ++ticks;
  }
  EXPECT_EQ(ticks, 29 + 28 + 28 + 1);
  EXPECT_FALSE(splash.isVisible());
}

TEST(Splash, RefusesEveryCloseBeforeItMay) {
  TfrmSplash splash;
  splash.show();
  splash.reject();  // Esc
  EXPECT_TRUE(splash.isVisible());
  EXPECT_FALSE(splash.close());  // the window manager's close
  EXPECT_TRUE(splash.isVisible());
  QCloseEvent event;
  QApplication::sendEvent(&splash, &event);
  EXPECT_FALSE(event.isAccepted());
  EXPECT_TRUE(splash.isVisible());
}

// The way the main window uses it: modal, with the request coming from another thread while the
// dialog's own loop runs; exec() returns at the end of the cycle.
TEST(Splash, ModalSplashEndsAfterRequestFromAnotherThread) {
  TfrmSplash splash;
  std::thread requester;
  QTimer::singleShot(0, &splash, [&] {
    requester = std::thread([&] { splash.CloseRequested = true; });
  });
  // A stuck splash fails the test instead of hanging it.
  QPointer<TfrmSplash> guard(&splash);
  QTimer::singleShot(20000, [guard] {
    if (guard && guard->isVisible()) {
      ADD_FAILURE() << "the splash did not close";
      guard->splashCanClose = true;
      guard->close();
    }
  });
  splash.exec();
  if (requester.joinable()) requester.join();
  EXPECT_TRUE(splash.splashCanClose);
  EXPECT_GE(splash.splashCycles, 1);
  EXPECT_FALSE(splash.timerSplash->isActive());
}

}  // namespace

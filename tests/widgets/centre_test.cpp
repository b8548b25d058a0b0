// The main window's minimum size on screens smaller than it.
#include "widgets/centre.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(MinimumSizeOnScreen, CutToWhatTheScreenLeaves) {
  const QSize wanted(993, 720);
  struct Case {
    const char* screen;
    QSize available, frame, minimum;
  } cases[] = {
      {"full HD", {1920, 1040}, {2, 30}, {993, 720}},
      {"1366 x 768 with a panel", {1366, 740}, {2, 30}, {993, 710}},
      {"1920 x 1200 at scale 2", {960, 570}, {2, 30}, {958, 540}},
      {"frame not known yet", {1366, 700}, {0, 0}, {993, 700}},
      {"no screen size", {0, 0}, {0, 0}, {993, 720}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MinimumSizeOnScreen(wanted, c.available, c.frame), c.minimum) << c.screen;
}

// A window given the minimum fits, whole, on the screen it is shown on.
TEST(MinimumSizeOnScreen, ShownWindowFitsItsScreen) {
  QWidget window;
  KeepMinimumSizeOnScreen(&window, QSize(5000, 4000));
  window.show();
  const QSize available = window.screen()->availableGeometry().size();
  const QSize frame = window.frameGeometry().size() - window.size();
  EXPECT_LE(window.minimumWidth() + frame.width(), available.width());
  EXPECT_LE(window.minimumHeight() + frame.height(), available.height());
}

}  // namespace

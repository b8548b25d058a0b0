// Every dialog of the viewer opens inside the screen's available area, whole (no control pushed out of
// it), centred on the main window where it fits. CTest runs this suite also on a 1024 x 768 screen
// (tests/CMakeLists.txt), the smallest the viewer is made for.
#include "mainwindow/frmmain.h"
#include "support/fakedialogs.h"
#include "support/mainwindowforms.h"
#include "widgets/centre.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <gtest/gtest.h>

#include <vector>

namespace {

class DialogFit : public tdw::test::MainWindowSuite {};

TEST(PlaceInside, CentredWhereItFitsElseMovedInside) {
  const QRect screen(0, 0, 1024, 768);
  struct Case {
    const char* what;
    QSize size;
    QPoint centre, topLeft;
  } cases[] = {
      {"fits centred", {400, 300}, {512, 384}, {312, 234}},
      {"over the right edge", {400, 300}, {1000, 384}, {624, 234}},
      {"over the top-left corner", {400, 300}, {10, 10}, {0, 0}},
      {"wider than the screen", {1112, 300}, {512, 384}, {0, 234}},
  };
  for (const Case& c : cases) EXPECT_EQ(PlaceInside(c.size, c.centre, screen), c.topLeft) << c.what;
}

TEST_F(DialogFit, EveryDialogFitsTheScreenCentredOnTheMainWindow) {
  tdw::test::FakeDialogs dialogs;  // a load that fails says so in a box that never blocks
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  frmMain->setGeometry(available.adjusted(0, 0, -available.width() / 4, -available.height() / 4));
  std::vector<QDialog*> windows;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w); d && !d->isVisible()) windows.push_back(d);
  ASSERT_GE(windows.size(), 15u);
  for (QDialog* d : windows) {
    const std::string name = d->objectName().toStdString();
    d->show();
    const QRect frame = d->frameGeometry();
    EXPECT_TRUE(available.contains(frame)) << name << ": " << frame.x() << "," << frame.y() << " " << frame.width()
                                           << "x" << frame.height();
    // Below 1024 x 768 (the default offscreen screen is 800 x 600) the widest windows are cut.
    if (d->layout() && available.width() >= 1024 && available.height() >= 700) {
      const QSize needed = d->layout()->minimumSize();
      EXPECT_LE(needed.width(), d->width()) << name;
      EXPECT_LE(needed.height(), d->height()) << name;
    }
    // Centred on the main window when the centred place lies inside the screen.
    QRect centred(QPoint(0, 0), frame.size());
    centred.moveCenter(frmMain->frameGeometry().center());
    if (available.contains(centred)) {
      EXPECT_LE((frame.center() - centred.center()).manhattanLength(), 4) << name;
    }
    d->hide();
  }
}

}  // namespace

// The main window's minimum size on screens smaller than it, and where dialogs open on each showing.
#include "support/eventwait.h"
#include "widgets/centre.h"
#include "widgets/windowcalls.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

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

// Larger than the screen at its design size (1280 x 800 on a 1024 x 768 screen), the window still fits when
// it is shown and when it comes back from maximised: its status bar stays on the screen.
TEST(MinimumSizeOnScreen, NormalSizeFitsTheScreen) {
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  const QSize tooLarge = available.size() + QSize(256, 32);
  struct Case {
    const char* how;
    bool maximisedFirst;
  } cases[] = {{"shown", false}, {"un-maximised", true}};
  for (const Case& c : cases) {
    QWidget window;
    KeepMinimumSizeOnScreen(&window, QSize(300, 200));
    window.resize(tooLarge);
    if (c.maximisedFirst) {
      window.showMaximized();
      QCoreApplication::processEvents();
      window.showNormal();
    } else {
      window.show();
    }
    EXPECT_TRUE(tdw::test::waitUntil([&] { return available.contains(window.frameGeometry()); }, 2000))
        << c.how << ": " << window.frameGeometry().width() << "x" << window.frameGeometry().height() << " at "
        << window.frameGeometry().x() << "," << window.frameGeometry().y();
  }
}

// A main window registered for the dialogs to centre on, put back as it was afterwards.
class DialogPlacement : public ::testing::Test {
 protected:
  void SetUp() override {
    FitEveryDialogOnShow();
    previous_ = mainWindowCalls.window;
    mainWindowCalls.window = [this] { return &main_; };
    main_.resize(360, 260);
    main_.move(20, 40);
    main_.show();
  }
  void TearDown() override { mainWindowCalls.window = previous_; }

  // How far the dialog's frame centre lies from the main window's, in pixels (Manhattan).
  int offCentre(const QDialog& dialog) const {
    return (dialog.frameGeometry().center() - main_.frameGeometry().center()).manhattanLength();
  }
  // Shows the dialog, lets what its showing posted (layout requests) run, and hides it again.
  void showOnce(QDialog& dialog, const std::function<void()>& whileShown) {
    dialog.show();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    whileShown();
    dialog.hide();
  }

  QWidget main_;
  std::function<QWidget*()> previous_;
};

// Content that the window fills in when it is shown, as the tool windows load theirs.
class GrowingDialog : public QDialog {
 public:
  GrowingDialog() {
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(QStringLiteral("x"), this);
    layout->addWidget(label_);
    resize(120, 80);
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QDialog::showEvent(event);
    ++showings_;
    label_->setMinimumSize(120 + 30 * showings_, 80 + 20 * showings_);  // a wider skin, longer texts
  }

 private:
  QLabel* label_;
  int showings_ = 0;
};

TEST_F(DialogPlacement, CentredOnTheMainWindowWhereverItIsAtEachShowing) {
  QDialog dialog;
  dialog.resize(160, 90);
  const QPoint places[] = {{20, 40}, {300, 180}, {20, 40}, {150, 60}};
  for (const QPoint& place : places) {
    main_.move(place);
    QCoreApplication::processEvents();
    showOnce(dialog, [&] { EXPECT_LE(offCentre(dialog), 4) << "main window at " << place.x() << "," << place.y(); });
  }
}

TEST_F(DialogPlacement, StaysCentredWhenItsShowingMakesItLarger) {
  GrowingDialog dialog;
  for (int showing = 1; showing <= 3; ++showing) {
    main_.move(20 + 40 * showing, 40 + 10 * showing);
    showOnce(dialog, [&] {
      EXPECT_GE(dialog.width(), 120 + 30 * showing) << "showing " << showing;
      EXPECT_LE(offCentre(dialog), 4) << "showing " << showing;
    });
  }
}

TEST_F(DialogPlacement, OneItsOpenerPlacedKeepsThatPlace) {
  QDialog dialog;
  dialog.resize(100, 60);
  const QPoint corners[] = {{30, 50}, {200, 120}, {30, 50}};
  for (const QPoint& corner : corners) {
    main_.move(corner + QPoint(100, 40));  // the main window moves too: the opener's place still wins
    dialog.move(corner);
    showOnce(dialog, [&] { EXPECT_EQ(dialog.frameGeometry().topLeft(), corner); });
  }
  // Once its opener stops placing it, it opens centred again.
  showOnce(dialog, [&] {});
  main_.move(40, 60);
  showOnce(dialog, [&] { EXPECT_LE(offCentre(dialog), 4); });
}

}  // namespace

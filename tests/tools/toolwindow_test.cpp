/*
 * Tests how TToolWindow runs a window's load and its dismissals through Probe, which counts the
 * FormActivate and FormClose hooks and records each Dismiss it is asked about. A show only marks
 * the load pending. The load then runs once, from the first activation, from the queued event-loop
 * turn or from runActivateForTest, and not again until the window is hidden and shown anew.
 * activate() delivers the activation a window system would send.
 */
#include "tools/toolwindow.h"

#include "support/eventwait.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <vector>

namespace {

// The two switches change DismissRequested: escPressesOk routes Esc through the OK button,
// keepOpenOnTitleBar refuses the title-bar close, and with both off the base class handles every
// dismissal.
class Probe : public TToolWindow {
 public:
  Probe() {
    edit = new QLineEdit(this);
    btnOK = new QPushButton(this);
    connect(btnOK, &QPushButton::clicked, this, [this] {
      ++okClicks;
      accept();
    });
  }
  void FormActivate() override {
    ++loads;
    edit->setText(QStringLiteral("loaded"));
  }
  void FormClose() override { ++closes; }
  // Each request is recorded before it is decided, so a refused close still shows up in
  // dismissals.
  void DismissRequested(Dismiss how) override {
    dismissals.push_back(how);
    if (escPressesOk && how == Dismiss::Escape)
      btnOK->click();
    else if (keepOpenOnTitleBar && how == Dismiss::TitleBar)
      return;
    else
      TToolWindow::DismissRequested(how);
  }
  QLineEdit* edit;
  QPushButton* btnOK;
  int loads = 0, closes = 0, okClicks = 0;
  bool escPressesOk = false, keepOpenOnTitleBar = false;
  std::vector<Dismiss> dismissals;
};

// Sent synchronously, so the window's activation handling runs before this returns, with no real
// focus change from the window system.
void activate(QWidget* w) {
  QEvent ev(QEvent::WindowActivate);
  QApplication::sendEvent(w, &ev);
}

TEST(ToolWindow, LoadsOncePerShowingNotAtEveryActivation) {
  Probe w;
  w.show();
  EXPECT_TRUE(w.activatePending());
  w.runActivateForTest();
  EXPECT_EQ(w.loads, 1);
  w.edit->setText(QStringLiteral("typed by the user"));

  // A child window opens over it and closes; the window is activated again.
  {
    QDialog child(&w);
    child.show();
    activate(&child);
    child.close();
  }
  // Reactivation after a child window must not reload: a second FormActivate would overwrite the
  // user's text with the loaded one.
  activate(&w);
  w.runActivateForTest();
  QApplication::processEvents();
  EXPECT_EQ(w.loads, 1);
  EXPECT_EQ(w.edit->text(), QStringLiteral("typed by the user"));

  // The next showing loads again, by itself from the event loop.
  w.hide();
  // Hiding ends the showing: FormClose runs once, and the next show starts a new pending load.
  EXPECT_EQ(w.closes, 1);
  w.show();
  ASSERT_TRUE(tdw::test::waitUntil([&w] { return w.loads == 2; }));
  activate(&w);
  QApplication::processEvents();
  EXPECT_EQ(w.loads, 2);
  EXPECT_EQ(w.edit->text(), QStringLiteral("loaded"));
}

TEST(ToolWindow, FirstActivationRunsTheLoad) {
  Probe w;
  w.show();
  // The load runs inside the activation itself, not later from the queue.
  activate(&w);
  EXPECT_EQ(w.loads, 1);
  EXPECT_FALSE(w.activatePending());
  QApplication::processEvents();  // the queued run finds nothing left to do
  EXPECT_EQ(w.loads, 1);
}

TEST(ToolWindow, AShowingThatEndsBeforeItsLoadNeverLoads) {
  Probe w;
  w.show();
  // Hiding before any load cancels it: neither the queued run nor an explicit run loads
  // afterwards.
  w.hide();
  QApplication::processEvents();
  w.runActivateForTest();
  EXPECT_EQ(w.loads, 0);
}

TEST(ToolWindow, ModalShowingLoadsWithoutHelp) {
  Probe w;
  int loadsSeen = -1;
  // exec() blocks in its own event loop, so the check has to be scheduled to run inside it.
  QTimer::singleShot(0, &w, [&w, &loadsSeen] {
    // Runs inside exec(): give the queued load its turn, then close with the named button.
    tdw::test::waitUntil([&w] { return w.loads > 0; }, 5000);
    loadsSeen = w.loads;
    w.btnOK->click();
  });
  EXPECT_EQ(w.exec(), QDialog::Accepted);
  EXPECT_EQ(loadsSeen, 1);
  EXPECT_EQ(w.closes, 1);
}

TEST(ToolWindow, EscAndTitleBarGoThroughTheWindowsOwnPath) {
  Probe w;
  w.show();
  QTest::keyClick(w.edit, Qt::Key_Escape);  // the line edit passes Esc on to the window
  ASSERT_EQ(w.dismissals.size(), 1u);
  EXPECT_EQ(w.dismissals[0], TToolWindow::Dismiss::Escape);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.result(), QDialog::Rejected);

  w.escPressesOk = true;
  w.show();
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_EQ(w.okClicks, 1);
  EXPECT_EQ(w.result(), QDialog::Accepted);

  w.keepOpenOnTitleBar = true;
  w.show();
  // close() reports false when DismissRequested declines the title-bar close.
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.dismissals.back(), TToolWindow::Dismiss::TitleBar);

  w.keepOpenOnTitleBar = false;
  EXPECT_TRUE(w.close());
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.result(), QDialog::Rejected);
  // done() from a button is no dismissal.
  const auto before = w.dismissals.size();
  w.show();
  w.btnOK->click();
  EXPECT_EQ(w.dismissals.size(), before);
}

}  // namespace

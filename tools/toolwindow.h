// The base of the modal tool windows.
//
// A tool window is created once and shown modally again and again. Its load (reading the records
// into the controls, asking the server) runs in FormActivate, once per showing: a message box or a
// child window that closes over it activates the window again, and that must neither reload it nor
// throw away what the user typed. The load runs when the shown window is first activated, or from
// the event loop right after the show when no activation comes (some platforms send none).
//
// Esc and the title bar's close button both end in DismissRequested; the default cancels the window
// (reject()). A window whose Esc presses a named button, or whose title-bar close keeps the edited
// record as it was, overrides it.
//
// Tests show the window with show() and call runActivateForTest() instead of exec().
#pragma once

#include <QDialog>

#include <initializer_list>

class QCloseEvent;
class QEvent;
class QHBoxLayout;
class QHideEvent;
class QKeyEvent;
class QPushButton;
class QShowEvent;

class TToolWindow : public QDialog {
  Q_OBJECT
 public:
  enum class Dismiss { Escape, TitleBar };

  explicit TToolWindow(QWidget* owner = nullptr);

  // Runs the load of the current showing now, unless it already ran. Does nothing while the window
  // is hidden.
  void runActivateForTest();
  // True between a show and the load of that showing.
  bool activatePending() const { return activatePending_; }

 protected:
  // The load of a showing; runs once per showing, after the window is on the screen.
  virtual void FormActivate() {}
  // Runs when a showing ends, however it ends (a button, Esc, the title bar, done()).
  virtual void FormClose() {}
  // Esc (with no modifier) or the title bar's close button. The default is reject().
  virtual void DismissRequested(Dismiss how);

  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void runPendingActivate(bool fromEventLoop);

  bool activatePending_ = false;
  bool inDismiss_ = false;
};

// The row of buttons at the foot of a settings or filter window: the `leading` widgets at the left, then OK (the
// default button, "btnOK") and Cancel ("btnCancel") at the right. The buttons are made here, children of window;
// the caller connects them.
QHBoxLayout* MakeOkCancelRow(QWidget* window, QPushButton*& ok, QPushButton*& cancel,
                             std::initializer_list<QWidget*> leading = {});

// The application's message filter: it sees the user's input to every window of the UI thread before
// the widget it is meant for, and gives the viewer its window-wide keyboard and mouse rules:
//   - Esc (on release) dismisses what floats over the chart, one thing a key: the notes frame (its
//     note saved), else the search result frame, else the AtoN frame; while a measuring line is being
//     drawn, Esc erases the line instead;
//   - a left or right press outside the dimming, notes or search result frame dismisses it;
//   - the search box's placeholder follows its focus and the clicks around it, and its keys reach
//     the search;
//   - a press on the show filter's "AIS Type" or "My Ships" choice opens its filter dialog first;
//   - the wheel is reversed over the chart when the settings ask, keeping its modifiers, and a turn
//     over the search results gives their list the focus.
// The keypad's plus and minus need nothing here: the zoom shortcuts already match them.
//
// Only spontaneous input (the user's own, as the window system delivers it) is looked at, and only its
// first delivery to a widget: Qt hands a press a widget ignores on to its parents as new events, and
// those must not run the rules a second time. Events a program sends itself pass untouched, except the
// search box's focus and keys, which are the box's own events whoever causes them.
//
// TfrmMain installs it on the application once its window is built and removes it first thing in its
// destructor. UI thread only; it holds no state but the Esc press it waits to see released.
#pragma once

#include <QObject>
#include <QPointer>

class QEvent;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;
class QWidget;
class TfrmMain;

namespace tdw {

class AppMessageFilter final : public QObject {
 public:
  explicit AppMessageFilter(TfrmMain& window);

  // The rules for one event; true when the event is taken (its target does not see it).
  bool filter(QObject* target, QEvent* event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool searchBoxEvent(QEvent* event);
  bool keyPressed(QWidget* target, QKeyEvent* key);
  bool keyReleased(QWidget* target, QKeyEvent* key);
  bool buttonPressed(QWidget* target, QMouseEvent* mouse);
  bool wheelTurned(QWidget* target, QWheelEvent* wheel);
  bool escapeReleased();

  TfrmMain& window_;
  // The window whose widget took the last Esc press: a release counts only there, so the Esc that
  // closed a menu or a dialog does not also dismiss a frame of the window below.
  QPointer<QWidget> escapeWindow_;
};

}  // namespace tdw

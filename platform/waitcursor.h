// A window that waits for the server shows the hourglass, lets the pending window messages run once
// (so that it repaints before it blocks), and disables the buttons that start a query until the
// query is over, because the message pass can deliver another click on them.
//
//   tdw::DisableWhileBusy busy({btnSearch, btnClear});
//   tdw::WaitCursor wait;
//   tdw::ProcessPendingMessages();
//   ... the synchronous query ...
#pragma once

#include <QPointer>
#include <QWidget>

#include <initializer_list>
#include <utility>
#include <vector>

namespace tdw {

// Shows the wait cursor over the whole application while it lives; the destructor restores the
// cursor on every path, exceptions included. Guards nest.
class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// One pass of the event loop: posted events, repaints and input that is already queued.
void ProcessPendingMessages();

// Disables the given widgets while it lives and then gives each back the enabled state it had of its
// own (a widget that was disabled before stays disabled). Widgets deleted in between are skipped.
class DisableWhileBusy {
 public:
  DisableWhileBusy(std::initializer_list<QWidget*> widgets);
  ~DisableWhileBusy();
  DisableWhileBusy(const DisableWhileBusy&) = delete;
  DisableWhileBusy& operator=(const DisableWhileBusy&) = delete;

 private:
  std::vector<std::pair<QPointer<QWidget>, bool>> widgets_;
};

}  // namespace tdw

/*
 * Scoped guards for a blocking wait: WaitCursor pushes the application-wide override cursor and
 * pops it when destroyed, and DisableWhileBusy records each widget's own enabled state, disables
 * it, and puts that state back when destroyed.
 */
#include "platform/waitcursor.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>

namespace tdw {

WaitCursor::WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

void ProcessPendingMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

DisableWhileBusy::DisableWhileBusy(std::initializer_list<QWidget*> widgets) {
  widgets_.reserve(widgets.size());
  for (QWidget* w : widgets) {
    if (!w) continue;
    // The widget's own state, not the one inherited from a disabled parent.
    widgets_.emplace_back(w, !w->testAttribute(Qt::WA_ForceDisabled));
    w->setEnabled(false);
  }
}

// Restores in the reverse order of disabling; a QPointer that has become null means the widget was
// deleted, and it is skipped.
DisableWhileBusy::~DisableWhileBusy() {
  for (auto it = widgets_.rbegin(); it != widgets_.rend(); ++it)
    if (it->first) it->first->setEnabled(it->second);
}

}  // namespace tdw

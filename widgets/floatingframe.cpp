/*
 * Shows, hides and tests frames that float as children of a host window; a frame gets a new parent
 * only when it is shown on another host.
 */
#include "widgets/floatingframe.h"

#include <QWidget>

namespace tdw {

void ShowFloatingFrame(QWidget* frame, QWidget* host, QPoint topLeft) {
  if (!frame) return;
  if (!host) {
    frame->hide();
    return;
  }
  if (frame->parentWidget() != host) frame->setParent(host);
  frame->move(topLeft);
  frame->show();
  frame->raise();
}

void HideFloatingFrame(QWidget* frame) {
  if (frame) frame->hide();
}

// A frame that has never had a parent counts as not shown, even while it is visible.
bool FloatingFrameShown(const QWidget* frame) { return frame && frame->parentWidget() && !frame->isHidden(); }

}  // namespace tdw

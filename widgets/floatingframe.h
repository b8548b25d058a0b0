// Frames that float over the chart (AtoN details, server error, user note, dimming): each is shown as
// a child of the window it floats on and hidden when dismissed. Hiding keeps the parent, because a
// parentless widget would turn into a window of its own; a frame moves to another window only when
// it is shown there.
#pragma once

#include <QPoint>

class QWidget;

namespace tdw {

// Makes the frame a child of host (when it is not already), moves it to topLeft in host's
// coordinates, shows it and brings it to the front. A null host leaves the frame hidden.
void ShowFloatingFrame(QWidget* frame, QWidget* host, QPoint topLeft);
// Hides the frame.
void HideFloatingFrame(QWidget* frame);
// True while the frame is shown on a window.
bool FloatingFrameShown(const QWidget* frame);

}  // namespace tdw

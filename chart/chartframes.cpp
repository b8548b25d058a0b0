#include "chart/chartframes.h"

#include "chart/chartglobals.h"
#include "chart/chartpaint.h"
#include "chart/frameatondetails.h"

#include <QPoint>
#include <QWidget>

#include <cmath>

namespace {

// Top left corner of the chart panel in the coordinates of the window that holds the frame.
QPoint chartPanelOrigin(const QWidget* host) {
  const QWidget* chart = CadWndGetWidget(cadWindow);
  if (!chart || !host) return QPoint(0, 0);
  if (host->isAncestorOf(chart)) return chart->mapTo(host, QPoint(0, 0));
  return host->mapFromGlobal(chart->mapToGlobal(QPoint(0, 0)));
}

bool frameShown(const QWidget* frame) { return frame && frame->parentWidget() && !frame->isHidden(); }

}  // namespace

void PlaceAtonDetailsFrame() {
  TframeAtonDetails* frame = frameAtonDetails;
  if (!frame) return;
  const double x = frame->AtonX, y = frame->AtonY;
  const bool inside = x > viewRect.left && x < viewRect.right && y > viewRect.bottom && y < viewRect.top;
  double wx = 0, wy = 0;
  if (!inside || !CadCoordDispToWin(cadDrawing, x, y, &wx, &wy)) {
    // Not dismissed: the frame comes back when its AtoN does.
    frame->hide();
    return;
  }
  QWidget* host = frame->parentWidget();
  if (!host) return;  // not on a window yet: a top-level frame would float on its own
  const int px = static_cast<int>(std::trunc(wx)), py = static_cast<int>(std::trunc(wy));
  const QPoint panel = chartPanelOrigin(host);
  // Beside the AtoN, down and right of it; to its left or above it where the chart ends first.
  // Both tests are in chart-window pixels, the overlay's size.
  int left = panel.x() + px + 1;
  if (overlayWidth < px + 1 + frame->width()) left -= frame->width();
  int top = panel.y() + py + 1;
  if (overlayHeight < py + frame->height() + 1) top -= frame->height();
  frame->move(left, top);
  frame->show();
  frame->raise();
}

bool AtonDetailsFrameActive() {
  const TframeAtonDetails* frame = frameAtonDetails;
  return frame && (frameShown(frame) || !frame->Dismissed);
}

bool AtonDetailsFrameVisible() { return frameShown(frameAtonDetails); }

void HideAtonDetailsFrame() {
  TframeAtonDetails* frame = frameAtonDetails;
  if (!frame) return;
  frame->hide();
  frame->Dismissed = true;
}

void ShowAtonDetailsFrame(const aton_s& aton, double x, double y) {
  TframeAtonDetails* frame = frameAtonDetails;
  if (!frame) return;
  frame->ShowAton(aton);
  frame->AtonX = x;
  frame->AtonY = y;
  frame->Dismissed = false;
  frame->hide();
}

// The drawing kit's window: view rectangle, coordinate conversion, commands, input, repaints.
#include "platform/cad/cad_internal.h"
#include "platform/cad/cad_widget.h"
#include "platform/querywait.h"

#include <QCoreApplication>
#include <QImage>
#include <QObject>

#include <algorithm>
#include <cmath>

namespace tdw::cad::detail {

namespace {

constexpr int kMaxWindowSide = 16384;
constexpr double kMinScale = 1e-12;
constexpr double kMaxScale = 1e15;


double right(const Window& w) { return w.view.left + w.width * w.view.scale; }
double bottom(const Window& w) { return w.view.top - w.height * w.view.scale; }

void winToModel(const Window& w, double wx, double wy, double* x, double* y) {
  *x = w.view.left + wx * w.view.scale;
  *y = w.view.top - wy * w.view.scale;
}

void setView(Window& w, double left, double top, double scale) {
  if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(scale)) return;
  w.view.left = left;
  w.view.top = top;
  w.view.scale = std::clamp(scale, kMinScale, kMaxScale);
  w.viewSet = true;
  scheduleFrame(w);
}

// The start of a view `pixels` wide at `scale` moved by whole pixels, as little as needed, so that it
// overlaps [lo, hi] by a quarter of its width, or by all of [lo, hi] where that is less.
double keptStart(double start, int pixels, double scale, double lo, double hi) {
  const double need = std::min(pixels / 4.0 * scale, hi - lo);
  const double tolerance = 1e-6;  // of a pixel: no whole pixel for a rounding error
  if (const double over = start - (hi - need); over > 0)
    start -= std::ceil(over / scale - tolerance) * scale;
  else if (const double under = lo + need - (start + pixels * scale); under > 0)
    start += std::ceil(under / scale - tolerance) * scale;
  return start;
}

// setView for the user's commands: the drawing's view limits stay in view.
void setViewKept(Window& w, double left, double top, double scale) {
  const Drawing& d = *w.drawing;
  if (d.hasViewLimits && w.width > 0 && w.height > 0 && scale > 0 && std::isfinite(scale)) {
    const double* lim = d.viewLimits;
    left = keptStart(left, w.width, scale, lim[0], lim[2]);
    top = keptStart(top - w.height * scale, w.height, scale, lim[1], lim[3]) + w.height * scale;
  }
  setView(w, left, top, scale);
}

void keepView(Window& w) { setViewKept(w, w.view.left, w.view.top, w.view.scale); }

double snapScale(const Window& w, double s) {
  if (!w.powerOfTwo || !(s > 0) || !std::isfinite(s)) return s;
  return std::exp2(std::round(std::log2(s)));
}

// Zooms by factor (> 1: in) keeping the model point under window pixel (wx, wy) in place.
void zoomAt(Window& w, double wx, double wy, double factor) {
  double mx = 0, my = 0;
  winToModel(w, wx, wy, &mx, &my);
  const double s = snapScale(w, w.view.scale / factor);
  if (!(s >= kMinScale && s <= kMaxScale)) return;
  setViewKept(w, mx - wx * s, my + wy * s, s);
}

Window* windowFor(Drawing* d, CadHandle window) {
  if (!d || !d->window) return nullptr;
  if (window != 0 && windowOf(window) != d->window.get()) return nullptr;
  return d->window.get();
}

void applySize(Window& w, int width, int height) {
  if (width == w.width && height == w.height) return;
  const double cx = w.view.left + w.width * w.view.scale / 2;
  const double cy = w.view.top - w.height * w.view.scale / 2;
  const bool hadSize = w.width > 0 && w.height > 0;
  w.width = width;
  w.height = height;
  if (width > 0 && height > 0) {
    if (w.pendingRect) {
      w.pendingRect = false;
      fitRect(w, w.pending[0], w.pending[1], w.pending[2], w.pending[3]);
    } else if (hadSize) {
      w.view.left = cx - width * w.view.scale / 2;
      w.view.top = cy + height * w.view.scale / 2;
    }
  }
  scheduleFrame(w);
}

void callMouse(Window& w, const CadMouseFn& fn, int button, int keys, int wx, int wy) {
  if (!fn) return;
  double mx = 0, my = 0;
  winToModel(w, wx, wy, &mx, &my);
  const CadHandle dh = w.drawing->handle();
  const CadMouseFn copy = fn;  // the callback may register another one
  withIntAnswer([&] { copy(dh, button, keys, wx, wy, mx, my, 0.0); });
}

}  // namespace

Window::~Window() {
  if (widget) delete widget.data();
  if (cr) cairo_destroy(cr);
  if (surface) cairo_surface_destroy(surface);
}

void fitRect(Window& w, double l, double b, double r, double t) {
  const double sx = (r - l) / w.width;
  const double sy = (t - b) / w.height;
  const double s = std::max(sx, sy);
  if (!(s > 0) || !std::isfinite(s)) return;
  const double scale = snapScale(w, std::clamp(s, kMinScale, kMaxScale));
  const double cx = l / 2 + r / 2;
  const double cy = b / 2 + t / 2;
  setView(w, cx - w.width * scale / 2, cy + w.height * scale / 2, scale);
}

void scheduleFrame(Window& w) {
  w.dirty = true;
  if (w.rendering || w.scheduled || !w.scheduler) return;
  w.scheduled = true;
  const CadHandle h = w.handle();
  // The frame renders after a query that the UI thread waits for: the paint callbacks read what the
  // waiting handler may be changing. The window shows the last frame meanwhile.
  tdw::PostUiCall(w.scheduler.get(), [h] {
    Window* win = windowOf(h);
    if (!win) return;
    win->scheduled = false;
    if (win->dirty) renderFrame(*win);
  });
}

void windowResized(CadHandle window, int width, int height) {
  if (Window* w = windowOf(window)) applySize(*w, std::clamp(width, 0, kMaxWindowSide), std::clamp(height, 0, kMaxWindowSide));
}

QImage windowImage(CadHandle window) {
  Window* w = windowOf(window);
  if (!w || !w->surface) return {};
  cairo_surface_flush(w->surface);
  return QImage(cairo_image_surface_get_data(w->surface), cairo_image_surface_get_width(w->surface),
                cairo_image_surface_get_height(w->surface), cairo_image_surface_get_stride(w->surface),
                QImage::Format_ARGB32_Premultiplied);
}

void windowFocusChanged(CadHandle window, bool focus) {
  if (Window* w = windowOf(window)) w->focus = focus;
}

}  // namespace tdw::cad::detail

using namespace tdw::cad::detail;

// ---- window -------------------------------------------------------------------------------------

CadHandle CadWndCreate(CadHandle drawing, QWidget* parent, int /*style*/, int x, int y, int width, int height) {
  Drawing* d = drawingOf(drawing);
  if (!d || d->window || width < 0 || height < 0 || width > kMaxWindowSide || height > kMaxWindowSide) return 0;
  auto w = std::make_unique<Window>();
  w->serial = nextSerial();
  w->drawing = d;
  w->width = width;
  w->height = height;
  w->view = View{0, static_cast<double>(height), 1.0};
  if (QCoreApplication::instance()) w->scheduler = std::make_unique<QObject>();
  d->window = std::move(w);
  Window& win = *d->window;
  if (parent) {
    auto* widget = new tdw::cad::CadWidget(parent, win.handle());
    widget->setGeometry(x, y, width, height);
    widget->show();
    win.widget = widget;
  }
  scheduleFrame(win);
  return win.handle();
}

bool CadWndDelete(CadHandle window) {
  Window* w = windowOf(window);
  if (!w || w->rendering) return false;
  w->drawing->window.reset();
  return true;
}

bool CadWndResize(CadHandle window, int x, int y, int width, int height) {
  Window* w = windowOf(window);
  if (!w || width < 0 || height < 0) return false;
  width = std::min(width, kMaxWindowSide);
  height = std::min(height, kMaxWindowSide);
  applySize(*w, width, height);
  if (w->widget) w->widget->setGeometry(x, y, width, height);
  return true;
}

void CadWndSetFocus(CadHandle window) {
  Window* w = windowOf(window);
  if (!w) return;
  if (w->widget)
    w->widget->setFocus(Qt::OtherFocusReason);
  else
    w->focus = true;
}

bool CadWndHasFocus(CadHandle window) {
  Window* w = windowOf(window);
  if (!w) return false;
  return w->widget ? w->widget->hasFocus() : w->focus;
}

bool CadGetWindowSize(CadHandle window, int* width, int* height) {
  Window* w = windowOf(window);
  if (!w) return false;
  if (width) *width = w->width;
  if (height) *height = w->height;
  return true;
}

bool vuGetWindowSize(CadHandle window, int* width, int* height) { return CadGetWindowSize(window, width, height); }

QWidget* CadWndGetWidget(CadHandle window) {
  Window* w = windowOf(window);
  return w ? w->widget.data() : nullptr;
}

CadHandle CadWndGetDrawing(CadHandle window) {
  Window* w = windowOf(window);
  return w ? w->drawing->handle() : 0;
}

CadHandle CadGetWindow(CadHandle drawing) {
  Drawing* d = drawingOf(drawing);
  return (d && d->window) ? d->window->handle() : 0;
}

bool CadWndRender(CadHandle window) {
  Window* w = windowOf(window);
  if (!w || w->rendering || w->width <= 0 || w->height <= 0) return false;
  renderFrame(*w);
  return true;
}

bool CadWndRenderPending(CadHandle window) {
  Window* w = windowOf(window);
  if (!w || !w->dirty) return false;
  return CadWndRender(window);
}

QImage CadWndGetImage(CadHandle window) { return windowImage(window).copy(); }

std::uint64_t CadWndFrameCount(CadHandle window) {
  Window* w = windowOf(window);
  return w ? w->frames : 0;
}

// ---- input --------------------------------------------------------------------------------------

void CadWndFeedMouseDown(CadHandle window, int button, int keyFlags, int winX, int winY) {
  Window* w = windowOf(window);
  if (!w) return;
  w->buttons |= button;
  w->mouseX = winX;
  w->mouseY = winY;
  if (w->command == CAD_CMD_ZOOM_WINDOW) {
    if (button == CAD_BUTTON_LEFT) {
      w->zoomDragging = true;
      w->zoomX0 = winX;
      w->zoomY0 = winY;
    } else {
      w->command = 0;  // any other button cancels the rectangle
      w->zoomDragging = false;
      scheduleFrame(*w);
    }
    return;
  }
  callMouse(*w, w->drawing->onMouseDown, button, keyFlags, winX, winY);
}

void CadWndFeedMouseMove(CadHandle window, int buttons, int keyFlags, int winX, int winY) {
  Window* w = windowOf(window);
  if (!w) return;
  w->buttons = buttons;
  w->mouseX = winX;
  w->mouseY = winY;
  if (w->command == CAD_CMD_ZOOM_WINDOW) {
    if (w->zoomDragging) scheduleFrame(*w);
    return;
  }
  if (w->command == CAD_CMD_PAN_GRAB && (buttons & CAD_BUTTON_LEFT)) {
    // keep the grabbed model point under the cursor
    setViewKept(*w, w->panAnchorX - winX * w->view.scale, w->panAnchorY + winY * w->view.scale, w->view.scale);
  }
  callMouse(*w, w->drawing->onMouseMove, buttons, keyFlags, winX, winY);
}

void CadWndFeedMouseUp(CadHandle window, int button, int keyFlags, int winX, int winY) {
  Window* w = windowOf(window);
  if (!w) return;
  w->buttons &= ~button;
  w->mouseX = winX;
  w->mouseY = winY;
  if (w->command == CAD_CMD_ZOOM_WINDOW) {
    if (w->zoomDragging && button == CAD_BUTTON_LEFT) {
      w->zoomDragging = false;
      w->command = 0;
      const int x0 = std::min(w->zoomX0, winX), x1 = std::max(w->zoomX0, winX);
      const int y0 = std::min(w->zoomY0, winY), y1 = std::max(w->zoomY0, winY);
      if (x1 - x0 >= 3 && y1 - y0 >= 3) {
        double l, t, r, b;
        winToModel(*w, x0, y0, &l, &t);
        winToModel(*w, x1, y1, &r, &b);
        fitRect(*w, l, b, r, t);
        keepView(*w);
      }
      scheduleFrame(*w);
    }
    return;
  }
  callMouse(*w, w->drawing->onMouseUp, button, keyFlags, winX, winY);
  if (Window* again = windowOf(window); again && again->command == CAD_CMD_PAN_GRAB && button == CAD_BUTTON_LEFT)
    again->command = 0;
}

void CadWndFeedMouseWheel(CadHandle window, int keyFlags, int winX, int winY, int delta) {
  Window* w = windowOf(window);
  if (!w) return;
  w->mouseX = winX;
  w->mouseY = winY;
  w->wheelRest = std::clamp(w->wheelRest + delta, -120 * 64, 120 * 64);
  while (w && (w->wheelRest >= 120 || w->wheelRest <= -120)) {
    const int step = w->wheelRest > 0 ? 120 : -120;
    w->wheelRest -= step;
    int answer = 0;
    if (w->drawing->onWheel) {
      const CadWheelFn fn = w->drawing->onWheel;
      const CadHandle dh = w->drawing->handle();
      answer = withIntAnswer([&] { fn(dh, keyFlags, winX, winY, step); });
      w = windowOf(window);  // the callback may have deleted the window
      if (!w) return;
    }
    if (answer == 1) continue;
    const double f = kit().zoomCoef;
    zoomAt(*w, winX, winY, step > 0 ? f : 1.0 / f);
  }
}

// ---- view ---------------------------------------------------------------------------------------

bool CadViewRect(CadHandle drawing, CadHandle window, double left, double bottom, double right, double top) {
  Window* w = windowFor(drawingOf(drawing), window);
  if (!w || !std::isfinite(left) || !std::isfinite(bottom) || !std::isfinite(right) || !std::isfinite(top)) return false;
  if (!(right > left) || !(top > bottom)) return false;
  if (w->width <= 0 || w->height <= 0) {
    w->pendingRect = true;
    w->pending[0] = left;
    w->pending[1] = bottom;
    w->pending[2] = right;
    w->pending[3] = top;
    return true;
  }
  fitRect(*w, left, bottom, right, top);
  return true;
}

double CadGetWinLeft(CadHandle drawing) {
  Window* w = windowFor(drawingOf(drawing), 0);
  return w ? w->view.left : 0;
}
double CadGetWinBottom(CadHandle drawing) {
  Window* w = windowFor(drawingOf(drawing), 0);
  return w ? bottom(*w) : 0;
}
double CadGetWinRight(CadHandle drawing) {
  Window* w = windowFor(drawingOf(drawing), 0);
  return w ? right(*w) : 0;
}
double CadGetWinTop(CadHandle drawing) {
  Window* w = windowFor(drawingOf(drawing), 0);
  return w ? w->view.top : 0;
}

bool CadGetWinRect(CadHandle drawing, double* l, double* b, double* r, double* t) {
  Window* w = windowFor(drawingOf(drawing), 0);
  if (!w) return false;
  if (l) *l = w->view.left;
  if (b) *b = bottom(*w);
  if (r) *r = right(*w);
  if (t) *t = w->view.top;
  return true;
}

double CadGetViewScale(CadHandle drawing) {
  Window* w = windowFor(drawingOf(drawing), 0);
  return w ? w->view.scale : 0;
}

bool CadCoordModelToWin(CadHandle drawing, double x, double y, double* winX, double* winY) {
  Window* w = windowFor(drawingOf(drawing), 0);
  if (!w) return false;
  if (winX) *winX = (x - w->view.left) / w->view.scale;
  if (winY) *winY = (w->view.top - y) / w->view.scale;
  return true;
}

bool CadCoordDispToWin(CadHandle drawing, double x, double y, double* winX, double* winY) {
  return CadCoordModelToWin(drawing, x, y, winX, winY);
}

bool CadCoordWinToModel(CadHandle drawing, double winX, double winY, double* x, double* y) {
  Window* w = windowFor(drawingOf(drawing), 0);
  if (!w) return false;
  double mx, my;
  winToModel(*w, winX, winY, &mx, &my);
  if (x) *x = mx;
  if (y) *y = my;
  return true;
}

void CadUpdate(CadHandle drawing) {
  if (Window* w = windowFor(drawingOf(drawing), 0)) scheduleFrame(*w);
}

void CadRegen(CadHandle drawing) {
  Drawing* d = drawingOf(drawing);
  if (!d) return;
  for (Layer& layer : d->layers) {
    layer.grid.stale = layer.grid.built;
    compactLayer(*d, layer);
  }
  CadUpdate(drawing);
}

int CadExecute(CadHandle drawing, CadHandle window, int command) {
  Drawing* d = drawingOf(drawing);
  Window* w = windowFor(d, window);
  if (!w) return 0;
  switch (command) {
    case CAD_CMD_ZOOM_EXTENTS: {
      double b[4];
      if (d->hasExtents) std::copy(std::begin(d->ext), std::end(d->ext), b);
      else if (!drawingBounds(*d, b)) return 0;
      if (!(b[2] > b[0]) || !(b[3] > b[1])) {
        // a single point or a line: show it in a square around its centre
        const double half = std::max({b[2] - b[0], b[3] - b[1], 1.0}) / 2;
        const double cx = b[0] / 2 + b[2] / 2, cy = b[1] / 2 + b[3] / 2;
        b[0] = cx - half;
        b[2] = cx + half;
        b[1] = cy - half;
        b[3] = cy + half;
      }
      return CadViewRect(drawing, 0, b[0], b[1], b[2], b[3]) ? 1 : 0;
    }
    case CAD_CMD_ZOOM_IN:
    case CAD_CMD_ZOOM_OUT: {
      if (w->width <= 0 || w->height <= 0) return 0;
      const double f = kit().zoomCoef;
      zoomAt(*w, w->width / 2.0, w->height / 2.0, command == CAD_CMD_ZOOM_IN ? f : 1.0 / f);
      return 1;
    }
    case CAD_CMD_ZOOM_WINDOW:
      w->command = CAD_CMD_ZOOM_WINDOW;
      w->zoomDragging = false;
      return 1;
    case CAD_CMD_PAN_GRAB:
      w->command = CAD_CMD_PAN_GRAB;
      w->zoomDragging = false;
      winToModel(*w, w->mouseX, w->mouseY, &w->panAnchorX, &w->panAnchorY);
      return 1;
    case CAD_CMD_PAN_LEFT:
    case CAD_CMD_PAN_RIGHT:
    case CAD_CMD_PAN_UP:
    case CAD_CMD_PAN_DOWN: {
      const Kit& k = kit();
      const double dx = k.panX * w->width * w->view.scale;
      const double dy = k.panY * w->height * w->view.scale;
      double left = w->view.left, top = w->view.top;
      if (command == CAD_CMD_PAN_LEFT) left -= dx;
      if (command == CAD_CMD_PAN_RIGHT) left += dx;
      if (command == CAD_CMD_PAN_UP) top += dy;
      if (command == CAD_CMD_PAN_DOWN) top -= dy;
      setViewKept(*w, left, top, w->view.scale);
      return 1;
    }
    case CAD_CMD_END:
      if (w->zoomDragging) scheduleFrame(*w);
      w->command = 0;
      w->zoomDragging = false;
      return 1;
    default:
      return 0;
  }
}

bool CadSetPowerOfTwoScales(CadHandle window, bool on) {
  Window* w = windowOf(window);
  if (!w) return false;
  w->powerOfTwo = on;
  if (on && w->viewSet) {
    // the current view, about its centre, at the nearest power of two
    const double s = w->view.scale, snapped = snapScale(*w, s);
    const double cx = w->view.left + w->width * s / 2, cy = w->view.top - w->height * s / 2;
    setView(*w, cx - w->width * snapped / 2, cy + w->height * snapped / 2, snapped);
  }
  return true;
}

bool CadSetViewLimits(CadHandle drawing, double left, double bottom, double right, double top) {
  Drawing* d = drawingOf(drawing);
  if (!d || !std::isfinite(left) || !std::isfinite(bottom) || !std::isfinite(right) || !std::isfinite(top)) return false;
  d->hasViewLimits = right > left && top > bottom;
  if (d->hasViewLimits) {
    d->viewLimits[0] = left;
    d->viewLimits[1] = bottom;
    d->viewLimits[2] = right;
    d->viewLimits[3] = top;
  }
  return true;
}

int CadGetCommand(CadHandle window) {
  Window* w = windowOf(window);
  return w ? w->command : 0;
}

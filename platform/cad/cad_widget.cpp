#include "platform/cad/cad_widget.h"

#include "platform/cad/cad_internal.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace tdw::cad {

CadWidget::CadWidget(QWidget* parent, CadHandle window) : QWidget(parent), window_(window) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
}

int CadWidget::kitButton(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return CAD_BUTTON_LEFT;
    case Qt::RightButton:
      return CAD_BUTTON_RIGHT;
    case Qt::MiddleButton:
      return CAD_BUTTON_MIDDLE;
    default:
      return 0;
  }
}

int CadWidget::kitButtons(Qt::MouseButtons buttons) {
  int b = 0;
  if (buttons & Qt::LeftButton) b |= CAD_BUTTON_LEFT;
  if (buttons & Qt::RightButton) b |= CAD_BUTTON_RIGHT;
  if (buttons & Qt::MiddleButton) b |= CAD_BUTTON_MIDDLE;
  return b;
}

int CadWidget::kitKeys(Qt::KeyboardModifiers modifiers) {
  int k = 0;
  if (modifiers & Qt::ShiftModifier) k |= CAD_KEY_SHIFT;
  if (modifiers & Qt::ControlModifier) k |= CAD_KEY_CTRL;
  if (modifiers & Qt::AltModifier) k |= CAD_KEY_ALT;
  return k;
}

void CadWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QImage frame = detail::windowImage(window_);
  if (frame.isNull()) {
    painter.fillRect(rect(), Qt::white);
    return;
  }
  painter.drawImage(0, 0, frame);
  // a frame of an older size: fill what it does not cover until the next frame arrives
  if (frame.width() < width()) painter.fillRect(frame.width(), 0, width() - frame.width(), height(), Qt::white);
  if (frame.height() < height())
    painter.fillRect(0, frame.height(), frame.width(), height() - frame.height(), Qt::white);
}

void CadWidget::resizeEvent(QResizeEvent* event) {
  detail::windowResized(window_, event->size().width(), event->size().height());
}

void CadWidget::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  CadWndFeedMouseDown(window_, kitButton(event->button()), kitKeys(event->modifiers()), p.x(), p.y());
}

void CadWidget::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  CadWndFeedMouseUp(window_, kitButton(event->button()), kitKeys(event->modifiers()), p.x(), p.y());
}

void CadWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  CadWndFeedMouseMove(window_, kitButtons(event->buttons()), kitKeys(event->modifiers()), p.x(), p.y());
}

void CadWidget::wheelEvent(QWheelEvent* event) {
  const QPoint p = event->position().toPoint();
  const int delta = event->angleDelta().y();
  if (delta != 0) CadWndFeedMouseWheel(window_, kitKeys(event->modifiers()), p.x(), p.y(), delta);
  event->accept();
}

void CadWidget::focusInEvent(QFocusEvent* event) {
  detail::windowFocusChanged(window_, true);
  QWidget::focusInEvent(event);
}

void CadWidget::focusOutEvent(QFocusEvent* event) {
  detail::windowFocusChanged(window_, false);
  QWidget::focusOutEvent(event);
}

}  // namespace tdw::cad

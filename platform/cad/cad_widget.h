// The Qt widget that shows a drawing-kit window: it blits the last frame and feeds the kit the
// mouse, the wheel, its size and its focus. Frames are rendered by the kit outside paintEvent.
#pragma once

#include "platform/cad/cad.h"

#include <QWidget>

namespace tdw::cad {

class CadWidget : public QWidget {
  Q_OBJECT
 public:
  CadWidget(QWidget* parent, CadHandle window);
  CadHandle window() const { return window_; }

  // Qt's buttons and modifiers in the kit's numbers.
  static int kitButton(Qt::MouseButton button);
  static int kitButtons(Qt::MouseButtons buttons);
  static int kitKeys(Qt::KeyboardModifiers modifiers);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  CadHandle window_;
};

}  // namespace tdw::cad

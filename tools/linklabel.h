// A label that acts as a link in the filter windows: hand cursor, blue and bold at rest; a press of
// the left button emits clicked. With hover highlighting the label turns red, bold and underlined
// while the mouse is over it.
#pragma once

#include <QLabel>

class TLinkLabel : public QLabel {
  Q_OBJECT
 public:
  TLinkLabel(const QString& text, QWidget* parent, bool hoverHighlight);

  // Swaps blue and red, as the mouse entering or leaving does.
  void ChangeColor();
  bool Highlighted() const { return highlighted_; }

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void applyLook();

  bool hoverHighlight_;
  bool highlighted_ = false;
};

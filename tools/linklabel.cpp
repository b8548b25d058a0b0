/*
 * Keeps the label's look tied to highlighted_: the constructor applies the resting style,
 * ChangeColor flips the flag and restyles, and entering or leaving flips it only when the flag
 * differs from the hover state, so a label already highlighted by a call stays red on entering.
 */
#include "tools/linklabel.h"

#include <QMouseEvent>

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent, bool hoverHighlight)
    : QLabel(text, parent), hoverHighlight_(hoverHighlight) {
  setCursor(Qt::PointingHandCursor);
  applyLook();
}

void TLinkLabel::ChangeColor() {
  highlighted_ = !highlighted_;
  applyLook();
}

void TLinkLabel::applyLook() {
  // A style sheet of its own, so that the skin's colours do not reach the link.
  setStyleSheet(highlighted_ ? QStringLiteral("color: #ff0000; font-weight: bold; text-decoration: underline;")
                             : QStringLiteral("color: #0000ff; font-weight: bold;"));
}

void TLinkLabel::mousePressEvent(QMouseEvent* event) {
  // A left press is accepted here and not passed to QLabel; other buttons get the base handling.
  if (event->button() == Qt::LeftButton) {
    emit clicked();
    event->accept();
    return;
  }
  QLabel::mousePressEvent(event);
}

void TLinkLabel::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  if (hoverHighlight_ && !highlighted_) ChangeColor();
}

void TLinkLabel::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  if (hoverHighlight_ && highlighted_) ChangeColor();
}

// A plain-text label that shows its whole text within its width: it wraps at the spaces as a word-wrapped
// label does, and a word wider than the line (an e-mail or web address, a long company name) wraps too,
// after an "@", ".", "/", "-" or "_" where one lies in the line, else where the line ends, instead of
// being cut at the label's edge. The height follows the lines (height for width). text() stays the text
// as set, for the copy commands and the link address.
#pragma once

#include <QLabel>
#include <QStringList>

class QFont;

namespace tdw {

class TWrapLabel : public QLabel {
 public:
  explicit TWrapLabel(QWidget* parent = nullptr);

  // The lines of `text` in `font` at `width` pixels, as this label paints them (each no wider than
  // `width` unless a single character is); joined they give the text again.
  static QStringList linesFor(const QString& text, const QFont& font, int width);
  // The lines shown at the label's present width.
  QStringList shownLines() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect textArea() const;  // the contents less the label's margin
  int heightOfLines(int lines) const;
};

}  // namespace tdw

/*
 * Wraps the text by putting a zero width space after each address separator, letting QTextLayout
 * break at spaces, at those marks or anywhere, and then stripping the marks from each line.
 * Painting, height for width and the size hints all measure through linesFor and textArea, so the
 * height asked of the layout matches the lines painted.
 */
#include "widgets/wraplabel.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>

namespace tdw {

namespace {

constexpr QChar BreakChance(0x200B);  // zero width space: a place the layout may break the line

// The text with a break chance after each character an address is read in parts by.
QString withBreakChances(const QString& text) {
  QString out;
  out.reserve(text.size() + text.size() / 4);
  for (const QChar c : text) {
    out += c;
    if (c == u'@' || c == u'.' || c == u'/' || c == u'-' || c == u'_') out += BreakChance;
  }
  return out;
}

}  // namespace

TWrapLabel::TWrapLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  QSizePolicy policy = sizePolicy();
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QStringList TWrapLabel::linesFor(const QString& text, const QFont& font, int width) {
  QStringList lines;
  if (text.isEmpty()) return lines;
  const QString broken = withBreakChances(text);
  QTextLayout layout(broken, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // A width of at least 1 keeps the layout going at zero or negative widths.
    line.setLineWidth(std::max(width, 1));
    // textStart and textLength index the marked string, so the slice is taken before the marks are
    // removed.
    lines << broken.mid(line.textStart(), line.textLength()).remove(BreakChance);
  }
  layout.endLayout();
  return lines;
}

QRect TWrapLabel::textArea() const {
  const int inset = std::max(margin(), 0);
  return contentsRect().adjusted(inset, inset, -inset, -inset);
}

QStringList TWrapLabel::shownLines() const { return linesFor(text(), font(), textArea().width()); }

int TWrapLabel::heightOfLines(int lines) const {
  // The frame and margin are the widget height less the text area height; zero lines count as one,
  // so an empty label keeps one line's height.
  return std::max(lines, 1) * fontMetrics().height() + height() - textArea().height();
}

int TWrapLabel::heightForWidth(int width) const {
  // Frame and margin take the same width at any size, so the text width is the given width less
  // what they take now.
  const int textWidth = width - (this->width() - textArea().width());
  return heightOfLines(static_cast<int>(linesFor(text(), font(), textWidth).size()));
}

QSize TWrapLabel::sizeHint() const {
  // On one line, as wide as the text; the layout gives less and the height follows.
  return {fontMetrics().horizontalAdvance(text()) + width() - textArea().width(), heightOfLines(1)};
}

QSize TWrapLabel::minimumSizeHint() const { return {0, heightOfLines(1)}; }

void TWrapLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = textArea();
  const QStringList lines = linesFor(text(), font(), area.width());
  const int lineHeight = fontMetrics().height();
  const int total = static_cast<int>(lines.size()) * lineHeight;
  int y = area.top();
  // The block is offset only when it is shorter than the area; a taller block starts at the top.
  if (alignment() & Qt::AlignVCenter) y += std::max(0, (area.height() - total) / 2);
  if (alignment() & Qt::AlignBottom) y += std::max(0, area.height() - total);
  for (const QString& line : lines) {
    // Each line is drawn on its own as a single line, always left-aligned, so the style does not
    // wrap it again.
    style()->drawItemText(&painter, QRect(area.left(), y, area.width(), lineHeight),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, palette(), isEnabled(), line,
                          foregroundRole());
    y += lineHeight;
  }
}

}  // namespace tdw

/*
 * Walks every descendant of a window that is visible to it and collects one line for each caption
 * narrower than it needs: buttons and the button part of menu buttons, plain labels that do not
 * wrap, group-box titles and header sections. Then each listed view column is checked against its
 * size hint. Each widget takes only the first branch it matches, and report() is the one place
 * that compares width with need and formats the line.
 */
#include "support/cuttexts.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QWidget>

#include <algorithm>

namespace tdw::test {

namespace {

QString nameOf(const QWidget& w) {
  // Falls back to the class name, such as QLabel, when no object name is set.
  return w.objectName().isEmpty() ? QString::fromLatin1(w.metaObject()->className()) : w.objectName();
}

// Equal width and need counts as fitting; width 80 against need 95 for "Save" on okButton gives
// okButton: "Save" (80 < 95).
void report(QStringList& out, const QWidget& w, const QString& text, int width, int needed) {
  if (width < needed)
    out << QStringLiteral("%1: \"%2\" (%3 < %4)").arg(nameOf(w), text).arg(width).arg(needed);
}

int widestLine(const QFontMetrics& metrics, const QString& text) {
  int widest = 0;
  // Multi-line text needs only its longest line's width; an empty text yields 0.
  for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, metrics.horizontalAdvance(line));
  return widest;
}

void checkHeader(QStringList& out, const QHeaderView& header) {
  const int last = header.count() - 1;
  for (int i = 0; i <= last; ++i) {
    // Hidden sections are skipped, as is the section at the last visual position when the header
    // stretches it; visualIndex means a moved column is judged where it shows.
    if (header.isSectionHidden(i) || (header.stretchLastSection() && header.visualIndex(i) == last)) continue;
    const QString text = header.model() ? header.model()->headerData(i, header.orientation()).toString() : QString();
    if (!text.isEmpty()) report(out, header, text, header.sectionSize(i), header.sectionSizeHint(i));
  }
}

// A menu button's caption lies in its button part, beside the arrow part: the part must hold it.
void checkMenuButton(QStringList& out, const QToolButton& button) {
  if (button.popupMode() != QToolButton::MenuButtonPopup || button.text().isEmpty()) return;
  QStyleOptionToolButton option;
  option.initFrom(&button);
  option.text = button.text();
  option.toolButtonStyle = button.toolButtonStyle();
  option.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
  option.features = QStyleOptionToolButton::MenuButtonPopup | QStyleOptionToolButton::HasMenu;
  const QRect part = button.style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButton, &button);
  const QRect caption = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
  // Room is the narrower of the button part and the style's caption rect; an invalid or zero-width
  // caption rect leaves the part width alone.
  const int room = std::min(part.width(), caption.isValid() && caption.width() > 0 ? caption.width() : part.width());
  report(out, button, button.text(), room, button.fontMetrics().horizontalAdvance(button.text()) + 4);
}

int columnWidth(const QAbstractItemView& view, int column) {
  if (const auto* tree = qobject_cast<const QTreeView*>(&view)) return tree->columnWidth(column);
  if (const auto* table = qobject_cast<const QTableView*>(&view)) return table->columnWidth(column);
  // Other views have no width per column, so the whole view width is used.
  return view.width();
}

}  // namespace

QStringList CutTexts(const QWidget& window, const WholeColumns& wholeColumns) {
  QStringList out;
  for (const QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&window)) continue;
    if (const auto* button = qobject_cast<const QAbstractButton*>(w); button && !button->text().isEmpty()) {
      report(out, *button, button->text(), button->width(), button->sizeHint().width());
      if (const auto* tool = qobject_cast<const QToolButton*>(button)) checkMenuButton(out, *tool);
    } else if (const auto* label = qobject_cast<const QLabel*>(w);
               label && !label->wordWrap() && !label->text().isEmpty() && label->textFormat() != Qt::RichText &&
               !Qt::mightBeRichText(label->text())) {
      // Available width is the contents rect less the margin on both sides and the indent.
      report(out, *label, label->text(), label->contentsRect().width() - 2 * label->margin() - label->indent(),
             widestLine(label->fontMetrics(), label->text()));
    } else if (const auto* group = qobject_cast<const QGroupBox*>(w); group && !group->title().isEmpty()) {
      report(out, *group, group->title(), group->width(), group->fontMetrics().horizontalAdvance(group->title()) + 16);
    } else if (const auto* header = qobject_cast<const QHeaderView*>(w)) {
      checkHeader(out, *header);
    }
  }
  for (const auto& [view, column] : wholeColumns) {
    if (!view->isVisibleTo(&window)) continue;
    // Need is the view's size hint for the column, taken from its items.
    report(out, *view, QStringLiteral("column %1").arg(column), columnWidth(*view, column), view->sizeHintForColumn(column));
  }
  return out;
}

}  // namespace tdw::test

#include "widgets/columnwidth.h"

#include <QDate>
#include <QDateTime>
#include <QFontMetrics>
#include <QTime>
#include <QTimeZone>
#include <QWidget>

#include <algorithm>

namespace tdw {

namespace {

// The item margins of a list and the header padding of the widest skin, both sides.
constexpr int kTextMargins = 16;

}  // namespace

int ColumnWidthFor(const QWidget& list, const QStringList& texts, int designWidth) {
  QFont bold = list.font();
  bold.setBold(true);  // a skin may set the header captions in bold
  const QFontMetrics plain(list.font()), strong(bold);
  int widest = 0;
  for (const QString& text : texts)
    widest = std::max({widest, plain.horizontalAdvance(text), strong.horizontalAdvance(text)});
  return std::max(designWidth, widest + kTextMargins);
}

QStringList TimeTextsOfAYear(const std::function<QString(std::int64_t)>& format) {
  QStringList texts;
  for (int month = 1; month <= 12; ++month)
    texts << format(QDateTime(QDate(2026, month, 28), QTime(22, 58), QTimeZone::utc()).toSecsSinceEpoch());
  return texts;
}

}  // namespace tdw

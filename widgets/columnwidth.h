// Widths of list columns that hold their texts whole: a time column is as wide as the widest time its
// format gives, whatever the font and the skin's padding, so that no time is cut by its column.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QWidget;

namespace tdw {

// The width a column of `list` needs so that none of `texts` is cut: the widest in the list's font,
// with room for the item's margins and any skin's header padding; never below `designWidth`.
int ColumnWidthFor(const QWidget& list, const QStringList& texts, int designWidth);

// One time text of each month (late on the 28th, when the hour and the day have two digits), by
// `format`, which turns Unix seconds into its text: among them is the widest text of the format.
QStringList TimeTextsOfAYear(const std::function<QString(std::int64_t)>& format);

}  // namespace tdw

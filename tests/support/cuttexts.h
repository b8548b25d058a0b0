// The texts a window cuts: captions of buttons, labels, group boxes and list headers that are narrower
// than their text, and the items of named list columns narrower than their widest item. A window is
// checked as laid out (shown, at the size under test); hidden widgets are passed over.
#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class QAbstractItemView;
class QWidget;

namespace tdw::test {

// List columns whose items must show whole (time columns, numbers): the view and its column.
using WholeColumns = std::vector<std::pair<const QAbstractItemView*, int>>;

// One line per cut text: "objectName: text (width < needed)".
QStringList CutTexts(const QWidget& window, const WholeColumns& wholeColumns = {});

}  // namespace tdw::test

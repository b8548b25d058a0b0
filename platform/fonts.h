// The one place that turns the font names of the forms and drawings ("Tahoma", "MS Sans Serif",
// "Arial", "Courier New", ...) into the DejaVu families that fonts-dejavu-core installs, so texts
// look the same on every machine.
#pragma once

#include <QFont>
#include <QString>

namespace tdw {

// "DejaVu Sans", "DejaVu Sans Mono" or "DejaVu Serif" for a name (compared without regard to case);
// unknown names give "DejaVu Sans".
QString fontFamily(const QString& name);

// A font of the mapped family in points.
QFont makeFont(const QString& name, int pointSize, bool bold = false, bool italic = false);

// A font of the mapped family by a Windows font height: a negative height is the character height
// in pixels, a positive one the cell height (character plus internal leading).
QFont makeFontByHeight(const QString& name, int height, bool bold = false, bool italic = false);

}  // namespace tdw

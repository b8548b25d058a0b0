// Format texts that come from language files ("%d vessels selected") are filled in here and never
// by a printf-family function: a translator's stray "%n" or "%s%s" must not reach memory.
#pragma once

#include <QString>
#include <QStringList>

namespace tdw {

// Replaces each %s, %d and %u (either case) of `format`, left to right, by the next text of `args`;
// "%%" becomes "%". A placeholder without an argument left becomes empty text, arguments left over
// are ignored, and any other "%" sequence ("%n", "%1", "%5.2f", a "%" at the end) stays as written.
// Arguments are inserted as they are: a "%s" inside an argument is not replaced again.
QString FormatChecked(const QString& format, const QStringList& args);

}  // namespace tdw

// Format texts that come from language files ("%d vessels selected") are filled in here and never
// by a printf-family function: a translator's stray "%n" or "%s%s" must not reach memory.
#pragma once

#include <QString>
#include <QStringList>

namespace tdw {

// Replaces each %s, %d and %u (either case) of `format`, left to right, by the next text of `args`,
// and each %1 to %9 by the text of that number (the language files' own form); "%%" becomes "%". A
// %s, %d or %u without an argument left becomes empty text, a %1 to %9 without its argument stays as
// written, arguments left over are ignored, and any other "%" sequence ("%n", "%0", "%5.2f" with
// fewer than five arguments, a "%" at the end) stays as written. Arguments are inserted as they
// are: a placeholder inside an argument is not replaced again.
QString FormatChecked(const QString& format, const QStringList& args);

}  // namespace tdw

#include "platform/checkedformat.h"

namespace tdw {

QString FormatChecked(const QString& format, const QStringList& args) {
  QString out;
  out.reserve(format.size() + 16);
  qsizetype next = 0;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format.at(i);
    if (c != QLatin1Char('%') || i + 1 >= format.size()) {
      out += c;
      continue;
    }
    const QChar kind = format.at(i + 1).toLower();
    if (format.at(i + 1) == QLatin1Char('%')) {
      out += QLatin1Char('%');
      ++i;
    } else if (kind == QLatin1Char('s') || kind == QLatin1Char('d') || kind == QLatin1Char('u')) {
      if (next < args.size()) out += args.at(next);
      ++next;
      ++i;
    } else if (const char16_t digit = format.at(i + 1).unicode();
               digit >= u'1' && digit <= u'9' && digit - u'1' < args.size()) {
      out += args.at(digit - u'1');
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace tdw

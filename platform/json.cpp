#include "platform/json.h"

std::string JsonQuoteWide(const QString& text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size()) + 2);
  out += '"';
  for (const QChar qc : text) {
    const char16_t c = qc.unicode();
    switch (c) {
      case u'\b': out += "\\b"; break;
      case u'\t': out += "\\t"; break;
      case u'\n': out += "\\n"; break;
      case u'\f': out += "\\f"; break;
      case u'\r': out += "\\r"; break;
      case u'"': out += "\\\""; break;
      case u'/': out += "\\/"; break;
      case u'\\': out += "\\\\"; break;
      default:
        if (c >= 32 && c <= 127) {
          out += static_cast<char>(c);
        } else {
          out += "\\u";
          out += hex[(c >> 12) & 15];
          out += hex[(c >> 8) & 15];
          out += hex[(c >> 4) & 15];
          out += hex[c & 15];
        }
    }
  }
  out += '"';
  return out;
}

cJSON* JsonWideString(const QString& text) { return cJSON_CreateRaw(JsonQuoteWide(text).c_str()); }

#include "platform/textformat.h"

#include <QLocale>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>

namespace tdw {

namespace {

std::atomic<char16_t> g_decimalSeparator{0};  // 0 = not captured yet

QString withUserSeparator(std::string_view machine) {
  QString text = QString::fromLatin1(machine.data(), static_cast<qsizetype>(machine.size()));
  const QChar sep = userDecimalSeparator();
  if (sep != QLatin1Char('.')) text.replace(QLatin1Char('.'), sep);
  return text;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

QChar userDecimalSeparator() {
  char16_t sep = g_decimalSeparator.load(std::memory_order_acquire);
  if (sep == 0) {
    const QString point = QLocale::system().decimalPoint();
    char16_t captured = point.isEmpty() ? u'.' : point.front().unicode();
    // A concurrent first use may have captured already; the first one wins.
    char16_t expected = 0;
    if (!g_decimalSeparator.compare_exchange_strong(expected, captured, std::memory_order_acq_rel)) {
      captured = expected;
    }
    sep = captured;
  }
  return QChar(sep);
}

void setUserDecimalSeparator(QChar separator) {
  g_decimalSeparator.store(separator.isNull() ? u'.' : separator.unicode(), std::memory_order_release);
}

QString formatGeneral(double value) {
  if (value == 0) return QStringLiteral("0");  // also for -0
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  return withUserSeparator(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

QString formatFixed(double value, int decimals, int maxSignificant) {
  decimals = std::clamp(decimals, 0, 40);
  maxSignificant = std::clamp(maxSignificant, 1, 17);
  if (!std::isfinite(value)) return formatGeneral(value);

  // The decimal exponent after rounding to maxSignificant digits tells where the last kept digit is.
  char buf[512];
  int kept = decimals;
  if (value != 0) {
    const auto r =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, maxSignificant - 1);
    const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
    std::size_t e = sci.find('e') + 1;
    if (e < sci.size() && sci[e] == '+') ++e;
    int exponent = 0;
    std::from_chars(sci.data() + e, sci.data() + sci.size(), exponent);
    kept = std::min(decimals, std::max(0, maxSignificant - 1 - exponent));
  }
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, kept);
  std::string text(buf, r.ptr);
  if (kept < decimals) {
    if (kept == 0) text += '.';
    text.append(static_cast<std::size_t>(decimals - kept), '0');
  }
  if (text.front() == '-' && text.find_first_of("123456789") == std::string::npos) text.erase(0, 1);
  return withUserSeparator(text);
}

std::string machineNumber(double value) {
  if (value == 0) return "0";
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

bool parseMachineNumber(std::string_view text, double& out) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return false;
  }
  if (text.empty()) return false;
  double value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(value)) return false;
  out = value;
  return true;
}

std::optional<std::int32_t> parseWholeNumber(const QString& text) {
  const QByteArray bytes = text.trimmed().toLatin1();
  const char* first = bytes.constData();
  const char* last = first + bytes.size();
  const bool plus = first != last && *first == '+';
  if (plus) ++first;  // from_chars takes "-" but not "+"
  if (first == last || (*first == '-' && plus) || (*first != '-' && (*first < '0' || *first > '9'))) {
    return std::nullopt;
  }
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last) return std::nullopt;
  return value;
}

bool parseUserNumber(const QString& text, double& out) {
  QString t = text.trimmed();
  const QChar sep = userDecimalSeparator();
  if (sep != QLatin1Char('.')) t.replace(sep, QLatin1Char('.'));
  for (QChar c : t) {
    if (c.unicode() > 0x7f) return false;
  }
  const QByteArray bytes = t.toLatin1();
  return parseMachineNumber(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), out);
}

// ---------------------------------------------------------------------------------------------
// FormatDateTime

namespace {

struct Fields {
  int year = 0, month = 0, day = 0, dayOfWeek = -1;  // dayOfWeek 0 = Sunday
  int hour = 0, minute = 0, second = 0, msec = 0;
};

void appendNumber(QString& out, int value, int width) {
  const QString digits = QString::number(value);
  if (digits.size() < width) out += QString(width - digits.size(), QLatin1Char('0'));
  out += digits;
}

void appendAscii(QString& out, std::string_view text) {
  out += QLatin1String(text.data(), static_cast<qsizetype>(text.size()));
}

template <std::size_t N>
void appendName(QString& out, const std::array<std::string_view, N>& names, int index) {
  if (index >= 0 && static_cast<std::size_t>(index) < N) appendAscii(out, names[static_cast<std::size_t>(index)]);
}

bool startsWithNoCase(QStringView text, qsizetype at, QLatin1String what) {
  return text.size() - at >= what.size() &&
         text.mid(at, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

// True when an am/pm marker follows `from` outside quoted text: the hour before it is a 12-hour one.
bool twelveHourAhead(QStringView p, qsizetype from) {
  for (qsizetype i = from; i < p.size(); ++i) {
    const QChar c = p[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      const qsizetype close = p.indexOf(c, i + 1);
      if (close < 0) return false;
      i = close;
    } else if (c == QLatin1Char('a') || c == QLatin1Char('A')) {
      if (startsWithNoCase(p, i, QLatin1String("am/pm")) || startsWithNoCase(p, i, QLatin1String("a/p")) ||
          startsWithNoCase(p, i, QLatin1String("ampm"))) {
        return true;
      }
    }
  }
  return false;
}

void formatInto(QString& out, QStringView p, const Fields& f, const FormatSettings& fs, int depth);

void formatNested(QString& out, std::string_view pattern, const Fields& f, const FormatSettings& fs, int depth) {
  if (depth >= 3) return;  // a settings record whose formats refer to each other cannot loop
  const QString nested = QString::fromLatin1(pattern.data(), static_cast<qsizetype>(pattern.size()));
  formatInto(out, nested, f, fs, depth + 1);
}

void formatInto(QString& out, QStringView p, const Fields& f, const FormatSettings& fs, int depth) {
  char16_t lastToken = 0;
  qsizetype i = 0;
  while (i < p.size()) {
    const QChar c = p[i];
    const char16_t up = c.toUpper().unicode();

    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      qsizetype close = p.indexOf(c, i + 1);
      if (close < 0) close = p.size();
      out += p.mid(i + 1, close - i - 1);
      i = close + 1;
      continue;
    }
    if (up == u'A') {
      const bool pm = f.hour >= 12;
      if (startsWithNoCase(p, i, QLatin1String("am/pm"))) {
        const QStringView marker = p.mid(i + (pm ? 3 : 0), 2);
        out += marker;
        i += 5;
      } else if (startsWithNoCase(p, i, QLatin1String("a/p"))) {
        out += p[i + (pm ? 2 : 0)];
        i += 3;
      } else if (startsWithNoCase(p, i, QLatin1String("ampm"))) {
        appendAscii(out, pm ? fs.timePMString : fs.timeAMString);
        i += 4;
      } else {
        out += c;
        ++i;
      }
      continue;
    }
    if (c == QLatin1Char('/')) {
      out += QLatin1Char(fs.dateSeparator);
      ++i;
      continue;
    }
    if (c == QLatin1Char(':')) {
      out += QLatin1Char(fs.timeSeparator);
      ++i;
      continue;
    }
    if (up != u'D' && up != u'M' && up != u'Y' && up != u'H' && up != u'N' && up != u'S' && up != u'Z' &&
        up != u'T' && up != u'C') {
      out += c;
      ++i;
      continue;
    }

    qsizetype count = 1;
    while (i + count < p.size() && p[i + count].toUpper().unicode() == up) ++count;
    if (up == u'C') count = 1;  // each c stands alone
    switch (up) {
      case u'D':
        if (count <= 2) appendNumber(out, f.day, static_cast<int>(count));
        else if (count == 3) appendName(out, fs.shortDayNames, f.dayOfWeek);
        else if (count == 4) appendName(out, fs.longDayNames, f.dayOfWeek);
        else if (count == 5) formatNested(out, fs.shortDateFormat, f, fs, depth);
        else formatNested(out, fs.longDateFormat, f, fs, depth);
        break;
      case u'M':
        if (lastToken == u'H' && count <= 2) appendNumber(out, f.minute, static_cast<int>(count));
        else if (count <= 2) appendNumber(out, f.month, static_cast<int>(count));
        else if (count == 3) appendName(out, fs.shortMonthNames, f.month - 1);
        else appendName(out, fs.longMonthNames, f.month - 1);
        break;
      case u'Y':
        if (count <= 2) appendNumber(out, f.year % 100, 2);
        else appendNumber(out, f.year, 4);
        break;
      case u'H': {
        int hour = f.hour;
        if (twelveHourAhead(p, i + count)) {
          hour %= 12;
          if (hour == 0) hour = 12;
        }
        appendNumber(out, hour, count >= 2 ? 2 : 1);
        break;
      }
      case u'N':
        appendNumber(out, f.minute, count >= 2 ? 2 : 1);
        break;
      case u'S':
        appendNumber(out, f.second, count >= 2 ? 2 : 1);
        break;
      case u'Z':
        appendNumber(out, f.msec, count >= 3 ? 3 : 1);
        break;
      case u'T':
        formatNested(out, count == 1 ? fs.shortTimeFormat : fs.longTimeFormat, f, fs, depth);
        break;
      case u'C':
        formatNested(out, fs.shortDateFormat, f, fs, depth);
        if (f.hour != 0 || f.minute != 0 || f.second != 0 || f.msec != 0) {
          out += QLatin1Char(' ');
          formatNested(out, fs.longTimeFormat, f, fs, depth);
        }
        break;
      default:
        break;
    }
    lastToken = up;
    i += count;
  }
}

}  // namespace

QString FormatDateTime(const QString& pattern, QDate date, QTime time, const FormatSettings& settings) {
  Fields f;
  if (date.isValid()) {
    f.year = date.year();
    f.month = date.month();
    f.day = date.day();
    f.dayOfWeek = date.dayOfWeek() % 7;
  }
  if (time.isValid()) {
    f.hour = time.hour();
    f.minute = time.minute();
    f.second = time.second();
    f.msec = time.msec();
  }
  QString out;
  formatInto(out, pattern, f, settings, 0);
  return out;
}

QString FormatDateTime(const QString& pattern, const QDateTime& dateTime, const FormatSettings& settings) {
  return FormatDateTime(pattern, dateTime.date(), dateTime.time(), settings);
}

}  // namespace tdw

// Number and date texts.
//
// Two kinds of number text exist in the program:
//  - texts shown to the user (formatGeneral, formatFixed): the user's decimal separator, captured once;
//  - machine texts (ini values, URLs, KML, JSON): always '.', never the locale (machineNumber,
//    parseMachineNumber), built on std::to_chars / std::from_chars.
// Dates shown to the user never follow the system locale: they go through FormatDateTime with the
// fixed English settings `englishFormat`.
#pragma once

#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tdw {

// The user's decimal separator. Taken from the system locale on first use (once per process), or
// the value given to setUserDecimalSeparator. Safe to call from any thread.
QChar userDecimalSeparator();
// Replaces the captured separator (tests; a settings dialog could use it too).
void setUserDecimalSeparator(QChar separator);

// Up to 15 significant digits, no trailing zeros, with the user's decimal separator:
// 1.2 -> "1.2", 1200 -> "1200", 0.1 + 0.2 -> "0.3", 1e20 -> "1e+20".
QString formatGeneral(double value);

// Fixed notation with `decimals` decimals, rounded once at whichever comes first: the last decimal
// or the `maxSignificant`-th significant digit; the decimals beyond that digit are shown as zeros.
// formatFixed(123.456789, 5, 7) -> "123.45680", formatFixed(10.999999, 5, 7) -> "11.00000".
// Integer digits are never dropped, even when there are more of them than maxSignificant.
QString formatFixed(double value, int decimals, int maxSignificant);

// Shortest text that reads back to the same double, '.' as separator ("0.1", "1e+20", "-3.25").
std::string machineNumber(double value);

// Reads a machine number: optional blanks around, optional sign, '.' as separator, the whole text a
// number, finite. On failure returns false and leaves `out` unchanged.
bool parseMachineNumber(std::string_view text, double& out);

// Reads a whole number the user typed: blanks around it removed, an optional "+" or "-", then decimal
// digits only, within 32 bits. Nothing for anything else ("", "8.5", "0x1F", "+-5", "1e3").
std::optional<std::int32_t> parseWholeNumber(const QString& text);

// Reads a number the user typed: as parseMachineNumber, but the user's decimal separator is taken as
// well as '.'. No thousands separators.
bool parseUserNumber(const QString& text, double& out);

// A number and date format record. Names are ASCII, so the record is a compile-time constant and
// needs no initialisation order between translation units. Day arrays start with Sunday.
struct FormatSettings {
  char decimalSeparator;
  char thousandSeparator;
  char dateSeparator;
  char timeSeparator;
  std::string_view shortDateFormat;  // in FormatDateTime's own pattern language
  std::string_view longDateFormat;
  std::string_view shortTimeFormat;
  std::string_view longTimeFormat;
  std::string_view timeAMString;
  std::string_view timePMString;
  std::array<std::string_view, 12> shortMonthNames;
  std::array<std::string_view, 12> longMonthNames;
  std::array<std::string_view, 7> shortDayNames;
  std::array<std::string_view, 7> longDayNames;
};

// English (United States) number and date format.
inline constexpr FormatSettings englishFormat{
    '.', ',', '/', ':',
    "m/d/yyyy", "dddd, mmmm d, yyyy", "h:nn AMPM", "h:nn:ss AMPM", "AM", "PM",
    {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
    {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
     "November", "December"},
    {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
    {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}};

// Formats the calendar fields of a date and time by a pattern. Letters are case-insensitive:
//   d, dd        day of month (1-31 / 01-31)      ddd, dddd   short / long day name
//   ddddd        the short date format            dddddd      the long date format
//   m, mm        month (1-12 / 01-12), or the minute when the last date/time letter before it was h
//   mmm, mmmm    short / long month name
//   yy           two-digit year                   yyy, yyyy   four-digit year
//   h, hh        hour (0-23 / 00-23; 1-12 with am/pm, a/p or ampm later in the pattern)
//   n, nn        minute                           s, ss       second
//   z, zzz       milliseconds (0-999 / 000-999)   t, tt       short / long time format
//   c            short date, then the long time unless the time is exactly midnight
//   am/pm, a/p   "am"/"pm" or "a"/"p", in the letter case of the pattern
//   ampm         the AM/PM texts of the settings
//   /            the date separator               :           the time separator
//   '...' "..."  literal text
// Every other character stands for itself. The QDateTime overload formats dt.date() and dt.time()
// as they stand, without any time-zone conversion; an invalid date formats as zeros and empty names.
QString FormatDateTime(const QString& pattern, QDate date, QTime time,
                       const FormatSettings& settings = englishFormat);
QString FormatDateTime(const QString& pattern, const QDateTime& dateTime,
                       const FormatSettings& settings = englishFormat);

}  // namespace tdw

#include "platform/textformat.h"

#include <QLocale>
#include <gtest/gtest.h>

#include "support/qt_printers.h"

#include <cmath>
#include <limits>
#include <random>

namespace {

// Every test starts with '.' and leaves the separator as it found it.
class TextFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = tdw::userDecimalSeparator();
    tdw::setUserDecimalSeparator(QLatin1Char('.'));
  }
  void TearDown() override { tdw::setUserDecimalSeparator(saved_); }
  QChar saved_;
};

TEST_F(TextFormat, GeneralKeepsFifteenSignificantDigitsWithoutTrailingZeros) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.2, "1.2"},
      {1200, "1200"},
      {12.3, "12.3"},
      {0.1 + 0.2, "0.3"},  // 0.30000000000000004 has more than 15 digits
      {-2.5, "-2.5"},
      {123456789012345.0, "123456789012345"},
      {1234567890123456.0, "1.23456789012346e+15"},
      {1e20, "1e+20"},
      {0.0001, "0.0001"},
      {1.0 / 3.0, "0.333333333333333"},
  };
  for (const auto& c : cases) EXPECT_EQ(tdw::formatGeneral(c.value), QString::fromLatin1(c.text)) << c.value;
}

TEST_F(TextFormat, FixedRoundsOnceAtDecimalsOrSignificantDigits) {
  const struct {
    double value;
    int decimals, significant;
    const char* text;
  } cases[] = {
      // degrees: five decimals, seven significant digits
      {123.456789, 5, 7, "123.45680"},
      {12.5, 5, 7, "12.50000"},
      {10.999999, 5, 7, "11.00000"},
      {10.99999, 5, 7, "10.99999"},
      {0.123456789, 5, 7, "0.12346"},
      {179.9999999, 5, 7, "180.00000"},
      // minutes: three decimals, five significant digits
      {30.0, 3, 5, "30.000"},
      {7.5, 3, 5, "7.500"},
      {59.99951, 3, 5, "60.000"},
      {12.34567, 3, 5, "12.346"},
      // seconds: one decimal, three significant digits
      {0.0, 1, 3, "0.0"},
      {7.3, 1, 3, "7.3"},
      {59.9, 1, 3, "59.9"},
      {123.45, 1, 3, "123.0"},
      // more integer digits than significant ones keep every integer digit
      {1234567.8, 1, 3, "1234568.0"},
      // no decimals, negatives, negative zero
      {2.5001, 0, 5, "3"},
      {-12.5, 3, 5, "-12.500"},
      {-0.00001, 2, 5, "0.00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tdw::formatFixed(c.value, c.decimals, c.significant), QString::fromLatin1(c.text))
        << c.value << " " << c.decimals << "/" << c.significant;
  }
}

TEST_F(TextFormat, UserSeparatorAppliesToShownNumbersOnly) {
  tdw::setUserDecimalSeparator(QLatin1Char(','));
  EXPECT_EQ(tdw::userDecimalSeparator(), QLatin1Char(','));
  EXPECT_EQ(tdw::formatGeneral(1.25), QStringLiteral("1,25"));
  EXPECT_EQ(tdw::formatFixed(123.456789, 5, 7), QStringLiteral("123,45680"));
  EXPECT_EQ(tdw::machineNumber(1.25), "1.25");

  double v = 0;
  EXPECT_TRUE(tdw::parseUserNumber(QStringLiteral(" 12,5 "), v));
  EXPECT_DOUBLE_EQ(v, 12.5);
  EXPECT_TRUE(tdw::parseUserNumber(QStringLiteral("12.75"), v));  // '.' is always understood
  EXPECT_DOUBLE_EQ(v, 12.75);
  EXPECT_FALSE(tdw::parseUserNumber(QStringLiteral("1.234,5"), v));  // no thousands separators
  EXPECT_FALSE(tdw::parseUserNumber(QStringLiteral("12,5 kn"), v));
  EXPECT_DOUBLE_EQ(v, 12.75);
}

TEST_F(TextFormat, MachineNumbersReadBackExactly) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> dist(-1e6, 1e6);
  for (int i = 0; i < 2000; ++i) {
    const double x = i % 2 ? dist(rng) : std::ldexp(dist(rng), (i % 600) - 300);
    double back = 0;
    ASSERT_TRUE(tdw::parseMachineNumber(tdw::machineNumber(x), back)) << tdw::machineNumber(x);
    EXPECT_EQ(back, x) << tdw::machineNumber(x);
  }
  EXPECT_EQ(tdw::machineNumber(0.1), "0.1");
  EXPECT_EQ(tdw::machineNumber(-0.0), "0");
  EXPECT_EQ(tdw::machineNumber(60), "60");
}

TEST_F(TextFormat, MachineNumberParsing) {
  const struct {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"42", true, 42},       {" -3.5\t", true, -3.5}, {"+7", true, 7},     {"1e3", true, 1000},
      {".5", true, 0.5},      {"", false, 0},          {"  ", false, 0},    {"1,5", false, 0},
      {"12abc", false, 0},    {"+-1", false, 0},       {"inf", false, 0},   {"nan", false, 0},
      {"1e999", false, 0},    {"0x10", false, 0},      {"- 1", false, 0},
  };
  for (const auto& c : cases) {
    double v = -99;
    EXPECT_EQ(tdw::parseMachineNumber(c.text, v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : -99) << c.text;
  }
}

TEST(WholeNumberParsing, TypedWholeNumbersWithin32Bits) {
  const struct {
    const char* text;
    std::optional<std::int32_t> value;
  } cases[] = {
      {"42", 42},          {" -5 ", -5},         {"+7", 7},           {"\t0\n", 0},
      {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}, {"2147483648", std::nullopt},
      {"", std::nullopt},  {"   ", std::nullopt}, {"8.5", std::nullopt}, {"1e3", std::nullopt},
      {"0x1F", std::nullopt}, {"+-5", std::nullopt}, {"++5", std::nullopt}, {"- 5", std::nullopt},
      {"5 m", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(tdw::parseWholeNumber(QString::fromLatin1(c.text)), c.value) << c.text;
  EXPECT_EQ(tdw::parseWholeNumber(QString::fromUtf8("\u0665")), std::nullopt);  // an Arabic-Indic digit
}

TEST(FormatDateTimeTest, PatternsOfTheProgram) {
  const QDate date(2024, 3, 5);  // a Tuesday
  const QTime time(14, 7, 9, 45);
  const struct {
    const char* pattern;
    const char* text;
  } cases[] = {
      {"dd-mmm-yyyy hh:nn:ss", "05-Mar-2024 14:07:09"},
      {"dd-mmm-yyyy hh:nn", "05-Mar-2024 14:07"},
      {"dd-mmm-yyyy hh:mm", "05-Mar-2024 14:07"},  // m right after h is the minute
      {"ddd mmm dd yyyy hh:nn", "Tue Mar 05 2024 14:07"},
      {"dd mmm yyyy hh:nn", "05 Mar 2024 14:07"},
      {"-yyymmdd", "-20240305"},
      {"-yyymmddhhnn", "-202403051407"},
      {"yyyymmddhhnn", "202403051407"},
      {"hh:nn", "14:07"},
      {"d/m/yy", "5/3/24"},
      {"dddd, mmmm d", "Tuesday, March 5"},
      {"hh dd mm", "14 05 03"},  // a day letter between makes mm the month again
      {"HH:NN:SS.zzz", "14:07:09.045"},
      {"s.z", "9.45"},
      {"h:nn am/pm", "2:07 pm"},
      {"h:nn AM/PM", "2:07 PM"},
      {"hh a/p", "02 p"},
      {"h ampm", "2 PM"},
      {"'dd' dd \"at\" hh", "dd 05 at 14"},
      {"c", "3/5/2024 2:07:09 PM"},
      {"ddddd", "3/5/2024"},
      {"t", "2:07 PM"},
      {"x[dd]", "x[05]"},
      {"'open", "open"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tdw::FormatDateTime(QString::fromLatin1(c.pattern), date, time), QString::fromLatin1(c.text))
        << c.pattern;
  }
}

TEST(FormatDateTimeTest, EdgesOfTheCalendar) {
  const QDate newYear(2001, 1, 1);  // a Monday
  EXPECT_EQ(tdw::FormatDateTime("ddd dd-mmm-yyyy hh:nn:ss", newYear, QTime(0, 0, 0)),
            QStringLiteral("Mon 01-Jan-2001 00:00:00"));
  EXPECT_EQ(tdw::FormatDateTime("h am/pm", newYear, QTime(0, 30)), QStringLiteral("12 am"));
  EXPECT_EQ(tdw::FormatDateTime("h am/pm", newYear, QTime(12, 0)), QStringLiteral("12 pm"));
  EXPECT_EQ(tdw::FormatDateTime("c", QDate(1999, 12, 31), QTime(0, 0)), QStringLiteral("12/31/1999"));
  EXPECT_EQ(tdw::FormatDateTime("ddd dd-mmm-yyyy", QDate(2023, 12, 31), QTime()),
            QStringLiteral("Sun 31-Dec-2023"));
  // No time-zone conversion: the fields are formatted as they stand.
  const QDateTime utc(QDate(2024, 7, 1), QTime(23, 59, 59), Qt::UTC);
  EXPECT_EQ(tdw::FormatDateTime("dd-mmm-yyyy hh:nn:ss", utc), QStringLiteral("01-Jul-2024 23:59:59"));
  // An invalid date gives zeros and empty names, never a crash.
  EXPECT_EQ(tdw::FormatDateTime("ddd dd-mmm-yyyy hh:nn", QDateTime()), QStringLiteral(" 00--0000 00:00"));
}

TEST(FormatDateTimeTest, SelfReferringSettingsDoNotLoop) {
  tdw::FormatSettings looping = tdw::englishFormat;
  looping.shortDateFormat = "c";
  looping.longTimeFormat = "t";
  looping.shortTimeFormat = "tt";
  EXPECT_EQ(tdw::FormatDateTime("c", QDate(2024, 3, 5), QTime(1, 2, 3)), QStringLiteral("3/5/2024 1:02:03 AM"));
  // Ends, with a bounded text, although every format names another.
  EXPECT_LT(tdw::FormatDateTime("c", QDate(2024, 3, 5), QTime(1, 2, 3), looping).size(), 100);
}

TEST(FormatDateTimeTest, EnglishNamesAreFixed) {
  for (int m = 1; m <= 12; ++m) {
    const QString expected = QLocale(QLocale::English, QLocale::UnitedStates).monthName(m, QLocale::ShortFormat);
    EXPECT_EQ(tdw::FormatDateTime("mmm", QDate(2020, m, 1), QTime()), expected);
  }
  EXPECT_EQ(tdw::englishFormat.shortMonthNames[4], "May");
  EXPECT_EQ(tdw::englishFormat.longDayNames[0], "Sunday");
}

}  // namespace

#include "platform/codepage.h"

#include <gtest/gtest.h>

#include "support/qt_printers.h"

namespace {

TEST(CodePage, BytesToTextAndBack) {
  const struct {
    std::string bytes;
    QString text;
  } cases[] = {
      {"MAERSK KOWLOON", QStringLiteral("MAERSK KOWLOON")},
      {"Gr\xFC\xDF" "e \x80", QString::fromUtf8("Grüße €")},
      {"\x8A\x9A\x8E\x9E\x9F", QString::fromUtf8("ŠšŽžŸ")},
      {"\x93quoted\x94 \x96 \x85", QString::fromUtf8("“quoted” – …")},
      {"\x81\x8D\x8F\x90\x9D", QString(QChar(0x81)) + QChar(0x8D) + QChar(0x8F) + QChar(0x90) + QChar(0x9D)},
      {std::string("a\0b", 3), QString(QChar('a')) + QChar(0) + QChar('b')},
      {"", QString()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tdw::cp1252ToQString(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(tdw::qstringToCp1252(c.text), c.bytes) << c.bytes;
  }
}

TEST(CodePage, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const QString text = tdw::cp1252ToQString(all);
  ASSERT_EQ(text.size(), 256);
  EXPECT_EQ(tdw::qstringToCp1252(text), all);
}

TEST(CodePage, WhatTheCodePageCannotHoldBecomesAQuestionMark) {
  const struct {
    QString text;
    std::string bytes;
  } cases[] = {
      {QString::fromUtf8("Ā"), "?"},
      {QString::fromUtf8("Gdańsk"), "Gda?sk"},
      {QString::fromUtf8("船 ship"), "? ship"},
      {QString::fromUtf8("a😀b"), "a?b"},               // a surrogate pair is one character
      {QString(QChar(0xD800)) + QChar('x'), "?x"},  // a lone surrogate too
  };
  for (const auto& c : cases) EXPECT_EQ(tdw::qstringToCp1252(c.text), c.bytes);
}

}  // namespace

#include "platform/fonts.h"
#include "platform/safepath.h"

#include <QFontInfo>
#include <gtest/gtest.h>

#include "support/qt_printers.h"

namespace {

TEST(SafePath, PlainFileNames) {
  const struct {
    std::string name;
    bool plain;
  } cases[] = {
      {"en.json", true},        {"tdw", true},            {"Modern - Blue.qss", true},
      {".hidden", true},        {"Gr\xC3\xBC\xC3\x9F" "e.txt", true}, {std::string(255, 'a'), true},
      {"", false},              {".", false},             {"..", false},
      {"../tdw.ini", false},    {"a..b", false},          {"/etc/passwd", false},
      {"lang/de.json", false},  {"lang\\de.json", false}, {"C:evil", false},
      {"a\nb", false},          {std::string("a\0b", 3), false}, {std::string(256, 'a'), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tdw::isPlainFileName(c.name), c.plain) << c.name;
    EXPECT_EQ(tdw::isPlainFileName(QString::fromUtf8(c.name.data(), static_cast<qsizetype>(c.name.size()))),
              c.plain)
        << c.name;
  }
}

TEST(SafePath, RelativePaths) {
  const struct {
    const char* path;
    bool safe;
  } cases[] = {
      {"lang/de.json", true}, {"tdw", true},      {"a/b/c", true},    {"", false},
      {"/lang/de.json", false}, {"lang/", false}, {"a//b", false},    {"a/../b", false},
      {"../x", false},        {"a/./b", false},   {"a\\b", false},    {"./a", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tdw::isSafeRelativePath(std::string_view(c.path)), c.safe) << c.path;
    EXPECT_EQ(tdw::isSafeRelativePath(QString::fromLatin1(c.path)), c.safe) << c.path;
  }
}

TEST(SafePath, CleaningGivesAPlainName) {
  const struct {
    QString in;
    QString out;
  } cases[] = {
      {QStringLiteral("EVER GIVEN"), QStringLiteral("EVER GIVEN")},
      {QStringLiteral("a/b\\c:d*e?f\"g<h>i|j"), QStringLiteral("a_b_c_d_e_f_g_h_i_j")},
      {QStringLiteral(".."), QStringLiteral("__")},
      {QStringLiteral("../../etc/passwd"), QStringLiteral("______etc_passwd")},
      {QStringLiteral("..."), QStringLiteral("__.")},
      {QStringLiteral(""), QStringLiteral("_")},
      {QStringLiteral("."), QStringLiteral("_")},
      {QString::fromUtf8("Größe 😀"), QString::fromUtf8("Größe 😀")},
      {QString(QChar(0xDC00)) + QStringLiteral("x"), QStringLiteral("_x")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tdw::cleanFileName(c.in), c.out) << c.in.toStdString();
    EXPECT_TRUE(tdw::isPlainFileName(tdw::cleanFileName(c.in))) << c.in.toStdString();
  }
  const QString longName = tdw::cleanFileName(QString(200, QChar(0x00FC)));  // two bytes each
  EXPECT_TRUE(tdw::isPlainFileName(longName));
  EXPECT_EQ(longName.size(), 127);
}

TEST(SafePath, OnlyWebAddressesOpen) {
  const struct {
    const char* url;
    bool web;
  } cases[] = {
      {"http://example.org/ship?id=1", true}, {"HTTPS://example.org", true},
      {" https://example.org/a b ", true},   {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},        {"ftp://example.org", false},
      {"http://", false},                    {"example.org", false},
      {"", false},                           {"/usr/bin/xterm", false},
  };
  for (const auto& c : cases) EXPECT_EQ(tdw::isWebAddress(QString::fromLatin1(c.url)), c.web) << c.url;
}

TEST(Fonts, FormFontsMapToDejaVu) {
  const struct {
    const char* name;
    const char* family;
  } cases[] = {
      {"Tahoma", "DejaVu Sans"},           {"MS Sans Serif", "DejaVu Sans"},
      {"Arial", "DejaVu Sans"},            {"tahoma", "DejaVu Sans"},
      {"Segoe UI", "DejaVu Sans"},         {"Unknown Font", "DejaVu Sans"},
      {"", "DejaVu Sans"},                 {"Courier New", "DejaVu Sans Mono"},
      {"courier new", "DejaVu Sans Mono"}, {"Consolas", "DejaVu Sans Mono"},
      {"Times New Roman", "DejaVu Serif"}, {"DejaVu Serif", "DejaVu Serif"},
  };
  for (const auto& c : cases) EXPECT_EQ(tdw::fontFamily(QString::fromLatin1(c.name)), QString::fromLatin1(c.family));
}

TEST(Fonts, MappedFontsAreInstalled) {
  for (const char* name : {"Tahoma", "Courier New", "Times New Roman"}) {
    const QFont font = tdw::makeFont(QString::fromLatin1(name), 10, true);
    EXPECT_EQ(QFontInfo(font).family(), tdw::fontFamily(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(font.bold());
  }
  EXPECT_EQ(tdw::makeFontByHeight("Tahoma", -15).pixelSize(), 15);
  EXPECT_EQ(tdw::makeFontByHeight("Tahoma", 14).pixelSize(), 12);
  EXPECT_EQ(tdw::makeFontByHeight("Tahoma", 0).pixelSize(), 1);
  EXPECT_TRUE(tdw::makeFontByHeight("Arial", -12, false, true).italic());
}

}  // namespace

// The change log's RTF reader: what text and which styles a document gets from a table of inputs, and
// that broken, hostile or random input ends cleanly.
#include "mainwindow/rtfreader.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

// The document as a short text: blocks on lines ("* " a bullet item, "# " a numbered one, "C:" and
// "R:" centred and right-aligned), each styled fragment as <flags@size>text</> with b, i, u and s
// (strike-through) and the size in points when it is not 12.
std::string describe(const QTextDocument& document) {
  std::string out;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    if (block != document.begin()) out += "\n";
    if (QTextList* list = block.textList()) {
      out += list->format().style() == QTextListFormat::ListDisc ? "* " : "# ";
    }
    const Qt::Alignment align = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    if (align == Qt::AlignHCenter) out += "C:";
    if (align == Qt::AlignRight) out += "R:";
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QTextCharFormat f = fragment.charFormat();
      std::string flags;
      if (f.fontWeight() >= QFont::Bold) flags += "b";
      if (f.fontItalic()) flags += "i";
      if (f.fontUnderline()) flags += "u";
      if (f.fontStrikeOut()) flags += "s";
      if (f.hasProperty(QTextFormat::FontPointSize) && f.fontPointSize() != 12) {
        flags += "@" + QString::number(f.fontPointSize()).toStdString();
      }
      const std::string text = fragment.text().toStdString();
      out += flags.empty() ? text : "<" + flags + ">" + text + "</>";
    }
  }
  return out;
}

std::string read(const std::string& rtf, bool* ok = nullptr) {
  QTextDocument document;
  const bool result = tdw::ReadRtf(rtf, document);
  if (ok) *ok = result;
  return describe(document);
}

struct Case {
  const char* name;
  std::string rtf;
  std::string expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RtfCases : public ::testing::TestWithParam<Case> {};

TEST_P(RtfCases, GivesTextAndStyles) {
  bool ok = false;
  EXPECT_EQ(read(GetParam().rtf, &ok), GetParam().expected);
  EXPECT_TRUE(ok);
}

const Case kCases[] = {
    {"Plain", R"({\rtf1 Hello, sea.})", "Hello, sea."},
    {"LeadingBlanks", " \r\n{\\rtf1 x}", "x"},
    {"BoldItalicUnderline", R"({\rtf1 a {\b b}\i c\i0 \ul d\ulnone e\uldb f\ul0 g\strike h})",
     "a <b>b</><i>c</><u>d</>e<u>f</>g<s>h</>"},
    {"GroupRestoresCharacterState", R"({\rtf1\b x{\b0\i y}z})", "<b>x</><i>y</><b>z</>"},
    {"PlainResets", R"({\rtf1\b\i x\plain y})", "<bi>x</>y"},
    {"Paragraphs", R"({\rtf1 one\par two\par})", "one\ntwo"},
    {"EmptyParagraphKept", R"({\rtf1 one\par\par two})", "one\n\ntwo"},
    {"EscapedNewlineIsParagraph", "{\\rtf1 a\\\nb}", "a\nb"},
    {"RawLineBreaksIgnored", "{\\rtf1 a\r\nb}", "ab"},
    {"FontSizes", R"({\rtf1\fs32 big\fs24 normal\fs17 small})", "<@16>big</>normal<@8.5>small</>"},
    {"Cp1252Escapes", R"({\rtf1 caf\'e9 \'80 \'93q\'94})", "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D"},
    {"Cp1252RawBytes", "{\\rtf1 \x80\xe9}", "\xE2\x82\xAC\xC3\xA9"},
    {"UnicodeWithFallback", R"({\rtf1 \u8364?x})", "\xE2\x82\xAC" "x"},
    {"UnicodeFallbackIsEscape", R"({\rtf1 \u233\'e9!})", "\xC3\xA9!"},
    {"UnicodeSkipCount", R"({\rtf1\uc2 \u8364??x\uc0 \u8364 y})", "\xE2\x82\xAC" "x\xE2\x82\xAC" "y"},
    {"UnicodeNegativeAndSurrogates", R"({\rtf1 \u-10179?\u-8704?!})", "\xF0\x9F\x98\x80!"},
    {"LoneSurrogateReplaced", R"({\rtf1 \u-10179?x})", "\xEF\xBF\xBDx"},
    {"UnicodeOutOfRange", R"({\rtf1 \u99999999999999?})", "\xEF\xBF\xBD"},
    {"ControlSymbols", R"({\rtf1 \{a\}\\b\~c\_d\-e})", "{a}\\b\xC2\xA0" "c\xE2\x80\x91" "de"},
    {"SymbolWords", R"({\rtf1 \bullet\emdash\endash\lquote\rquote\ldblquote\rdblquote})",
     "\xE2\x80\xA2\xE2\x80\x94\xE2\x80\x93\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D"},
    {"LineAndTab", R"({\rtf1 a\line b\tab c})", "a\xE2\x80\xA8" "b\tc"},
    {"TablesSkipped",
     R"({\rtf1{\fonttbl{\f0\fswiss Arial;}}{\colortbl;\red255\green0\blue0;}{\stylesheet{\s0 Normal;}}{\info{\title T}}Text})",
     "Text"},
    {"UnknownStarDestination", R"({\rtf1 a{\*\unknowndest secret {\b more}}b})", "ab"},
    {"UnknownWordsSkipped", R"({\rtf1 \viewkind4\foo12 a\bar-3 b})", "ab"},
    {"FieldShowsResultOnly", R"({\rtf1 see {\field{\*\fldinst HYPERLINK "http://x.invalid/"}{\fldrslt site}}.})",
     "see site."},
    {"PictureAndBinarySkipped", "{\\rtf1 a{\\pict\\pngblip 89504e47}{\\*\\blob\\bin3 {}}}b}", "ab"},
    {"WordPadBullets",
     R"({\rtf1{\pntext\f1\'B7\tab}{\*\pn\pnlvlblt\pnf1{\pntxtb\'B7}}\fi-360\li360 one\par{\pntext\f1\'B7\tab}two\par\pard three})",
     "* one\n* two\nthree"},
    {"WordListBullets", R"({\rtf1\pard\ls1{\listtext\f3\'b7\tab}one\par{\listtext\f3\'b7\tab}two\par\pard three})",
     "* one\n* two\nthree"},
    {"NumberedList", R"({\rtf1{\*\pn\pnlvlbody\pndec}one\par two\par})", "# one\n# two"},
    {"Alignment", R"({\rtf1\qc mid\par\qr right\par\pard left})", "C:mid\nR:right\nleft"},
    {"SymbolFontBullet", R"({\rtf1{\fonttbl{\f1\fnil\fcharset2 Symbol;}}{\f1\'b7} x})", "\xE2\x80\xA2 x"},
    {"AfterDocumentIgnored", R"({\rtf1 a}b{\rtf1 c})", "a"},
    {"ExtraClosingBraces", R"({\rtf1 a}}}})", "a"},
    {"Unterminated", R"({\rtf1 unterminated {\b bold)", "unterminated <b>bold</>"},
    {"BrokenHexEscape", R"({\rtf1 a\'zzb\'4)", "azzb"},
    {"BackslashAtEnd", "{\\rtf1 a\\", "a"},
    {"HugeNumbers", R"({\rtf1\fs99999999999999999999 x\fs-5 y\bin99999999 z})", "<@400>x</><@1>y</>"},
    {"LongControlWord", "{\\rtf1 \\" + std::string(10000, 'a') + " x}", "x"},
};

INSTANTIATE_TEST_SUITE_P(Table, RtfCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RtfReader, RefusesWhatIsNotRtf) {
  for (const std::string text : {"", "hello", "{\\rt", "{rtf1 x}", "\\rtf1"}) {
    QTextDocument document;
    document.setPlainText("old");
    EXPECT_FALSE(tdw::ReadRtf(text, document)) << text;
    EXPECT_TRUE(document.isEmpty()) << text;
  }
}

TEST(RtfReader, ColourTableGivesForeground) {
  QTextDocument document;
  ASSERT_TRUE(tdw::ReadRtf(R"({\rtf1{\colortbl;\red255\green0\blue0;\red0\green51\blue102;}\cf1 r\cf2 b\cf0 n\cf9 x})",
                           document));
  const QTextBlock block = document.begin();
  std::vector<std::pair<QString, QColor>> seen;
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const auto f = it.fragment().charFormat();
    seen.emplace_back(it.fragment().text(), f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color()
                                                                                         : QColor());
  }
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], std::make_pair(QString("r"), QColor(255, 0, 0)));
  EXPECT_EQ(seen[1], std::make_pair(QString("b"), QColor(0, 51, 102)));
  EXPECT_EQ(seen[2], std::make_pair(QString("nx"), QColor()));  // auto and unknown colours: the default
}

TEST(RtfReader, FontTableNamesMapToShippedFamilies) {
  QTextDocument document;
  ASSERT_TRUE(tdw::ReadRtf(R"({\rtf1\deff0{\fonttbl{\f0\fswiss Tahoma;}{\f1\fmodern Courier New;}}a\f1 b})", document));
  const QTextBlock block = document.begin();
  auto it = block.begin();
  ASSERT_FALSE(it.atEnd());
  EXPECT_EQ(it.fragment().charFormat().fontFamilies().toStringList(), QStringList{"DejaVu Sans"});
  ++it;
  ASSERT_FALSE(it.atEnd());
  EXPECT_EQ(it.fragment().charFormat().fontFamilies().toStringList(), QStringList{"DejaVu Sans Mono"});
}

TEST(RtfReader, NestingIsBounded) {
  // Groups up to the bound are read; a group beyond it is skipped whole, its closing braces included.
  const int inside = tdw::rtfMaxGroupDepth - 1;
  EXPECT_EQ(read("{\\rtf1 a" + std::string(inside, '{') + "b" + std::string(inside, '}') + "c}"), "abc");
  EXPECT_EQ(read("{\\rtf1 a" + std::string(100000, '{') + "b\\}" + std::string(100000, '}') + "c}"), "ac");
}

TEST(RtfReader, TextIsBounded) {
  std::string rtf = "{\\rtf1 ";
  rtf.append(static_cast<std::size_t>(tdw::rtfMaxTextLength) + 100, 'x');
  rtf += "}";
  QTextDocument document;
  ASSERT_TRUE(tdw::ReadRtf(rtf, document));
  EXPECT_EQ(document.characterCount() - 1, tdw::rtfMaxTextLength);
}

TEST(RtfReader, RandomAndMangledInputEndsCleanly) {
  std::ifstream file(std::string(TDW_SOURCE_DIR) + "/data/changelog.rtf", std::ios::binary);
  std::stringstream buffer;
  buffer << file.rdbuf();
  const std::string shipped = buffer.str();
  ASSERT_FALSE(shipped.empty());
  std::mt19937 random(20240611);
  const std::string alphabet = "{}\\'*abcdefghijklmnopqrstuvwxyz0123456789- ;\r\n\x80\xff";
  for (int round = 0; round < 1500; ++round) {
    std::string input;
    if (round % 2 == 0) {
      input = "{\\rtf1";
      const int length = static_cast<int>(random() % 400);
      for (int i = 0; i < length; ++i) input += alphabet[random() % alphabet.size()];
    } else {
      input = shipped;  // the shipped log with bytes changed, cut short or both
      for (int i = 0; i < 8; ++i) input[6 + random() % (input.size() - 6)] = alphabet[random() % alphabet.size()];
      if (round % 3 == 0) input.resize(6 + random() % (input.size() - 6));
    }
    QTextDocument document;
    EXPECT_TRUE(tdw::ReadRtf(input, document));
  }
}

}  // namespace

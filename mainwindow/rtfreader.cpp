#include "mainwindow/rtfreader.h"

#include "platform/codepage.h"
#include "platform/fonts.h"

#include <QColor>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace tdw {
namespace {

constexpr int kMaxWordLength = 32;
constexpr int kMaxDigits = 10;
constexpr int kDefaultHalfPoints = 24;  // 12 points, the format's default size

enum class Destination {
  Text,        // shown
  Skip,        // read over
  FontTable,   // font names and character sets
  ColorTable,  // \red \green \blue entries
  Numbering,   // a paragraph numbering description (\pn): bullet or number for the paragraph
};

enum class ListKind { None, Bullet, Number };

struct CharacterState {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  int halfPoints = kDefaultHalfPoints;
  int font = -1;
  int color = 0;
};

struct ParagraphState {
  Qt::Alignment align = Qt::AlignLeft;
  int leftIndent = 0;  // twips
  int rightIndent = 0;
  int firstIndent = 0;
  int spaceBefore = 0;
  int spaceAfter = 0;
  ListKind list = ListKind::None;
};

struct GroupState {
  CharacterState character;
  ParagraphState paragraph;
  Destination destination = Destination::Text;
  int unicodeSkip = 1;  // \uc: fallback characters after each \u
};

struct FontEntry {
  QString name;
  int charset = 0;
};

// Windows-1252 byte by byte.
const std::array<char16_t, 256>& cp1252Table() {
  static const std::array<char16_t, 256> table = [] {
    std::array<char16_t, 256> t{};
    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<char>(i);
    const QString text = cp1252ToQString(all);
    for (int i = 0; i < 256 && i < text.size(); ++i) t[static_cast<std::size_t>(i)] = text.at(i).unicode();
    return t;
  }();
  return table;
}

// Twips to document pixels at 96 dots an inch (1440 twips an inch).
double twipsToPixels(int twips) { return twips / 15.0; }

class Reader {
 public:
  Reader(std::string_view rtf, QTextDocument& document) : in_(rtf), cursor_(&document) {}

  void run(std::size_t start) {
    pos_ = start;
    while (pos_ < in_.size() && !finished_) {
      const unsigned char c = static_cast<unsigned char>(in_[pos_]);
      if (overflow_ > 0) {  // inside a group beyond the depth bound: read over it whole
        ++pos_;
        if (c == '{') ++overflow_;
        else if (c == '}') --overflow_;
        else if (c == '\\' && pos_ < in_.size()) ++pos_;  // an escaped brace does not count
        continue;
      }
      if (c == '{') {
        ++pos_;
        openGroup();
      } else if (c == '}') {
        ++pos_;
        closeGroup();
      } else if (c == '\\') {
        ++pos_;
        controlSequence();
      } else {
        ++pos_;
        if (c == '\r' || c == '\n' || c == 0) continue;
        if (skip_ > 0) {
          --skip_;
          continue;
        }
        byteText(c);
      }
    }
    finish();
  }

 private:
  GroupState& state() { return stack_.back(); }

  void openGroup() {
    flush();
    skip_ = 0;
    if (static_cast<int>(stack_.size()) >= rtfMaxGroupDepth) {
      overflow_ = 1;
      return;
    }
    GroupState copy = stack_.empty() ? GroupState{} : stack_.back();
    stack_.push_back(copy);
    starPending_ = false;
  }

  void closeGroup() {
    flush();
    skip_ = 0;
    if (stack_.empty()) return;
    const GroupState closed = stack_.back();
    if (closed.destination == Destination::FontTable) endFontEntry();
    stack_.pop_back();
    if (stack_.empty()) {
      lastParagraph_ = closed.paragraph;
      finished_ = true;  // the document's own group has ended; anything after it is not part of it
      return;
    }
    // A numbering description tells the paragraph around it what it is.
    if (closed.destination == Destination::Numbering) state().paragraph.list = closed.paragraph.list;
  }

  void controlSequence() {
    if (pos_ >= in_.size()) return;
    const unsigned char c = static_cast<unsigned char>(in_[pos_]);
    if (std::isalpha(c)) {
      controlWord();
      return;
    }
    ++pos_;
    if (c == '\'') {
      int value = 0;
      for (int n = 0; n < 2; ++n) {
        const int digit = pos_ < in_.size() ? hexDigit(in_[pos_]) : -1;
        if (digit < 0) return;  // a broken escape shows nothing
        value = value * 16 + digit;
        ++pos_;
      }
      if (skip_ > 0) {
        --skip_;
        return;
      }
      byteText(static_cast<unsigned char>(value));
      return;
    }
    if (skip_ > 0 && c != '\r' && c != '\n') {
      --skip_;
      return;
    }
    switch (c) {
      case '\\': case '{': case '}': byteText(c); break;
      case '~': unitText(0x00A0); break;
      case '_': unitText(0x2011); break;
      case '*': starPending_ = true; break;
      case '\r': case '\n': paragraphEnd(); break;
      default: break;  // \- (optional hyphen), \: (index entry) and unknown symbols show nothing
    }
  }

  void controlWord() {
    std::string word;
    while (pos_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[pos_]))) {
      if (static_cast<int>(word.size()) < kMaxWordLength + 1) word.push_back(in_[pos_]);
      ++pos_;
    }
    bool hasValue = false;
    bool negative = false;
    long long value = 0;
    if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() &&
        std::isdigit(static_cast<unsigned char>(in_[pos_ + 1]))) {
      negative = true;
      ++pos_;
    }
    int digits = 0;
    while (pos_ < in_.size() && std::isdigit(static_cast<unsigned char>(in_[pos_]))) {
      if (digits < kMaxDigits) value = value * 10 + (in_[pos_] - '0');
      ++digits;
      ++pos_;
      hasValue = true;
    }
    if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;  // the delimiting blank belongs to the word
    value = std::min<long long>(value, 2147483647LL);
    const int param = static_cast<int>(negative ? -value : value);

    if (word == "bin") {  // binary data: never text, in any destination
      const std::size_t length = hasValue && param > 0 ? static_cast<std::size_t>(param) : 0;
      pos_ += std::min(length, in_.size() - pos_);
      return;
    }
    if (skip_ > 0) {
      --skip_;
      return;
    }
    if (static_cast<int>(word.size()) > kMaxWordLength) return;
    const bool star = starPending_;
    starPending_ = false;
    if (stack_.empty()) return;
    if (star) {
      // An optional destination: read only those we know, skip the rest.
      state().destination = word == "pn" && state().destination == Destination::Text ? Destination::Numbering
                                                                                      : Destination::Skip;
      return;
    }
    word_(word, hasValue, param);
  }

  void word_(const std::string& w, bool hasValue, int param) {
    GroupState& s = state();
    CharacterState& ch = s.character;
    ParagraphState& para = s.paragraph;
    const bool on = !hasValue || param != 0;

    // Destinations.
    if (w == "fonttbl") { s.destination = Destination::FontTable; fontNumber_ = -1; fontName_.clear(); return; }
    if (w == "colortbl") { s.destination = Destination::ColorTable; resetColor(); return; }
    if (w == "pn") { s.destination = s.destination == Destination::Text ? Destination::Numbering : Destination::Skip; return; }
    static const char* const skipped[] = {
        "stylesheet", "info", "pict", "object", "header", "headerl", "headerr", "headerf", "footer",
        "footerl", "footerr", "footerf", "footnote", "annotation", "fldinst", "pntext", "listtext",
        "listtable", "listoverridetable", "themedata", "colorschememapping", "datastore", "latentstyles",
        "xmlnstbl", "rsidtbl", "generator", "revtbl", "filetbl", "nonshppict", "bkmkstart", "bkmkend",
        "xe", "tc", "txe", "private", "atnid", "atnauthor"};
    for (const char* name : skipped) {
      if (w == name) {
        s.destination = Destination::Skip;
        return;
      }
    }
    // A field (\field) shows its result (\fldrslt) as plain text: its instruction, a link for one, is
    // skipped above and never followed.

    if (s.destination == Destination::FontTable) {
      if (w == "f" && hasValue) { endFontEntry(); fontNumber_ = param; }
      else if (w == "fcharset" && hasValue) fontCharset_ = param;
      return;
    }
    if (s.destination == Destination::ColorTable) {
      const int component = std::clamp(param, 0, 255);
      if (w == "red") { red_ = component; colorSet_ = true; }
      else if (w == "green") { green_ = component; colorSet_ = true; }
      else if (w == "blue") { blue_ = component; colorSet_ = true; }
      return;
    }
    if (s.destination == Destination::Numbering) {
      if (w == "pnlvlblt") para.list = ListKind::Bullet;
      else if (w == "pnlvlbody" || w == "pnlvl") para.list = ListKind::Number;
      return;
    }

    if (w == "deff" && hasValue) { defaultFont_ = param; if (ch.font < 0) ch.font = param; return; }
    if (w == "uc" && hasValue) { s.unicodeSkip = std::clamp(param, 0, 16); return; }
    if (w == "u" && hasValue) {
      int unit = param < 0 ? param + 65536 : param;
      if (unit < 0 || unit > 0xFFFF) unit = 0xFFFD;
      if (s.destination == Destination::Text) unitText(static_cast<char16_t>(unit));
      skip_ = s.unicodeSkip;
      return;
    }
    if (s.destination != Destination::Text) return;

    // Character formatting.
    if (w == "b") { flush(); ch.bold = on; return; }
    if (w == "i") { flush(); ch.italic = on; return; }
    if (w == "strike") { flush(); ch.strike = on; return; }
    if (w == "ulnone") { flush(); ch.underline = false; return; }
    if (w.rfind("ul", 0) == 0 && (w.size() == 2 || isUnderlineKind(w))) { flush(); ch.underline = on; return; }
    if (w == "fs" && hasValue) { flush(); ch.halfPoints = std::clamp(param, 2, 800); return; }
    if (w == "f" && hasValue) { flush(); ch.font = param; return; }
    if (w == "cf" && hasValue) { flush(); ch.color = param; return; }
    if (w == "plain") { flush(); ch = CharacterState{}; ch.font = defaultFont_; return; }

    // Paragraph formatting.
    if (w == "pard") { para = ParagraphState{}; return; }
    if (w == "ql") { para.align = Qt::AlignLeft; return; }
    if (w == "qc") { para.align = Qt::AlignHCenter; return; }
    if (w == "qr") { para.align = Qt::AlignRight; return; }
    if (w == "qj") { para.align = Qt::AlignJustify; return; }
    if (w == "li" && hasValue) { para.leftIndent = std::clamp(param, -31680, 31680); return; }
    if (w == "ri" && hasValue) { para.rightIndent = std::clamp(param, -31680, 31680); return; }
    if (w == "fi" && hasValue) { para.firstIndent = std::clamp(param, -31680, 31680); return; }
    if (w == "sb" && hasValue) { para.spaceBefore = std::clamp(param, 0, 31680); return; }
    if (w == "sa" && hasValue) { para.spaceAfter = std::clamp(param, 0, 31680); return; }
    if (w == "ls" && hasValue) { para.list = param > 0 ? ListKind::Bullet : ListKind::None; return; }

    // Breaks and symbols.
    if (w == "par" || w == "sect" || w == "page" || w == "row") { paragraphEnd(); return; }
    if (w == "line") { unitText(QChar::LineSeparator); return; }
    if (w == "tab" || w == "cell") { unitText(u'\t'); return; }
    static const struct { const char* name; char16_t unit; } symbols[] = {
        {"bullet", 0x2022}, {"emdash", 0x2014}, {"endash", 0x2013}, {"emspace", 0x2003},
        {"enspace", 0x2002}, {"qmspace", 0x2005}, {"lquote", 0x2018}, {"rquote", 0x2019},
        {"ldblquote", 0x201C}, {"rdblquote", 0x201D}};
    for (const auto& symbol : symbols) {
      if (w == symbol.name) {
        unitText(symbol.unit);
        return;
      }
    }
    // Anything else is a word this reader does not need.
  }

  static bool isUnderlineKind(const std::string& w) {
    static const char* const kinds[] = {"uld", "uldash", "uldashd", "uldashdd", "uldb", "ulhwave", "ulldash",
                                        "ulth", "ulthd", "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash",
                                        "ululdbwave", "ulw", "ulwave"};
    return std::find_if(std::begin(kinds), std::end(kinds), [&](const char* k) { return w == k; }) !=
           std::end(kinds);
  }

  static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // One byte of 8-bit text: Windows-1252, with the bullet of the Symbol character set.
  void byteText(unsigned char byte) {
    if (stack_.empty()) return;
    const Destination d = state().destination;
    if (d == Destination::FontTable) {
      if (byte == ';') endFontEntry();
      else if (fontName_.size() < 256) fontName_ += QChar(cp1252Table()[byte]);
      return;
    }
    if (d == Destination::ColorTable) {
      if (byte == ';') {
        colors_.push_back(colorSet_ ? QColor(red_, green_, blue_) : QColor());
        resetColor();
      }
      return;
    }
    if (d != Destination::Text) return;
    const int font = state().character.font;
    if (byte == 0xB7 && font >= 0 && fonts_.count(font) && fonts_[font].charset == 2) {
      unitText(0x2022);
      return;
    }
    unitText(cp1252Table()[byte]);
  }

  void unitText(char16_t unit) {
    if (stack_.empty() || state().destination != Destination::Text) return;
    if (length_ >= rtfMaxTextLength) {
      finished_ = true;
      return;
    }
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (pendingHigh_) {
      if (low) {
        run_.append(QChar(pendingHigh_));
        run_.append(QChar(unit));
        pendingHigh_ = 0;
        length_ += 2;
        return;
      }
      pendingHigh_ = 0;
      appendUnit(0xFFFD);
    }
    if (high) {
      pendingHigh_ = unit;
      return;
    }
    appendUnit(low ? char16_t(0xFFFD) : unit);
  }

  void appendUnit(char16_t unit) {
    if (run_.isEmpty()) runFormat_ = charFormat(state().character);
    run_.append(QChar(unit));
    ++length_;
  }

  void flush() {
    if (pendingHigh_) {
      pendingHigh_ = 0;
      if (!stack_.empty()) appendUnit(0xFFFD);
    }
    if (run_.isEmpty()) return;
    cursor_.insertText(run_, runFormat_);
    blockHasText_ = true;
    run_.clear();
  }

  QTextCharFormat charFormat(const CharacterState& ch) {
    QTextCharFormat format;
    format.setFontWeight(ch.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(ch.italic);
    format.setFontUnderline(ch.underline);
    format.setFontStrikeOut(ch.strike);
    format.setFontPointSize(ch.halfPoints / 2.0);
    const auto font = fonts_.find(ch.font);
    if (font != fonts_.end() && !font->second.name.isEmpty() && font->second.charset != 2) {
      format.setFontFamilies(QStringList{fontFamily(font->second.name)});
    }
    if (ch.color > 0 && ch.color < static_cast<int>(colors_.size()) && colors_[ch.color].isValid()) {
      format.setForeground(colors_[ch.color]);
    }
    return format;
  }

  // Gives the paragraph being read its formatting and list.
  void applyParagraph(const ParagraphState& para) {
    QTextBlockFormat format;
    format.setAlignment(para.align);
    format.setRightMargin(twipsToPixels(para.rightIndent));
    format.setTopMargin(twipsToPixels(para.spaceBefore));
    format.setBottomMargin(twipsToPixels(para.spaceAfter));
    if (para.list == ListKind::None) {
      format.setLeftMargin(std::max(0.0, twipsToPixels(para.leftIndent)));
      format.setTextIndent(twipsToPixels(para.firstIndent));
      cursor_.setBlockFormat(format);
      list_ = nullptr;
      return;
    }
    cursor_.setBlockFormat(format);  // the list gives the indent
    const QTextListFormat::Style style =
        para.list == ListKind::Bullet ? QTextListFormat::ListDisc : QTextListFormat::ListDecimal;
    if (list_ && listStyle_ == style && listBlock_ == cursor_.block().blockNumber() - 1) {
      list_->add(cursor_.block());
    } else {
      QTextListFormat listFormat;
      listFormat.setStyle(style);
      listFormat.setIndent(1);
      list_ = cursor_.createList(listFormat);
      listStyle_ = style;
    }
    listBlock_ = cursor_.block().blockNumber();
  }

  void paragraphEnd() {
    if (stack_.empty() || state().destination != Destination::Text) return;
    flush();
    applyParagraph(state().paragraph);
    cursor_.insertBlock(QTextBlockFormat(), charFormat(state().character));
    blockHasText_ = false;
    ++paragraphs_;
  }

  void finish() {
    flush();
    if (blockHasText_) {
      applyParagraph(stack_.empty() ? lastParagraph_ : state().paragraph);
    } else if (paragraphs_ > 0) {
      cursor_.deletePreviousChar();  // the break after the last paragraph opens no new line
    }
  }

  void endFontEntry() {
    if (fontNumber_ >= 0) {
      FontEntry entry;
      entry.name = fontName_.trimmed();
      entry.charset = fontCharset_;
      fonts_[fontNumber_] = entry;
    }
    fontNumber_ = -1;
    fontName_.clear();
    fontCharset_ = 0;
  }

  void resetColor() {
    red_ = green_ = blue_ = 0;
    colorSet_ = false;
  }

  std::string_view in_;
  QTextCursor cursor_;
  std::size_t pos_ = 0;
  std::vector<GroupState> stack_;
  int overflow_ = 0;
  int skip_ = 0;
  bool starPending_ = false;
  bool finished_ = false;

  QString run_;
  QTextCharFormat runFormat_;
  char16_t pendingHigh_ = 0;
  int length_ = 0;
  bool blockHasText_ = false;
  int paragraphs_ = 0;
  ParagraphState lastParagraph_;

  QTextList* list_ = nullptr;
  QTextListFormat::Style listStyle_ = QTextListFormat::ListDisc;
  int listBlock_ = -1;

  std::map<int, FontEntry> fonts_;
  int defaultFont_ = -1;
  int fontNumber_ = -1;
  int fontCharset_ = 0;
  QString fontName_;

  std::vector<QColor> colors_;
  int red_ = 0, green_ = 0, blue_ = 0;
  bool colorSet_ = false;
};

}  // namespace

bool ReadRtf(std::string_view rtf, QTextDocument& document) {
  document.clear();
  std::size_t start = 0;
  while (start < rtf.size() && std::isspace(static_cast<unsigned char>(rtf[start]))) ++start;
  if (rtf.substr(start, 5) != "{\\rtf") return false;
  Reader reader(rtf, document);
  reader.run(start);
  return true;
}

}  // namespace tdw

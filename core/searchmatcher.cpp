/*
 * Finds a search text in vessel names, given either as a QString or as Windows-1252 bytes, and
 * reports a 1-based start and a length. A text without separators is searched for literally by
 * UnitSearch, a skip-table scan over UTF-16 units or over the text's exact 8-bit encoding. A text
 * with separators becomes a Boost expression: its other characters are kept, and each run of
 * separators becomes ".*". When every piece is letters and digits, UnitSearch first finds the
 * pieces in order, so the expression only runs on names that can match. Either name form is
 * widened to one wchar_t per unit, so positions index the name.
 */
#include "core/searchmatcher.h"

#include "platform/codepage.h"

#include <boost/regex.hpp>

#include <algorithm>
#include <utility>

namespace tdw {

namespace {

bool isSeparator(QChar c) {
  return c == u'.' || c == u',' || c == u'-' || c == u'_' || c == u' ';
}

bool isLiteral(QChar c) { return c.isLetterOrNumber(); }

// The UTF-16 unit of each Windows-1252 byte, and whether it is blank (as QChar::isSpace tells).
struct ByteUnits {
  std::array<char16_t, 256> unit{};
  std::array<bool, 256> space{};
  // Converting all 256 bytes in one call fills both tables; unit[b] is what the byte form of a
  // name is compared as.
  ByteUnits() {
    char all[256];
    for (int b = 0; b < 256; ++b) all[b] = static_cast<char>(b);
    const QString units = cp1252ToQString(std::string_view(all, sizeof all));
    for (int b = 0; b < 256; ++b) {
      unit[b] = units[b].unicode();
      space[b] = units[b].isSpace();
    }
  }
};

// Built once, on first use; later calls share the same table.
const ByteUnits& byteUnits() {
  static const ByteUnits table;
  return table;
}

// One wchar_t a UTF-16 unit, so that match positions are QString positions.
void toUnits(QStringView text, std::wstring& out) {
  out.resize(static_cast<std::size_t>(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) out[static_cast<std::size_t>(i)] = static_cast<wchar_t>(text[i].unicode());
}

// One unit per byte, so a match position in the byte form is also a byte offset.
void toUnits(std::string_view bytes, std::wstring& out) {
  const ByteUnits& t = byteUnits();
  out.resize(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) out[i] = static_cast<wchar_t>(t.unit[static_cast<unsigned char>(bytes[i])]);
}

}  // namespace

// Strips only the ends. A name that is blank throughout becomes an empty view.
std::string_view TrimmedNameBytes(std::string_view name) {
  const ByteUnits& t = byteUnits();
  while (!name.empty() && t.space[static_cast<unsigned char>(name.front())]) name.remove_prefix(1);
  while (!name.empty() && t.space[static_cast<unsigned char>(name.back())]) name.remove_suffix(1);
  return name;
}

// ---- matching --------------------------------------------------------------------------------------

struct SearchMatcher::Compiled {
  boost::wregex expression;
  // Set when the engine gave up on a name (too complex): the pattern is not tried again.
  mutable bool failed = false;
};

// The shift tables are indexed by the low byte of a unit, so units that share one share an entry.
// Keeping the minimum distance makes such a collision shorten a skip but never skip a match. For
// "abc" the table holds a→2, b→1 and 3 for every other byte.
SearchMatcher::UnitSearch::UnitSearch(const QString& t) : text(t) {
  const qsizetype length = text.size();
  const auto longest = static_cast<std::uint16_t>(std::min<qsizetype>(length, 65535));
  shift.fill(longest);
  for (qsizetype i = 0; i + 1 < length; ++i) {
    const auto distance = static_cast<std::uint16_t>(std::min<qsizetype>(length - 1 - i, 65535));
    std::uint16_t& s = shift[text[i].unicode() & 0xFF];
    s = std::min(s, distance);
  }
  // Without an exact 8-bit form, no byte name can hold the text, and findBytes always fails.
  if (std::optional<std::string> held = qstringToCp1252Exact(text)) {
    bytes = std::move(*held);
    bytesHold = true;
  }
  const auto byteLength = static_cast<qsizetype>(bytes.size());
  byteShift.fill(static_cast<std::uint16_t>(std::min<qsizetype>(byteLength, 65535)));
  for (qsizetype i = 0; i + 1 < byteLength; ++i) {
    const auto distance = static_cast<std::uint16_t>(std::min<qsizetype>(byteLength - 1 - i, 65535));
    std::uint16_t& s = byteShift[static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)])];
    s = std::min(s, distance);
  }
}

qsizetype SearchMatcher::UnitSearch::find(QStringView name, qsizetype from) const {
  const qsizetype length = text.size();
  // An empty text matches at `from` itself.
  if (length == 0) return from <= name.size() ? from : -1;
  const char16_t* units = name.utf16();
  const char16_t* wanted = reinterpret_cast<const char16_t*>(text.constData());
  const char16_t last = wanted[length - 1];
  // Example for "abc" in "xxabc": at 0 the window ends in 'a', so the scan shifts 2. At 2 the last
  // unit is 'c' and the first two units match, so 2 is returned.
  for (qsizetype at = from; at + length <= name.size();) {
    const char16_t end = units[at + length - 1];
    if (end == last) {
      qsizetype i = 0;
      while (i + 1 < length && units[at + i] == wanted[i]) ++i;
      if (i + 1 == length) return at;
    }
    at += shift[end & 0xFF];
  }
  return -1;
}

qsizetype SearchMatcher::UnitSearch::findBytes(std::string_view name, qsizetype from) const {
  // A text with characters that have no 8-bit form can't occur in a byte name.
  if (!bytesHold) return -1;
  const auto length = static_cast<qsizetype>(bytes.size());
  const auto size = static_cast<qsizetype>(name.size());
  if (length == 0) return from <= size ? from : -1;
  const char* units = name.data();
  const char* wanted = bytes.data();
  const char last = wanted[length - 1];
  for (qsizetype at = from; at + length <= size;) {
    const char end = units[at + length - 1];
    if (end == last) {
      qsizetype i = 0;
      while (i + 1 < length && units[at + i] == wanted[i]) ++i;
      if (i + 1 == length) return at;
    }
    at += byteShift[static_cast<unsigned char>(end)];
  }
  return -1;
}

SearchMatcher::SearchMatcher(const QString& text) : text_(text), plain_(text) {
  patternMode_ = std::any_of(text.begin(), text.end(), isSeparator);
  if (!patternMode_) return;
  bool lastAppended = false;
  QString piece;
  for (const QChar c : text) {
    if (isSeparator(c)) {
      // Leading separators and repeated separators add no ".*". For example, "-ab--cd" gives the
      // pattern "ab.*cd" and the pieces "ab" and "cd".
      if (lastAppended) {
        pattern_ += QStringLiteral(".*");
        pieces_.emplace_back(std::exchange(piece, QString()));
      }
      lastAppended = false;
    } else {
      pattern_ += c;
      piece += c;
      lastAppended = true;
    }
  }
  if (!piece.isEmpty()) pieces_.emplace_back(piece);
  // A pattern that is empty leaves compiled_ null, so patternValid is false.
  if (pattern_.isEmpty()) return;  // separators alone: no expression, nothing matches
  const bool literal = std::all_of(pieces_.begin(), pieces_.end(), [](const UnitSearch& p) {
    return std::all_of(p.text.begin(), p.text.end(), isLiteral);
  });
  // Pieces with other characters may be expression syntax rather than text, so no literal
  // prefilter is used then.
  if (!literal) pieces_.clear();
  std::wstring units;
  toUnits(pattern_, units);
  try {
    auto compiled = std::make_unique<Compiled>();
    compiled->expression.assign(units, boost::regex::perl);
    compiled_ = std::move(compiled);
  } catch (const std::exception&) {
    compiled_.reset();  // an expression that does not compile matches nothing
  }
}

SearchMatcher::~SearchMatcher() = default;

// A text without separators is always valid. A pattern is valid only while it compiled and the
// engine has not given up on it.
bool SearchMatcher::patternValid() const { return !patternMode_ || (compiled_ && !compiled_->failed); }

// Each piece must start after the end of the previous one. Because the pattern joins the same
// pieces with ".*", a failure here means the expression can't match.
bool SearchMatcher::holdsPieces(QStringView name) const {
  qsizetype from = 0;
  for (const UnitSearch& piece : pieces_) {
    const qsizetype at = piece.find(name, from);
    if (at < 0) return false;
    from = at + piece.text.size();
  }
  return true;
}

std::optional<SearchMatcher::Match> SearchMatcher::Scan(QStringView name) const {
  if (patternMode_) return scanPattern(name);
  const qsizetype at = plain_.find(name);
  if (at < 0) return std::nullopt;
  // Plain mode: "ab" in "xxab" is found at index 2 and gives {3, 2}.
  return Match{static_cast<std::int32_t>(at + 1), static_cast<std::int32_t>(text_.size())};
}

std::optional<SearchMatcher::Match> SearchMatcher::ScanBytes(std::string_view name) const {
  if (patternMode_) {
    if (!compiled_ || compiled_->failed) return std::nullopt;
    qsizetype from = 0;
    for (const UnitSearch& piece : pieces_) {
      const qsizetype at = piece.findBytes(name, from);
      if (at < 0) return std::nullopt;
      from = at + static_cast<qsizetype>(piece.bytes.size());
    }
    // The byte prefilter already passed, so only now is the name widened for the expression.
    toUnits(name, buffer_);
    return runExpression();
  }
  const qsizetype at = plain_.findBytes(name);
  if (at < 0) return std::nullopt;
  return Match{static_cast<std::int32_t>(at + 1), static_cast<std::int32_t>(text_.size())};
}

std::optional<SearchMatcher::Match> SearchMatcher::scanPattern(QStringView name) const {
  if (!compiled_ || compiled_->failed) return std::nullopt;
  if (!holdsPieces(name)) return std::nullopt;
  toUnits(name, buffer_);
  return runExpression();
}

std::optional<SearchMatcher::Match> SearchMatcher::runExpression() const {
  try {
    boost::wsmatch found;
    if (!boost::regex_search(buffer_, found, compiled_->expression)) return std::nullopt;
    // ".*" is greedy, so "ab.*cd" in "xabcdcd" gives start 2 and length 6, which runs to the last
    // "cd".
    return Match{static_cast<std::int32_t>((found[0].first - buffer_.cbegin()) + 1), static_cast<std::int32_t>(found[0].length())};
  } catch (const std::exception&) {
    // Setting failed stops later scans before they reach the engine again, and patternValid then
    // reports false.
    compiled_->failed = true;
    return std::nullopt;
  }
}

}  // namespace tdw

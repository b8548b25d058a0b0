// Matching vessel and port names against a typed search text: the viewer's search box and the stand-in
// server's vessel search (request kind 1) match a text the same way, so that a pattern finds the same
// names among the vessels received and on the server.
//
// A matcher holds no shared state; one matcher is used by one thread at a time.
#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tdw {

// Matches names against a typed text. A text that holds one of the separators ".", ",", "-", "_" or a
// space is a pattern: each run of separators stands for any characters (".*"), leading ones for none,
// and the rest of the text is a Perl regular expression, case-sensitive. Other texts match as a plain
// substring.
//
// Matching works on UTF-16 units throughout, so positions are those of the QString and a character
// outside Latin-1 matches only itself. A pattern that does not compile, or that the engine gives up on,
// matches nothing; so does a text made of separators alone, which would otherwise match every name.
class SearchMatcher {
 public:
  explicit SearchMatcher(const QString& text);
  ~SearchMatcher();
  SearchMatcher(const SearchMatcher&) = delete;
  SearchMatcher& operator=(const SearchMatcher&) = delete;

  bool patternMode() const { return patternMode_; }
  // The regular expression of a pattern text (empty for a plain text).
  const QString& pattern() const { return pattern_; }
  // False when the pattern text gave no usable expression.
  bool patternValid() const;

  struct Match {
    std::int32_t position = 0;  // 1-based
    std::int32_t length = 0;
  };
  // The first match of the pattern in `name`, or nothing.
  std::optional<Match> Scan(QStringView name) const;
  // The same for a name kept as Windows-1252 bytes (a stored vessel's): one unit a byte, so the match is
  // the one Scan finds in the name's QString.
  std::optional<Match> ScanBytes(std::string_view name) const;
  // True when a name kept as Windows-1252 bytes is the text itself.
  bool IsText(std::string_view name) const { return plain_.bytesHold && name == plain_.bytes; }

 private:
  struct Compiled;
  // A text searched in names by Horspool's method: the window moves by its last unit's distance from
  // the end of the text, looked up by the unit's low byte (units that share a byte take the shorter
  // move, which never passes a match).
  struct UnitSearch {
    explicit UnitSearch(const QString& text);
    // The first place of the text in `name` from `from` on, or -1: what QStringView::indexOf answers.
    qsizetype find(QStringView name, qsizetype from = 0) const;
    // The same in a name of Windows-1252 bytes.
    qsizetype findBytes(std::string_view name, qsizetype from = 0) const;

    QString text;
    std::array<std::uint16_t, 256> shift{};
    // The text in Windows-1252, when the code page holds all of it (bytesHold): only then can a name
    // kept as bytes hold the text.
    std::string bytes;
    bool bytesHold = false;
    std::array<std::uint16_t, 256> byteShift{};
  };
  // True when the name holds the pieces in their order: no name without them can match.
  bool holdsPieces(QStringView name) const;
  std::optional<Match> scanPattern(QStringView name) const;
  // The expression on the name's units in buffer_.
  std::optional<Match> runExpression() const;

  QString text_;
  UnitSearch plain_;
  QString pattern_;
  bool patternMode_ = false;
  // A pattern's texts between its ".*", when they are letters and digits only, so that each stands
  // for itself: a name that does not hold them in order is passed over without the engine.
  std::vector<UnitSearch> pieces_;
  std::unique_ptr<Compiled> compiled_;
  mutable std::wstring buffer_;
};

// A name of Windows-1252 bytes without blanks at either end: what QStringView::trimmed gives of its
// QString.
std::string_view TrimmedNameBytes(std::string_view name);

}  // namespace tdw

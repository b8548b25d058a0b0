// The global search of the tool bar's search box, without any window: which vessels and ports a typed
// text finds, how they rank and in which order they are listed, and when a typed text is searched
// (the pause after the last keystroke, counted by the main window's 20 ms timer).
//
// UI thread only: the search reads the vessel store and the port list, and asks the server through a
// callback that blocks.
#pragma once

#include <QString>
#include <QStringView>

#include <cjson/cJSON.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CVessel;
class CVessels;
struct TPortInfo;

// One result of a search.
struct SSearchResult {
  QString name;                    // first line: the vessel's name, or the port's name in upper case
  std::uint32_t MMSI = 0;          // 4294967295 for a port
  std::uint32_t IMO = 0;           // 0 when absent, and for a port
  // The port by its UN/LOCODE (empty for a vessel). The port list is rebuilt by every chart load, so a
  // result keeps the code and looks the port up again when it is used, never an index or a pointer.
  QString portCode;
  std::uint16_t portMid = 0;       // the port's country, for drawing
  // -1 exact hit; 0 port found by its UN/LOCODE, or server result whose name does not hold the text;
  // k >= 1 the 1-based position of the match in the name; 999999999 server result that does not match
  // the pattern.
  std::int32_t rank = 0;
  std::int32_t length = 0;         // characters highlighted from the rank position

  bool isPort() const { return !portCode.isEmpty(); }
};

namespace tdw {

inline constexpr std::uint32_t kPortMmsi = 4294967295u;
inline constexpr std::int32_t kRankNoPatternMatch = 999999999;
// Texts shorter than this search nothing (and close the result frame).
inline constexpr int kMinSearchLength = 3;

// The box's text as the search takes it: trimmed and in upper case.
QString SearchText(const QString& boxText);
// The text read as a decimal number (an MMSI or IMO number), 0 when it is not one.
std::uint32_t SearchNumber(const QString& text);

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

// What one search reads.
struct SearchSources {
  const CVessels* store = nullptr;               // null before the store exists
  const std::vector<TPortInfo>* ports = nullptr;  // null: no ports
  // "Show vessels in range only": the vessels of the store; otherwise the server's.
  bool inRange = false;
  // Kind 1 of the information script: the parsed reply (the search frees it) or null.
  std::function<cJSON*(std::uint32_t number, const QString& text)> askServer;
};

// The results of a box text, unsorted: nothing for a text of fewer than three characters; a stored
// vessel whose MMSI is the text alone; otherwise the ports (only when the text is no number) and then
// the vessels of the store or of the server.
std::vector<SSearchResult> FindSearchResults(const QString& boxText, const SearchSources& sources);
// The stored vessel whose MMSI the box text names, or null.
const CVessel* SearchHit(const QString& boxText, const CVessels* store);

// Ranks ascending, then the names in upper case by the user's collation; equal ones keep their order.
void SortSearchResults(std::vector<SSearchResult>& results);

// The pause of a typed search. `hit`: the text names a stored vessel's MMSI, which runs at once;
// `fromBox`: the box changed or the timer runs (false for a change of the radio buttons, which runs at
// once). True when the search runs now. Uses searchPending, searchTicks and searchFromTimer.
bool SearchPauseOver(bool hit, bool fromBox);
// One tick of the 20 ms timer: true when the typed search must run now (searchFromTimer is then set).
// Searching the server waits more than 20 ticks, searching the store 11.
bool SearchTimerTick(bool allVessels);
// Forgets a typed search that waits.
void CancelPendingSearch();

}  // namespace tdw

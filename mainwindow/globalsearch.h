// The global search of the tool bar's search box, without any window: which vessels and ports a typed
// text finds, how they rank and in which order they are listed, and when a typed text is searched
// (the pause after the last keystroke, counted by the main window's 20 ms timer).
//
// UI thread only: the search reads the vessel store and the port list, and asks the server through a
// callback that blocks.
#pragma once

#include "core/searchmatcher.h"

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
enum class QueryOutcome;  // core/protocols.h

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

// What one search reads.
struct SearchSources {
  const CVessels* store = nullptr;               // null before the store exists
  const std::vector<TPortInfo>* ports = nullptr;  // null: no ports
  // "Show vessels in range only": the vessels of the store; otherwise the server's.
  bool inRange = false;
  // Kind 1 of the information script: the parsed reply (the search frees it) or null, with how the query
  // ended (SearchVesselOnServer).
  std::function<cJSON*(std::uint32_t number, const QString& text, QueryOutcome& outcome)> askServer;
};

// The results of a box text, unsorted: nothing for a text of fewer than three characters; a stored
// vessel whose MMSI is the text alone; otherwise the ports (only when the text is no number) and then
// the vessels of the store or of the server. `serverOutcome`, when given, says how the server's query
// ended (Answered when none was asked).
std::vector<SSearchResult> FindSearchResults(const QString& boxText, const SearchSources& sources,
                                             QueryOutcome* serverOutcome = nullptr);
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

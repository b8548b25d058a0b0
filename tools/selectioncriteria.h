// What the vessel selection makes of its criteria, without the window: reading the criteria texts,
// the request of kind 0 (the server part of the criteria), its reply, and the matching that sets the
// selected flags of the vessel store.
//
// Criteria are of two kinds: local ones (part of the name, flag, destination, draught, length, beam)
// are tested on the store itself; server ones (deadweight, gross tonnage, owner/manager/operator,
// P&I club, classification society, vessel type) go to the server, which answers with the IMO
// numbers of the vessels that meet them. A number left empty is "not given", held as -1, so the
// user cannot type -1 itself.
//
// The store is read and its flags written on the UI thread, which owns it; nothing here keeps a
// vessel across a call.
#pragma once

#include <QString>

#include <bitset>
#include <optional>
#include <string>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/datatables.h"

class CVessel;
class CVessels;

// The server part of the criteria, sent as the "query" object. -1 and "" mean "not given".
struct SelectorQuery {
  std::int32_t dwtFrom = -1;
  std::int32_t dwtTo = -1;
  std::int32_t gtFrom = -1;
  std::int32_t gtTo = -1;
  QString OOM;   // owner, manager or operator
  QString PI;    // P&I club
  QString CS;    // classification society
  QString TYPE;  // vessel type code of types.json
};

// The whole criteria block.
struct TSearchFor {
  SelectorQuery query;
  std::int32_t draughtFrom = -1;  // decimetres (typed in whole metres)
  std::int32_t draughtTo = -1;
  std::int32_t lengthFrom = -1;   // metres
  std::int32_t lengthTo = -1;
  std::int32_t beamFrom = -1;     // metres
  std::int32_t beamTo = -1;
  bool serverQuery = false;  // at least one server criterion is given
  bool localQuery = false;   // at least one local criterion is given
};

// The IMO numbers of the last server reply, ascending; emptied at the start of every server query.
extern std::vector<std::uint32_t> selectionImoList;

namespace tdw::selection {

// The criteria controls as the window holds them.
struct CriteriaTexts {
  QString vesselName;  // used as typed: blanks alone are a criterion
  QString draughtFrom, draughtTo, lengthFrom, lengthTo, beamFrom, beamTo;
  QString dwtFrom, dwtTo, gtFrom, gtTo;
  QString oom, pi, cs;
  // Codes of the chosen items of the three type boxes; empty where item 0 ("All") is chosen.
  QString typeL2, typeL3, typeL4;
  bool flagChosen = false;         // the flag box has a country chosen
  bool destinationChosen = false;  // the destination port box is enabled (a country is chosen)
};

// Reads the texts into `criteria` in the window's order: the server texts, the tonnage bounds, the
// type, then the local bounds. False at the first number that is no whole number, is -1, or (for
// the draught) does not fit once in decimetres; what was read before it keeps its new value.
bool ReadCriteria(const CriteriaTexts& texts, TSearchFor& criteria);

// The optional inclusive range test; -1 is a bound not given.
constexpr bool InRange(std::int64_t from, std::int64_t to, std::int64_t value) {
  return (from == -1 || value >= from) && (to == -1 || value <= to);
}

// The request body of kind 0: the envelope with all eight members of `query` in order, strings as
// JsonQuoteWide writes them.
std::string BuildQuery(const SelectorQuery& query);

enum class ReplyKind {
  ImoList,     // "imo_array" was there
  Error,       // the server's "error" text
  Unreadable,  // no JSON, or neither of the two
};
// Reads the reply of kind 0. `imos` gets the array's whole numbers from 1 to 4294967295 (other
// members are skipped), sorted ascending without repeats, so that the bisection holds whatever
// order the server sent; `error` gets the "error" text.
ReplyKind ReadSelectionReply(std::string_view reply, std::vector<std::uint32_t>& imos, QString& error);

// Bisection over the first `count` numbers of an ascending list.
bool FindSelectionImo(const std::vector<std::uint32_t>& list, std::size_t count, std::uint32_t imo);

// The local criteria that are no numbers, as the window's boxes stand.
struct LocalChoice {
  // Destination: `destination` set when a destination country is chosen; then a vessel must head
  // for `portCode` exactly, or, with no port chosen (empty), for any port whose code starts with
  // `countryIso`.
  bool destination = false;
  QString portCode;
  QString countryIso;
  // The chosen flag's country name; empty when none is chosen. Every MID block of a country with
  // that name matches.
  QString flagName;
  // Part of the name, matched without regard to case; empty when not given.
  QString vesselName;
};

// The local test prepared once for a pass over the store.
class LocalMatcher {
 public:
  LocalMatcher(const TSearchFor& criteria, const LocalChoice& choice);
  bool Matches(const CVessel& vessel) const;

 private:
  const TSearchFor& criteria_;
  const LocalChoice& choice_;
  std::bitset<kCountryCount> flagMids_;
  // The port code and the country code as the vessels keep theirs (Windows-1252 bytes); nothing when
  // the code page cannot hold them, so that no vessel heads there.
  std::optional<std::string> portBytes_;
  std::optional<std::string> isoBytes_;
};

inline bool MatchesLocal(const CVessel& vessel, const TSearchFor& criteria, const LocalChoice& choice) {
  return LocalMatcher(criteria, choice).Matches(vessel);
}

// Sets the selected flags: without `append` every flag is cleared first; with it, vessels already
// selected stay selected and are not tested again. A vessel is selected when every kind of criteria
// given matches it (the server kind by `imos`, ascending). Returns the number of vessels of the
// store that are selected afterwards.
int ApplySelection(CVessels& store, const TSearchFor& criteria, const LocalChoice& choice,
                   const std::vector<std::uint32_t>& imos, bool append);

// Clears every selected flag of the store.
void ClearSelection(CVessels& store);

// --- The type boxes --------------------------------------------------------------------------------

struct TypeEntry {
  QString name;
  QString code;
};
// The first level of types.json: each entry's name and code.
std::vector<TypeEntry> FirstLevelTypes(const cJSON* tree);
// The second level under first-level entry `index` (its element 2 holds them as an array).
std::vector<TypeEntry> SecondLevelTypes(const cJSON* tree, int index);
// The third level under a second-level entry (its elements from index 2 on, inline).
std::vector<TypeEntry> ThirdLevelTypes(const cJSON* tree, int firstIndex, int secondIndex);

}  // namespace tdw::selection

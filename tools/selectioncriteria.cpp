/*
 * Turns the selection window's texts into criteria, builds the server request, reads its reply and
 * marks vessels in the store. ReadCriteria runs first: its serverQuery and localQuery flags
 * decide, in ApplySelection, whether the IMO list from ReadSelectionReply and the LocalMatcher are
 * consulted. The type helpers walk nested JSON arrays of [name, code, ...] entries. They count
 * only well-formed entries, so an index chosen in a box lines up with the list built for that box.
 */
#include "tools/selectioncriteria.h"

#include "platform/codepage.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <optional>

#include "core/protocols.h"
#include "core/vessels.h"
#include "platform/textformat.h"
#include "tools/replyjson.h"

std::vector<std::uint32_t> selectionImoList;

namespace tdw::selection {
namespace {

// A bound: -1 when the trimmed text is empty, the number when it is a whole number other than -1,
// nothing when it is wrong. `scale` multiplies the number (the draught's metres into decimetres).
std::optional<std::int32_t> readBound(const QString& text, std::int64_t scale = 1) {
  // Blanks alone count as empty and give -1 before any parsing.
  if (text.trimmed().isEmpty()) return -1;
  const std::optional<std::int32_t> number = tdw::parseWholeNumber(text);
  // A typed -1 is refused, since it would read as "not given".
  if (!number || *number == -1) return std::nullopt;
  // The product is taken in 64 bits so the range test holds. A draught of 300000000 m times 10 is
  // 3000000000, past INT32_MAX, and is refused.
  const std::int64_t scaled = std::int64_t{*number} * scale;
  if (scaled < INT32_MIN || scaled > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(scaled);
}

QString utf8Of(const cJSON* item) {
  const char* text = cJSON_GetStringValue(item);
  return text ? QString::fromUtf8(text) : QString();
}

// [name, code, ...] as an entry; null when the element is no such array.
bool readTypeEntry(const cJSON* element, TypeEntry& out) {
  // Needs an array whose elements 0 and 1 are both strings; further elements are left to the level
  // readers.
  if (!cJSON_IsArray(element) || !cJSON_IsString(cJSON_GetArrayItem(element, 0)) ||
      !cJSON_IsString(cJSON_GetArrayItem(element, 1))) {
    return false;
  }
  out.name = utf8Of(cJSON_GetArrayItem(element, 0));
  out.code = utf8Of(cJSON_GetArrayItem(element, 1));
  return true;
}

std::vector<TypeEntry> entriesFrom(const cJSON* first) {
  std::vector<TypeEntry> entries;
  // Elements that are no entries are skipped, so the list can be shorter than the array.
  for (const cJSON* e = first; e; e = e->next) {
    TypeEntry entry;
    if (readTypeEntry(e, entry)) entries.push_back(std::move(entry));
  }
  return entries;
}

// The index-th element that is an entry, so that indexes match the lists the entries functions give.
const cJSON* nthEntry(const cJSON* first, int index) {
  TypeEntry ignored;
  for (const cJSON* e = first; e; e = e->next) {
    if (!readTypeEntry(e, ignored)) continue;
    // Counts down over entries only; index 0 gives the first valid entry, and a negative index
    // never reaches zero, so it gives null.
    if (index-- == 0) return e;
  }
  return nullptr;
}

const cJSON* childrenOf(const cJSON* tree, int firstIndex) {
  // Element 2 of the chosen first-level entry must itself be an array, else there are no children.
  const cJSON* first = cJSON_IsArray(tree) ? nthEntry(tree->child, firstIndex) : nullptr;
  const cJSON* children = first ? cJSON_GetArrayItem(first, 2) : nullptr;
  return cJSON_IsArray(children) ? children : nullptr;
}

}  // namespace

bool ReadCriteria(const CriteriaTexts& t, TSearchFor& c) {
  // Both flags are cleared first, so a failed read leaves neither kind set unless the server part
  // was already reached.
  c.serverQuery = false;
  c.localQuery = false;
  c.query.OOM = t.oom.trimmed();
  c.query.PI = t.pi.trimmed();
  c.query.CS = t.cs.trimmed();
  const auto read = [](const QString& text, std::int32_t& field, std::int64_t scale = 1) {
    const std::optional<std::int32_t> value = readBound(text, scale);
    if (value) field = *value;
    return value.has_value();
  };
  if (!read(t.dwtFrom, c.query.dwtFrom) || !read(t.dwtTo, c.query.dwtTo) || !read(t.gtFrom, c.query.gtFrom) ||
      !read(t.gtTo, c.query.gtTo)) {
    return false;
  }
  // The deepest chosen type wins: a level 4 code over level 3, and level 3 over level 2.
  c.query.TYPE = !t.typeL4.isEmpty() ? t.typeL4 : !t.typeL3.isEmpty() ? t.typeL3 : t.typeL2;
  const SelectorQuery& q = c.query;
  // Set before the local bounds are read, so a failure there returns false with serverQuery
  // already decided and localQuery still false.
  c.serverQuery = q.dwtFrom != -1 || q.dwtTo != -1 || q.gtFrom != -1 || q.gtTo != -1 || !q.OOM.isEmpty() ||
                  !q.PI.isEmpty() || !q.CS.isEmpty() || !q.TYPE.isEmpty();
  // The draught is typed in metres and held in decimetres, so 12 becomes 120.
  if (!read(t.draughtFrom, c.draughtFrom, 10) || !read(t.draughtTo, c.draughtTo, 10) ||
      !read(t.lengthFrom, c.lengthFrom) || !read(t.lengthTo, c.lengthTo) || !read(t.beamFrom, c.beamFrom) ||
      !read(t.beamTo, c.beamTo)) {
    return false;
  }
  const bool noBounds = c.draughtFrom == -1 && c.draughtTo == -1 && c.lengthFrom == -1 && c.lengthTo == -1 &&
                        c.beamFrom == -1 && c.beamTo == -1;
  // True when any bound, a flag, a destination or a name (even one of blanks) is given.
  c.localQuery = !(noBounds && !t.flagChosen && !t.destinationChosen && t.vesselName.isEmpty());
  return true;
}

std::string BuildQuery(const SelectorQuery& q) {
  cJSON* query = cJSON_CreateObject();
  // Bounds go out as held, with -1 for a bound not given.
  cJSON_AddNumberToObject(query, "dwtFrom", q.dwtFrom);
  cJSON_AddNumberToObject(query, "dwtTo", q.dwtTo);
  cJSON_AddNumberToObject(query, "gtFrom", q.gtFrom);
  cJSON_AddNumberToObject(query, "gtTo", q.gtTo);
  cJSON_AddItemToObject(query, "OOM", JsonWideString(q.OOM));
  cJSON_AddItemToObject(query, "PI", JsonWideString(q.PI));
  cJSON_AddItemToObject(query, "CS", JsonWideString(q.CS));
  cJSON_AddItemToObject(query, "TYPE", JsonWideString(q.TYPE));
  return BuildEnvelope(rkSelection, query);
}

ReplyKind ReadSelectionReply(std::string_view reply, std::vector<std::uint32_t>& imos, QString& error) {
  imos.clear();
  error.clear();
  // The root is owned by JsonPtr and freed on every return path.
  const JsonPtr root(cJSON_ParseWithLength(reply.data(), reply.size()));
  if (!cJSON_IsObject(root.get())) return ReplyKind::Unreadable;
  // An "imo_array" wins over an "error" member when both are present.
  if (const cJSON* list = tdw::reply::ArrayMember(root.get(), "imo_array")) {
    for (const cJSON* item = list->child; item; item = item->next) {
      const std::optional<std::int64_t> imo = tdw::reply::Number(item);
      // Fractions are cut, so 1234567.9 keeps 1234567. Non-numbers, 0, negatives and values past
      // 32 bits are dropped.
      if (imo && *imo >= 1 && *imo <= UINT32_MAX) imos.push_back(static_cast<std::uint32_t>(*imo));
    }
    // Sorting and removing repeats make the list fit the bisection in FindSelectionImo.
    std::sort(imos.begin(), imos.end());
    imos.erase(std::unique(imos.begin(), imos.end()), imos.end());
    return ReplyKind::ImoList;
  }
  if (cJSON_IsString(cJSON_GetObjectItemCaseSensitive(root.get(), "error"))) {
    error = tdw::reply::TextMember(root.get(), "error");
    return ReplyKind::Error;
  }
  return ReplyKind::Unreadable;
}

bool FindSelectionImo(const std::vector<std::uint32_t>& list, std::size_t count, std::uint32_t imo) {
  // The count is capped at the list's size, so a larger count searches the whole list.
  const auto end = list.begin() + static_cast<std::ptrdiff_t>(std::min(count, list.size()));
  return std::binary_search(list.begin(), end, imo);
}

LocalMatcher::LocalMatcher(const TSearchFor& criteria, const LocalChoice& choice)
    : criteria_(criteria),
      choice_(choice),
      portBytes_(tdw::qstringToCp1252Exact(choice.portCode)),
      isoBytes_(tdw::qstringToCp1252Exact(choice.countryIso)) {
  if (choice.flagName.isEmpty()) return;
  // Every MID index whose country entry bears the chosen name is set, so a country with several
  // MID blocks matches through any of them.
  for (std::size_t mid = 0; mid < CountryTable.size(); ++mid)
    if (CountryTable[mid] && CountryTable[mid]->name == choice.flagName) flagMids_.set(mid);
}

bool LocalMatcher::Matches(const CVessel& v) const {
  const TSearchFor& c = criteria_;
  // Length is dimA + dimB and beam is dimC + dimD, both summed in 64 bits. The draught is compared
  // as stored, in decimetres, which matches ReadCriteria's bounds.
  if (!InRange(c.draughtFrom, c.draughtTo, v.draught) ||
      !InRange(c.lengthFrom, c.lengthTo, std::int64_t{v.dimA} + v.dimB) ||
      !InRange(c.beamFrom, c.beamTo, std::int64_t{v.dimC} + v.dimD)) {
    return false;
  }
  if (choice_.destination) {
    const std::string_view port = v.texts.Bytes(VesselTexts::DestPort);
    // A chosen port must match exactly. Without one, the first two bytes of a non-empty port must
    // equal the country code, so a vessel with no destination never matches.
    if (!choice_.portCode.isEmpty()) {
      if (!portBytes_ || port != *portBytes_) return false;
    } else if (port.empty() || !isoBytes_ || port.substr(0, 2) != *isoBytes_) {
      return false;
    }
  }
  if (!choice_.flagName.isEmpty() && !flagMids_.test(GetMIDFromMMSI(v.MMSI))) return false;
  // The name matches when it contains the typed text anywhere, without regard to case.
  if (!choice_.vesselName.isEmpty() && !v.Name().contains(choice_.vesselName, Qt::CaseInsensitive)) return false;
  return true;
}

int ApplySelection(CVessels& store, const TSearchFor& c, const LocalChoice& choice,
                   const std::vector<std::uint32_t>& imos, bool append) {
  // Built once for the whole pass, so the flag bitset and code-page conversions are not repeated
  // per vessel.
  const LocalMatcher local(c, choice);
  int selected = 0;
  for (const auto& [mmsi, v] : store.VesselMap) {
    // With append, a vessel already selected is counted and left untested, so a vessel can be
    // selected even when it fails the new criteria.
    if (append && v->selected) {
      ++selected;
      continue;
    }
    v->selected = false;
    // With no criteria of either kind, every vessel tested ends unselected.
    if (!c.serverQuery && !c.localQuery) continue;
    // A missing server kind counts as a match. An IMO of 0 never matches a list read by
    // ReadSelectionReply, which keeps only numbers from 1 up.
    const bool serverMatch = !c.serverQuery || FindSelectionImo(imos, imos.size(), v->IMO);
    if (serverMatch && (!c.localQuery || local.Matches(*v))) {
      v->selected = true;
      ++selected;
    }
  }
  return selected;
}

void ClearSelection(CVessels& store) {
  for (const auto& entry : store.VesselMap) entry.second->selected = false;
}

std::vector<TypeEntry> FirstLevelTypes(const cJSON* tree) {
  return cJSON_IsArray(tree) ? entriesFrom(tree->child) : std::vector<TypeEntry>{};
}

std::vector<TypeEntry> SecondLevelTypes(const cJSON* tree, int index) {
  const cJSON* children = childrenOf(tree, index);
  return children ? entriesFrom(children->child) : std::vector<TypeEntry>{};
}

std::vector<TypeEntry> ThirdLevelTypes(const cJSON* tree, int firstIndex, int secondIndex) {
  const cJSON* children = childrenOf(tree, firstIndex);
  const cJSON* second = children ? nthEntry(children->child, secondIndex) : nullptr;
  const cJSON* third = second ? cJSON_GetArrayItem(second, 2) : nullptr;
  // The third level starts at element 2 of the second-level entry and runs on through its
  // following siblings. For example, ["Tanker", "T", ["Crude", "TC"], ["Product", "TP"]] gives two
  // entries.
  return third ? entriesFrom(third) : std::vector<TypeEntry>{};
}

}  // namespace tdw::selection

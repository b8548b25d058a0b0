#include "mainwindow/globalsearch.h"

#include "core/datatables.h"
#include "core/protocols.h"
#include "core/vessels.h"
#include "mainwindow/mainstate.h"
#include "platform/codepage.h"
#include "tools/replyjson.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <utility>

namespace tdw {

namespace {

// The name without blanks at either end, without copying it.
QStringView trimmedView(QStringView name) { return name.trimmed(); }

// The name in upper case into `out`, whose storage the next name reuses. A name of ASCII alone (nearly
// every vessel and port) needs no case tables, and is shared when it is in upper case already; any other
// goes through QString::toUpper, which knows the letters that change their length.
void upperInto(const QString& name, QString& out) {
  const char16_t* units = reinterpret_cast<const char16_t*>(name.constData());
  const qsizetype size = name.size();
  qsizetype i = 0;
  while (i < size && units[i] < 0x80 && !(units[i] >= u'a' && units[i] <= u'z')) ++i;
  if (i == size) {
    out = name;
    return;
  }
  out.resize(size);
  char16_t* target = reinterpret_cast<char16_t*>(out.data());
  std::copy(units, units + i, target);
  for (; i < size; ++i) {
    const char16_t c = units[i];
    if (c >= 0x80) {
      out = name.toUpper();
      return;
    }
    target[i] = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - (u'a' - u'A')) : c;
  }
}

// A number from a reply that fits 32 bits unsigned, else nothing.
std::optional<std::uint32_t> replyNumber32(const cJSON* item) {
  const std::optional<std::int64_t> n = reply::Number(item);
  if (!n || *n < 0 || *n > 4294967295LL) return std::nullopt;
  return static_cast<std::uint32_t>(*n);
}

}  // namespace

// ---- text ------------------------------------------------------------------------------------------

QString SearchText(const QString& boxText) { return boxText.trimmed().toUpper(); }

std::uint32_t SearchNumber(const QString& text) {
  // A signed 32-bit decimal number, as the box has always read it; a sign makes no MMSI or IMO.
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  if (!ok || value <= 0 || !text.front().isDigit()) return 0;
  return static_cast<std::uint32_t>(value);
}

// ---- the search ------------------------------------------------------------------------------------

const CVessel* SearchHit(const QString& boxText, const CVessels* store) {
  const std::uint32_t number = SearchNumber(SearchText(boxText));
  if (!store || number == 0) return nullptr;
  return store->Find(number);
}

namespace {

void addPorts(const QString& text, const SearchMatcher& matcher, const std::vector<TPortInfo>& ports,
              std::vector<SSearchResult>& results) {
  const auto length = static_cast<std::int32_t>(text.size());
  auto add = [&](const TPortInfo& port, const QString& name, std::int32_t rank, std::int32_t matched) {
    results.push_back({name, kPortMmsi, 0, port.code, port.mid, rank, matched});
  };
  if (text.size() == 5) {
    // A UN/LOCODE: the port of that code first (the list is sorted by code).
    const auto it = std::lower_bound(ports.begin(), ports.end(), text,
                                     [](const TPortInfo& p, const QString& code) { return p.code < code; });
    if (it != ports.end() && it->code == text) add(*it, it->name.toUpper(), 0, length);
  }
  QString upper;
  for (const TPortInfo& port : ports) {
    upperInto(port.name, upper);
    if (upper == text) {
      add(port, upper, -1, length);
      continue;
    }
    const auto match = matcher.Scan(matcher.patternMode() ? trimmedView(upper) : QStringView(upper));
    if (match) add(port, upper, match->position, match->length);
  }
}

void addStoreVessels(const QString& text, std::uint32_t number, const SearchMatcher& matcher,
                     const CVessels& store, std::vector<SSearchResult>& results) {
  const auto length = static_cast<std::int32_t>(text.size());
  const auto begin = store.VesselMap.begin(), end = store.VesselMap.end();
  for (auto it = begin; it != end; ++it) {
    // The walk is bound by memory: the vessel some steps ahead is fetched while this one is matched (its
    // texts' line, and the particulars' line when an IMO number is looked for).
    if (end - it > 16) {
      const CVessel* ahead = (it + 16)->second;
      __builtin_prefetch(&ahead->texts);
      if (number != 0) __builtin_prefetch(&ahead->IMO);
    }
    const CVessel* v = it->second;
    if (number != 0 && v->IMO == number) {
      // A vessel's IMO number: that vessel alone.
      results.clear();
      results.push_back({v->Name(), v->MMSI, v->IMO, {}, 0, -1, length});
      return;
    }
    // The name is matched as the bytes the vessel keeps; only a name that is listed becomes a QString.
    const std::string_view name = v->texts.NameBytes();
    if (!matcher.patternMode()) {
      // A name that does not hold the text cannot be the text once trimmed: most names end here.
      const auto match = matcher.ScanBytes(name);
      if (!match) continue;
      const bool exact = matcher.IsText(TrimmedNameBytes(name));
      results.push_back({v->Name(), v->MMSI, v->IMO, {}, 0, exact ? -1 : match->position, match->length});
      continue;
    }
    const std::string_view trimmed = TrimmedNameBytes(name);
    if (matcher.IsText(trimmed)) {
      results.push_back({v->Name(), v->MMSI, v->IMO, {}, 0, -1, length});
      continue;
    }
    const auto match = matcher.ScanBytes(trimmed);
    if (match) results.push_back({v->Name(), v->MMSI, v->IMO, {}, 0, match->position, match->length});
  }
}

void addServerVessels(const QString& text, const SearchMatcher& matcher, const cJSON* reply,
                      std::vector<SSearchResult>& results) {
  const cJSON* hits = reply::ArrayMember(reply, "imo_array");
  if (!hits) return;
  const auto length = static_cast<std::int32_t>(text.size());
  for (const cJSON* hit = hits->child; hit; hit = hit->next) {
    // Each hit is [IMO, MMSI, name]; a hit of another shape is passed over.
    if (!cJSON_IsArray(hit) || cJSON_GetArraySize(hit) < 3) continue;
    const auto imo = replyNumber32(cJSON_GetArrayItem(hit, 0));
    const auto mmsi = replyNumber32(cJSON_GetArrayItem(hit, 1));
    const cJSON* nameItem = cJSON_GetArrayItem(hit, 2);
    if (!imo || !mmsi || !cJSON_IsString(nameItem)) continue;
    const QString name = cp1252ToQString(nameItem->valuestring);
    // Every hit is listed, matching or not: the server may know a name by more than its text.
    SSearchResult r{name, *mmsi, *imo, {}, 0, matcher.patternMode() ? kRankNoPatternMatch : 0, length};
    if (const auto match = matcher.Scan(name)) {
      r.rank = match->position;
      r.length = match->length;
    }
    results.push_back(std::move(r));
  }
}

}  // namespace

std::vector<SSearchResult> FindSearchResults(const QString& boxText, const SearchSources& sources,
                                             QueryOutcome* serverOutcome) {
  if (serverOutcome) *serverOutcome = QueryOutcome::Answered;
  std::vector<SSearchResult> results;
  const QString text = SearchText(boxText);
  if (text.size() < kMinSearchLength) return results;
  const std::uint32_t number = SearchNumber(text);
  if (const CVessel* hit = SearchHit(text, sources.store)) {
    results.push_back({hit->Name(), hit->MMSI, hit->IMO, {}, 0, -1, static_cast<std::int32_t>(text.size())});
    return results;
  }
  const SearchMatcher matcher(text);
  if (number == 0 && sources.ports) addPorts(text, matcher, *sources.ports, results);
  if (sources.inRange) {
    if (sources.store) addStoreVessels(text, number, matcher, *sources.store, results);
  } else if (sources.askServer) {
    QueryOutcome outcome = QueryOutcome::Answered;
    JsonPtr reply(sources.askServer(number, text, outcome));
    if (serverOutcome) *serverOutcome = outcome;
    if (reply) addServerVessels(text, matcher, reply.get(), results);
  }
  return results;
}

void SortSearchResults(std::vector<SSearchResult>& results) {
  QCollator collator;  // the user's locale
  // The C locale has no collation: the collator would compare the units, after asking each time. Then the
  // first four units, packed into one number (0 past the end), decide most comparisons at once.
  const bool byUnits = collator.locale().language() == QLocale::C;
  struct Entry {
    std::int32_t rank;
    std::uint32_t index;
    std::uint64_t prefix;
    QString upper;
  };
  std::vector<Entry> order;
  order.reserve(results.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    Entry e{results[i].rank, static_cast<std::uint32_t>(i), 0, {}};
    upperInto(results[i].name, e.upper);
    for (qsizetype u = 0; u < 4; ++u) e.prefix = (e.prefix << 16) | (u < e.upper.size() ? e.upper[u].unicode() : 0u);
    order.push_back(std::move(e));
  }
  std::stable_sort(order.begin(), order.end(), [&](const Entry& a, const Entry& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (!byUnits) return collator.compare(a.upper, b.upper) < 0;
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return QStringView(a.upper).compare(QStringView(b.upper), Qt::CaseSensitive) < 0;
  });
  std::vector<SSearchResult> sorted;
  sorted.reserve(results.size());
  for (const Entry& e : order) sorted.push_back(std::move(results[e.index]));
  results = std::move(sorted);
}

// ---- the pause -------------------------------------------------------------------------------------

bool SearchPauseOver(bool hit, bool fromBox) {
  if (hit) {
    CancelPendingSearch();
    return true;
  }
  if (!fromBox) return true;
  searchTicks = 0;
  if (!searchFromTimer) {
    // A keystroke: the pause starts (again); the timer runs the search when it is over.
    searchPending = true;
    return false;
  }
  searchPending = false;
  searchFromTimer = false;
  return true;
}

bool SearchTimerTick(bool allVessels) {
  if (!searchPending) return false;
  ++searchTicks;
  if (allVessels ? searchTicks > 20 : searchTicks >= 11) {
    searchFromTimer = true;
    return true;
  }
  return false;
}

void CancelPendingSearch() {
  searchTicks = 0;
  searchPending = false;
  searchFromTimer = false;
}

}  // namespace tdw

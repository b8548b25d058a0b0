#include "mainwindow/globalsearch.h"

#include "core/datatables.h"
#include "core/vessels.h"
#include "mainwindow/mainstate.h"
#include "platform/codepage.h"
#include "tools/replyjson.h"

#include <QCollator>
#include <QLocale>

#include <boost/regex.hpp>

#include <algorithm>
#include <utility>

namespace tdw {

namespace {

bool isSeparator(QChar c) {
  return c == u'.' || c == u',' || c == u'-' || c == u'_' || c == u' ';
}

// The name without blanks at either end, without copying it.
QStringView trimmedView(QStringView name) { return name.trimmed(); }

bool isLiteral(QChar c) { return c.isLetterOrNumber(); }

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

// The UTF-16 unit of each Windows-1252 byte, and whether it is blank (as QChar::isSpace tells).
struct ByteUnits {
  std::array<char16_t, 256> unit{};
  std::array<bool, 256> space{};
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

const ByteUnits& byteUnits() {
  static const ByteUnits table;
  return table;
}

// A name of Windows-1252 bytes without blanks at either end: what trimmedView gives of its QString.
std::string_view trimmedBytes(std::string_view name) {
  const ByteUnits& t = byteUnits();
  while (!name.empty() && t.space[static_cast<unsigned char>(name.front())]) name.remove_prefix(1);
  while (!name.empty() && t.space[static_cast<unsigned char>(name.back())]) name.remove_suffix(1);
  return name;
}

// One wchar_t a UTF-16 unit, so that match positions are QString positions.
void toUnits(QStringView text, std::wstring& out) {
  out.resize(static_cast<std::size_t>(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) out[static_cast<std::size_t>(i)] = static_cast<wchar_t>(text[i].unicode());
}

void toUnits(std::string_view bytes, std::wstring& out) {
  const ByteUnits& t = byteUnits();
  out.resize(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) out[i] = static_cast<wchar_t>(t.unit[static_cast<unsigned char>(bytes[i])]);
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

// ---- matching --------------------------------------------------------------------------------------

struct SearchMatcher::Compiled {
  boost::wregex expression;
  // Set when the engine gave up on a name (too complex): the pattern is not tried again.
  mutable bool failed = false;
};

SearchMatcher::UnitSearch::UnitSearch(const QString& t) : text(t) {
  const qsizetype length = text.size();
  const auto longest = static_cast<std::uint16_t>(std::min<qsizetype>(length, 65535));
  shift.fill(longest);
  for (qsizetype i = 0; i + 1 < length; ++i) {
    const auto distance = static_cast<std::uint16_t>(std::min<qsizetype>(length - 1 - i, 65535));
    std::uint16_t& s = shift[text[i].unicode() & 0xFF];
    s = std::min(s, distance);
  }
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
  if (length == 0) return from <= name.size() ? from : -1;
  const char16_t* units = name.utf16();
  const char16_t* wanted = reinterpret_cast<const char16_t*>(text.constData());
  const char16_t last = wanted[length - 1];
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
  if (pattern_.isEmpty()) return;  // separators alone: no expression, nothing matches
  const bool literal = std::all_of(pieces_.begin(), pieces_.end(), [](const UnitSearch& p) {
    return std::all_of(p.text.begin(), p.text.end(), isLiteral);
  });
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

bool SearchMatcher::patternValid() const { return !patternMode_ || (compiled_ && !compiled_->failed); }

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
    return Match{static_cast<std::int32_t>((found[0].first - buffer_.cbegin()) + 1), static_cast<std::int32_t>(found[0].length())};
  } catch (const std::exception&) {
    compiled_->failed = true;
    return std::nullopt;
  }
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
      const bool exact = matcher.IsText(trimmedBytes(name));
      results.push_back({v->Name(), v->MMSI, v->IMO, {}, 0, exact ? -1 : match->position, match->length});
      continue;
    }
    const std::string_view trimmed = trimmedBytes(name);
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

std::vector<SSearchResult> FindSearchResults(const QString& boxText, const SearchSources& sources) {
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
    JsonPtr reply(sources.askServer(number, text));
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

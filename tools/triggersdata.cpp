/*
 * Turns the notification replies into window data and builds the requests that change it.
 * ReadTriggersReply parses a kind 3 reply with cJSON and hands each object element to a reader.
 * The readers turn zones into TTrigger values and rules and log entries into six-cell GridRow
 * values. Rule rows keep the zone ID hidden behind ZoneSeparator in cell 0, which ZoneIdOfCell and
 * IsListedRule later read back. TRuleSort and the list helpers order texts with one shared
 * collator, and TZoneTable keeps zones sorted by ID so that FindZone can use lower_bound.
 */
#include "tools/triggersdata.h"

#include <QCollator>
#include <QLocale>

#include <boost/regex.hpp>
#include <cjson/cJSON.h>

#include <algorithm>
#include <charconv>
#include <set>

#include "core/datatables.h"
#include "core/protocols.h"
#include "platform/codepage.h"
#include "platform/textformat.h"
#include "tools/replyjson.h"

namespace tdw::triggers {
namespace {

using reply::ArrayMember;
using reply::Clamp32;
using reply::NumberMember;
using reply::NumberOr;
using reply::TextMember;

// Built on first use and shared by NameLess and TRuleSort::Sort, so a locale change after that
// first call is not seen.
QCollator& listCollator() {
  static QCollator collator = [] {
    // The C locale has no collation, only code units, which put "Côte d'Ivoire" after "Cyprus": the
    // lists then sort as in English.
    const QLocale locale;
    QCollator c(locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale);
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
  }();
  return collator;
}

// A missing MID reads as -1, which CountryNameOf maps to an empty name, so such a zone never
// enters PortCountries.
std::optional<TTrigger> readZone(const cJSON* o) {
  const auto id = NumberMember(o, "ID");
  if (!id) return std::nullopt;
  TTrigger z;
  z.ID = Clamp32(*id);
  z.TYPE = Clamp32(NumberOr(o, "TYPE", 0));
  z.MID = Clamp32(NumberOr(o, "MID", -1));
  z.NAME = TextMember(o, "NAME");
  z.LOCODE = TextMember(o, "LOCODE");
  return z;
}

// Cell 0 looks like "ATLAS|||42" for a rule on zone 42. Cell 3 is the event-list index, not the
// wire code. Cell 4 is "1" when DISABLED is 0 or missing. Cell 5 is "1" only when SMS is exactly
// 1.
std::optional<GridRow> readRule(const cJSON* o) {
  const auto zone = NumberMember(o, "ZONEID");
  const auto imo = NumberMember(o, "IMO");
  if (!zone || !imo) return std::nullopt;
  GridRow row;
  row[0] = TextMember(o, "VESSELNAME") + QString::fromUtf16(ZoneSeparator) + QString::number(*zone);
  row[1] = QString::number(*imo);
  row[2] = TextMember(o, "ZNAME");
  row[3] = QString::number(ActionIndexOfCode(NumberOr(o, "ACTION", 0)));
  row[4] = NumberOr(o, "DISABLED", 0) == 0 ? QStringLiteral("1") : QStringLiteral("0");
  row[5] = NumberOr(o, "SMS", 0) == 1 ? QStringLiteral("1") : QStringLiteral("0");
  return row;
}

// An ACTION of 2 reads as Arrival. Every other value, a missing one too, reads as Departure.
GridRow readLogEntry(const cJSON* o, bool utcTime) {
  GridRow row;
  row[0] = LogTimeText(NumberOr(o, "SENDTSTAMP", 0), utcTime);
  row[1] = LogTimeText(NumberOr(o, "TSTAMP", 0), utcTime);
  row[2] = SmsStatusText(NumberOr(o, "STATUS", 0));
  row[3] = TextMember(o, "VESSELNAME");
  row[4] = TextMember(o, "ZNAME");
  row[5] = NumberOr(o, "ACTION", 0) == 2 ? QStringLiteral("Arrival") : QStringLiteral("Departure");
  return row;
}

// A missing SMSCREDITS reads as 0 credits.
TUserInfo readUserInfo(const cJSON* o) {
  TUserInfo info;
  info.email = TextMember(o, "EMAIL");
  info.phone = TextMember(o, "MOBILEPHONE");
  if (info.phone.trimmed() == QLatin1String("0")) info.phone.clear();
  info.smsCredits = NumberOr(o, "SMSCREDITS", 0);
  return info;
}

// BuildTriggersRequest passes a null query, since kind 3 sends no parameters.
std::string printed(int kind, cJSON* query) { return BuildEnvelope(kind, query); }

}  // namespace

// Every edit the window turns into a number goes through here, so a non-numeric IMO text becomes
// 0.
int TextToInt(const QString& text, int fallback) { return tdw::parseWholeNumber(text).value_or(fallback); }

bool ImoTextIsValid(const QString& text) { return ImoIsValid(TextToInt(text, 0)); }

// Without a separator the whole cell is the name.
QString VesselNameOfCell(const QString& cell0) {
  const qsizetype at = cell0.indexOf(QString::fromUtf16(ZoneSeparator));
  return at < 0 ? cell0 : cell0.left(at);
}

// For "ATLAS|||42" the separator is at 5, mid(8) is "42" and the result is 42. Both "ATLAS" and
// "ATLAS|||x" give -1.
int ZoneIdOfCell(const QString& cell0) {
  const QString separator = QString::fromUtf16(ZoneSeparator);
  const qsizetype at = cell0.indexOf(separator);
  if (at < 0) return -1;
  return TextToInt(cell0.mid(at + separator.size()), -1);
}

// The two mappings are inverse over 0..2. For example, index 2 becomes code 3 and reads back as
// index 2.
int ActionIndexOfCode(std::int64_t actionCode) {
  if (actionCode == 1) return 1;
  if (actionCode == 2) return 0;
  return 2;
}

int ActionCodeOfIndex(int actionIndex) {
  if (actionIndex == 0) return 2;
  if (actionIndex == 1) return 1;
  return 3;
}

// A negative status, or one of 13 or more, falls outside the table.
QString SmsStatusText(std::int64_t status) {
  if (status < 0 || status >= static_cast<std::int64_t>(SmsStatusTexts.size())) return {};
  return QString::fromLatin1(SmsStatusTexts[static_cast<std::size_t>(status)]);
}

QString LogTimeText(std::int64_t unixSeconds, bool utcTime) {
  // A missing time stamp reads as 0, so the log cell stays empty instead of showing the epoch.
  if (unixSeconds == 0) return {};
  QString text = FormatDateTime(QStringLiteral("dd-mmm-yyyy hh:nn:ss"), UnixToDateTime(unixSeconds, utcTime));
  if (utcTime) text += QStringLiteral(" UTC");
  return text;
}

bool ReadTriggersReply(std::string_view reply, bool utcTime, TTriggersReply& out) {
  // Clearing `out` first means a false return leaves all four members unset.
  out = {};
  const JsonPtr root(cJSON_ParseWithLength(reply.data(), reply.size()));
  if (!cJSON_IsObject(root.get())) return false;
  // An empty "triggers" array leaves zones unset, so the window keeps the zones it had.
  if (const cJSON* zones = ArrayMember(root.get(), "triggers"); zones && cJSON_GetArraySize(zones) > 0) {
    out.zones.emplace();
    const cJSON* e = nullptr;
    cJSON_ArrayForEach(e, zones) {
      if (!cJSON_IsObject(e)) continue;
      if (auto z = readZone(e)) out.zones->push_back(std::move(*z));
    }
  }
  // Unlike zones and the log, an empty "user_triggers" array still sets rules. The grid is then
  // emptied.
  if (const cJSON* rules = ArrayMember(root.get(), "user_triggers")) {
    out.rules.emplace();
    const cJSON* e = nullptr;
    cJSON_ArrayForEach(e, rules) {
      if (!cJSON_IsObject(e)) continue;
      if (auto row = readRule(e)) out.rules->push_back(std::move(*row));
    }
  }
  if (const cJSON* log = ArrayMember(root.get(), "sms_log"); log && cJSON_GetArraySize(log) > 0) {
    out.smsLog.emplace();
    const cJSON* e = nullptr;
    cJSON_ArrayForEach(e, log) {
      if (cJSON_IsObject(e)) out.smsLog->push_back(readLogEntry(e, utcTime));
    }
  }
  // When the member holds several objects, each one overwrites the last, so the last wins. Without
  // any object element userInfo stays unset.
  if (const cJSON* info = ArrayMember(root.get(), "user_info")) {
    const cJSON* e = nullptr;
    cJSON_ArrayForEach(e, info) {
      if (cJSON_IsObject(e)) out.userInfo = readUserInfo(e);
    }
  }
  return true;
}

bool IsSuccessReply(std::string_view reply) {
  const JsonPtr root(cJSON_ParseWithLength(reply.data(), reply.size()));
  if (!cJSON_IsArray(root.get())) return false;
  // An empty array gives a null first item. cJSON_IsNumber rejects it, so such a reply counts as
  // failure.
  const cJSON* first = cJSON_GetArrayItem(root.get(), 0);
  return cJSON_IsNumber(first) && first->valuedouble == 0;
}

std::string BuildTriggersRequest() { return printed(rkCurrentTriggers, nullptr); }

std::string BuildPortImageRequest(const TTrigger& zone, bool satellite) {
  cJSON* q = cJSON_CreateObject();
  cJSON_AddNumberToObject(q, "id", zone.ID);
  cJSON_AddNumberToObject(q, "type", zone.TYPE);
  cJSON_AddBoolToObject(q, "sat", satellite);
  return printed(rkPortImage, q);
}

std::string BuildContactRequest(const QString& email, const QString& phone) {
  cJSON* q = cJSON_CreateObject();
  cJSON_AddItemToObject(q, "email", JsonWideString(email));
  cJSON_AddItemToObject(q, "phone", JsonWideString(phone));
  return printed(rkUpdateUserContact, q);
}

std::string BuildRuleRequest(const TRuleChange& change) {
  cJSON* q = cJSON_CreateObject();
  cJSON_AddNumberToObject(q, "method", change.method);
  cJSON_AddNumberToObject(q, "zoneid", change.zoneId);
  // TextToInt turns an IMO text that is not a number into 0.
  cJSON_AddNumberToObject(q, "imo", TextToInt(change.imoText, 0));
  cJSON_AddNumberToObject(q, "action", ActionCodeOfIndex(change.actionIndex));
  // The window's Enabled flag is sent inverted, as the server's "disabled".
  cJSON_AddNumberToObject(q, "disabled", change.enabled ? 0 : 1);
  cJSON_AddNumberToObject(q, "sms", change.sms ? 1 : 0);
  return printed(rkChangeTrigger, q);
}

bool IsListedRule(const std::vector<GridRow>& rows, const QString& imoText, std::int32_t zoneId) {
  const QString imo = imoText.trimmed();
  for (const GridRow& row : rows) {
    // The search stops at the first row whose IMO cell is blank, so rows after it are never
    // matched.
    if (row[1].trimmed().isEmpty()) break;
    if (row[1].trimmed() == imo && ZoneIdOfCell(row[0]) == zoneId) return true;
  }
  return false;
}

bool NameLess(const QString& a, const QString& b) { return listCollator().compare(a, b) < 0; }

// A column outside 0..5 changes neither the rows nor the sort state.
void TRuleSort::Sort(std::vector<GridRow>& rows, int column) {
  if (column < 0 || column >= GridColumns) return;
  SortColumn = column;
  struct Keyed {
    QString cell, whole;
    GridRow row;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(rows.size());
  for (GridRow& row : rows) {
    QStringList cells(row.begin(), row.end());
    // The whole row joined by line breaks is the tie-break, so rows with equal cells still get a
    // fixed order.
    keyed.push_back({row[static_cast<std::size_t>(column)].trimmed(), cells.join(QLatin1Char('\n')), std::move(row)});
  }
  // The Enabled and Text message columns show their "Yes" rows first on the first sort.
  const bool flagColumn = column >= 4;
  // Columns 0 to 3 sort ascending when they differ from LastSortColumn. Columns 4 and 5 do the
  // reverse: on a first sort they sort descending, so "1" (Yes) comes before "0". Sorting column 2
  // three times goes ascending (Last 2), descending (Last -1), then ascending again.
  const bool ascending = (column == LastSortColumn) == flagColumn;
  QCollator& collator = listCollator();
  std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
    int c = collator.compare(a.cell, b.cell);
    if (c == 0) c = collator.compare(a.whole, b.whole);
    return ascending ? c < 0 : c > 0;
  });
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = std::move(keyed[i].row);
  // Sorting the same column twice resets LastSortColumn to -1, so a third sort starts a new cycle.
  LastSortColumn = LastSortColumn == column ? -1 : column;
}

void TRuleSort::Resort(std::vector<GridRow>& rows) {
  if (SortColumn == -1) {
    Sort(rows, 0);
    return;
  }
  // This pre-flips LastSortColumn so that Sort's own flip restores it. Sort then repeats the last
  // direction: after an ascending sort of 2 (Last 2), Last becomes -1, the sort runs ascending and
  // Last is 2 again.
  LastSortColumn = LastSortColumn == SortColumn ? -1 : SortColumn;
  Sort(rows, SortColumn);
}

void TZoneTable::Assign(std::vector<TTrigger> zones) {
  // FindZone depends on this order. With equal IDs, FindZone finds the first zone of reply order.
  std::stable_sort(zones.begin(), zones.end(), [](const TTrigger& a, const TTrigger& b) { return a.ID < b.ID; });
  zones_ = std::move(zones);
}

bool TZoneTable::FindZone(std::int32_t id, int& index) const {
  const auto it = std::lower_bound(zones_.begin(), zones_.end(), id,
                                   [](const TTrigger& z, std::int32_t v) { return z.ID < v; });
  // On failure `index` is left untouched.
  if (it == zones_.end() || it->ID != id) return false;
  index = static_cast<int>(it - zones_.begin());
  return true;
}

const TTrigger* TZoneTable::Find(std::int32_t id) const {
  int index = 0;
  // The pointer goes into zones_ and lasts only until the next Assign.
  return FindZone(id, index) ? &zones_[static_cast<std::size_t>(index)] : nullptr;
}

QString CountryNameOf(std::int64_t mid) {
  if (mid < 0 || mid >= kCountryCount) return {};
  // Slots of CountryTable may be null, and such a MID gets an empty name as well.
  const TCountryInfo* country = CountryTable[static_cast<std::size_t>(mid)];
  return country ? country->name : QString();
}

std::vector<TListEntry> PortCountries(const TZoneTable& zones) {
  std::vector<TListEntry> countries;
  std::set<QString> seen;
  for (const TTrigger& z : zones.Zones()) {
    if (z.TYPE != PortZone) continue;
    const QString name = CountryNameOf(z.MID);
    // Duplicate names are dropped, and the MID of the first zone with that name stays in the list.
    if (name.isEmpty() || !seen.insert(name).second) continue;
    countries.push_back({name, z.MID});
  }
  std::stable_sort(countries.begin(), countries.end(),
                   [](const TListEntry& a, const TListEntry& b) { return NameLess(a.name, b.name); });
  return countries;
}

TZoneList ZonesOf(const TZoneTable& zones, int country, const QString& portLocode) {
  TZoneList list;
  for (const TTrigger& z : zones.Zones()) {
    const bool wanted = country == -1 ? z.TYPE == TransitZone : (z.TYPE == PortZone && z.MID == country);
    if (!wanted) continue;
    list.entries.push_back({z.NAME, z.ID});
    // A later match overwrites an earlier one, so the last matching port zone is preselected.
    // Transit zones are never preselected.
    if (z.TYPE == PortZone && !portLocode.isEmpty() && z.LOCODE == portLocode) list.preselectedId = z.ID;
  }
  std::stable_sort(list.entries.begin(), list.entries.end(),
                   [](const TListEntry& a, const TListEntry& b) { return NameLess(a.name, b.name); });
  return list;
}

QString DeleteQuestionText(const QString& question, const QString& vesselLabel, const QString& vessel,
                           const QString& zoneLabel, const QString& zone, const QString& eventLabel,
                           const QString& event) {
  const auto line = [](const QString& label, const QString& value) {
    // leftJustified pads short labels, so "Zone" becomes "Zone  ". Labels longer than six
    // characters are kept whole.
    return label.leftJustified(6, QLatin1Char(' ')) + QStringLiteral(" - ") + value;
  };
  return question + QLatin1Char('\n') + line(vesselLabel, vessel) + QLatin1Char('\n') + line(zoneLabel, zone) +
         QLatin1Char('\n') + line(eventLabel, event);
}

namespace {
bool matchesWhole(const QString& text, const boost::regex& expression) {
  // The Windows-1252 bytes are matched rather than the UTF-16 text, and regex_match requires the
  // whole text to match.
  const std::string bytes = tdw::qstringToCp1252(text);
  return boost::regex_match(bytes, expression);
}
}  // namespace

bool IsValidEmailAddress(const QString& text) {
  // The regex is compiled once, on the first check.
  static const boost::regex expression(R"(^[a-zA-Z0-9\._]+@[a-zA-Z0-9\.\-]+\.[a-zA-Z]{2,4}$)", boost::regex::perl);
  return matchesWhole(text, expression);
}

bool IsValidMobileNumber(const QString& text) {
  // This admits only digits with no leading zero, so a "+" prefix, spaces or an empty text fail.
  static const boost::regex expression(R"(^[1-9][0-9]*$)", boost::regex::perl);
  return matchesWhole(text, expression);
}

}  // namespace tdw::triggers

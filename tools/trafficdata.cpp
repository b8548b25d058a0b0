/*
 * Builds the traffic windows' server requests (vessels in port, arrivals and departures, transits,
 * transit events, tonnage), reads their JSON replies into rows and pick lists, and writes those
 * rows to an xls workbook. Each reader returns false when the reply is no JSON array and skips
 * elements of the wrong shape. Tonnage takes three steps on one TGtDwtCache: ToAsk picks the IMO
 * numbers to send to BuildTonnageRequest, Apply stores the reply, and Show writes the texts into
 * the rows.
 */
#include "tools/trafficdata.h"

#include "platform/codepage.h"

#include "platform/xlswriter.h"
#include "tools/reportbook.h"

#include <algorithm>

#include "core/datatables.h"
#include "core/protocols.h"
#include "core/vessels.h"
#include "platform/textformat.h"
#include "tools/replyjson.h"
#include "tools/triggersdata.h"

namespace tdw::traffic {
namespace {

using reply::NumberOr;
using reply::TextMember;

// Values outside 0..0xFFFFFFFF become 0 rather than being cut down, so -1 and 4294967296 both give
// 0.
std::uint32_t unsignedOf(std::int64_t v) {
  return v < 0 || v > 0xFFFFFFFFLL ? 0u : static_cast<std::uint32_t>(v);
}

// The stable sort keeps the input order of names that NameLess holds equal.
void sortByName(std::vector<TListEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const TListEntry& a, const TListEntry& b) { return tdw::triggers::NameLess(a.name, b.name); });
}

// A reply that does not parse gives a null tree, which each reader's cJSON_IsArray check turns
// into a false return.
JsonPtr parsed(std::string_view reply) { return JsonPtr(cJSON_ParseWithLength(reply.data(), reply.size())); }

// The query object {"LOCODE": code} is shared by the in-port and arrivals/departures requests.
cJSON* portQuery(const QString& portCode) {
  cJSON* q = cJSON_CreateObject();
  cJSON_AddItemToObject(q, "LOCODE", JsonWideString(portCode));
  return q;
}

}  // namespace

// The text is day, short month name, four-digit year and hours:minutes, with " UTC" added only
// when UTC is shown.
QString TrafficTimeText(std::int64_t unixSeconds, bool utcTime) {
  QString text = FormatDateTime(QStringLiteral("dd mmm yyyy hh:nn"), UnixToDateTime(unixSeconds, utcTime));
  if (utcTime) text += QStringLiteral(" UTC");
  return text;
}

QString CountryOfMmsi(std::uint32_t mmsi) {
  const QString name = tdw::triggers::CountryNameOf(GetMIDFromMMSI(mmsi));
  return name.isEmpty() ? QStringLiteral("Unknown") : name;
}

QString ImoText(std::uint32_t imo) { return QString::number(imo); }

// Only the first port of each run of equal two-letter code prefixes is looked at, so a run whose
// first port has mid 0 adds no country. Each entry's value is the country's MID.
std::vector<TListEntry> CountriesOfPorts(const std::vector<TPortInfo>& ports) {
  std::vector<TListEntry> countries;
  QString previousPrefix;
  bool first = true;
  for (const TPortInfo& port : ports) {
    const QString prefix = port.code.left(2);
    if (!first && prefix == previousPrefix) continue;
    first = false;
    previousPrefix = prefix;
    if (port.mid == 0) continue;
    const QString name = tdw::triggers::CountryNameOf(port.mid);
    if (!name.isEmpty()) countries.push_back({name, port.mid});
  }
  sortByName(countries);
  return countries;
}

// Each entry's value is the port's index in `ports`, not its MID.
std::vector<TListEntry> PortsOfCountry(const std::vector<TPortInfo>& ports, int country) {
  std::vector<TListEntry> list;
  for (std::size_t i = 0; i < ports.size(); ++i)
    if (ports[i].mid == country) list.push_back({ports[i].name, static_cast<int>(i)});
  sortByName(list);
  return list;
}

// Rows with an ETA come before rows with EtaNotAvailable, and later ETAs come first: an ETA of 300
// sorts above 200. Two rows without an ETA compare equal, so they keep their order.
bool ExpectedBefore(const TTrafficRow& a, const TTrafficRow& b) {
  const bool aNone = a.eta == EtaNotAvailable;
  const bool bNone = b.eta == EtaNotAvailable;
  if (aNone != bNone) return bNone;
  return !aNone && a.eta > b.eta;
}

void SortExpected(TTrafficRows& rows) { std::stable_sort(rows.begin(), rows.end(), ExpectedBefore); }

// Only vessels in the chart whose stored destination-port bytes equal the code are listed, and
// each row's caption is the formatted ETA.
TTrafficRows ExpectedVessels(const CVessels& store, const QString& portCode) {
  TTrafficRows rows;
  if (portCode.isEmpty()) return rows;
  // Compared as the bytes the vessels keep: a code the code page cannot hold is no vessel's.
  const std::optional<std::string> code = tdw::qstringToCp1252Exact(portCode);
  if (!code) return rows;
  for (const auto& [mmsi, vessel] : store.VesselMap) {
    if (!vessel->inChart || vessel->texts.Bytes(VesselTexts::DestPort) != *code) continue;
    TTrafficRow row;
    row.caption = FormatEta(vessel->eta);
    row.name = vessel->Name().trimmed();
    row.flag = CountryOfMmsi(mmsi);
    row.imo = vessel->IMO;
    row.destination = vessel->Destination();
    row.mmsi = mmsi;
    row.eta = vessel->eta;
    rows.push_back(std::move(row));
  }
  SortExpected(rows);
  return rows;
}

// A blank name falls back to the IMO number, and to the MMSI only when the IMO is 0.
QString InPortName(const QString& name, std::uint32_t imo, std::uint32_t mmsi) {
  const QString trimmed = name.trimmed();
  if (!trimmed.isEmpty()) return trimmed;
  if (imo != 0) return QStringLiteral("(IMO %1)").arg(imo);
  return QStringLiteral("(MMSI %1)").arg(mmsi);
}

// The rows are cleared before the parse, so a bad reply leaves them empty. Each element is [time,
// MMSI, ...], and MMSIs not in the store are skipped.
bool ReadInPort(std::string_view reply, const CVessels& store, bool utcTime, TTrafficRows& rows) {
  rows.clear();
  const JsonPtr root = parsed(reply);
  if (!cJSON_IsArray(root.get())) return false;
  const cJSON* e = nullptr;
  cJSON_ArrayForEach(e, root.get()) {
    if (!cJSON_IsArray(e)) continue;
    const auto time = reply::Number(cJSON_GetArrayItem(e, 0));
    const auto mmsi = reply::Number(cJSON_GetArrayItem(e, 1));
    if (!time || !mmsi) continue;
    const CVessel* vessel = store.Find(unsignedOf(*mmsi));
    if (!vessel) continue;
    TTrafficRow row;
    row.caption = TrafficTimeText(*time, utcTime);
    row.mmsi = vessel->MMSI;
    row.imo = vessel->IMO;
    row.name = InPortName(vessel->Name(), vessel->IMO, vessel->MMSI);
    row.flag = CountryOfMmsi(vessel->MMSI);
    row.destination = vessel->Destination();
    rows.push_back(std::move(row));
  }
  return true;
}

// Unlike ReadInPort, the lists are cleared only after the reply proves to be an array. An
// ENTEREXIT that is nonzero makes a row an arrival; zero or missing makes it a departure.
bool ReadPortCalls(std::string_view reply, bool utcTime, TTrafficRows& arrivals, TTrafficRows& departures) {
  const JsonPtr root = parsed(reply);
  if (!cJSON_IsArray(root.get())) return false;
  arrivals.clear();
  departures.clear();
  const cJSON* e = nullptr;
  cJSON_ArrayForEach(e, root.get()) {
    if (!cJSON_IsObject(e)) continue;
    TTrafficRow row;
    row.mmsi = unsignedOf(NumberOr(e, "MMSI", 0));
    row.imo = unsignedOf(NumberOr(e, "IMO", 0));
    row.caption = TrafficTimeText(NumberOr(e, "TIMESTAMP", 0), utcTime);
    row.name = TextMember(e, "NAME");
    row.flag = CountryOfMmsi(row.mmsi);
    row.destination = TextMember(e, "DEST");
    (NumberOr(e, "ENTEREXIT", 0) != 0 ? arrivals : departures).push_back(std::move(row));
  }
  return true;
}

// Only positive IDs are taken, because value 0 belongs to the prompt entry of the zone list.
bool ReadTransits(std::string_view reply, std::vector<TListEntry>& zones) {
  const JsonPtr root = parsed(reply);
  if (!cJSON_IsArray(root.get())) return false;
  zones.clear();
  const cJSON* e = nullptr;
  cJSON_ArrayForEach(e, root.get()) {
    if (!cJSON_IsObject(e)) continue;
    const auto id = reply::NumberMember(e, "ID");
    if (!id || *id <= 0) continue;  // 0 is the prompt's
    zones.push_back({TextMember(e, "NAME"), reply::Clamp32(*id)});
  }
  return true;
}

std::string BuildInPortRequest(const QString& portCode) { return BuildEnvelope(rkVesselsInPort, portQuery(portCode)); }

std::string BuildPortCallsRequest(const QString& portCode) {
  return BuildEnvelope(rkArrivalsDepartures, portQuery(portCode));
}

// LOCODE is sent as null so that the TID alone selects the events.
std::string BuildTransitEventsRequest(int transitId) {
  cJSON* q = cJSON_CreateObject();
  cJSON_AddNullToObject(q, "LOCODE");
  cJSON_AddNumberToObject(q, "TID", transitId);
  return BuildEnvelope(rkArrivalsDepartures, q);
}

// The transits request carries no query.
std::string BuildTransitsRequest() { return BuildEnvelope(rkTransits, nullptr); }

std::string BuildTonnageRequest(const std::vector<std::uint32_t>& imos) {
  cJSON* q = cJSON_CreateArray();
  for (std::uint32_t imo : imos) cJSON_AddItemToArray(q, cJSON_CreateNumber(imo));
  return BuildEnvelope(rkTonnage, q);
}

// Each new IMO is stored at once with an empty entry, so it is asked once even when it appears
// twice in `rows` or the reply has not arrived yet. IMO 0 is never asked.
std::vector<std::uint32_t> TGtDwtCache::ToAsk(const TTrafficRows& rows) {
  std::vector<std::uint32_t> imos;
  for (const TTrafficRow& row : rows) {
    if (row.imo == 0 || cache_.count(row.imo)) continue;
    cache_.emplace(row.imo, gt_dw_t{});
    imos.push_back(row.imo);
  }
  return imos;
}

// Each element must be exactly [imo, gt, dwt] with all three numbers. It overwrites the entry
// ToAsk made, or adds one.
bool TGtDwtCache::Apply(std::string_view reply) {
  const JsonPtr root = parsed(reply);
  if (!cJSON_IsArray(root.get())) return false;
  const cJSON* e = nullptr;
  cJSON_ArrayForEach(e, root.get()) {
    if (!cJSON_IsArray(e) || cJSON_GetArraySize(e) != 3) continue;
    const auto imo = reply::Number(cJSON_GetArrayItem(e, 0));
    const auto gt = reply::Number(cJSON_GetArrayItem(e, 1));
    const auto dwt = reply::Number(cJSON_GetArrayItem(e, 2));
    if (!imo || !gt || !dwt) continue;
    gt_dw_t& entry = cache_[unsignedOf(*imo)];
    entry.gt = reply::Clamp32(*gt);
    entry.dwt = reply::Clamp32(*dwt);
  }
  return true;
}

// Every row gets tonnage texts; a value that is unknown, not yet answered or 0 shows as a single
// space.
void TGtDwtCache::Show(TTrafficRows& rows) const {
  for (TTrafficRow& row : rows) {
    row.gt = row.dwt = QStringLiteral(" ");
    row.hasTonnage = true;
    if (row.imo == 0) continue;
    const auto it = cache_.find(row.imo);
    if (it == cache_.end()) continue;
    if (it->second.gt > 0) row.gt = QString::number(it->second.gt);
    if (it->second.dwt > 0) row.dwt = QString::number(it->second.dwt);
  }
}

// The date is zero-padded to 4, 2 and 2 digits. Control characters and characters reserved in file
// names become '_', and a leading dot is replaced as well.
QString ExportFileName(const QString& base, int year, int month, int day) {
  QString name = base + QStringLiteral("-%1%2%3.xls")
                            .arg(year, 4, 10, QLatin1Char('0'))
                            .arg(month, 2, 10, QLatin1Char('0'))
                            .arg(day, 2, 10, QLatin1Char('0'));
  for (QChar& c : name) {
    if (c.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(c)) c = QLatin1Char('_');
  }
  if (name.startsWith(QLatin1Char('.'))) name[0] = QLatin1Char('_');  // never "..", never hidden
  return name;
}

// The check is case-sensitive, so "a.XLS" becomes "a.XLS.xls".
QString WithXlsSuffix(const QString& fileName) {
  return fileName.endsWith(QStringLiteral(".xls"), Qt::CaseSensitive) ? fileName : fileName + QStringLiteral(".xls");
}

// Port sheets get 7 columns, the last two being GT and DWT; other sheets get 5. Captions are cut
// or padded with empty texts to that count. Data rows start at row 3, and a sheet with null rows
// gets only its head, framed down to row 2.
void BuildTrafficWorkbook(XlsWorkbook& book, const std::vector<TExportSheet>& sheets, bool ports,
                          const QString& reportLine) {
  const ReportStyles styles = PrepareReportBook(book);
  const int columns = ports ? 7 : 5;
  static constexpr int Widths[] = {6400, 7680, 7680, 3840, 7680, 3840, 3840};
  const std::vector<int> widths(Widths, Widths + columns);
  for (const TExportSheet& page : sheets) {
    XlsSheet& sheet = book.addSheet(page.name);
    QStringList captions = page.captions.mid(0, columns);
    while (captions.size() < columns) captions << QString();
    WriteReportHead(sheet, styles, page.title, reportLine, captions, widths);
    int r = 3;
    const TTrafficRows empty;
    for (const TTrafficRow& row : page.rows ? *page.rows : empty) {
      sheet.setText(r, 0, row.caption);
      sheet.setText(r, 1, row.name);
      sheet.setText(r, 2, row.flag);
      sheet.setNumber(r, 3, row.imo);
      sheet.setText(r, 4, row.destination);
      if (ports) {
        sheet.setNumber(r, 5, row.gt.trimmed().toInt());  // a blank (never asked or unknown) counts as 0
        sheet.setNumber(r, 6, row.dwt.trimmed().toInt());
      }
      ++r;
    }
    FrameReport(sheet, r - 1, columns - 1);
  }
}

}  // namespace tdw::traffic

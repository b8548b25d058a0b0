// What the traffic analysis window makes of the port table, the vessel store and the server's
// replies, without the window: the country and port lists, the expected vessels, the vessels in
// port (kind 10), the arrivals and departures or transit entries and exits (kind 11), the transit
// zones (kind 12), the tonnages (kind 14) with their cache, and the export's file name.
//
// A list row holds the vessel's MMSI and IMO number, never a pointer into the vessel store: the
// store changes under the window (snapshots remove vessels, a chart load empties it), so whoever
// needs the vessel looks it up again by MMSI.
//
// The readers are pure: they take the reply bytes and the few settings they need and write no
// globals. They read CountryTable and the store they are given. Texts of the replies are 8-bit
// Windows-1252 text. A reply element of another type than the Part's is skipped; a missing number
// reads as 0 and a missing text as empty.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct TPortInfo;
class CVessels;

namespace tdw {
class XlsWorkbook;
}

namespace tdw::traffic {

// A packed ETA that names no time; such vessels are listed after all others.
inline constexpr std::int32_t EtaNotAvailable = 0xFFFFF;

// One list row.
struct TTrafficRow {
  QString caption;  // ETA text (expected vessels) or time text
  QString name;
  QString flag;     // the country's name, or "Unknown"
  QString destination;
  std::uint32_t mmsi = 0;
  std::uint32_t imo = 0;
  std::int32_t eta = 0;  // packed ETA of an expected vessel
  // GT and DWT texts once the tonnages were asked for (a single blank when unknown), else empty.
  QString gt;
  QString dwt;
  bool hasTonnage = false;
};
using TTrafficRows = std::vector<TTrafficRow>;

// Time texts: "dd mmm yyyy hh:nn" in UTC (with " UTC") or local time.
QString TrafficTimeText(std::int64_t unixSeconds, bool utcTime);
// The country of an MMSI: its name, or "Unknown".
QString CountryOfMmsi(std::uint32_t mmsi);
// The IMO number as the list shows it ("%u").
QString ImoText(std::uint32_t imo);

// --- Country and port lists ----------------------------------------------------------------------

struct TListEntry {
  QString name;
  int value = 0;  // a country index, a port's index in the port table, or a transit zone's ID
};

// Countries of a port table ordered by code: the country of the first port of every two-letter code
// prefix, when it is not 0 and the country table has it. Sorted by name.
std::vector<TListEntry> CountriesOfPorts(const std::vector<TPortInfo>& ports);
// The ports of one country, by name, with their index in the table.
std::vector<TListEntry> PortsOfCountry(const std::vector<TPortInfo>& ports, int country);

// --- Rows --------------------------------------------------------------------------------------------

// The vessels of the store inside the chart extent whose destination port code is `portCode`, ordered
// by ExpectedBefore.
TTrafficRows ExpectedVessels(const CVessels& store, const QString& portCode);
// The order of the expected vessels: the latest packed ETA first, those without one last; equal ETAs
// keep their order (a strict weak order, so it can be sorted with).
bool ExpectedBefore(const TTrafficRow& a, const TTrafficRow& b);
void SortExpected(TTrafficRows& rows);

// The name shown for a vessel in port: its trimmed name, else "(IMO n)", else "(MMSI n)".
QString InPortName(const QString& name, std::uint32_t imo, std::uint32_t mmsi);

// Kind 10: the vessels in port that the store holds, in reply order. False when the reply does not
// parse or is no array.
bool ReadInPort(std::string_view reply, const CVessels& store, bool utcTime, TTrafficRows& rows);
// Kind 11: arrivals (entries into a transit zone) and departures (exits), in reply order.
bool ReadPortCalls(std::string_view reply, bool utcTime, TTrafficRows& arrivals, TTrafficRows& departures);
// Kind 12: the transit zones (ID and name), in reply order.
bool ReadTransits(std::string_view reply, std::vector<TListEntry>& zones);

// --- Requests (printed envelopes) --------------------------------------------------------------------

std::string BuildInPortRequest(const QString& portCode);
std::string BuildPortCallsRequest(const QString& portCode);
std::string BuildTransitEventsRequest(int transitId);
std::string BuildTransitsRequest();
std::string BuildTonnageRequest(const std::vector<std::uint32_t>& imos);

// --- Tonnages ----------------------------------------------------------------------------------------

struct gt_dw_t {
  std::int32_t dwt = -1;
  std::int32_t gt = -1;
};

// What the server said about the tonnage of each IMO number. An IMO number enters the cache as
// (-1, -1) when it is asked for, so it is asked at most once while the cache lives.
class TGtDwtCache {
 public:
  // The IMO numbers of the rows that were never asked for, each once; they are entered as asked.
  std::vector<std::uint32_t> ToAsk(const TTrafficRows& rows);
  // Stores the [IMO, GT, DWT] elements of a kind 14 reply; false when it is no array.
  bool Apply(std::string_view reply);
  // Sets the GT and DWT texts of every row: the numbers above 0, a single blank otherwise.
  void Show(TTrafficRows& rows) const;
  void Clear() { cache_.clear(); }
  bool Empty() const { return cache_.empty(); }
  const std::map<std::uint32_t, gt_dw_t>& Entries() const { return cache_; }

 private:
  std::map<std::uint32_t, gt_dw_t> cache_;
};

// --- Export --------------------------------------------------------------------------------------------

// The proposed file name: the parts joined, "-yyyymmdd" of the local date and ".xls", with the
// characters that cannot stand in a file name (path separators, : * ? " < > | and control characters)
// replaced by "_", so a server's zone name cannot lead the save dialog into another folder.
QString ExportFileName(const QString& base, int year, int month, int day);
// The chosen name with ".xls" appended unless it ends in exactly that (with case).
QString WithXlsSuffix(const QString& fileName);

// One sheet of the export: a list with its page caption (the sheet's name), its title and column captions.
struct TExportSheet {
  QString name;
  QString title;
  QStringList captions;
  const TTrafficRows* rows = nullptr;
};
// The workbook of an export: a sheet a list in the order given, with the reports' shared look. Port lists
// have seven columns (GT and DWT as numbers, 0 where unknown), transit lists five; the IMO number is a
// number cell, everything else text.
void BuildTrafficWorkbook(XlsWorkbook& book, const std::vector<TExportSheet>& sheets, bool ports,
                          const QString& reportLine);

}  // namespace tdw::traffic

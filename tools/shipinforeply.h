// What the ship particulars window makes of the server's replies, without the window: the requests of the
// particulars (kind 2), the port calls (kind 7), the photograph (kind 9) and the Inmarsat numbers (kind 13),
// and the readers of their replies, which give the texts of the window's labels by their component names.
//
// The readers are pure: they take a parsed reply and the few settings they need, and write no globals. They
// read the country and ship-type tables of core/datatables.h and core/vessels.h.
//
// The particulars reply is read key by key in a fixed order, and a missing key ends the reading there: what
// was read before keeps its texts, the rest stays as the window was cleared. A key of another JSON type than
// expected reads as an empty text or 0, and the reading goes on. Some texts come as UTF-8, the others as
// 8-bit Windows-1252 text, fixed per key.
#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <QUrl>

#include <cjson/cJSON.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tdw {

// Only seven-digit IMO numbers count as IMO numbers.
constexpr bool IsValidImo(std::int32_t imo) { return imo >= 1000000 && imo <= 9999999; }

// A report is shown as current up to this age; the particulars window's track export is offered below the
// second limit.
inline constexpr std::uint32_t AisFreshSeconds = 1800;
inline constexpr std::uint32_t InlandFreshSeconds = 7200;
inline constexpr std::uint32_t TrackExportSeconds = 2678400;  // 31 days

// --- Requests (printed envelopes, see BuildEnvelope) ---------------------------------------------------------

// {"IMO", "MMSI"}; "IMO" only for a valid IMO number.
std::string BuildDetailsRequest(std::int32_t imo, std::int32_t mmsi);
// {"IMO", "MMSI"}, both always.
std::string BuildPortCallsRequest(std::int32_t imo, std::int32_t mmsi);
// {"IMO", "MMSI", "THUMB": 0}: the full-size picture.
std::string BuildPhotoRequest(std::int32_t imo, std::int32_t mmsi);
// {"IMO"}.
std::string BuildInmarsatRequest(std::int32_t imo);

// --- The window's value labels -------------------------------------------------------------------------------

// One value label and the design text of the caption label beside it.
struct ShipInfoField {
  const char* label;
  const char* caption;
};
// One group box of the window with its value labels, in the order of the form.
struct ShipInfoGroup {
  const char* name;
  const char* caption;
  const char* page;  // the tab sheet holding it
  std::vector<ShipInfoField> fields;
};
// Every group of the pages General, Management and Technical (the inland group included).
const std::vector<ShipInfoGroup>& ShipInfoGroups();
// The flag pictures the reply sets: imgFlag, imgManager_Flag, imgOwner_Flag, imgAISFlag, imgHullFlag.
const std::vector<const char*>& ShipInfoFlagImages();
// The two value labels that are web addresses.
inline constexpr const char* ManagerWebLabel = "lblManager_Web";
inline constexpr const char* OwnerWebLabel = "lblOwner_Web";

// --- The particulars reply (kind 2) ---------------------------------------------------------------------------

struct ShipDetailsOptions {
  std::int64_t now = 0;  // Unix seconds
  bool utcTime = false;
  int coordinates = 0;   // settings.coordinates
};

// A report time as the window shows it.
struct ShipReportTime {
  std::int32_t stamp = 0;
  QString text;        // "dd-mmm-yyyy hh:nn:ss", " UTC", and the age suffix when old
  bool fresh = false;  // dark blue when fresh, else red
};

struct ShipHistoryRow {
  int index = 0;  // the element's index in the reply's history array
  QString name, country, port, owner;
  std::int32_t year = 0, gt = 0;
};

struct ShipDetails {
  bool parsed = false;   // the reply was an array
  QString missingKey;    // the key that ended the reading; empty when it read to the end
  QHash<QString, QString> texts;  // value label name -> text, for the labels the reading reached
  QHash<QString, int> flags;      // flag picture name -> index of a CountryTable entry
  // The last AIS report (element 1).
  std::optional<ShipReportTime> aisTime;
  std::int32_t aisLat = 0, aisLon = 0;  // 1/600000 degree
  bool exportTrackVisible = false;
  // Set once the reading passed the AIS report (with or without one): whether a position is known.
  std::optional<bool> showPosition;
  // Element 2: set once the reading reached it.
  bool historyRead = false;
  bool historyEnabled = false;  // the array has elements
  std::vector<ShipHistoryRow> history;
  // Element 3.
  bool inland = false;
  std::optional<ShipReportTime> inlandTime;
};

ShipDetails ReadShipDetails(const cJSON* reply, const ShipDetailsOptions& options);

// "dd-mmm-yyyy hh:nn:ss" of a report time, " UTC" when shown in UTC, and `oldSuffix` when it is older than
// `freshLimit` seconds (a time in the future counts as old).
ShipReportTime ReportTimeText(std::int32_t stamp, const ShipDetailsOptions& options, std::uint32_t freshLimit,
                              const QString& oldSuffix);

// --- The port calls (kind 7) -----------------------------------------------------------------------------------

struct PortCallRow {
  QString zone, enter, exit, destination;
};
struct PortCalls {
  std::vector<PortCallRow> rows;
  QString missingKey;  // the key that ended the list; empty when it read to the end
};
// The text of an Enter or Exit time of the port calls.
QString PortCallTimeText(std::int64_t unixSeconds, bool utcTime);
// The reply is newest first; an entry into the zone of the row above it, older than that row, gives that
// row its entry time instead of a row of its own.
PortCalls ReadPortCalls(const cJSON* reply, bool utcTime);

// --- The photograph (kind 9) -----------------------------------------------------------------------------------

// The picture of a photo reply; null when the query failed, the reply is 100 bytes or shorter, or it does
// not decode (the window then shows its "No photo" picture).
QImage ShipPhotoOf(bool queryOk, std::string_view bytes);

// --- The Inmarsat numbers (kind 13) ----------------------------------------------------------------------------

// Each member's name, CR LF, and each string of its array followed by CR LF, the members apart by CR LF.
// Empty when the reply is no object or has no members.
QString InmarsatTextOf(const cJSON* reply);

// --- Copying ------------------------------------------------------------------------------------------------------

// What the copy of all labels reads from the window: a group's caption, a value label's caption text and its
// value text, by component name.
struct ShipInfoTextSource {
  std::function<QString(const QString& group)> groupCaption;
  std::function<QString(const QString& label)> caption;
  std::function<QString(const QString& label)> value;
};
// The text of "Copy ALL to clipboard": the particulars sections when the window has an IMO number, always
// the last AIS report, and the inland data when that group is shown. Lines end with CR LF.
QString CopyAllText(bool withParticulars, bool withInland, const ShipInfoTextSource& source);

// --- Web labels ---------------------------------------------------------------------------------------------------

// The address a web label opens: the text as an http or https address with a host ("http://" is added when it
// has no "://"); an invalid URL for anything else, which the window shows as plain text.
QUrl WebLabelAddress(const QString& text);

}  // namespace tdw

// What the notifications window makes of the server's notification data, without the window: the
// zones, the account's rules and its text-message log (kind 3), the zone map request (kind 4), the
// contact data (kind 5) and the rule changes (kind 6), the order of the rule grid and the checks of
// the contact data.
//
// The readers are pure: they take the reply bytes and the few settings they need and write no
// globals. They read the country table of core/datatables.h. Texts of the replies are 8-bit
// Windows-1252 text.
//
// A reply member that is missing or is no array leaves its part of the window as it was (its
// optional stays empty). Inside a member, elements that are not objects are skipped, and so are
// zones without a numeric "ID" and rules without a numeric "ZONEID" or "IMO" (neither can be shown
// or changed); other missing keys read as an empty text or 0.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One notification zone of the "triggers" reply.
struct TTrigger {
  std::int32_t ID = 0;    // the key of a rule's zone in requests and replies
  std::int32_t MID = 0;   // the zone's country: an index into CountryTable (may name no country)
  std::int32_t TYPE = 0;  // TransitZone or PortZone
  QString NAME;
  QString LOCODE;         // the port's code for a port zone
};

namespace tdw::triggers {

inline constexpr std::int32_t TransitZone = 1;
inline constexpr std::int32_t PortZone = 2;

// A text as a number the way the window reads its edits: trimmed, an optional sign and decimal digits
// that fit 32 bits; anything else gives `fallback`.
int TextToInt(const QString& text, int fallback);
// Seven-digit IMO numbers only.
constexpr bool ImoIsValid(std::int64_t imo) { return imo >= 1000000 && imo <= 9999999; }
bool ImoTextIsValid(const QString& text);

// --- The rule grid ----------------------------------------------------------------------------------

// A grid row of the rule grid or the log grid as its cells store it.
inline constexpr int GridColumns = 6;
using GridRow = std::array<QString, GridColumns>;

// The rule grid's column 0 holds the vessel name, this separator and the zone's ID.
inline constexpr char16_t ZoneSeparator[] = u"|||";
// The vessel name of column 0 (the text before the separator).
QString VesselNameOfCell(const QString& cell0);
// The zone ID behind the first separator, or -1 without a separator or a number.
int ZoneIdOfCell(const QString& cell0);

// The event of a rule: the position in the event list and grid column 3 (0 arrival, 1 departure,
// 2 both) against the action code on the wire (2 arrival, 1 departure, 3 both).
int ActionIndexOfCode(std::int64_t actionCode);  // 1 -> 1, 2 -> 0, anything else -> 2
int ActionCodeOfIndex(int actionIndex);          // 0 -> 2, 1 -> 1, anything else -> 3

// The status texts of the text-message log by the entry's "STATUS"; 0 is an empty text.
inline constexpr std::array<const char*, 13> SmsStatusTexts = {
    "",           "Message unknown",          "Message queued",     "Delivered to gateway", "Received",
    "Error with message", "Canceled by user", "Error delivering message", "OK",  "Routing error",
    "Message expired",    "Queued for later delivery", "Failure. Call for support!"};
// The text of a status; a value the table does not hold gives an empty text.
QString SmsStatusText(std::int64_t status);

// A log time: empty for 0, else "dd-mmm-yyyy hh:nn:ss" in UTC (with " UTC") or local time.
QString LogTimeText(std::int64_t unixSeconds, bool utcTime);

// The contact data of the account.
struct TUserInfo {
  QString email;
  QString phone;        // empty when the server keeps "0"
  std::int64_t smsCredits = 0;
};

// The kind 3 reply, member by member.
struct TTriggersReply {
  std::optional<std::vector<TTrigger>> zones;     // set only when the member has at least one element
  std::optional<std::vector<GridRow>> rules;      // rule-grid rows, in reply order
  std::optional<std::vector<GridRow>> smsLog;     // log-grid rows, in reply order
  std::optional<TUserInfo> userInfo;              // the last contact-data object
};

// Reads a kind 3 reply. False when it does not parse or is no JSON object (then nothing changes).
bool ReadTriggersReply(std::string_view reply, bool utcTime, TTriggersReply& out);

// True when a kind 5 or kind 6 reply is an array whose first element is the number 0.
bool IsSuccessReply(std::string_view reply);

// --- Requests (printed envelopes) -------------------------------------------------------------------

std::string BuildTriggersRequest();
std::string BuildPortImageRequest(const TTrigger& zone, bool satellite);
std::string BuildContactRequest(const QString& email, const QString& phone);

// What one rule change sends.
enum RuleMethod : int { MethodAdd = 1, MethodUpdate = 2, MethodDelete = 3 };
struct TRuleChange {
  int method = MethodAdd;
  std::int32_t zoneId = 0;
  QString imoText;        // sent as a number, 0 when it is none
  int actionIndex = 0;    // position in the event list
  bool enabled = true;
  bool sms = false;
};
std::string BuildRuleRequest(const TRuleChange& change);

// Whether "Add / Update" updates a rule: some rule row (searched from the first while its IMO cell is
// not empty) holds this IMO text (trimmed) and zone. The zone is matched by its ID, not its name: a
// port and a transit zone, or ports of two countries, may share a name.
bool IsListedRule(const std::vector<GridRow>& rows, const QString& imoText, std::int32_t zoneId);

// --- Order of the rule grid ----------------------------------------------------------------------------

// The sort state of the rule grid. A first sort of a column runs ascending (the "Yes" rows first for
// the columns Enabled and Text message), sorting the same column again reverses it; a reload
// re-applies the column and direction of the last sort.
class TRuleSort {
 public:
  int SortColumn = -1;      // column of the last sort, -1 none
  int LastSortColumn = -1;  // the column just sorted, -1 after the same column was sorted twice

  void Reset() { SortColumn = LastSortColumn = -1; }
  // Sorts by `column` (rows compared by the trimmed cell, then by the whole row, without regard to
  // case, stable) and advances the direction.
  void Sort(std::vector<GridRow>& rows, int column);
  // After a reload: column 0 when nothing was sorted yet, else the last column in its direction.
  void Resort(std::vector<GridRow>& rows);
  // Whether the header of SortColumn shows the ascending arrow.
  bool ShowsAscendingArrow() const { return SortColumn == LastSortColumn; }
};

// Texts compared as the window's lists sort them: without regard to case, by the user's locale.
bool NameLess(const QString& a, const QString& b);

// --- Zones, countries and the zone list ---------------------------------------------------------------

// The zones in ascending ID, so that a zone is found by halving.
class TZoneTable {
 public:
  // Replaces the zones; they are kept sorted by ID (a stable sort keeps reply order among equal IDs).
  void Assign(std::vector<TTrigger> zones);
  bool Empty() const { return zones_.empty(); }
  const std::vector<TTrigger>& Zones() const { return zones_; }
  // Whether a zone of that ID exists, and its position.
  bool FindZone(std::int32_t id, int& index) const;
  const TTrigger* Find(std::int32_t id) const;

 private:
  std::vector<TTrigger> zones_;
};

// The name of the country of a MID, or empty when CountryTable holds none for it (out of range too).
QString CountryNameOf(std::int64_t mid);

// One entry of the country list or the zone list.
struct TListEntry {
  QString name;
  std::int32_t value = 0;  // the country's MID, or the zone's ID
};

// The countries that have port zones, each name once, sorted by name. A zone whose MID names no
// country is left out.
std::vector<TListEntry> PortCountries(const TZoneTable& zones);

// The zone list of a country (-1: the transit zones), sorted by name, and the ID of the last port
// zone (in zone order) whose code is `portLocode` (-1 none; an empty code matches nothing).
struct TZoneList {
  std::vector<TListEntry> entries;
  std::int32_t preselectedId = -1;
};
TZoneList ZonesOf(const TZoneTable& zones, int country, const QString& portLocode);

// The text of the delete question: the question, a line break and three "label - value" lines with
// the labels padded to six characters.
QString DeleteQuestionText(const QString& question, const QString& vesselLabel, const QString& vessel,
                           const QString& zoneLabel, const QString& zone, const QString& eventLabel,
                           const QString& event);

// --- Contact data ----------------------------------------------------------------------------------

// The checks of the contact data. The text is taken as 8-bit text first, so a character outside
// Windows-1252 never passes, and the whole text must match.
bool IsValidEmailAddress(const QString& text);  // ^[a-zA-Z0-9\._]+@[a-zA-Z0-9\.\-]+\.[a-zA-Z]{2,4}$
bool IsValidMobileNumber(const QString& text);  // ^[1-9][0-9]*$

}  // namespace tdw::triggers

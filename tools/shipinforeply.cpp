/*
 * Builds the JSON requests of the ship particulars window and turns the replies into display texts
 * keyed by label name. ReadShipDetails walks the details reply array: element 0 is the
 * particulars, read through ParticularsKeys; element 1 is the AIS report; element 2 is the
 * history; element 3 is the inland report. Each is read by DetailsReader into ShipDetails texts
 * and flag indexes. A key missing from an object throws MissingKey; the reader catches it, records
 * the key, and keeps what was read before it. The same reading helpers serve the port calls;
 * static group tables drive the copy-all text, and separate helpers decode the photo, Inmarsat
 * text and web addresses.
 */
#include "tools/shipinforeply.h"

#include <QChar>

#include <algorithm>
#include <limits>

#include "core/datatables.h"
#include "core/mercator.h"
#include "core/protocols.h"
#include "core/vessels.h"
#include "platform/codepage.h"
#include "platform/jpeg.h"
#include "platform/textformat.h"

namespace tdw {
namespace {

// ---------------------------------------------------------------------------------------------------------------
// Requests

cJSON* numbersQuery(std::optional<std::int32_t> imo, std::int32_t mmsi) {
  // IMO is added only when given; MMSI is always added. Each caller hands the object to
  // BuildEnvelope.
  cJSON* q = cJSON_CreateObject();
  if (imo) cJSON_AddNumberToObject(q, "IMO", *imo);
  cJSON_AddNumberToObject(q, "MMSI", mmsi);
  return q;
}

// ---------------------------------------------------------------------------------------------------------------
// Typed reading of a reply object

// Ends the reading of a reply at a key it does not hold.
struct MissingKey {
  // Latin-1 copy of the key name, reported as missingKey.
  QString key;
};

// Throws instead of returning null, so one absent key stops the rest of the current reply; the
// outputs keep everything set before it.
const cJSON* member(const cJSON* object, const char* key) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  if (!item) throw MissingKey{QString::fromLatin1(key)};
  return item;
}

// A JSON number as a 32-bit integer (saturated at the ends of the range); 0 for another type.
std::int32_t integer(const cJSON* object, const char* key) {
  const cJSON* item = member(object, key);
  if (!cJSON_IsNumber(item)) return 0;
  const double v = item->valuedouble;
  // The clamp comes before the cast because converting an out-of-range double to int32 is
  // undefined; 3e9 gives 2147483647.
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// A present non-number reads as 0.0, which generalOrEmpty then shows as an empty text.
double number(const cJSON* object, const char* key) {
  const cJSON* item = member(object, key);
  return cJSON_IsNumber(item) ? item->valuedouble : 0.0;
}

// Null for a present non-string value; the key must still exist, or this throws.
const char* stringOf(const cJSON* object, const char* key) {
  const cJSON* item = member(object, key);
  return cJSON_IsString(item) && item->valuestring ? item->valuestring : nullptr;
}

QString utf8(const cJSON* object, const char* key) { return Utf8ToUnicode(stringOf(object, key)); }

QString ansi(const cJSON* object, const char* key) {
  const char* s = stringOf(object, key);
  // A null string becomes an empty text rather than reaching the code-page conversion.
  return s ? cp1252ToQString(s) : QString();
}

// Indexes come from reply numbers, so -1 or anything at or above kCountryCount gives null; a table
// slot may itself be null.
const TCountryInfo* countryAt(std::int64_t index) {
  if (index < 0 || index >= kCountryCount) return nullptr;
  return CountryTable[static_cast<std::size_t>(index)];
}

QString decimal(std::int64_t v) { return QString::number(v); }
// A 0 from the reply means "not given" for these fields and shows blank.
QString decimalOrEmpty(std::int64_t v) { return v == 0 ? QString() : QString::number(v); }
QString generalOrEmpty(double v) { return v == 0 ? QString() : formatGeneral(v); }

// ---------------------------------------------------------------------------------------------------------------
// Element 0: the particulars, read in this order.

enum class ReadAs : std::uint8_t { Integer, Number, Utf8, Ansi };
// Upper uppercases text; Flag stores only a picture; Country stores the country name and its
// picture; the OrEmpty forms blank a 0.
enum class Show : std::uint8_t { AsIs, Upper, Decimal, DecimalOrEmpty, GeneralOrEmpty, Flag, Country };

struct ParticularsKey {
  const char* key;
  ReadAs as;
  Show show;
  const char* label;  // value label; null for the flag alone
  const char* image;  // flag picture, for Flag and Country
};

// Keys are read in this order, so a MissingKey leaves every label above the missing entry filled
// and every label below it unset.
constexpr ParticularsKey ParticularsKeys[] = {
    {"NAME", ReadAs::Utf8, Show::Upper, "lblShipName", nullptr},
    {"SHIPTYPE", ReadAs::Ansi, Show::AsIs, "lblShipType", nullptr},
    {"BUILT", ReadAs::Integer, Show::Decimal, "lblBuilt", nullptr},
    {"IMO", ReadAs::Integer, Show::Decimal, "lblIMO", nullptr},
    {"MMSI", ReadAs::Integer, Show::Decimal, "lblMMSI", nullptr},
    {"MID", ReadAs::Integer, Show::Flag, nullptr, "imgFlag"},
    {"CALLSIGN", ReadAs::Ansi, Show::AsIs, "lblCallSign", nullptr},
    {"FLAG", ReadAs::Ansi, Show::AsIs, "lblFlag", nullptr},
    {"PORT", ReadAs::Utf8, Show::AsIs, "lblPortReg", nullptr},
    {"CLASSED_BY_1", ReadAs::Utf8, Show::AsIs, "lblClassSoc", nullptr},
    {"CLASSED_BY_2", ReadAs::Utf8, Show::AsIs, "lblClassSoc2", nullptr},
    {"P_I_INSURER_1", ReadAs::Ansi, Show::AsIs, "lblPIInsurer1", nullptr},
    {"P_I_INSURER_2", ReadAs::Ansi, Show::AsIs, "lblPIInsurer2", nullptr},
    {"MANAGER_NAME", ReadAs::Utf8, Show::AsIs, "lblManager_Name", nullptr},
    {"MANAGER_LOCATION", ReadAs::Integer, Show::Country, "lblManager_Location", "imgManager_Flag"},
    {"MANAGER_ADDRESS", ReadAs::Utf8, Show::AsIs, "lblManager_Address", nullptr},
    {"MANAGER_PHONE", ReadAs::Ansi, Show::AsIs, "lblManager_Phone", nullptr},
    {"MANAGER_FAX", ReadAs::Ansi, Show::AsIs, "lblManager_Fax", nullptr},
    {"MANAGER_EMAIL", ReadAs::Ansi, Show::AsIs, "lblManager_Email", nullptr},
    {"MANAGER_WEB", ReadAs::Ansi, Show::AsIs, ManagerWebLabel, nullptr},
    {"OWNER_NAME", ReadAs::Utf8, Show::AsIs, "lblOwner_Name", nullptr},
    {"OWNER_LOCATION", ReadAs::Integer, Show::Country, "lblOwner_Location", "imgOwner_Flag"},
    {"OWNER_ADDRESS", ReadAs::Utf8, Show::AsIs, "lblOwner_Address", nullptr},
    {"OWNER_PHONE", ReadAs::Ansi, Show::AsIs, "lblOwner_Phone", nullptr},
    {"OWNER_FAX", ReadAs::Ansi, Show::AsIs, "lblOwner_Fax", nullptr},
    {"OWNER_EMAIL", ReadAs::Ansi, Show::AsIs, "lblOwner_Email", nullptr},
    {"OWNER_WEB", ReadAs::Ansi, Show::AsIs, OwnerWebLabel, nullptr},
    {"BUILDER", ReadAs::Ansi, Show::AsIs, "lblBuilder", nullptr},
    {"PLACE_OF_BUILD", ReadAs::Ansi, Show::AsIs, "lblPlaceOfBuild", nullptr},
    {"YARD_NUMBER", ReadAs::Ansi, Show::AsIs, "lblYardNumber", nullptr},
    {"GROSS_TONNAGE", ReadAs::Integer, Show::DecimalOrEmpty, "lblGT", nullptr},
    {"DEADWEIGHT", ReadAs::Integer, Show::DecimalOrEmpty, "lblDWT", nullptr},
    {"NET_TONNAGE", ReadAs::Integer, Show::DecimalOrEmpty, "lblNT", nullptr},
    {"DISPLACEMENT", ReadAs::Integer, Show::DecimalOrEmpty, "lblDisplacement", nullptr},
    {"LENGTH_OVERALL", ReadAs::Number, Show::GeneralOrEmpty, "lblLength", nullptr},
    {"LENGTH_REGISTERED", ReadAs::Number, Show::GeneralOrEmpty, "lblLength_Registered", nullptr},
    {"LENGTH_BP", ReadAs::Number, Show::GeneralOrEmpty, "lblLength_BP", nullptr},
    {"BREADTH_MAX", ReadAs::Number, Show::GeneralOrEmpty, "lblBreadth_Max", nullptr},
    {"BREADTH_MOULDED", ReadAs::Number, Show::GeneralOrEmpty, "lblBreadth_Moulded", nullptr},
    {"BREADTH_REGISTERED", ReadAs::Number, Show::GeneralOrEmpty, "lblBreadth_Registered", nullptr},
    {"DEPTH_MOULDED", ReadAs::Number, Show::GeneralOrEmpty, "lblDepth", nullptr},
    {"DRAUGHT", ReadAs::Number, Show::GeneralOrEmpty, "lblDraught", nullptr},
    {"TEU", ReadAs::Integer, Show::DecimalOrEmpty, "lblTEU", nullptr},
    {"CRUDE_CAPACITY", ReadAs::Number, Show::GeneralOrEmpty, "lblCrudeCapacity", nullptr},
    {"GRAIN", ReadAs::Integer, Show::DecimalOrEmpty, "lblGrain", nullptr},
    {"BALE", ReadAs::Integer, Show::DecimalOrEmpty, "lblBale", nullptr},
    {"CARGO_HOLDS", ReadAs::Ansi, Show::AsIs, "lblCargoHolds", nullptr},
    {"BALLASTWATER", ReadAs::Number, Show::GeneralOrEmpty, "lblBallast_Water", nullptr},
    {"FRESHWATER", ReadAs::Number, Show::GeneralOrEmpty, "lblFreshWater", nullptr},
    {"FUEL", ReadAs::Number, Show::GeneralOrEmpty, "lblFuel", nullptr},
    {"HATCHWAYS", ReadAs::Ansi, Show::AsIs, "lblHatchways", nullptr},
    {"LIFTING_EQUIPMENT", ReadAs::Ansi, Show::AsIs, "lblLiftingEquipment", nullptr},
    {"HULL_TYPE", ReadAs::Ansi, Show::AsIs, "lblHullType", nullptr},
    {"HULL_MATERIAL", ReadAs::Ansi, Show::AsIs, "lblHullMaterial", nullptr},
    {"DECKS_NUMBER", ReadAs::Integer, Show::DecimalOrEmpty, "lblDecksNumber", nullptr},
    {"BULKHEADS", ReadAs::Integer, Show::DecimalOrEmpty, "lblBulkHeads", nullptr},
    {"SPEED", ReadAs::Number, Show::GeneralOrEmpty, "lblServSpd", nullptr},
    {"WATERTIGHT_COMPARTMENTS", ReadAs::Integer, Show::DecimalOrEmpty, "lblWatertightComp", nullptr},
    {"MAIN_ENGINE_TYPE", ReadAs::Ansi, Show::AsIs, "lblMainEngineType", nullptr},
    {"MAIN_ENGINE_BUILDER", ReadAs::Ansi, Show::AsIs, "lblMainEngineBuilder", nullptr},
    {"MAIN_ENGINE_MODEL", ReadAs::Ansi, Show::AsIs, "lblMainEngineModel", nullptr},
    {"MAIN_ENGINE_POWER", ReadAs::Integer, Show::DecimalOrEmpty, "lblMainEnginePower", nullptr},
    {"FUEL_TYPE", ReadAs::Ansi, Show::AsIs, "lblFuelType", nullptr},
    {"PROPELLER", ReadAs::Ansi, Show::AsIs, "lblPropeller", nullptr},
};

// Writes every result into the ShipDetails it was given. It uses options_ for the current time,
// UTC display and coordinate format.
class DetailsReader {
 public:
  DetailsReader(ShipDetails& out, const ShipDetailsOptions& options) : out_(out), options_(options) {}

  // Number entries always go through generalOrEmpty, whatever their show field says.
  void particulars(const cJSON* o) {
    for (const ParticularsKey& k : ParticularsKeys) {
      switch (k.as) {
        case ReadAs::Integer: integerValue(k, integer(o, k.key)); break;
        case ReadAs::Number: set(k.label, generalOrEmpty(number(o, k.key))); break;
        case ReadAs::Utf8: textValue(k, utf8(o, k.key)); break;
        case ReadAs::Ansi: textValue(k, ansi(o, k.key)); break;
      }
    }
  }

  // Reads keys in this order; a missing key leaves the later AIS labels unset.
  void aisReport(const cJSON* o) {
    const std::int32_t mmsi = integer(o, "MMSI");
    set("lblAISMMSI", decimal(mmsi));
    out_.aisTime = ReportTimeText(integer(o, "TSTAMP"), options_, AisFreshSeconds,
                                  QStringLiteral(" (older than 30 minutes)"));
    set("lblAISDate", out_.aisTime->text);
    // Track export is offered only while the report is younger than TrackExportSeconds.
    out_.exportTrackVisible = age(out_.aisTime->stamp) < TrackExportSeconds;
    set("lblAISName", ansi(o, "NAME"));
    // The flag comes from the MMSI's MID, not from a key of the reply.
    country(GetMIDFromMMSI(static_cast<std::uint32_t>(mmsi)), "lblAISFlag", "imgAISFlag");
    set("lblAISType", GetShipTypeName(integer(o, "TYPE")));
    set("lblAISCallSign", ansi(o, "CALLSIGN"));
    // 64-bit sums cannot overflow from two int32 values. A = 100, B = 20, C = 10, D = 5 gives "120
    // x 15 m"; a sum below 1 gives "?".
    const std::int64_t a = integer(o, "A"), b = integer(o, "B"), c = integer(o, "C"), d = integer(o, "D");
    set("lblAISSize", a + b < 1 || c + d < 1 ? QStringLiteral("?")
                                             : decimal(a + b) + QStringLiteral(" x ") + decimal(c + d) + QStringLiteral(" m"));
    // Tenths of a metre: 95 is shown as 9.5 before the " m".
    const std::int32_t draught = integer(o, "DRAUGHT");
    set("lblAISDraught", draught < 1 ? QStringLiteral("?") : formatGeneral(draught / 10.0) + QStringLiteral(" m"));
    const QString dest = ansi(o, "DEST");
    set("lblAISDest", dest.isEmpty() ? QStringLiteral("?") : dest);
    // Values outside 1 to 851514 show "?" instead of being formatted.
    const std::int32_t eta = integer(o, "ETA");
    set("lblAISETA", eta >= 1 && eta <= 851514 ? FormatEta(eta) : QStringLiteral("?"));
    set("lblAISIMO", decimal(integer(o, "IMO")));
    // Kept raw for the position display. Dividing by 600000 gives degrees, so 30000000 is 50.0.
    out_.aisLat = integer(o, "LATITUDE");
    set("lblAISLAT", LatToDMS(out_.aisLat / 600000.0, options_.coordinates));
    out_.aisLon = integer(o, "LONGITUDE");
    set("lblAISLON", LonToDMS(out_.aisLon / 600000.0, options_.coordinates));
    set("lblAISCOG", formatGeneral(integer(o, "COG") / 10.0) + QChar(176));
    set("lblAISSOG", formatGeneral(integer(o, "SOG") / 10.0) + QStringLiteral(" kn"));
  }

  // historyEnabled counts every element, but only objects make rows; row.index is the element's
  // position in the whole array, skipped ones included.
  void history(const cJSON* array) {
    out_.historyRead = true;
    out_.historyEnabled = cJSON_GetArraySize(array) > 0;
    int index = 0;
    for (const cJSON* e = array->child; e; e = e->next, ++index) {
      if (!cJSON_IsObject(e)) continue;
      ShipHistoryRow row;
      row.index = index;
      row.name = ansi(e, "NAME");
      const QString countryText = ansi(e, "COUNTRY");
      row.port = ansi(e, "PORT");
      row.owner = ansi(e, "OWNER");
      const QString iso = ansi(e, "A2");
      row.year = integer(e, "YEAR");
      row.gt = integer(e, "GT");
      // The country name comes from the table when the A2 code is present and found. Otherwise the
      // reply's own COUNTRY text is used.
      const TCountryInfo* c = iso.isEmpty() ? nullptr : countryAt(FindCountryByISO(iso));
      row.country = c ? c->name : countryText;
      out_.history.push_back(std::move(row));
    }
  }

  // Marks the inland group present even if a key is missing later.
  void inland(const cJSON* o) {
    out_.inland = true;
    out_.inlandTime = ReportTimeText(integer(o, "TSTAMP"), options_, InlandFreshSeconds,
                                     QStringLiteral(" (older than 2 hours)"));
    set("lblHullTime", out_.inlandTime->text);
    const QString ein = ansi(o, "EIN");
    // Only a non-empty all-digit EIN is shown, and only then is a country derived from it.
    const bool digits = !ein.isEmpty() && std::all_of(ein.begin(), ein.end(), [](QChar ch) {
      return ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
    });
    set("lblHullEIN", digits ? ein : QString());
    // The country comes from the EIN's first three digits: "02312345" gives GetMIDFromENI(23).
    if (digits) country(GetMIDFromENI(ein.left(3).toInt()), "lblHullCountry", "imgHullFlag");
    const auto type = ShipTypeNames.find(static_cast<std::uint32_t>(integer(o, "TYPE")));
    // An unknown type code leaves the label unset.
    if (type != ShipTypeNames.end()) set("lblHullFullType", type->second);
    // The cast makes negatives huge, so they clamp to 5, as does anything above 5. Values 0 to 3
    // show as numbers, 4 as "B-Flag" and 5 as "Unknown".
    const std::uint32_t hazard = std::min<std::uint32_t>(static_cast<std::uint32_t>(integer(o, "HAZARD")), 5);
    set("lblHullHazard", hazard == 4   ? QStringLiteral("B-Flag")
                         : hazard == 5 ? QStringLiteral("Unknown")
                                       : decimal(hazard));
    set("lblHullLength", measure(integer(o, "LENGTH"), 8000, 10.0));
    set("lblHullBeam", measure(integer(o, "BEAM"), 1000, 10.0));
    // 1 is "Yes", 2 is "No", and every other value is "N/A".
    const std::int32_t loaded = integer(o, "LOADED");
    set("lblHullLoaded", loaded == 1   ? QStringLiteral("Yes")
                         : loaded == 2 ? QStringLiteral("No")
                                       : QStringLiteral("N/A"));
    set("lblHullDraught", measure(integer(o, "DRAUGHT"), 2000, 100.0));
    set("lblHullQHI", quality(integer(o, "QHI")));
    set("lblHullQCI", quality(integer(o, "QCI")));
    set("lblHullQSI", quality(integer(o, "QSI")));
  }

 private:
  // Unsigned wrap: a stamp later than now gives a very large age, so it counts as old.
  std::uint32_t age(std::int32_t stamp) const { return static_cast<std::uint32_t>(options_.now - stamp); }

  void set(const char* label, const QString& text) { out_.texts.insert(QString::fromLatin1(label), text); }

  // Nothing is stored when the index has no table entry. A null label stores the picture only, and
  // the flag is kept as the table index.
  void country(std::int64_t index, const char* label, const char* image) {
    const TCountryInfo* c = countryAt(index);
    if (!c) return;
    if (label) set(label, c->name);
    out_.flags.insert(QString::fromLatin1(image), static_cast<int>(index));
  }

  // Anything other than Flag, Country and DecimalOrEmpty, which here means BUILT, IMO and MMSI,
  // shows as a plain decimal, 0 included.
  void integerValue(const ParticularsKey& k, std::int32_t v) {
    switch (k.show) {
      case Show::Flag: country(v, nullptr, k.image); break;
      case Show::Country: country(v, k.label, k.image); break;
      case Show::DecimalOrEmpty: set(k.label, decimalOrEmpty(v)); break;
      default: set(k.label, decimal(v)); break;
    }
  }

  void textValue(const ParticularsKey& k, const QString& text) {
    set(k.label, k.show == Show::Upper ? text.toUpper() : text);
  }

  // Tenths or hundredths of a metre in 1 to `limit`, else "Unknown".
  static QString measure(std::int32_t raw, std::uint32_t limit, double divisor) {
    // Negatives wrap above every limit and so give "Unknown": length 1234 with divisor 10 is 123.4
    // m, and 8001 is "Unknown".
    const auto v = static_cast<std::uint32_t>(raw);
    if (v < 1 || v > limit) return QStringLiteral("Unknown");
    return formatGeneral(v / divisor) + QStringLiteral(" m");
  }
  // Only 1 counts as high; 0, unknown and any other value show "Low".
  static QString quality(std::int32_t v) { return v == 1 ? QStringLiteral("High") : QStringLiteral("Low"); }

  ShipDetails& out_;
  const ShipDetailsOptions& options_;
};

// ---------------------------------------------------------------------------------------------------------------
// The window's groups

std::vector<ShipInfoGroup> makeGroups() {
  return {
      {"groupBoxGeneral", "General data", "SheetGeneral",
       {{"lblShipName", "Name"}, {"lblShipType", "Type"}, {"lblIMO", "IMO"}, {"lblMMSI", "MMSI"},
        {"lblCallSign", "Call Sign"}, {"lblBuilt", "Built"}}},
      {"groupBoxRegistration", "Registration", "SheetGeneral",
       {{"lblFlag", "Flag"}, {"lblPortReg", "Port of registration"}, {"lblClassSoc", "Classed by (1)"},
        {"lblClassSoc2", "Classed by (2)"}, {"lblPIInsurer1", "P&I Insurer (1)"}, {"lblPIInsurer2", "P&I Insurer (2)"}}},
      {"groupBoxManager", "Manager", "SheetManagement",
       {{"lblManager_Name", "Company"}, {"lblManager_Location", "Country"}, {"lblManager_Address", "Address"},
        {"lblManager_Phone", "Phone"}, {"lblManager_Fax", "Fax"}, {"lblManager_Email", "E-mail"},
        {ManagerWebLabel, "Web"}}},
      {"groupBoxReg", "Registered owner", "SheetManagement",
       {{"lblOwner_Name", "Company"}, {"lblOwner_Location", "Country"}, {"lblOwner_Address", "Address"},
        {"lblOwner_Phone", "Phone"}, {"lblOwner_Fax", "Fax"}, {"lblOwner_Email", "E-mail"}, {OwnerWebLabel, "Web"}}},
      {"groupBoxBuilder", "Builder", "SheetManagement",
       {{"lblBuilder", "Builder"}, {"lblPlaceOfBuild", "Place"}, {"lblYardNumber", "Yard No."}}},
      {"groupBoxTonn", "Tonnage", "SheetTechnical",
       {{"lblGT", "Gross Tonnage"}, {"lblNT", "Net Tonnage"}, {"lblDWT", "Deadweight (t)"},
        {"lblDisplacement", "Displacement (mt)"}}},
      {"groupBoxDim", "Dimensions", "SheetTechnical",
       {{"lblLength", "Length Overall (m)"}, {"lblLength_Registered", "Length Register (m)"},
        {"lblLength_BP", "Length BP (m)"}, {"lblDepth", "Depth (m)"}, {"lblBreadth_Max", "Breadth Max (m)"},
        {"lblBreadth_Registered", "Breadth Register (m)"}, {"lblBreadth_Moulded", "Breadth Moulded (m)"},
        {"lblDraught", "Draught (m)"}}},
      {"groupBoxCargo", "Cargo", "SheetTechnical",
       {{"lblTEU", "TEU"}, {"lblCrudeCapacity", "Crude Capacity (bbl)"}, {"lblGrain", "Grain"}, {"lblBale", "Bale"},
        {"lblCargoHolds", "Cargo Holds"}, {"lblHatchways", "Hatchways"}, {"lblLiftingEquipment", "Lifting equipment"},
        {"lblBallast_Water", "Ballast Water (t)"}, {"lblFreshWater", "Fresh Water (t)"}, {"lblFuel", "Fuel (t)"}}},
      {"groupBoxHull", "Hull", "SheetTechnical",
       {{"lblHullType", "Hull Type"}, {"lblHullMaterial", "Hull Material"}, {"lblDecksNumber", "Decks Number"},
        {"lblServSpd", "Serv. Speed (kn)"}, {"lblBulkHeads", "Bulkheads"}, {"lblWatertightComp", "Watertight comp."}}},
      {"groupBoxEngine", "Main Engine / Propulsion", "SheetTechnical",
       {{"lblMainEngineType", "Engine Type"}, {"lblMainEngineBuilder", "Engine Builder"},
        {"lblMainEngineModel", "Engine Model"}, {"lblMainEnginePower", "Engine Power (kW)"},
        {"lblPropeller", "Propeller"}, {"lblFuelType", "Fuel Type"}}},
      {"groupBoxAISData", "Last AIS Data", "SheetGeneral",
       {{"lblAISDate", "Time"}, {"lblAISName", "Name"}, {"lblAISType", "Type"}, {"lblAISSize", "Size"},
        {"lblAISDest", "Dest"}, {"lblAISMMSI", "MMSI"}, {"lblAISLAT", "LAT"}, {"lblAISLON", "LON"},
        {"lblAISFlag", "Flag"}, {"lblAISCallSign", "Call Sign"}, {"lblAISDraught", "Draught"}, {"lblAISETA", "ETA"},
        {"lblAISIMO", "IMO"}, {"lblAISCOG", "COG"}, {"lblAISSOG", "SOG"}}},
      {"groupBoxInland", "Inland AIS data", "SheetGeneral",
       {{"lblHullEIN", "EIN"}, {"lblHullTime", "Time"}, {"lblHullFullType", "Type"}, {"lblHullHazard", "Hazard"},
        {"lblHullLength", "Length"}, {"lblHullBeam", "Beam"}, {"lblHullDraught", "Draft"},
        {"lblHullLoaded", "Loaded"}, {"lblHullQHI", "QHI"}, {"lblHullQSI", "QSI"}, {"lblHullQCI", "QCI"},
        {"lblHullCountry", nullptr}}},
  };
}

// The ten groups from General through Main Engine that come before the AIS group in makeGroups.
constexpr int ParticularsSectionCount = 10;

// Writes the caption, a line of 47 "=" and one line per captioned field: the caption padded to 21
// characters, ":" and a tab, then the value, each line ending in CRLF.
void appendSection(QString& out, const ShipInfoGroup& group, const ShipInfoTextSource& source) {
  static const QString crlf = QStringLiteral("\r\n");
  out += source.groupCaption(QString::fromLatin1(group.name)) + crlf + QString(47, QLatin1Char('=')) + crlf;
  for (const ShipInfoField& f : group.fields) {
    if (!f.caption) continue;
    const QString label = QString::fromLatin1(f.label);
    QString value = source.value(label);
    // The inland country has no caption of its own, so it is appended to the EIN value in
    // parentheses.
    if (label == QLatin1String("lblHullEIN"))
      value += QStringLiteral(" (") + source.value(QStringLiteral("lblHullCountry")) + QStringLiteral(")");
    out += source.caption(label).leftJustified(21) + QStringLiteral(":\t") + value + crlf;
  }
}

}  // namespace

// -----------------------------------------------------------------------------------------------------------------

std::string BuildDetailsRequest(std::int32_t imo, std::int32_t mmsi) {
  // Only this request drops an IMO that fails IsValidImo; the port-call and photo requests always
  // send the IMO given.
  return BuildEnvelope(rkFullVesselInfo, numbersQuery(IsValidImo(imo) ? std::optional(imo) : std::nullopt, mmsi));
}

std::string BuildPortCallsRequest(std::int32_t imo, std::int32_t mmsi) {
  return BuildEnvelope(rkSailHistory, numbersQuery(imo, mmsi));
}

std::string BuildPhotoRequest(std::int32_t imo, std::int32_t mmsi) {
  cJSON* q = numbersQuery(imo, mmsi);
  // THUMB is always sent as 0 with the photo request.
  cJSON_AddNumberToObject(q, "THUMB", 0);
  return BuildEnvelope(rkVesselPhoto, q);
}

std::string BuildInmarsatRequest(std::int32_t imo) {
  cJSON* q = cJSON_CreateObject();
  cJSON_AddNumberToObject(q, "IMO", imo);
  return BuildEnvelope(rkInmarsatDetails, q);
}

const std::vector<ShipInfoGroup>& ShipInfoGroups() {
  // Built on first use and shared afterwards; the static's initialization runs once.
  static const std::vector<ShipInfoGroup> groups = makeGroups();
  return groups;
}

const std::vector<const char*>& ShipInfoFlagImages() {
  // The five picture names DetailsReader can write into flags.
  static const std::vector<const char*> images = {"imgFlag", "imgManager_Flag", "imgOwner_Flag", "imgAISFlag",
                                                  "imgHullFlag"};
  return images;
}

ShipReportTime ReportTimeText(std::int32_t stamp, const ShipDetailsOptions& options, std::uint32_t freshLimit,
                              const QString& oldSuffix) {
  ShipReportTime t;
  t.stamp = stamp;
  // UTC display both converts the time and labels the text " UTC".
  t.text = FormatDateTime(QStringLiteral("dd-mmm-yyyy hh:nn:ss"), UnixToDateTime(stamp, options.utcTime));
  if (options.utcTime) t.text += QStringLiteral(" UTC");
  // Unsigned difference, so a stamp after now wraps to a large age and gets the suffix. With
  // freshLimit 1800, an age of 1800 is fresh and 1801 is not.
  t.fresh = static_cast<std::uint32_t>(options.now - stamp) <= freshLimit;
  if (!t.fresh) t.text += oldSuffix;
  return t;
}

ShipDetails ReadShipDetails(const cJSON* reply, const ShipDetailsOptions& options) {
  ShipDetails out;
  // A reply that is not an array leaves parsed false and everything at its defaults.
  if (!cJSON_IsArray(reply)) return out;
  out.parsed = true;
  DetailsReader reader(out, options);
  try {
    // Each element is optional and is skipped when absent or of the wrong type.
    if (const cJSON* e = cJSON_GetArrayItem(reply, 0); cJSON_IsObject(e)) reader.particulars(e);
    if (const cJSON* e = cJSON_GetArrayItem(reply, 1); cJSON_IsObject(e)) reader.aisReport(e);
    // Only (0, 0) counts as no position; this line is skipped when the AIS element throws.
    out.showPosition = out.aisLat != 0 || out.aisLon != 0;
    if (const cJSON* e = cJSON_GetArrayItem(reply, 2); cJSON_IsArray(e)) reader.history(e);
    if (const cJSON* e = cJSON_GetArrayItem(reply, 3); cJSON_IsObject(e)) reader.inland(e);
  } catch (const MissingKey& m) {
    out.missingKey = m.key;
  }
  return out;
}

QString PortCallTimeText(std::int64_t unixSeconds, bool utcTime) {
  return FormatDateTime(QStringLiteral("dd-mmm-yyyy hh:mm"), UnixToDateTime(unixSeconds, utcTime));
}

PortCalls ReadPortCalls(const cJSON* reply, bool utcTime) {
  PortCalls out;
  if (!cJSON_IsArray(reply)) return out;
  // Compared with t as unsigned, so a negative timestamp counts as later than any positive one.
  std::uint32_t lastTime = 0;  // of the row appended last
  try {
    for (const cJSON* e = reply->child; e; e = e->next) {
      if (!cJSON_IsObject(e)) continue;
      const std::int32_t t = integer(e, "TIMESTAMP");
      const QString text = PortCallTimeText(t, utcTime);
      const bool enter = integer(e, "ENTEREXIT") == 1;
      const QString zone = ansi(e, "ZONENAME");
      const QString dest = ansi(e, "DEST");
      // An enter in the same zone as the last row and earlier than that row's time completes that
      // row. For example, exit at 200 then enter at 100 in one zone give a single row. A merge
      // leaves lastTime unchanged.
      if (enter && !out.rows.empty() && out.rows.back().zone == zone && static_cast<std::uint32_t>(t) < lastTime) {
        out.rows.back().enter = text;
        continue;
      }
      // Fields are zone, enter text, exit text and destination; a row only ever gets one of the
      // two times here.
      out.rows.push_back({zone, enter ? text : QString(), enter ? QString() : text, dest});
      lastTime = static_cast<std::uint32_t>(t);
    }
  } catch (const MissingKey& m) {
    out.missingKey = m.key;
  }
  return out;
}

QImage ShipPhotoOf(bool queryOk, std::string_view bytes) {
  // A failed query or a body of 100 bytes or fewer counts as no photo.
  if (!queryOk || bytes.size() <= 100) return {};
  return decodeJpeg(bytes);
}

QString InmarsatTextOf(const cJSON* reply) {
  QString text;
  if (!cJSON_IsObject(reply)) return text;
  static const QString crlf = QStringLiteral("\r\n");
  for (const cJSON* m = reply->child; m; m = m->next) {
    // A blank line separates members: each after the first starts with an extra CRLF.
    if (m != reply->child) text += crlf;
    text += cp1252ToQString(m->string ? m->string : "") + crlf;
    // A member that is not an array gives only its name line.
    if (!cJSON_IsArray(m)) continue;
    for (const cJSON* e = m->child; e; e = e->next) {
      const char* s = cJSON_GetStringValue(e);
      // A non-string entry still gives a line, left empty.
      text += (s ? cp1252ToQString(s) : QString()) + crlf;
    }
  }
  return text;
}

// Sections are separated by blank lines, and the AIS group is always copied. The particulars come
// before it and the inland group after it, each only when asked for.
QString CopyAllText(bool withParticulars, bool withInland, const ShipInfoTextSource& source) {
  const auto& groups = ShipInfoGroups();
  QString out;
  if (withParticulars) {
    for (int i = 0; i < ParticularsSectionCount; ++i) {
      appendSection(out, groups[static_cast<std::size_t>(i)], source);
      out += QStringLiteral("\r\n");
    }
  }
  appendSection(out, groups[ParticularsSectionCount], source);
  if (withInland) {
    out += QStringLiteral("\r\n");
    appendSection(out, groups[ParticularsSectionCount + 1], source);
  }
  return out;
}

QUrl WebLabelAddress(const QString& text) {
  const QString trimmed = text.trimmed();
  // Blank or whitespace-only text gives an empty URL.
  if (trimmed.isEmpty()) return {};
  // Without "://" the text is a host and path ("www.example.com", "example.com:8080/x").
  const QUrl url(trimmed.contains(QLatin1String("://")) ? trimmed : QStringLiteral("http://") + trimmed,
                 QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
    return {};
  return url;
}

}  // namespace tdw

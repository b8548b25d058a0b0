// The ship particulars window's requests and the readers of its replies, without the window.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "core/datatables.h"
#include "platform/jpeg.h"
#include "platform/textformat.h"
#include "support/qt_printers.h"
#include "tools/shipinforeply.h"

namespace {

using tdw::ShipDetails;
using tdw::ShipDetailsOptions;

// Drives the ship particulars readers through cJSON. Requests are built and their query objects
// compared as printed text. Replies are parsed from literal JSON and handed to ReadShipDetails,
// ReadPortCalls, InmarsatTextOf and the other helpers. A details reply is an array read in order:
// particulars, last AIS report, ownership history and inland hull data, with null standing for a
// part that is skipped. The fixture pins the time zone to one hour east of UTC, the decimal
// separator to a point and three country-table entries, and restores them after each test; Now is
// the fixed current time ages are measured against.
constexpr std::int64_t Now = 1700000000;

// Owns a parsed cJSON tree for the scope of a test and frees it on exit; p is null when the text
// does not parse.
struct Json {
  explicit Json(const std::string& text) : p(cJSON_Parse(text.c_str())) {}
  ~Json() { cJSON_Delete(p); }
  cJSON* p;
};

// The query object of a printed envelope, printed again.
std::string QueryOf(const std::string& envelope, int* kind = nullptr) {
  Json e(envelope);
  // query_type is read without a null check, so every envelope passed here must carry it.
  if (kind) *kind = cJSON_GetObjectItem(e.p, "query_type")->valueint;
  // The reprinted text is heap memory from cJSON; it is copied into the returned string and
  // released with free when q leaves scope.
  std::unique_ptr<char, void (*)(void*)> q(cJSON_PrintUnformatted(cJSON_GetObjectItem(e.p, "query")), free);
  return q.get();
}

class ShipInfoReply : public ::testing::Test {
 protected:
  void SetUp() override {
    // TZ, or its absence, is saved so TearDown can restore it exactly; tzset makes the C time
    // functions pick up each change.
    const char* tz = std::getenv("TZ");
    hadTz_ = tz != nullptr;
    if (tz) savedTz_ = tz;
    setenv("TZ", "CET-1", 1);  // one hour east, no summer time
    tzset();
    tdw::setUserDecimalSeparator(QLatin1Char('.'));
    // Only Germany (211) and France (226) resolve to a country, and only Germany gets a flag
    // image; 244 is cleared so a vessel from it has no flag or country text.
    saved_ = {CountryTable[211], CountryTable[226], CountryTable[244]};
    germany_.name = QStringLiteral("Germany");
    germany_.iso = QStringLiteral("DE");
    germany_.flag = QImage(23, 13, QImage::Format_RGB32);
    france_.name = QStringLiteral("France");
    france_.iso = QStringLiteral("FR");
    CountryTable[211] = &germany_;
    CountryTable[226] = &france_;
    CountryTable[244] = nullptr;
    // The inland type text, Motor freighter for 8010, depends on this table being loaded.
    LoadEriShipTypes();
  }
  void TearDown() override {
    CountryTable[211] = saved_[0];
    CountryTable[226] = saved_[1];
    CountryTable[244] = saved_[2];
    if (hadTz_) setenv("TZ", savedTz_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

  // Reads with Now as the current time and UTC time texts; switching the options' second value to
  // false gives local time, as the report-age test shows.
  static ShipDetails Read(const std::string& reply, ShipDetailsOptions o = {Now, true, 2}) {
    Json j(reply);
    return tdw::ReadShipDetails(j.p, o);
  }

  TCountryInfo germany_, france_;
  // The three country-table pointers as they were before SetUp, put back in TearDown.
  std::array<TCountryInfo*, 3> saved_{};
  bool hadTz_ = false;
  std::string savedTz_;
};

// Every key of the particulars, in the order they are read.
std::string Particulars(const std::string& replace = {}, const std::string& with = {}) {
  // NAME is escaped as UTF-8 while SHIPTYPE carries a single high byte the expectations read as
  // Windows-1252, so both encodings are covered; MANAGER_LOCATION 226 names France and
  // OWNER_LOCATION 1100 is beyond the country table.
  std::string p =
      R"({"NAME":"s\u00f8nderborg","SHIPTYPE":"Caf)" "\xE9" R"( Carrier","BUILT":2004,"IMO":9123456,"MMSI":211000001,)"
      R"("MID":211,"CALLSIGN":"DABC","FLAG":"Germany","PORT":"Gda)" "\xC5\x84" R"(sk","CLASSED_BY_1":"DNV",)"
      R"("CLASSED_BY_2":"","P_I_INSURER_1":"Gard","P_I_INSURER_2":"","MANAGER_NAME":"Reederei A",)"
      R"("MANAGER_LOCATION":226,"MANAGER_ADDRESS":"Kai 1","MANAGER_PHONE":"+49 1","MANAGER_FAX":"","MANAGER_EMAIL":"a@b",)"
      R"("MANAGER_WEB":"www.a.example","OWNER_NAME":"Owner B","OWNER_LOCATION":1100,"OWNER_ADDRESS":"Street 2",)"
      R"("OWNER_PHONE":"","OWNER_FAX":"","OWNER_EMAIL":"","OWNER_WEB":"","BUILDER":"Yard","PLACE_OF_BUILD":"Kiel",)"
      R"("YARD_NUMBER":"Y12","GROSS_TONNAGE":25000,"DEADWEIGHT":0,"NET_TONNAGE":12000,"DISPLACEMENT":0,)"
      R"("LENGTH_OVERALL":199.9,"LENGTH_REGISTERED":0,"LENGTH_BP":190,"BREADTH_MAX":32.26,"BREADTH_MOULDED":0,)"
      R"("BREADTH_REGISTERED":0,"DEPTH_MOULDED":18.5,"DRAUGHT":11.2,"TEU":1700,"CRUDE_CAPACITY":0,"GRAIN":0,"BALE":0,)"
      R"("CARGO_HOLDS":"5","BALLASTWATER":0.1,"FRESHWATER":0,"FUEL":2100.5,"HATCHWAYS":"","LIFTING_EQUIPMENT":"",)"
      R"("HULL_TYPE":"Single","HULL_MATERIAL":"Steel","DECKS_NUMBER":1,"BULKHEADS":0,"SPEED":19.5,)"
      R"("WATERTIGHT_COMPARTMENTS":0,"MAIN_ENGINE_TYPE":"Diesel","MAIN_ENGINE_BUILDER":"MAN","MAIN_ENGINE_MODEL":"7S60",)"
      R"("MAIN_ENGINE_POWER":15000,"FUEL_TYPE":"HFO","PROPELLER":"FP"})";
  // Swaps the first occurrence of replace for with, letting a test drop or retype one key;
  // EXPECT_NE reports a pattern that no longer matches.
  if (!replace.empty()) {
    const auto at = p.find(replace);
    EXPECT_NE(at, std::string::npos) << replace;
    p.replace(at, replace.size(), with);
  }
  return p;
}

// An AIS report one minute old by default, with extra spliced in before the closing brace; A+B=200
// and C+D=32 give the size, DRAUGHT 71 is 7.1 m, LATITUDE 32400000 is 54° at 600000 per degree,
// COG 3599 is 359.9° and SOG 125 is 12.5 kn.
std::string Ais(std::int64_t stamp = Now - 60, const std::string& extra = {}) {
  // ETA packs month 7 from bit 16, day 14 from bit 11, hour 6 from bit 6 and minute 30, read back
  // as 14 Jul 06:30.
  return R"({"MMSI":211000001,"TSTAMP":)" + std::to_string(stamp) +
         R"(,"NAME":"S)" "\xD8" R"(NDERBORG","TYPE":70,"CALLSIGN":"DABC","A":150,"B":50,"C":16,"D":16,"DRAUGHT":71,)"
         R"("DEST":"HAMBURG","ETA":)" + std::to_string(7 * 65536 + 14 * 2048 + 6 * 64 + 30) +
         R"(,"IMO":9123456,"LATITUDE":32400000,"LONGITUDE":-600000,"COG":3599,"SOG":125)" + extra + "}";
}

// Wraps inland fields with a timestamp 100 seconds before Now, inside the two-hour freshness
// limit.
std::string Inland(const std::string& fields) {
  return R"({"TSTAMP":)" + std::to_string(Now - 100) + "," + fields + "}";
}
// LENGTH and BEAM are in decimetres (1105 reads as 110.5 m) while DRAUGHT is in centimetres (250
// reads as 2.5 m); QHI 1 reads High and QCI 0 Low.
const std::string GoodInland =
    R"("EIN":"04012345","TYPE":8010,"HAZARD":2,"LENGTH":1105,"BEAM":114,"LOADED":1,"DRAUGHT":250,"QHI":1,"QCI":0,"QSI":1)";

TEST_F(ShipInfoReply, RequestsCarryTheNumbersEachKindAsksFor) {
  // In these cases the details query carries the IMO only for the seven-digit 9123456 and
  // otherwise the MMSI alone, while the port-call and photo queries carry both numbers and the
  // photo query adds THUMB 0.
  const struct {
    std::int32_t imo, mmsi;
    const char* details;
    const char* portCalls;
    const char* photo;
  } cases[] = {
      {0, 0, R"({"MMSI":0})", R"({"IMO":0,"MMSI":0})", R"({"IMO":0,"MMSI":0,"THUMB":0})"},
      {123456, 211000000, R"({"MMSI":211000000})", R"({"IMO":123456,"MMSI":211000000})",
       R"({"IMO":123456,"MMSI":211000000,"THUMB":0})"},
      {9123456, 0, R"({"IMO":9123456,"MMSI":0})", R"({"IMO":9123456,"MMSI":0})", R"({"IMO":9123456,"MMSI":0,"THUMB":0})"},
      {10000000, 244000001, R"({"MMSI":244000001})", R"({"IMO":10000000,"MMSI":244000001})",
       R"({"IMO":10000000,"MMSI":244000001,"THUMB":0})"},
  };
  for (const auto& c : cases) {
    int kind = -1;
    EXPECT_EQ(QueryOf(tdw::BuildDetailsRequest(c.imo, c.mmsi), &kind), c.details) << c.imo;
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(QueryOf(tdw::BuildPortCallsRequest(c.imo, c.mmsi), &kind), c.portCalls) << c.imo;
    EXPECT_EQ(kind, 7);
    EXPECT_EQ(QueryOf(tdw::BuildPhotoRequest(c.imo, c.mmsi), &kind), c.photo) << c.imo;
    EXPECT_EQ(kind, 9);
  }
  int kind = -1;
  // The Inmarsat query carries only the IMO.
  EXPECT_EQ(QueryOf(tdw::BuildInmarsatRequest(9123456), &kind), R"({"IMO":9123456})");
  EXPECT_EQ(kind, 13);
}

TEST_F(ShipInfoReply, AFullReplyFillsEveryLabelByItsRule) {
  // The empty history array counts as read but leaves history disabled.
  const ShipDetails d = Read("[" + Particulars() + "," + Ais() + ",[]," + Inland(GoodInland) + "]");
  ASSERT_TRUE(d.parsed);
  EXPECT_EQ(d.missingKey, "");
  const struct {
    const char* label;
    QString text;
  } expected[] = {
      {"lblShipName", QString::fromUtf8("S\u00d8NDERBORG")},   // UTF-8, upper-cased
      {"lblShipType", QString::fromUtf8("Caf\u00e9 Carrier")},  // Windows-1252
      {"lblPortReg", QString::fromUtf8("Gda\u0144sk")},         // UTF-8
      {"lblBuilt", "2004"},
      {"lblIMO", "9123456"},
      {"lblClassSoc2", ""},
      {"lblManager_Location", "France"},
      {"lblOwner_Location", "<unset>"},  // index 1100 is outside the table: stays as cleared
      {"lblManager_Web", "www.a.example"},
      {"lblGT", "25000"},
      {"lblDWT", ""},  // empty when 0
      {"lblLength", "199.9"},
      {"lblLength_Registered", ""},
      {"lblBreadth_Max", "32.26"},
      {"lblBallast_Water", "0.1"},
      {"lblFuel", "2100.5"},
      {"lblDecksNumber", "1"},
      {"lblBulkHeads", ""},
      {"lblMainEnginePower", "15000"},
      {"lblPropeller", "FP"},
      {"lblAISMMSI", "211000001"},
      {"lblAISName", QString::fromUtf8("S\u00d8NDERBORG")},
      {"lblAISFlag", "Germany"},
      {"lblAISType", "Cargo ship"},
      {"lblAISSize", "200 x 32 m"},
      {"lblAISDraught", "7.1 m"},
      {"lblAISDest", "HAMBURG"},
      {"lblAISETA", "14 Jul 06:30"},
      {"lblAISIMO", "9123456"},
      {"lblAISLAT", QString::fromUtf8("54.00000\u00b0 N")},
      {"lblAISLON", QString::fromUtf8("1.00000\u00b0 W")},
      {"lblAISCOG", QString::fromUtf8("359.9\u00b0")},
      {"lblAISSOG", "12.5 kn"},
      {"lblHullEIN", "04012345"},
      {"lblHullCountry", "Germany"},
      {"lblHullFullType", "Motor freighter"},
      {"lblHullHazard", "2"},
      {"lblHullLength", "110.5 m"},
      {"lblHullBeam", "11.4 m"},
      {"lblHullLoaded", "Yes"},
      {"lblHullDraught", "2.5 m"},
      {"lblHullQHI", "High"},
      {"lblHullQCI", "Low"},
      {"lblHullQSI", "High"},
  };
  // Each label is read with <unset> as the default, so a label the reader never set is told apart
  // from one set to an empty text.
  for (const auto& e : expected) {
    const QString label = QString::fromLatin1(e.label);
    EXPECT_EQ(d.texts.value(label, QStringLiteral("<unset>")), e.text) << e.label;
  }
  // flags map a flag image name to its country-table index; the owner's out-of-range location sets
  // none.
  EXPECT_EQ(d.flags.value("imgFlag", -1), 211);
  EXPECT_EQ(d.flags.value("imgManager_Flag", -1), 226);
  EXPECT_FALSE(d.flags.contains("imgOwner_Flag"));
  EXPECT_EQ(d.flags.value("imgAISFlag", -1), 211);
  EXPECT_EQ(d.flags.value("imgHullFlag", -1), 211);
  // The raw AIS coordinates are kept alongside the texts: 32400000 is 54° N and -600000 is 1° W.
  EXPECT_EQ(d.aisLat, 32400000);
  EXPECT_EQ(d.aisLon, -600000);
  EXPECT_EQ(d.showPosition, std::optional<bool>(true));
  EXPECT_TRUE(d.historyRead);
  EXPECT_FALSE(d.historyEnabled);
  EXPECT_TRUE(d.inland);
}

TEST_F(ShipInfoReply, TheAisReportsSpecialValuesShowAQuestionMark) {
  // Each field holds a value the reader shows as ?: zero size and draught, an empty destination,
  // type 100 and this ETA value.
  const std::string ais = R"({"MMSI":244000001,"TSTAMP":)" + std::to_string(Now) +
                          R"(,"NAME":"X","TYPE":100,"CALLSIGN":"","A":0,"B":0,"C":5,"D":5,"DRAUGHT":0,"DEST":"",)"
                          R"("ETA":851515,"IMO":0,"LATITUDE":0,"LONGITUDE":0,"COG":0,"SOG":0})";
  // null in the particulars slot sets no particulars labels, and with no third element the history
  // is not read.
  const ShipDetails d = Read("[null," + ais + "]");
  EXPECT_EQ(d.texts.value("lblAISSize"), "?");
  EXPECT_EQ(d.texts.value("lblAISDraught"), "?");
  EXPECT_EQ(d.texts.value("lblAISDest"), "?");
  EXPECT_EQ(d.texts.value("lblAISETA"), "?");
  EXPECT_EQ(d.texts.value("lblAISType"), "?");
  EXPECT_FALSE(d.texts.contains("lblAISFlag"));  // 244 has no entry
  EXPECT_FALSE(d.texts.contains("lblShipName"));
  EXPECT_EQ(d.showPosition, std::optional<bool>(false));  // no position without latitude and longitude
  EXPECT_FALSE(d.historyRead);
}

TEST_F(ShipInfoReply, AMissingKeyEndsTheReadingWhereItIs) {
  // BUILT is the third particulars key, so only NAME and SHIPTYPE are shown and nothing after it,
  // AIS, history or inland, leaves a trace.
  const ShipDetails d = Read("[" + Particulars(R"("BUILT":2004,)", "") + "," + Ais() + ",[{}]," + Inland(GoodInland) + "]");
  EXPECT_EQ(d.missingKey, "BUILT");
  EXPECT_EQ(d.texts.value("lblShipType"), QString::fromUtf8("Caf\u00e9 Carrier"));
  for (const char* unread : {"lblBuilt", "lblIMO", "lblPropeller", "lblAISMMSI", "lblHullEIN"})
    EXPECT_FALSE(d.texts.contains(QString::fromLatin1(unread))) << unread;
  EXPECT_FALSE(d.flags.contains("imgFlag"));
  EXPECT_FALSE(d.aisTime.has_value());
  EXPECT_FALSE(d.showPosition.has_value());
  EXPECT_FALSE(d.historyRead);
  EXPECT_FALSE(d.inland);

  // In the AIS report: the keys before it are shown, the position after it is not.
  const ShipDetails a = Read("[null," + Ais().replace(Ais().find(R"("IMO")"), 14, "") + "]");
  EXPECT_EQ(a.missingKey, "IMO");
  EXPECT_EQ(a.texts.value("lblAISETA"), "14 Jul 06:30");
  EXPECT_FALSE(a.texts.contains("lblAISLAT"));
  // aisLat keeps its default 0 because LATITUDE comes after IMO.
  EXPECT_EQ(a.aisLat, 0);
  EXPECT_FALSE(a.showPosition.has_value());
}

TEST_F(ShipInfoReply, AKeyOfAnotherTypeReadsAsEmptyOrZeroAndTheReadingGoesOn) {
  // A text where a number is expected and a number where a text is expected both give an empty
  // label, and the boolean BUILT reads as 0; none of them stops the reading.
  std::string p = Particulars(R"("GROSS_TONNAGE":25000)", R"("GROSS_TONNAGE":"x")");
  p.replace(p.find(R"("CALLSIGN":"DABC")"), 17, R"("CALLSIGN":7)");
  p.replace(p.find(R"("BUILT":2004)"), 12, R"("BUILT":true)");
  const ShipDetails d = Read("[" + p + "," + Ais() + "]");
  EXPECT_EQ(d.missingKey, "");
  EXPECT_EQ(d.texts.value("lblGT", "<unset>"), "");
  EXPECT_EQ(d.texts.value("lblCallSign", "<unset>"), "");
  EXPECT_EQ(d.texts.value("lblBuilt"), "0");
  EXPECT_EQ(d.texts.value("lblPropeller"), "FP");
  // Keys later in the particulars and in the AIS report are still read.
  EXPECT_EQ(d.texts.value("lblAISSOG"), "12.5 kn");
}

TEST_F(ShipInfoReply, TheAgeOfTheReportSetsColourSuffixAndTrackExport) {
  // A report is fresh from 0 to 1800 seconds old (30 minutes); a future stamp is neither fresh nor
  // exportable, and track export ends at 2678400 seconds, 31 days.
  const struct {
    std::int64_t age;
    bool fresh;
    bool exportTrack;
  } cases[] = {
      {0, true, true},          {1800, true, true},     {1801, false, true},
      {-5, false, false},       {2678399, false, true}, {2678400, false, false},
  };
  for (const auto& c : cases) {
    const ShipDetails d = Read("[null," + Ais(Now - c.age) + "]");
    ASSERT_TRUE(d.aisTime) << c.age;
    EXPECT_EQ(d.aisTime->stamp, Now - c.age);
    EXPECT_EQ(d.aisTime->fresh, c.fresh) << c.age;
    EXPECT_EQ(d.exportTrackVisible, c.exportTrack) << c.age;
    // Only a stale report gets the suffix.
    EXPECT_EQ(d.texts.value("lblAISDate").endsWith(" (older than 30 minutes)"), !c.fresh) << c.age;
  }
  // 1700000000 is 14-Nov-2023 22:13:20 UTC; " UTC" comes before the suffix; local time is one hour on.
  EXPECT_EQ(Read("[null," + Ais(Now - 1801) + "]").texts.value("lblAISDate"),
            "14-Nov-2023 21:43:19 UTC (older than 30 minutes)");
  // With the second option false both the UTC marker and the conversion go, giving the fixed
  // zone's 23:13:20.
  EXPECT_EQ(Read("[null," + Ais(Now) + "]", {Now, false, 2}).texts.value("lblAISDate"), "14-Nov-2023 23:13:20");
}

TEST_F(ShipInfoReply, InlandValuesByTheirRules) {
  // Each inland record stops at its first missing key, so every case lists the keys before the one
  // it tests. An EIN with a non-digit, or an empty one, is blanked. A HAZARD outside the known
  // codes reads Unknown, while 4 reads B-Flag. LENGTH up to 8000 is shown, while 8001 or -1 is
  // Unknown. BEAM 1001 is Unknown, LOADED 2 reads No and 3 N/A, and DRAUGHT up to 2000 is shown.
  const struct {
    std::string fields;
    const char* label;
    const char* text;
  } cases[] = {
      {R"("EIN":"12a")", "lblHullEIN", ""},
      {R"("EIN":"")", "lblHullEIN", ""},
      {R"("EIN":"2261234","TYPE":1)", "lblHullFullType", "<unset>"},  // a code without a name
      {R"("EIN":"1","TYPE":8010,"HAZARD":-1)", "lblHullHazard", "Unknown"},
      {R"("EIN":"1","TYPE":8010,"HAZARD":4)", "lblHullHazard", "B-Flag"},
      {R"("EIN":"1","TYPE":8010,"HAZARD":77)", "lblHullHazard", "Unknown"},
      {R"("EIN":"1","TYPE":8010,"HAZARD":0,"LENGTH":8001)", "lblHullLength", "Unknown"},
      {R"("EIN":"1","TYPE":8010,"HAZARD":0,"LENGTH":8000)", "lblHullLength", "800 m"},
      {R"("EIN":"1","TYPE":8010,"HAZARD":0,"LENGTH":-1)", "lblHullLength", "Unknown"},
      {R"("EIN":"1","TYPE":8010,"HAZARD":0,"LENGTH":0,"BEAM":1001)", "lblHullBeam", "Unknown"},
      {R"("EIN":"1","TYPE":8010,"HAZARD":0,"LENGTH":0,"BEAM":1,"LOADED":3)", "lblHullLoaded", "N/A"},
      {R"("EIN":"1","TYPE":8010,"HAZARD":0,"LENGTH":0,"BEAM":1,"LOADED":2)", "lblHullLoaded", "No"},
      {R"("EIN":"1","TYPE":8010,"HAZARD":0,"LENGTH":0,"BEAM":1,"LOADED":2,"DRAUGHT":2000)", "lblHullDraught", "20 m"},
      {R"("EIN":"1","TYPE":8010,"HAZARD":0,"LENGTH":0,"BEAM":1,"LOADED":2,"DRAUGHT":2001)", "lblHullDraught", "Unknown"},
  };
  for (const auto& c : cases) {
    // null skips the first three parts so only the inland record is read.
    const ShipDetails d = Read("[null,null,null," + Inland(c.fields) + "]");
    EXPECT_TRUE(d.inland) << c.fields;
    EXPECT_EQ(d.texts.value(QString::fromLatin1(c.label), "<unset>"), QString::fromUtf8(c.text)) << c.fields;
  }
  // A number without a country gives no country; the time follows the two-hour rule.
  const ShipDetails d = Read("[null,null,null," + Inland(GoodInland.substr(0, 0) + R"("EIN":"99912345")") + "]");
  // The EIN is still shown although its digits give no country.
  EXPECT_EQ(d.texts.value("lblHullEIN"), "99912345");
  EXPECT_FALSE(d.texts.contains("lblHullCountry"));
  EXPECT_FALSE(d.flags.contains("imgHullFlag"));
  EXPECT_TRUE(d.inlandTime->fresh);
  // A record with only a timestamp: 7201 seconds is past the two-hour limit, so 20:13:19 UTC gets
  // the suffix, and reading stops at the missing EIN.
  const ShipDetails old = Read("[null,null,null,{\"TSTAMP\":" + std::to_string(Now - 7201) + "}]");
  EXPECT_EQ(old.texts.value("lblHullTime"), "14-Nov-2023 20:13:19 UTC (older than 2 hours)");
  EXPECT_EQ(old.missingKey, "EIN");
}

TEST_F(ShipInfoReply, HistoryRowsAreTheObjectsOfTheArrayByTheirIndex) {
  // Objects of the history array become rows keeping their array index, and the number 5 at index
  // 1 is skipped. A2 matches the ISO codes without regard to case, so fr gives France; an unknown
  // or empty code keeps the COUNTRY text.
  const ShipDetails d = Read(
      R"([null,null,[{"NAME":"A","COUNTRY":"Allemagne","PORT":"P","OWNER":"O","A2":"fr","YEAR":1999,"GT":100},)"
      R"(5,{"NAME":"B","COUNTRY":"Nowhere","PORT":"","OWNER":"","A2":"XX","YEAR":2005,"GT":0},)"
      R"({"NAME":"C","COUNTRY":"Kept","PORT":"","OWNER":"","A2":"","YEAR":2010,"GT":1}]])");
  EXPECT_TRUE(d.historyEnabled);
  ASSERT_EQ(d.history.size(), 3u);
  EXPECT_EQ(d.history[0].index, 0);
  EXPECT_EQ(d.history[0].country, "France");  // by the ISO code
  EXPECT_EQ(d.history[0].year, 1999);
  EXPECT_EQ(d.history[1].index, 2);
  EXPECT_EQ(d.history[1].country, "Nowhere");  // an unknown code keeps the text
  EXPECT_EQ(d.history[2].country, "Kept");

  // A non-empty array enables history even when no element is an object.
  EXPECT_TRUE(Read("[null,null,[7]]").historyEnabled);  // elements, but no row
  EXPECT_TRUE(Read("[null,null,[7]]").history.empty());
}

TEST_F(ShipInfoReply, PortCallsMergeAnExitWithTheEntryBeforeIt) {
  // ENTEREXIT 1 is an entry; 0 and 2 both act as exits in the cases below.
  const auto call = [](std::int64_t t, int enterExit, const char* zone) {
    return R"({"TIMESTAMP":)" + std::to_string(t) + R"(,"ENTEREXIT":)" + std::to_string(enterExit) +
           R"(,"ZONENAME":")" + zone + R"(","DEST":"D"})";
  };
  const std::int64_t noon = 1700049600;  // 15-Nov-2023 12:00 UTC
  const std::int64_t eight = noon - 4 * 3600;
  struct Row {
    const char *zone, *enter, *exit;
  };
  // The reply lists calls newest first. An exit followed by an entry into the same zone merges
  // into one row with both times, while an entry followed by an exit stays two rows. Two entries
  // into one zone keep one row with the older time, and a call missing a key ends the list,
  // dropping the calls after it.
  const struct {
    const char* what;
    std::string reply;
    std::vector<Row> rows;
  } cases[] = {
      {"exit, then its entry", "[" + call(noon, 0, "HAMBURG") + "," + call(eight, 1, "HAMBURG") + "]",
       {{"HAMBURG", "15-Nov-2023 08:00", "15-Nov-2023 12:00"}}},
      {"entry, then the exit", "[" + call(eight, 1, "HAMBURG") + "," + call(noon, 0, "HAMBURG") + "]",
       {{"HAMBURG", "15-Nov-2023 08:00", ""}, {"HAMBURG", "", "15-Nov-2023 12:00"}}},
      {"two entries: the older replaces the time", "[" + call(noon, 1, "KIEL") + "," + call(eight, 1, "KIEL") + "]",
       {{"KIEL", "15-Nov-2023 08:00", ""}}},
      {"entry into another zone", "[" + call(noon, 0, "HAMBURG") + "," + call(eight, 1, "KIEL") + "]",
       {{"HAMBURG", "", "15-Nov-2023 12:00"}, {"KIEL", "15-Nov-2023 08:00", ""}}},
      {"an exit alone", "[" + call(noon, 2, "KIEL") + "]", {{"KIEL", "", "15-Nov-2023 12:00"}}},
      {"a missing key ends the list",
       "[" + call(noon, 0, "KIEL") + R"(,{"TIMESTAMP":1,"ENTEREXIT":1},)" + call(eight, 0, "X") + "]",
       {{"KIEL", "", "15-Nov-2023 12:00"}}},
  };
  for (const auto& c : cases) {
    Json j(c.reply);
    // true gives UTC times: noon reads as 12:00 although the fixture's local time is an hour
    // ahead.
    const tdw::PortCalls calls = tdw::ReadPortCalls(j.p, true);
    ASSERT_EQ(calls.rows.size(), c.rows.size()) << c.what;
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(calls.rows[i].zone, c.rows[i].zone) << c.what;
      EXPECT_EQ(calls.rows[i].enter, c.rows[i].enter) << c.what;
      EXPECT_EQ(calls.rows[i].exit, c.rows[i].exit) << c.what;
      EXPECT_EQ(calls.rows[i].destination, "D") << c.what;
    }
  }
}

TEST_F(ShipInfoReply, APhotoNeedsMoreThanAHundredBytesThatDecode) {
  // A real 64x40 JPEG is over 100 bytes. The first argument must be true for any photo. Its first
  // 100 bytes alone are refused by length, and 101 bytes that do not decode give a null image.
  QImage picture(64, 40, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  const std::string jpeg = tdw::encodeJpeg(picture);
  ASSERT_GT(jpeg.size(), 100u);
  EXPECT_FALSE(tdw::ShipPhotoOf(true, jpeg).isNull());
  EXPECT_EQ(tdw::ShipPhotoOf(true, jpeg).size(), QSize(64, 40));
  EXPECT_TRUE(tdw::ShipPhotoOf(false, jpeg).isNull());
  EXPECT_TRUE(tdw::ShipPhotoOf(true, jpeg.substr(0, 100)).isNull());
  EXPECT_TRUE(tdw::ShipPhotoOf(true, std::string(101, 'x')).isNull());  // garbage: no picture, no exit
}

TEST_F(ShipInfoReply, InmarsatTextListsEachGroupAndItsNumbers) {
  // Each top-level key gives a group line followed by its array's elements, one per CRLF line,
  // with a blank line between groups. A non-text element leaves an empty line, a non-array value
  // only the group name, and a top-level array nothing.
  const struct {
    const char* reply;
    const char* text;
  } cases[] = {
      {R"({"A":["x","y"],"B":[]})", "A\r\nx\r\ny\r\n\r\nB\r\n"},
      {R"({"C":["1",2,"3"]})", "C\r\n1\r\n\r\n3\r\n"},
      {R"({"D":"not an array"})", "D\r\n"},
      {"{}", ""},
      {"[]", ""},
  };
  for (const auto& c : cases) {
    Json j(c.reply);
    EXPECT_EQ(tdw::InmarsatTextOf(j.p), QString::fromLatin1(c.text)) << c.reply;
  }
  // High single bytes in keys and values are read as Windows-1252, as the expected é and ° show.
  Json ansi("{\"Mini-M \xE9\":[\"\xB0\"]}");
  EXPECT_EQ(tdw::InmarsatTextOf(ansi.p), QString::fromUtf8("Mini-M \u00e9\r\n\u00b0\r\n"));
}

TEST_F(ShipInfoReply, CopyAllLaysOutTheSectionsAsText) {
  // The three callbacks give a group's title, a label's caption and a label's value; captions here
  // are the label without lbl, and the hull country is what the HullEIN line appends in brackets.
  const tdw::ShipInfoTextSource source{
      [](const QString& group) { return group == "groupBoxAISData" ? QString("Last AIS Data") : "[" + group + "]"; },
      [](const QString& label) { return label == "lblAISDate" ? QString("Time") : label.mid(3); },
      [](const QString& label) { return label == "lblHullCountry" ? QString("Germany") : "v" + label.mid(3); },
  };
  // The first argument adds the particulars sections and the second the inland section; this call
  // gives AIS and inland only.
  const QString withoutParticulars = tdw::CopyAllText(false, true, source);
  // Each section title is underlined with 47 '=' and followed by captions padded to 21 characters,
  // then ':', a tab and the value.
  const QString rule = QString(47, '=');
  EXPECT_TRUE(withoutParticulars.startsWith("Last AIS Data\r\n" + rule + "\r\n" +
                                            "Time                 :\tvAISDate\r\n" +
                                            "AISName              :\tvAISName\r\n"))
      << withoutParticulars.toStdString();
  EXPECT_TRUE(withoutParticulars.contains("AISSOG               :\tvAISSOG\r\n\r\n[groupBoxInland]\r\n" + rule +
                                          "\r\nHullEIN              :\tvHullEIN (Germany)\r\n"));
  EXPECT_TRUE(withoutParticulars.endsWith("HullQCI              :\tvHullQCI\r\n"));
  // 2 title lines, 15 AIS lines, 1 blank line, 2 title lines and 11 inland lines.
  EXPECT_EQ(withoutParticulars.count("\r\n"), 2 + 15 + 1 + 2 + 11);

  const QString all = tdw::CopyAllText(true, false, source);
  const QStringList order = {"[groupBoxGeneral]", "[groupBoxRegistration]", "[groupBoxManager]", "[groupBoxReg]",
                             "[groupBoxBuilder]", "[groupBoxTonn]",        "[groupBoxDim]",     "[groupBoxCargo]",
                             "[groupBoxHull]",    "[groupBoxEngine]",      "Last AIS Data"};
  // The sections must appear in this order, each found past the previous one.
  qsizetype at = -1;
  for (const QString& section : order) {
    const qsizetype next = all.indexOf(section + "\r\n" + rule);
    EXPECT_GT(next, at) << section.toStdString();
    at = next;
  }
  EXPECT_TRUE(all.contains("Built                :\tvBuilt\r\n\r\n[groupBoxRegistration]"));
  EXPECT_TRUE(all.contains("FuelType             :\tvFuelType\r\n\r\nLast AIS Data"));
  EXPECT_FALSE(all.contains("groupBoxInland"));
  // A caption longer than the padding is kept whole.
  EXPECT_TRUE(all.contains("Length_Registered    :\t"));
  EXPECT_TRUE(all.contains("WatertightComp       :\t"));
}

TEST_F(ShipInfoReply, WebLabelsOpenOnlyWebAddresses) {
  const struct {
    const char* text;
    const char* url;  // empty: not opened
  } cases[] = {
      {"www.example.com", "http://www.example.com"},
      {"https://example.com/a?b=1", "https://example.com/a?b=1"},
      {"HTTP://EXAMPLE.COM", "http://example.com"},
      {"example.com:8080/x", "http://example.com:8080/x"},
      {"file:///etc/passwd", ""},
      {"ftp://example.com", ""},
      {"javascript:alert(1)", ""},
      {"\\\\server\\share", ""},
      {"", ""},
      {"http://", ""},
  };
  for (const auto& c : cases) {
    const QUrl url = tdw::WebLabelAddress(QString::fromLatin1(c.text));
    // An invalid QUrl stands for not opened and compares as an empty string.
    EXPECT_EQ(url.isValid() ? url.toString() : QString(), QString::fromLatin1(c.url)) << c.text;
  }
}

}  // namespace

// The notification data without the window: reading the kind 3 reply, the requests, the rule order,
// the zone and country lists and the contact checks; and the rules round-tripping through the
// stand-in server.
#include "tools/triggersdata.h"

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <QImage>

#include <string>

#include "core/datatables.h"
#include "dataserver/infokinds_fixture.h"
#include "support/qt_printers.h"
#include "support/scopedcountries.h"

using namespace tdw::triggers;

namespace {

using tdw::test::ScopedCountries;
using infotest::QueryOf;

// Owns the parsed tree in a JsonPtr; an unparsable text gives a null pointer.
JsonPtr parse(const std::string& text) { return JsonPtr(cJSON_Parse(text.c_str())); }

// A grid row of six texts in the rule grid's order: vessel name and zone ID joined by "|||", IMO,
// zone name, event index, enabled flag, SMS flag.
GridRow row(const char* c0, const char* c1, const char* c2, const char* c3, const char* c4, const char* c5) {
  return {QString::fromUtf8(c0), QString::fromUtf8(c1), QString::fromUtf8(c2),
          QString::fromUtf8(c3), QString::fromUtf8(c4), QString::fromUtf8(c5)};
}

}  // namespace

TEST(TriggersReply, RuleRowsEncodeEventSwitchesAndZone) {
  const std::string reply = R"({"user_triggers": [
    {"ZONEID": 7, "IMO": 9123456, "ACTION": 1, "DISABLED": 0, "SMS": 1, "VESSELNAME": "NORD", "ZNAME": "Hamburg"},
    {"ZONEID": 8, "IMO": 9123457, "ACTION": 2, "DISABLED": 1, "SMS": 0, "VESSELNAME": "SUD", "ZNAME": "Kiel"},
    {"ZONEID": 9, "IMO": 9123458, "ACTION": 7, "DISABLED": 5, "SMS": 2, "VESSELNAME": "OST", "ZNAME": "Bremen"},
    "not an object",
    {"IMO": 9123459, "VESSELNAME": "no zone"}]})";
  TTriggersReply out;
  ASSERT_TRUE(ReadTriggersReply(reply, false, out));
  ASSERT_TRUE(out.rules);
  // The string element and the object without ZONEID are dropped.
  ASSERT_EQ(out.rules->size(), 3u);
  // Column 3 is the event index: ACTION 1 gives 1, 2 gives 0 and the unknown 7 gives 2. Column 4
  // is "1" only for DISABLED 0, so 1 and 5 both read disabled. Column 5 is "1" only for SMS 1, so
  // 2 reads off.
  EXPECT_EQ((*out.rules)[0], row("NORD|||7", "9123456", "Hamburg", "1", "1", "1"));
  EXPECT_EQ((*out.rules)[1], row("SUD|||8", "9123457", "Kiel", "0", "0", "0"));
  EXPECT_EQ((*out.rules)[2], row("OST|||9", "9123458", "Bremen", "2", "0", "0"));
  EXPECT_FALSE(out.zones);
  EXPECT_FALSE(out.smsLog);
  EXPECT_FALSE(out.userInfo);
}

TEST(TriggersReply, LogRowsHaveTimesStatusTextsAndEvent) {
  // Local times in the log must read as UTC for the expected texts to hold.
  qputenv("TZ", "UTC");
  tzset();
  const std::string reply = R"({"sms_log": [
    {"SENDTSTAMP": 1700000000, "TSTAMP": 0, "STATUS": 3, "ACTION": 2, "VESSELNAME": "NORD", "ZNAME": "Kiel"},
    {"SENDTSTAMP": 0, "TSTAMP": 1700000000, "STATUS": 12, "ACTION": 1, "VESSELNAME": "SUD", "ZNAME": "Kiel"},
    {"STATUS": 13, "ACTION": 3}, {"STATUS": -1}, {"STATUS": 0}, 5]})";
  TTriggersReply out;
  ASSERT_TRUE(ReadTriggersReply(reply, true, out));
  ASSERT_TRUE(out.smsLog);
  // Five rows come from six elements: only the bare 5 is skipped, and objects with missing fields
  // still get a row.
  ASSERT_EQ(out.smsLog->size(), 5u);
  // SENDTSTAMP fills column 0 and TSTAMP column 1, with a zero time giving an empty cell; column 5
  // names the event, ACTION 2 reading Arrival.
  EXPECT_EQ((*out.smsLog)[0], row("14-Nov-2023 22:13:20 UTC", "", "Delivered to gateway", "NORD", "Kiel", "Arrival"));
  EXPECT_EQ((*out.smsLog)[1], row("", "14-Nov-2023 22:13:20 UTC", "Failure. Call for support!", "SUD", "Kiel", "Departure"));
  EXPECT_EQ((*out.smsLog)[2][2], QString()) << "a status beyond the table shows no text";
  EXPECT_EQ((*out.smsLog)[2][5], QString("Departure"));
  EXPECT_EQ((*out.smsLog)[3][2], QString());
  EXPECT_EQ((*out.smsLog)[4][2], QString());

  // Reading the same reply again with the flag false replaces the log.
  ASSERT_TRUE(ReadTriggersReply(reply, false, out));
  EXPECT_EQ((*out.smsLog)[0][0], QString("14-Nov-2023 22:13:20")) << "local time carries no suffix";
}

TEST(TriggersReply, StatusTextsCoverTheWholeTable) {
  // Statuses 1 to 12 have texts; 2^32, far past them, has none.
  EXPECT_EQ(SmsStatusText(1), QString("Message unknown"));
  EXPECT_EQ(SmsStatusText(8), QString("OK"));
  EXPECT_EQ(SmsStatusText(11), QString("Queued for later delivery"));
  EXPECT_EQ(SmsStatusText(12), QString("Failure. Call for support!"));
  EXPECT_EQ(SmsStatusText(4294967296LL), QString());
}

TEST(TriggersReply, ContactDataLastObjectWinsAndZeroNumberIsEmpty) {
  TTriggersReply out;
  ASSERT_TRUE(ReadTriggersReply(R"({"user_info": [
      {"EMAIL": "a@b.cc", "MOBILEPHONE": "491511", "SMSCREDITS": 5}, 1,
      {"EMAIL": "x@y.de", "MOBILEPHONE": " 0 ", "SMSCREDITS": 0}]})",
                                false, out));
  ASSERT_TRUE(out.userInfo);
  // Of the two objects, the last sets all three fields, and its number " 0 " counts as no number
  // once trimmed.
  EXPECT_EQ(out.userInfo->email, QString("x@y.de"));
  EXPECT_EQ(out.userInfo->phone, QString());
  EXPECT_EQ(out.userInfo->smsCredits, 0);

  // The same out, read again without any object, loses the earlier contact data: the field is
  // reset, not kept from the last read.
  ASSERT_TRUE(ReadTriggersReply(R"({"user_info": [7]})", false, out));
  EXPECT_FALSE(out.userInfo) << "no object, nothing to show";
}

TEST(TriggersReply, MembersMissingEmptyOrOfAnotherTypeLeaveTheirPart) {
  TTriggersReply out;
  // The zone and log lists count only when they have elements, and the rule list only when it is
  // an array; an object in its place is ignored.
  ASSERT_TRUE(ReadTriggersReply(R"({"triggers": [], "user_triggers": {}, "sms_log": []})", false, out));
  EXPECT_FALSE(out.zones) << "an empty zone list keeps the zones of the last load";
  EXPECT_FALSE(out.rules);
  EXPECT_FALSE(out.smsLog);

  ASSERT_TRUE(ReadTriggersReply(R"({"user_triggers": []})", false, out));
  ASSERT_TRUE(out.rules) << "an empty rule list empties the grid";
  EXPECT_TRUE(out.rules->empty());

  // A top-level array, a cut-off text and an empty text all fail.
  EXPECT_FALSE(ReadTriggersReply("[1, 2]", false, out));
  EXPECT_FALSE(ReadTriggersReply("{\"triggers\": [", false, out));
  EXPECT_FALSE(ReadTriggersReply("", false, out));
}

TEST(TriggersReply, ZonesAndTextsIn8BitCodePage) {
  TTriggersReply out;
  // The name holds a byte that is not valid UTF-8, which the reader takes from the 8-bit code page
  // instead; the object without an ID is dropped.
  const std::string reply = "{\"triggers\": [{\"ID\": 4, \"TYPE\": 2, \"MID\": 211, \"NAME\": \"L\xFC" "beck\", "
                            "\"LOCODE\": \"DELBC\"}, {\"NAME\": \"no id\"}, {\"ID\": 2, \"TYPE\": 1, \"NAME\": \"Kiel Canal\"}]}";
  ASSERT_TRUE(ReadTriggersReply(reply, false, out));
  ASSERT_TRUE(out.zones);
  ASSERT_EQ(out.zones->size(), 2u);
  EXPECT_EQ((*out.zones)[0].NAME, QString::fromUtf8("Lübeck"));
  EXPECT_EQ((*out.zones)[0].LOCODE, QString("DELBC"));
  EXPECT_EQ((*out.zones)[0].MID, 211);
  // TYPE 1 is the transit kind, and its missing MID reads as -1.
  EXPECT_EQ((*out.zones)[1].TYPE, TransitZone);
  EXPECT_EQ((*out.zones)[1].MID, -1) << "a zone without a country names none";
}

TEST(TriggersRequests, EnvelopesCarryTheKindsQueries) {
  EXPECT_EQ(QueryOf(BuildTriggersRequest()), "<none>");
  // The envelope's query_type names kind 3, while the envelope carries no query.
  EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(parse(BuildTriggersRequest()).get(), "query_type")->valueint, 3);

  TTrigger zone;
  zone.ID = 1005;
  zone.TYPE = PortZone;
  // The zone's ID and TYPE go out unchanged, PortZone as 2, along with the satellite flag.
  EXPECT_EQ(QueryOf(BuildPortImageRequest(zone, true)), R"({"id":1005,"type":2,"sat":true})");
  EXPECT_EQ(QueryOf(BuildPortImageRequest(zone, false)), R"({"id":1005,"type":2,"sat":false})");

  EXPECT_EQ(QueryOf(BuildContactRequest("a@b.cc", "")), R"({"email":"a@b.cc","phone":""})");

  // Each change is method, zone ID, IMO text, event index, enabled, SMS. The IMO is trimmed, and a
  // text that is no number goes out as 0; indexes 0, 1 and 2 become actions 2, 1 and 3; enabled
  // true becomes disabled 0.
  struct Case {
    TRuleChange change;
    const char* query;
  } cases[] = {
      {{MethodAdd, 1005, " 9123456 ", 0, true, false}, R"({"method":1,"zoneid":1005,"imo":9123456,"action":2,"disabled":0,"sms":0})"},
      {{MethodUpdate, 7, "9123456", 1, false, true}, R"({"method":2,"zoneid":7,"imo":9123456,"action":1,"disabled":1,"sms":1})"},
      {{MethodDelete, 7, "91x", 2, true, true}, R"({"method":3,"zoneid":7,"imo":0,"action":3,"disabled":0,"sms":1})"},
  };
  for (const auto& c : cases) EXPECT_EQ(QueryOf(BuildRuleRequest(c.change)), c.query);
}

TEST(TriggersRequests, SuccessIsAnArrayStartingWithZero) {
  // Success needs an array whose first element is the number 0; a string "0", an empty array, an
  // object or an empty reply all fail.
  EXPECT_TRUE(IsSuccessReply("[0]"));
  EXPECT_TRUE(IsSuccessReply("[0, \"ok\"]"));
  EXPECT_FALSE(IsSuccessReply("[1, \"Unknown zone\"]"));
  EXPECT_FALSE(IsSuccessReply("[\"0\"]"));
  EXPECT_FALSE(IsSuccessReply("[]"));
  EXPECT_FALSE(IsSuccessReply("{\"0\": 0}"));
  EXPECT_FALSE(IsSuccessReply(""));
}

TEST(TriggersEvents, ThreeEncodingsAgree) {
  // Index and code must convert back and forth without loss.
  for (int index = 0; index < 3; ++index) EXPECT_EQ(ActionIndexOfCode(ActionCodeOfIndex(index)), index);
  EXPECT_EQ(ActionCodeOfIndex(0), 2);
  EXPECT_EQ(ActionCodeOfIndex(1), 1);
  EXPECT_EQ(ActionCodeOfIndex(2), 3);
  EXPECT_EQ(ActionIndexOfCode(0), 2) << "an unknown code shows both events and is saved as 3";
}

TEST(TriggersCells, ZoneIdAndVesselNameOfColumnZero) {
  // The zone ID is the text after a single "|||"; nothing after it, no separator or two separators
  // all give -1.
  EXPECT_EQ(ZoneIdOfCell("NORD|||17"), 17);
  EXPECT_EQ(ZoneIdOfCell("NORD|||"), -1);
  EXPECT_EQ(ZoneIdOfCell("NORD"), -1);
  EXPECT_EQ(ZoneIdOfCell("A|||B|||3"), -1);
  // The vessel name is the part before the separator, or the whole text when there is none.
  EXPECT_EQ(VesselNameOfCell("NORD 7|||17"), QString("NORD 7"));
  EXPECT_EQ(VesselNameOfCell("NORD"), QString("NORD"));
  // The IMO text is trimmed; 999999 and 10000000 lie just outside the accepted seven-digit span,
  // and a trailing letter fails.
  EXPECT_TRUE(ImoTextIsValid(" 9123456"));
  EXPECT_FALSE(ImoTextIsValid("999999"));
  EXPECT_FALSE(ImoTextIsValid("10000000"));
  EXPECT_FALSE(ImoTextIsValid("9123456x"));
}

TEST(TriggersCells, ListedRuleMatchesImoAndZoneUpToTheFirstEmptyRow) {
  const std::vector<GridRow> rows = {row("A|||1", "9123456", "Kiel", "0", "1", "0"),
                                     row("B|||2", "9123457 ", "Kiel", "0", "1", "0"),
                                     row("", "", "", "", "", ""), row("C|||3", "9123458", "Riga", "0", "1", "0")};
  // Both IMO texts are trimmed before they are compared, so a space on either side still matches.
  EXPECT_TRUE(IsListedRule(rows, "9123456 ", 1));
  EXPECT_TRUE(IsListedRule(rows, "9123457", 2));
  EXPECT_FALSE(IsListedRule(rows, "9123456", 2)) << "another zone of the same name is another rule";
  EXPECT_FALSE(IsListedRule(rows, "9123458", 3)) << "rows after an empty one are not searched";
}

TEST(TriggersSort, SameColumnTwiceReversesAndFlagColumnsStartWithYes) {
  std::vector<GridRow> rows = {row("b|||1", "9000002", "Riga", "0", "0", "0"),
                               row("A|||2", "9000001", "kiel", "1", "1", "1"),
                               row("c|||3", "9000003", "Aarhus", "2", "0", "1")};
  TRuleSort sort;
  // A new column sorts ascending; the same column again flips the direction, and the arrow
  // follows.
  sort.Sort(rows, 2);
  EXPECT_EQ(rows[0][2], QString("Aarhus"));
  EXPECT_EQ(rows[1][2], QString("kiel")) << "without regard to case";
  EXPECT_EQ(rows[2][2], QString("Riga"));
  EXPECT_TRUE(sort.ShowsAscendingArrow());
  sort.Sort(rows, 2);
  EXPECT_EQ(rows[0][2], QString("Riga"));
  EXPECT_EQ(rows[2][2], QString("Aarhus"));
  EXPECT_FALSE(sort.ShowsAscendingArrow());
  sort.Sort(rows, 2);
  EXPECT_EQ(rows[0][2], QString("Aarhus")) << "the third click sorts ascending again";

  // On a flag column the first click puts "1" first, the opposite of the text columns.
  sort.Sort(rows, 4);
  EXPECT_EQ(rows[0][4], QString("1")) << "enabled rules first";
  sort.Sort(rows, 4);
  EXPECT_EQ(rows[2][4], QString("1"));
}

TEST(TriggersSort, EqualCellsOrderedByTheWholeRowAndReloadKeepsTheDirection) {
  std::vector<GridRow> rows = {row("b|||1", "9000002", "Kiel", "0", "1", "0"),
                               row("a|||2", "9000001", "Kiel", "0", "1", "0"),
                               row("c|||3", "9000003", "Aarhus", "0", "1", "0")};
  TRuleSort sort;
  // A fresh sort with no column chosen yet sorts by column 0, ascending.
  sort.Resort(rows);
  EXPECT_EQ(sort.SortColumn, 0) << "the first load sorts by vessel";
  EXPECT_EQ(rows[0][0], QString("a|||2"));

  sort.Reset();
  // Kiel ties on column 2, so the whole row decides: "a|||2" comes before "b|||1".
  sort.Sort(rows, 2);
  EXPECT_EQ(rows[1][0], QString("a|||2"));
  EXPECT_EQ(rows[2][0], QString("b|||1"));
  sort.Sort(rows, 2);  // descending
  // The reloaded rows come in another order; because ties are broken by the whole row, the result
  // is equal anyway.
  std::vector<GridRow> reloaded = {rows[2], rows[0], rows[1]};
  sort.Resort(reloaded);
  EXPECT_EQ(reloaded, rows) << "a reload keeps the column and its direction";
  EXPECT_EQ(sort.SortColumn, 2);
  EXPECT_FALSE(sort.ShowsAscendingArrow());
}

TEST(TriggersZones, FoundByIdWhateverTheReplyOrder) {
  TZoneTable table;
  std::vector<TTrigger> zones(5);
  const int ids[] = {40, 3, 1000, 7, 12};
  for (int i = 0; i < 5; ++i) zones[static_cast<std::size_t>(i)].ID = ids[i];
  // The IDs are assigned out of order; FindZone still finds each one, and its index points into
  // Zones().
  table.Assign(zones);
  for (int id : ids) {
    int index = -1;
    ASSERT_TRUE(table.FindZone(id, index)) << id;
    EXPECT_EQ(table.Zones()[static_cast<std::size_t>(index)].ID, id);
  }
  int index = -1;
  // 8 lies between the stored IDs and 2000 above them; both miss.
  EXPECT_FALSE(table.FindZone(8, index));
  EXPECT_FALSE(table.FindZone(2000, index));
  EXPECT_EQ(table.Find(-1), nullptr);
}

TEST(TriggersZones, CountryListSkipsUnknownCountriesAndListsEachOnce) {
  ScopedCountries countries{{211, "Germany"}, {219, "denmark"}, {230, "Finland"}};
  std::vector<TTrigger> zones = {
      {1, 211, PortZone, "Hamburg", "DEHAM"}, {2, 219, PortZone, "Aarhus", "DKAAR"},
      {3, 211, PortZone, "Kiel", "DEKEL"},    {4, 5000, PortZone, "Nowhere", "XXNOW"},
      {5, 12, PortZone, "No entry", "XXNOE"}, {6, 230, TransitZone, "Aland Sea", ""},
      {7, -3, PortZone, "Negative", ""}};
  TZoneTable table;
  table.Assign(zones);
  // Only port zones count: 5000, 12 (no name in the scoped table) and -3 are skipped, Finland has
  // only a transit zone, and Germany's two zones give one entry. The list sorts without regard to
  // case.
  const auto list = PortCountries(table);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, QString("denmark"));
  EXPECT_EQ(list[0].value, 219);
  EXPECT_EQ(list[1].name, QString("Germany"));
  EXPECT_EQ(CountryNameOf(1100), QString());
  EXPECT_EQ(CountryNameOf(-1), QString());
}

TEST(TriggersZones, ZoneListOfACountryOrTheTransitsWithPreselection) {
  std::vector<TTrigger> zones = {{1, 211, PortZone, "Kiel", "DEKEL"},   {2, 211, PortZone, "Hamburg", "DEHAM"},
                                 {3, 219, PortZone, "Aarhus", "DKAAR"}, {4, 0, TransitZone, "Kiel Canal", ""},
                                 {5, 0, TransitZone, "Bosporus", ""},   {6, 211, PortZone, "Hamburg Anchorage", "DEHAM"}};
  TZoneTable table;
  table.Assign(zones);
  // Germany's zones sort by name; DEHAM matches zones 2 and 6, and the later one, 6, is
  // preselected.
  auto german = ZonesOf(table, 211, "DEHAM");
  ASSERT_EQ(german.entries.size(), 3u);
  EXPECT_EQ(german.entries[0].name, QString("Hamburg"));
  EXPECT_EQ(german.entries[2].name, QString("Kiel"));
  EXPECT_EQ(german.preselectedId, 6) << "the last zone of the port";

  EXPECT_EQ(ZonesOf(table, 211, "DKAAR").preselectedId, -1) << "a port of another country preselects nothing";
  EXPECT_EQ(ZonesOf(table, 211, "").preselectedId, -1);

  // Country -1 lists the transit zones, and a port code then preselects nothing.
  auto transits = ZonesOf(table, -1, "DEHAM");
  ASSERT_EQ(transits.entries.size(), 2u);
  EXPECT_EQ(transits.entries[0].name, QString("Bosporus"));
  EXPECT_EQ(transits.preselectedId, -1);
}

TEST(TriggersQuestion, DeleteQuestionPadsTheLabels) {
  // Labels are padded to the longest one, "Vessel", so every dash lines up.
  EXPECT_EQ(DeleteQuestionText("Delete?", "Vessel", "NORD", "Zone", "Kiel", "Event", "Arrival"),
            QString("Delete?\nVessel - NORD\nZone   - Kiel\nEvent  - Arrival"));
}

TEST(TriggersContact, EMailCheck) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"john.doe_1@mail.example.com", true}, {"a@b-c.de", true},     {"A@B.INFO", true},
      {"a+b@example.com", false},            {"a@example.c", false}, {"a@example.abcde", false},
      {"", false},                           {"a@b@c.de", false},    {"a b@c.de", false},
      {"a@c.de\n", false},                   {"@c.de", false},       {"a@.de", false},
  };
  // The local part takes letters, digits, dots and underscores, and the domain allows hyphens,
  // with a last part of two to four letters. A plus, a second @, a space, a trailing newline or an
  // empty side all fail.
  for (const auto& c : cases) EXPECT_EQ(IsValidEmailAddress(QString::fromUtf8(c.text)), c.valid) << c.text;
  EXPECT_FALSE(IsValidEmailAddress(QString::fromUtf8("josé@example.com"))) << "letters outside ASCII fail";
  EXPECT_FALSE(IsValidEmailAddress(QString::fromUtf8("jo€@example.com")));
  EXPECT_FALSE(IsValidEmailAddress(QString::fromUtf8("a@例え.jp")));
}

TEST(TriggersContact, MobileNumberCheck) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {{"4915112345678", true}, {"1", true},         {"015112345", false}, {"+4915112345", false},
               {"49151 12345", false},  {"", false},         {"0", false},         {"49a", false}};
  // Digits only, starting with 1 to 9: a leading 0, a plus, a space or a letter fails, while the
  // single digit 1 passes.
  for (const auto& c : cases) EXPECT_EQ(IsValidMobileNumber(QString::fromUtf8(c.text)), c.valid) << c.text;
  // U+0663 is a digit outside ASCII and still fails.
  EXPECT_FALSE(IsValidMobileNumber(QString::fromUtf8("4\u0663")));
}

// --- Against the stand-in server -------------------------------------------------------------------------

class TriggersServer : public infotest::InfoKinds {
 protected:
  // Fetches kind rkCurrentTriggers with times in UTC; a failure is reported with EXPECT, so the
  // caller's own checks still run on the empty reply.
  TTriggersReply Load() {
    const auto raw = Raw(rkCurrentTriggers, nullptr);
    TTriggersReply out;
    EXPECT_TRUE(raw && ReadTriggersReply(*raw, true, out));
    return out;
  }
  // True only when the transport succeeds and the reply is a success array; gzip follows the kind.
  bool Send(const std::string& envelope, int kind) {
    ServerRequest r;
    r.url = InfoScriptUrl();
    r.body = envelope;
    r.kind = kind;
    r.gzip = RequestKindGzip(kind);
    return ServerQuery(r) && IsSuccessReply(r.output);
  }
};

TEST_F(TriggersServer, RulesRoundTrip) {
  TTriggersReply first = Load();
  ASSERT_TRUE(first.zones);
  ASSERT_TRUE(first.rules);
  EXPECT_TRUE(first.rules->empty());
  ASSERT_TRUE(first.userInfo);
  EXPECT_EQ(first.userInfo->email, QString("demo@example.com"));
  EXPECT_EQ(first.userInfo->phone, QString()) << "the server keeps \"0\" for no number";

  TZoneTable zones;
  zones.Assign(*first.zones);
  // The loop keeps the first port zone; the pointer stays valid because the zone table is not
  // changed after this.
  const TTrigger* port = nullptr;
  for (const auto& z : zones.Zones())
    if (z.TYPE == PortZone) port = port ? port : &z;
  ASSERT_NE(port, nullptr);

  // The rule's IMO must pass the IMO check, so only such vessels are picked.
  const tdw::SimVessel vessel = Pick([](const tdw::SimVessel& v) { return ImoIsValid(v.imo); });
  const QString imo = QString::number(vessel.imo);
  // Event index 1, enabled, no SMS: the reloaded row must read 1, 1 and 0 and carry the vessel's
  // name from the server's fleet.
  ASSERT_TRUE(Send(BuildRuleRequest({MethodAdd, port->ID, imo, 1, true, false}), rkChangeTrigger));
  TTriggersReply after = Load();
  ASSERT_TRUE(after.rules);
  ASSERT_EQ(after.rules->size(), 1u);
  const GridRow& rule = after.rules->front();
  EXPECT_EQ(ZoneIdOfCell(rule[0]), port->ID);
  EXPECT_EQ(VesselNameOfCell(rule[0]), QString::fromStdString(vessel.name));
  EXPECT_EQ(rule[1], imo);
  EXPECT_EQ(rule[2], port->NAME);
  EXPECT_EQ(rule[3], QString("1"));
  EXPECT_EQ(rule[4], QString("1"));
  EXPECT_EQ(rule[5], QString("0"));

  ASSERT_TRUE(IsListedRule(*after.rules, imo, port->ID));
  // The update moves the rule to index 2 and disables it, so the row reads 2 and 0.
  ASSERT_TRUE(Send(BuildRuleRequest({MethodUpdate, port->ID, imo, 2, false, false}), rkChangeTrigger));
  after = Load();
  ASSERT_EQ(after.rules->size(), 1u);
  EXPECT_EQ(after.rules->front()[3], QString("2"));
  EXPECT_EQ(after.rules->front()[4], QString("0"));

  // After the delete, the server has no rule left for that IMO and zone.
  ASSERT_TRUE(Send(BuildRuleRequest({MethodDelete, port->ID, imo, 2, false, false}), rkChangeTrigger));
  EXPECT_TRUE(Load().rules->empty());
  EXPECT_FALSE(Send(BuildRuleRequest({MethodDelete, port->ID, imo, 2, false, false}), rkChangeTrigger))
      << "deleting a rule that is gone fails";
}

TEST_F(TriggersServer, ContactDataChangesAndAPortImageArrives) {
  // The next load returns the stored contact data; the credit count of 20 is the server's own.
  ASSERT_TRUE(Send(BuildContactRequest("skipper@example.org", "4915112345678"), rkUpdateUserContact));
  TTriggersReply reply = Load();
  ASSERT_TRUE(reply.userInfo);
  EXPECT_EQ(reply.userInfo->email, QString("skipper@example.org"));
  EXPECT_EQ(reply.userInfo->phone, QString("4915112345678"));
  EXPECT_EQ(reply.userInfo->smsCredits, 20);
  // An address the server rejects gives a reply that is not a success array.
  EXPECT_FALSE(Send(BuildContactRequest("bad", ""), rkUpdateUserContact));

  ASSERT_TRUE(reply.zones && !reply.zones->empty());
  const TTrigger zone = reply.zones->front();
  ServerRequest r;
  r.url = InfoScriptUrl();
  r.body = BuildPortImageRequest(zone, false);
  r.kind = rkPortImage;
  r.gzip = RequestKindGzip(rkPortImage);
  ASSERT_TRUE(ServerQuery(r));
  QImage picture;
  // The reply bytes must decode as a PNG image.
  EXPECT_TRUE(picture.loadFromData(reinterpret_cast<const uchar*>(r.output.data()), static_cast<int>(r.output.size()), "PNG"));
  EXPECT_FALSE(picture.isNull());
}

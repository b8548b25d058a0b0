// The traffic analysis data without the window: the country and port lists, the expected vessels
// and their order, the replies of kinds 10, 11, 12 and 14 with the tonnage cache, the export's file
// names; and the lists as the stand-in server fills them.
#include "tools/trafficdata.h"

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <memory>

#include "core/datatables.h"
#include "core/vessels.h"
#include "dataserver/infokinds_fixture.h"
#include "support/qt_printers.h"
#include "support/scopedcountries.h"

using namespace tdw::traffic;

namespace {

using tdw::test::ScopedCountries;
using infotest::QueryOf;

// Builds a port entry with only its code, name and country MID set.
TPortInfo port(const char* code, const char* name, int mid) {
  TPortInfo p;
  p.code = QString::fromLatin1(code);
  p.name = QString::fromUtf8(name);
  p.mid = static_cast<std::uint16_t>(mid);
  return p;
}

// The destination text is "DEST " plus the port code, so a row's destination can be told apart
// from the code it matched; inChart is set after the add, on the stored record.
void addVessel(CVessels& store, std::uint32_t mmsi, const char* name, std::uint32_t imo, const char* destPort,
               std::int32_t eta, bool inChart) {
  CVessel v;
  v.MMSI = mmsi;
  v.SetName(QString::fromLatin1(name));
  v.IMO = imo;
  v.SetDestPort(QString::fromLatin1(destPort));
  v.SetDestination(QStringLiteral("DEST ") + v.DestPort());
  v.eta = eta;
  ASSERT_TRUE(store.AddOrUpdate(mmsi, v, true));
  store.Find(mmsi)->inChart = inChart;
}

// Packs an ETA as bit fields: minute in bits 0 to 5, hour from bit 6, day from bit 11, month from
// bit 16; eta(3, 1, 10, 0) is 196608 + 2048 + 640 = 199296.
std::int32_t eta(int month, int day, int hour, int minute) { return month << 16 | day << 11 | hour << 6 | minute; }

}  // namespace

TEST(TrafficLists, CountriesFromTheFirstPortOfEachCodePrefix) {
  ScopedCountries countries{{211, "Germany"}, {219, "Denmark"}, {244, "netherlands"}};
  const std::vector<TPortInfo> ports = {port("DEBRV", "Bremerhaven", 211), port("DEHAM", "Hamburg", 211),
                                        port("DKAAR", "Aarhus", 219),      port("FRLEH", "Le Havre", 0),
                                        port("FRMRS", "Marseille", 227),   port("NLRTM", "Rotterdam", 244),
                                        port("XXAAA", "No country", 999)};
  // A country comes from the first port whose code starts with its two letters: FRLEH has MID 0,
  // so France is dropped even though FRMRS follows; XXAAA's MID 999 has no country name.
  const auto list = CountriesOfPorts(ports);
  ASSERT_EQ(list.size(), 3u) << "France's first port has no country, so France is not offered";
  EXPECT_EQ(list[0].name, QString("Denmark"));
  EXPECT_EQ(list[1].name, QString("Germany"));
  EXPECT_EQ(list[1].value, 211);
  EXPECT_EQ(list[2].name, QString("netherlands"));

  const auto german = PortsOfCountry(ports, 211);
  ASSERT_EQ(german.size(), 2u);
  EXPECT_EQ(german[0].name, QString("Bremerhaven"));
  EXPECT_EQ(german[1].value, 1);
}

// Accented names sort where a reader looks for them, also when the program runs in the C locale.
TEST(TrafficLists, CountriesSortByTheCollatorNotByCodeUnits) {
  // By code units, Å (U+00C5) and ô (U+00F4) sort after every ASCII letter, which would give
  // Cyprus, Côte d'Ivoire, Spain, Åland; the collator puts Å with A and ô with o.
  ScopedCountries countries{{209, "Cyprus"}, {619, "C\u00f4te d'Ivoire"}, {224, "Spain"}, {244, "\u00c5land"}};
  const std::vector<TPortInfo> ports = {port("AXMHQ", "Mariehamn", 244), port("CIABJ", "Abidjan", 619),
                                        port("CYLMS", "Limassol", 209), port("ESALG", "Algeciras", 224)};
  std::vector<QString> names;
  for (const auto& entry : CountriesOfPorts(ports)) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<QString>{QString::fromUtf8("\u00c5land"), QString::fromUtf8("C\u00f4te d'Ivoire"),
                                         "Cyprus", "Spain"}));
}

TEST(TrafficExpected, MatchingDestinationInsideTheChartOrderedByEta) {
  ScopedCountries countries{{211, "Germany"}};
  auto store = std::make_unique<CVessels>();
  // Five of these eight match: OUTSIDE is not in the chart, ELSEWHERE heads for another port and
  // NO DEST has no port.
  addVessel(*store, 211000001, "  EARLY  ", 9000001, "DEHAM", eta(3, 1, 10, 0), true);
  addVessel(*store, 211000002, "LATE", 9000002, "DEHAM", eta(5, 2, 8, 30), true);
  addVessel(*store, 211000003, "NO ETA A", 9000003, "DEHAM", EtaNotAvailable, true);
  addVessel(*store, 211000004, "OUTSIDE", 9000004, "DEHAM", eta(4, 1, 0, 0), false);
  addVessel(*store, 211000005, "ELSEWHERE", 9000005, "DEBRV", eta(4, 1, 0, 0), true);
  addVessel(*store, 211000006, "NO DEST", 9000006, "", eta(4, 1, 0, 0), true);
  addVessel(*store, 211000007, "NO ETA B", 9000007, "DEHAM", EtaNotAvailable, true);
  // MID 999 has no country, so this row's flag reads Unknown.
  addVessel(*store, 999000008, "MIDDLE", 0, "DEHAM", eta(4, 1, 0, 0), true);

  // Rows come latest ETA first: LATE (month 5), then MIDDLE (4), then EARLY (3).
  const TTrafficRows rows = ExpectedVessels(*store, "DEHAM");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].name, QString("LATE"));
  EXPECT_EQ(rows[1].name, QString("MIDDLE"));
  EXPECT_EQ(rows[2].name, QString("EARLY")) << "names are trimmed";
  EXPECT_EQ(rows[3].name, QString("NO ETA A")) << "vessels without an ETA come last, in store order";
  EXPECT_EQ(rows[4].name, QString("NO ETA B"));
  EXPECT_EQ(rows[0].mmsi, 211000002u);
  EXPECT_EQ(rows[0].imo, 9000002u);
  EXPECT_EQ(rows[0].flag, QString("Germany"));
  EXPECT_EQ(rows[1].flag, QString("Unknown"));
  EXPECT_EQ(rows[0].destination, QString("DEST DEHAM"));
  EXPECT_EQ(rows[0].caption, FormatEta(eta(5, 2, 8, 30)));
  EXPECT_TRUE(ExpectedVessels(*store, "").empty()) << "no port, no destination matches";
}

TEST(TrafficExpected, OrderIsStrictWithManyVesselsWithoutEta) {
  // 200 rows, every third with an ETA: indexes 0, 3 … 198 give 67 dated rows, so rows 67 to 199
  // must be the 133 undated ones, in ascending MMSI.
  TTrafficRows rows(200);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].eta = i % 3 == 0 ? static_cast<std::int32_t>(i) : EtaNotAvailable;
    rows[i].mmsi = static_cast<std::uint32_t>(i);
  }
  // std::sort requires a strict weak ordering, and many equal undated rows are where a comparison
  // that returns true for equal elements would break it.
  for (const auto& a : rows) EXPECT_FALSE(ExpectedBefore(a, a));
  SortExpected(rows);
  // Latest first, so the highest dated index, 198, leads.
  EXPECT_EQ(rows.front().eta, 198);
  std::uint32_t previous = 0;
  for (std::size_t i = 67; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].eta, EtaNotAvailable);
    EXPECT_GT(rows[i].mmsi, previous);
    previous = rows[i].mmsi;
  }
}

TEST(TrafficReplies, VesselsInPortComeFromTheStore) {
  // Captions are formatted in local time; setting TZ to UTC makes the expected texts the same on
  // every machine.
  qputenv("TZ", "UTC");
  tzset();
  ScopedCountries countries{{211, "Germany"}};
  auto store = std::make_unique<CVessels>();
  addVessel(*store, 211000001, "NORD", 9000001, "", 0, true);
  addVessel(*store, 211000002, "  ", 9000002, "", 0, true);
  addVessel(*store, 211000003, "", 0, "", 0, false);
  TTrafficRows rows;
  // Each element is [time, MMSI]: the unknown MMSI 311000000, the string and the one-element array
  // are skipped, which leaves three rows; 211000003 shows that the store's inChart flag plays no
  // part here.
  ASSERT_TRUE(ReadInPort("[[1700000000, 211000001], [1700000060, 311000000], [1700000120, 211000002], "
                         "\"x\", [1700000180], [1700000240, 211000003]]",
                         *store, true, rows));
  ASSERT_EQ(rows.size(), 3u) << "an MMSI the store lacks is skipped";
  EXPECT_EQ(rows[0].caption, QString("14 Nov 2023 22:13 UTC"));
  EXPECT_EQ(rows[0].name, QString("NORD"));
  EXPECT_EQ(rows[0].flag, QString("Germany"));
  // A blank name falls back to the IMO, and with IMO 0 it falls back to the MMSI.
  EXPECT_EQ(rows[1].name, QString("(IMO 9000002)"));
  EXPECT_EQ(rows[2].name, QString("(MMSI 211000003)"));
  EXPECT_EQ(rows[2].mmsi, 211000003u);
  // A reply that is not an array fails.
  EXPECT_FALSE(ReadInPort("{}", *store, true, rows));
}

TEST(TrafficReplies, PortCallsSplitIntoArrivalsAndDepartures) {
  qputenv("TZ", "UTC");
  tzset();
  TTrafficRows arrivals, departures;
  // ENTEREXIT 0 files a call as a departure, and the other values seen here, 1 and 5, as arrivals;
  // the array element is skipped. With the flag false, the caption has no UTC suffix.
  ASSERT_TRUE(ReadPortCalls(R"([{"TIMESTAMP": 1700000000, "MMSI": 211000001, "IMO": 9000001, "ENTEREXIT": 1,
                                 "NAME": "NORD", "DEST": "HAMBURG"},
                                {"TIMESTAMP": 1700003600, "MMSI": 999000002, "IMO": 0, "ENTEREXIT": 0, "NAME": "SUD"},
                                {"TIMESTAMP": 1700007200, "MMSI": 211000003, "ENTEREXIT": 5}, [1, 2]])",
                            false, arrivals, departures));
  ASSERT_EQ(arrivals.size(), 2u);
  ASSERT_EQ(departures.size(), 1u);
  EXPECT_EQ(arrivals[0].caption, QString("14 Nov 2023 22:13"));
  EXPECT_EQ(arrivals[0].destination, QString("HAMBURG"));
  EXPECT_EQ(arrivals[0].imo, 9000001u);
  EXPECT_EQ(arrivals[1].mmsi, 211000003u);
  EXPECT_EQ(departures[0].name, QString("SUD"));
  EXPECT_EQ(departures[0].flag, QString("Unknown"));

  // Filling the list first shows that a failed read leaves it alone rather than clearing it.
  arrivals.resize(5);
  EXPECT_FALSE(ReadPortCalls("not json", false, arrivals, departures));
  EXPECT_EQ(arrivals.size(), 5u) << "an unreadable reply leaves the lists";
}

TEST(TrafficReplies, TransitZones) {
  std::vector<TListEntry> zones;
  // Only objects with an ID become zones: the object without an ID and the bare 4 are dropped,
  // which leaves Kiel Canal and Bosporus.
  ASSERT_TRUE(ReadTransits(R"([{"ID": 3, "NAME": "Kiel Canal"}, {"NAME": "no id"}, 4, {"ID": 9, "NAME": "Bosporus"}])", zones));
  ASSERT_EQ(zones.size(), 2u);
  EXPECT_EQ(zones[1].name, QString("Bosporus"));
  EXPECT_EQ(zones[1].value, 9);
}

TEST(TrafficRequests, QueriesOfTheKinds) {
  EXPECT_EQ(QueryOf(BuildInPortRequest("DEHAM")), R"({"LOCODE":"DEHAM"})");
  EXPECT_EQ(QueryOf(BuildPortCallsRequest("DEHAM")), R"({"LOCODE":"DEHAM"})");
  EXPECT_EQ(QueryOf(BuildTransitEventsRequest(7)), R"({"LOCODE":null,"TID":7})");
  // The transit list request carries no query at all.
  EXPECT_EQ(QueryOf(BuildTransitsRequest()), "<none>");
  EXPECT_EQ(QueryOf(BuildTonnageRequest({9000001, 9000002})), "[9000001,9000002]");
}

TEST(TrafficTonnage, EachImoAskedOnceAndUnansweredShowBlanks) {
  TGtDwtCache cache;
  TTrafficRows rows(4);
  rows[0].imo = 9000001;
  rows[1].imo = 9000002;
  rows[2].imo = 0;
  rows[3].imo = 9000001;
  // IMO 0 is never asked for, and the repeated 9000001 is asked only once, in first-seen order.
  EXPECT_EQ(cache.ToAsk(rows), (std::vector<std::uint32_t>{9000001, 9000002}));
  EXPECT_TRUE(cache.ToAsk(rows).empty()) << "asked once while the cache lives";
  // Answers are [IMO, GT, DWT]: 9000003 matches no row, the one-element entry leaves 9000002
  // unanswered, and the string is skipped.
  ASSERT_TRUE(cache.Apply("[[9000001, 25000, 0], [9000003, 1, 2], [9000002], \"x\"]"));
  cache.Show(rows);
  EXPECT_EQ(rows[0].gt, QString("25000"));
  // A DWT of 0 shows as the same blank as no answer.
  EXPECT_EQ(rows[0].dwt, QString(" "));
  EXPECT_EQ(rows[1].gt, QString(" ")) << "unanswered";
  EXPECT_EQ(rows[2].gt, QString(" "));
  EXPECT_EQ(rows[3].gt, QString("25000"));
  // An unanswered IMO is stored with GT -1 rather than left out.
  EXPECT_EQ(cache.Entries().at(9000002).gt, -1);
  EXPECT_FALSE(cache.Apply("{}"));
  cache.Clear();
  // Clear forgets what was asked, so both IMOs are due again.
  EXPECT_EQ(cache.ToAsk(rows).size(), 2u);
}

TEST(TrafficExport, FileNamesAreCleanedAndGetTheSuffix) {
  EXPECT_EQ(ExportFileName("Hamburg-Germany", 2026, 3, 7), QString("Hamburg-Germany-20260307.xls"));
  // Slashes, the colon and the asterisk become underscores, and so does the leading dot, while the
  // later dots and the space stay; the date follows as eight digits with zero-padded month and
  // day.
  EXPECT_EQ(ExportFileName("../../etc/Kiel: Canal*", 2026, 12, 16), QString("_._.._etc_Kiel_ Canal_-20261216.xls"));
  EXPECT_EQ(ExportFileName(QString::fromUtf8("Bosporus\t\"A|B\"<>?\\"), 2026, 1, 1), QString("Bosporus__A_B_____-20260101.xls"));

  struct Case {
    const char* chosen;
    const char* saved;
  } cases[] = {{"/tmp/a", "/tmp/a.xls"}, {"/tmp/a.xls", "/tmp/a.xls"}, {"/tmp/X.XLS", "/tmp/X.XLS.xls"},
               {"/tmp/a.Xls", "/tmp/a.Xls.xls"}, {"/tmp/a.xlsx", "/tmp/a.xlsx.xls"}};
  // Only an exact lowercase ".xls" ending is kept; other letter cases and ".xlsx" get the suffix
  // added.
  for (const auto& c : cases) EXPECT_EQ(WithXlsSuffix(c.chosen), QString(c.saved)) << c.chosen;
}

// --- Against the stand-in server -------------------------------------------------------------------------

class TrafficServer : public infotest::InfoKinds {};

TEST_F(TrafficServer, PortListsAndTonnagesFill) {
  // A port of the server with calls in the last 72 hours.
  const auto fleet = Fleet();
  ASSERT_FALSE(fleet.empty());
  auto store = std::make_unique<CVessels>();
  for (const auto& v : fleet) {
    CVessel record;
    record.MMSI = v.mmsi;
    record.IMO = v.imo;
    record.SetName(QString::fromStdString(v.name));
    ASSERT_TRUE(store->AddOrUpdate(v.mmsi, record, true));
  }

  // The transit zone list comes from the server; then each zone's events are fetched until one
  // zone has any.
  const auto transits = Raw(rkTransits, nullptr);
  ASSERT_TRUE(transits);
  std::vector<TListEntry> zones;
  ASSERT_TRUE(ReadTransits(*transits, zones));
  ASSERT_FALSE(zones.empty());

  // Some transit zone had traffic: read its entries and exits and their tonnages.
  TTrafficRows entries, exits;
  bool any = false;
  for (const auto& zone : zones) {
    ServerRequest r;
    r.url = InfoScriptUrl();
    r.body = BuildTransitEventsRequest(zone.value);
    r.kind = rkArrivalsDepartures;
    r.gzip = true;
    ASSERT_TRUE(ServerQuery(r));
    // Transit events come back in the port-call shape: entries in the first list, exits in the
    // second.
    ASSERT_TRUE(ReadPortCalls(r.output, true, entries, exits));
    if (!entries.empty() || !exits.empty()) {
      any = true;
      break;
    }
  }
  ASSERT_TRUE(any) << "no transit zone had traffic";
  TGtDwtCache cache;
  TTrafficRows all = entries;
  all.insert(all.end(), exits.begin(), exits.end());
  // Entries and exits together give the IMOs to ask for, each once.
  const auto imos = cache.ToAsk(all);
  ASSERT_FALSE(imos.empty());
  ServerRequest r;
  r.url = InfoScriptUrl();
  r.body = BuildTonnageRequest(imos);
  r.kind = rkTonnage;
  r.gzip = true;
  ASSERT_TRUE(ServerQuery(r));
  ASSERT_TRUE(cache.Apply(r.output));
  cache.Show(all);
  // Some row with a GT is enough; rows the server does not answer keep the blank.
  const bool someTonnage = std::any_of(all.begin(), all.end(), [](const TTrafficRow& row) { return row.gt != " "; });
  EXPECT_TRUE(someTonnage);
  for (const auto& row : entries) EXPECT_NE(row.mmsi, 0u);
}

// The selection's criteria without the window: reading the texts, the request bytes, the reply, the
// local test and the flags a search sets in a small store.
#include "tools/selectioncriteria.h"

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <memory>

#include "core/datatables.h"
#include "core/globals.h"
#include "core/vessels.h"
#include "support/qt_printers.h"

using namespace tdw::selection;

namespace {

// ReadCriteria turns each text into a bound, with -1 meaning no bound. A draught in metres is
// stored in decimetres: " 8 " becomes 80. A fraction, letters, hex, a typed "-1" or a value beyond
// 32 bits is refused, while -5 and "+5000" pass. Draught is checked after the times-ten step:
// 214748364 × 10 = 2147483640 fits, but 214748365 × 10 = 2147483650 exceeds 2147483647. Dwt, PI
// and type set the server kind. Draught, length, beam, flag, destination and a name, even one of
// blanks, set the local kind. Blank-only texts set no kind.
TEST(SelectionCriteria, ReadsBoundsTextsAndKinds) {
  // Builds CriteriaTexts from defaults changed by one edit lambda, so each case names only what it
  // sets.
  const auto texts = [](auto edit) {
    CriteriaTexts t;
    edit(t);
    return t;
  };
  struct Case {
    const char* what;
    CriteriaTexts texts;
    bool ok;
    bool server;
    bool local;
    std::int32_t draughtFrom, draughtTo, lengthFrom, dwtTo;
  } cases[] = {
      {"nothing", texts([](CriteriaTexts&) {}), true, false, false, -1, -1, -1, -1},
      {"blanks only", texts([](CriteriaTexts& t) { t.dwtTo = t.lengthFrom = t.oom = QStringLiteral("   "); }), true,
       false, false, -1, -1, -1, -1},
      {"draught in decimetres", texts([](CriteriaTexts& t) { t.draughtFrom = QStringLiteral(" 8 "); }), true, false,
       true, 80, -1, -1, -1},
      {"draught with a fraction", texts([](CriteriaTexts& t) { t.draughtFrom = QStringLiteral("8.5"); }), false,
       false, false, -1, -1, -1, -1},
      {"the sentinel typed", texts([](CriteriaTexts& t) { t.lengthFrom = QStringLiteral("-1"); }), false, false,
       false, -1, -1, -1, -1},
      {"other negatives", texts([](CriteriaTexts& t) { t.lengthFrom = QStringLiteral("-5"); }), true, false, true, -1,
       -1, -5, -1},
      {"a plus sign", texts([](CriteriaTexts& t) { t.dwtTo = QStringLiteral("+5000"); }), true, true, false, -1, -1,
       -1, 5000},
      {"letters", texts([](CriteriaTexts& t) { t.dwtTo = QStringLiteral("abc"); }), false, false, false, -1, -1, -1,
       -1},
      {"hexadecimal", texts([](CriteriaTexts& t) { t.dwtTo = QStringLiteral("0x1F"); }), false, false, false, -1, -1,
       -1, -1},
      {"beyond 32 bits", texts([](CriteriaTexts& t) { t.dwtTo = QStringLiteral("2147483648"); }), false, false,
       false, -1, -1, -1, -1},
      {"draught too large in decimetres",
       texts([](CriteriaTexts& t) { t.draughtTo = QStringLiteral("214748365"); }), false, false, false, -1, -1, -1,
       -1},
      {"largest draught that fits", texts([](CriteriaTexts& t) { t.draughtTo = QStringLiteral("214748364"); }), true,
       false, true, -1, 2147483640, -1, -1},
      {"a name of blanks is a criterion", texts([](CriteriaTexts& t) { t.vesselName = QStringLiteral("  "); }), true,
       false, true, -1, -1, -1, -1},
      {"a flag alone", texts([](CriteriaTexts& t) { t.flagChosen = true; }), true, false, true, -1, -1, -1, -1},
      {"a destination country alone", texts([](CriteriaTexts& t) { t.destinationChosen = true; }), true, false, true,
       -1, -1, -1, -1},
      {"a type alone", texts([](CriteriaTexts& t) { t.typeL2 = QStringLiteral("A1"); }), true, true, false, -1, -1,
       -1, -1},
      {"both kinds", texts([](CriteriaTexts& t) {
         t.pi = QStringLiteral(" Club ");
         t.beamTo = QStringLiteral("30");
       }),
       true, true, true, -1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    TSearchFor s;
    s.serverQuery = s.localQuery = true;  // a wrong number must not leave the last search's kinds
    EXPECT_EQ(ReadCriteria(c.texts, s), c.ok) << c.what;
    EXPECT_EQ(s.serverQuery, c.server) << c.what;
    EXPECT_EQ(s.localQuery, c.local) << c.what;
    EXPECT_EQ(s.draughtFrom, c.draughtFrom) << c.what;
    EXPECT_EQ(s.draughtTo, c.draughtTo) << c.what;
    EXPECT_EQ(s.lengthFrom, c.lengthFrom) << c.what;
    EXPECT_EQ(s.query.dwtTo, c.dwtTo) << c.what;
  }
}

// The fields are read in a fixed order, and the first wrong number stops the read with false. OOM
// (trimmed) and dwtFrom come before gtFrom and already hold their new values. gtFrom and
// lengthFrom, which comes later, keep the 7 set before the call.
TEST(SelectionCriteria, FieldsBeforeAWrongNumberKeepTheirNewValues) {
  CriteriaTexts t;
  t.oom = QStringLiteral("  Maersk ");
  t.dwtFrom = QStringLiteral("1000");
  t.gtFrom = QStringLiteral("lots");
  t.lengthFrom = QStringLiteral("100");
  TSearchFor s;
  s.query.gtFrom = 7;
  s.lengthFrom = 7;
  EXPECT_FALSE(ReadCriteria(t, s));
  EXPECT_EQ(s.query.OOM, QStringLiteral("Maersk"));
  EXPECT_EQ(s.query.dwtFrom, 1000);
  EXPECT_EQ(s.query.gtFrom, 7);  // the wrong one and those after it are not touched
  EXPECT_EQ(s.lengthFrom, 7);
}

// TYPE takes the deepest non-empty level among typeL4, typeL3 and typeL2. It is empty when none of
// them is chosen.
TEST(SelectionCriteria, TheDeepestChosenTypeIsSent) {
  const struct {
    const char *l2, *l3, *l4, *type;
  } cases[] = {{"A1", "A13", "A13B", "A13B"}, {"A1", "A13", "", "A13"}, {"A1", "", "", "A1"}, {"", "", "", ""}};
  for (const auto& c : cases) {
    CriteriaTexts t;
    t.typeL2 = QString::fromLatin1(c.l2);
    t.typeL3 = QString::fromLatin1(c.l3);
    t.typeL4 = QString::fromLatin1(c.l4);
    TSearchFor s;
    ASSERT_TRUE(ReadCriteria(t, s));
    EXPECT_EQ(s.query.TYPE, QString::fromLatin1(c.type));
  }
}

// -1 on either side means no bound, and both bounds are inclusive: 50..80 takes 50 and 80 but not
// 81. Only -1 is the sentinel. A from of -5 is a real bound that -5 meets, and a from of 1 refuses
// 0.
TEST(SelectionCriteria, InRangeBoundsAreOptionalAndInclusive) {
  const struct {
    std::int64_t from, to, value;
    bool in;
  } cases[] = {{-1, -1, 0, true},   {-1, -1, 999, true}, {50, -1, 50, true}, {50, -1, 49, false},
               {-1, 80, 80, true},  {-1, 80, 81, false}, {50, 80, 50, true}, {50, 80, 80, true},
               {50, 80, 81, false}, {1, -1, 0, false},  {-5, -1, -5, true}};
  for (const auto& c : cases) EXPECT_EQ(InRange(c.from, c.to, c.value), c.in) << c.from << " " << c.to << " " << c.value;
}

TEST(SelectionCriteria, QueryBytesHoldEveryMemberInOrder) {
  const QString savedName = params.userName.get();
  const QString savedKey = params.userKey;
  params.userName = QStringLiteral("demo");
  params.userKey = QStringLiteral("k");
  SelectorQuery q;
  q.gtFrom = 20000;
  q.OOM = QString::fromUtf8("Müller/Sons");
  q.TYPE = QStringLiteral("A33A");
  EXPECT_EQ(BuildQuery(q),
            R"({"username":"demo","userkey":"k","query_type":0,"query":{"dwtFrom":-1,"dwtTo":-1,"gtFrom":20000,)"
            R"("gtTo":-1,"OOM":"M\u00fcller\/Sons","PI":"","CS":"","TYPE":"A33A"}})");
  params.userName = QString();
  // An empty user name still produces a "username" member, holding "".
  EXPECT_EQ(BuildQuery(SelectorQuery{}).substr(0, 30), R"({"username":"","userkey":"k",")");
  params.userName = savedName;
  params.userKey = savedKey;
}

// ReadSelectionReply sorts the numbers in ascending order. The second case shows which array items
// are kept. The duplicate, the string, 0, -4 and 1.5e10 (beyond 32 bits) are all dropped, and
// 9000001.7 is kept as 9000001, leaving {9000001, 9100002}. A string error is passed through with
// its markup. A non-string error, an object instead of the array, a missing member, a top-level
// array, HTML and an empty reply are all Unreadable.
TEST(SelectionCriteria, RepliesGiveSortedNumbersAnErrorOrNothing) {
  const struct {
    const char* reply;
    ReplyKind kind;
    std::vector<std::uint32_t> imos;
    const char* error;
  } cases[] = {
      {R"({"imo_array":[9300001,9100002,9200003]})", ReplyKind::ImoList, {9100002, 9200003, 9300001}, ""},
      {R"({"imo_array":[9100002,9100002,"x",0,-4,1.5e10,9000001.7]})", ReplyKind::ImoList, {9000001, 9100002}, ""},
      {R"({"imo_array":[]})", ReplyKind::ImoList, {}, ""},
      {R"({"error":"No <b>search</b> criteria"})", ReplyKind::Error, {}, "No <b>search</b> criteria"},
      {R"({"error":5})", ReplyKind::Unreadable, {}, ""},
      {R"({"imo_array":{"a":1}})", ReplyKind::Unreadable, {}, ""},
      {R"({})", ReplyKind::Unreadable, {}, ""},
      {R"([9100002])", ReplyKind::Unreadable, {}, ""},
      {"<html>502</html>", ReplyKind::Unreadable, {}, ""},
      {"", ReplyKind::Unreadable, {}, ""},
  };
  for (const auto& c : cases) {
    // imos and error are preloaded with {1} and "old" to show that every reply, unreadable ones
    // included, leaves both cleared or replaced.
    std::vector<std::uint32_t> imos = {1};
    QString error = QStringLiteral("old");
    EXPECT_EQ(ReadSelectionReply(c.reply, imos, error), c.kind) << c.reply;
    EXPECT_EQ(imos, c.imos) << c.reply;
    EXPECT_EQ(error, QString::fromLatin1(c.error)) << c.reply;
  }
}

// The search looks only at the first count entries of the sorted list. A count of 3 misses the
// fourth number, a count of 0 finds nothing, and a count past the size covers the whole list.
TEST(SelectionCriteria, BisectionLooksOnlyAtTheFirstNumbers) {
  const std::vector<std::uint32_t> list = {9000001, 9100002, 9200003, 9300004};
  EXPECT_TRUE(FindSelectionImo(list, 4, 9300004));
  EXPECT_TRUE(FindSelectionImo(list, 4, 9000001));
  EXPECT_FALSE(FindSelectionImo(list, 4, 9150000));
  EXPECT_FALSE(FindSelectionImo(list, 3, 9300004));
  EXPECT_FALSE(FindSelectionImo(list, 0, 9000001));
  EXPECT_TRUE(FindSelectionImo(list, 99, 9300004));  // a count past the end is the whole list
}

// A small store with countries of their own.
class SelectionStore : public ::testing::Test {
 protected:
  struct Spec {
    std::uint32_t mmsi;
    std::uint32_t imo;
    const char* name;
    int length;  // A + B
    int beam;    // C + D
    int draught; // decimetres
    const char* destPort;
  };
  // Saves the global CountryTable and enters four MID blocks, two of them for Germany. It then
  // adds six vessels whose lengths, beams, draughts, ports and IMOs (one is 0) are chosen so that
  // each criterion below picks a known set.
  void SetUp() override {
    saved_ = CountryTable;
    country(211, "Germany", "DE");
    country(218, "Germany", "DE");  // a second MID block of the same country
    country(244, "Netherlands", "NL");
    country(636, "Liberia", "LR");
    const Spec specs[] = {
        {211000001, 9100001, "NORDIC ANNA", 200, 32, 105, "DEHAM"},
        {218000002, 9100002, "Anna Maria", 90, 15, 0, "DEBRV"},
        {244000003, 9100003, "HOLLANDIA", 300, 48, 150, "NLRTM"},
        {244000004, 0, "ZUIDERZEE", 50, 10, 40, ""},
        {636000005, 9100005, "MONROVIA STAR", 250, 40, 120, "DEHAM"},
        {636000006, 9100006, "WITH  BLANKS", 120, 20, 80, "NL"},
    };
    for (const Spec& s : specs) {
      CVessel r;
      r.MMSI = s.mmsi;
      r.IMO = s.imo;
      r.SetName(QString::fromLatin1(s.name));
      // Splits the length and beam so that A + B and C + D add back to the spec values for odd
      // numbers too, for example 45 + 45 for 90.
      r.dimA = s.length / 2;
      r.dimB = s.length - s.length / 2;
      r.dimC = s.beam / 2;
      r.dimD = s.beam - s.beam / 2;
      // The spec draughts, 0 to 150 decimetres, fit the 8-bit field unchanged.
      r.draught = static_cast<std::uint8_t>(s.draught);
      r.SetDestPort(QString::fromLatin1(s.destPort));
      ASSERT_TRUE(store_.AddOrUpdate(s.mmsi, r, true));
    }
  }
  // CountryTable is restored here, before the fixture's members are destroyed, so the global table
  // never points at the freed entries that owned_ holds.
  void TearDown() override { CountryTable = saved_; }

  void country(int mid, const char* name, const char* iso) {
    auto info = std::make_unique<TCountryInfo>();
    info->name = QString::fromLatin1(name);
    info->iso = QString::fromLatin1(iso);
    // CountryTable is indexed by MID and gets a pointer that owned_ keeps alive.
    CountryTable[static_cast<std::size_t>(mid)] = info.get();
    owned_.push_back(std::move(info));
  }

  std::vector<std::uint32_t> selected() const {
    std::vector<std::uint32_t> out;
    for (const auto& [mmsi, v] : store_.VesselMap)
      if (v->selected) out.push_back(mmsi);
    return out;
  }
  // Reads the texts, expecting them to be valid, and runs ApplySelection with the store, the local
  // choice, the server's IMO list and the append flag. It returns ApplySelection's count.
  int apply(const CriteriaTexts& t, const LocalChoice& choice, const std::vector<std::uint32_t>& imos, bool append) {
    TSearchFor s;
    EXPECT_TRUE(ReadCriteria(t, s));
    return ApplySelection(store_, s, choice, imos, append);
  }

  CVessels store_;
  std::array<TCountryInfo*, kCountryCount> saved_{};
  std::vector<std::unique_ptr<TCountryInfo>> owned_;
};

// The cases can be traced against the store. Length from 250 takes 300 and 250. Beam 20..40 takes
// 32, 40 and 20. Draught to 8 m is 80 dm and takes 0, 40 and 80, inclusively. Draught from 1 m is
// 10 dm, so only the draught of 0 fails. The name match ignores case and takes substrings, as in
// "NORDIC ANNA" and "Anna Maria". The texts set the local kind, while LocalChoice carries what is
// matched. A country's ports take the destination codes beginning with its ISO code, "NLRTM" and
// "NL", and the empty code never matches.
TEST_F(SelectionStore, EachLocalCriterionSelectsItsVessels) {
  const auto with = [](auto edit) {
    CriteriaTexts t;
    edit(t);
    return t;
  };
  const auto choose = [](auto edit) {
    LocalChoice c;
    edit(c);
    return c;
  };
  const struct {
    const char* what;
    CriteriaTexts texts;
    LocalChoice choice;
    std::vector<std::uint32_t> expected;
  } cases[] = {
      {"length from", with([](CriteriaTexts& t) { t.lengthFrom = QStringLiteral("250"); }), {},
       {244000003, 636000005}},
      {"length to", with([](CriteriaTexts& t) { t.lengthTo = QStringLiteral("90"); }), {}, {218000002, 244000004}},
      {"beam between", with([](CriteriaTexts& t) {
         t.beamFrom = QStringLiteral("20");
         t.beamTo = QStringLiteral("40");
       }),
       {}, {211000001, 636000005, 636000006}},
      {"draught from: a vessel with draught 0 fails a lower bound",
       with([](CriteriaTexts& t) { t.draughtFrom = QStringLiteral("1"); }), {},
       {211000001, 244000003, 244000004, 636000005, 636000006}},
      {"draught to 8 m is 80 dm", with([](CriteriaTexts& t) { t.draughtTo = QStringLiteral("8"); }), {},
       {218000002, 244000004, 636000006}},
      {"part of the name in any case", with([](CriteriaTexts& t) { t.vesselName = QStringLiteral("aNn"); }),
       choose([](LocalChoice& c) { c.vesselName = QStringLiteral("aNn"); }), {211000001, 218000002}},
      {"a name of blanks matches names holding them",
       with([](CriteriaTexts& t) { t.vesselName = QStringLiteral("  "); }),
       choose([](LocalChoice& c) { c.vesselName = QStringLiteral("  "); }), {636000006}},
      {"a flag matches every MID block of its country", with([](CriteriaTexts& t) { t.flagChosen = true; }),
       choose([](LocalChoice& c) { c.flagName = QStringLiteral("Germany"); }), {211000001, 218000002}},
      {"a chosen port exactly", with([](CriteriaTexts& t) { t.destinationChosen = true; }),
       choose([](LocalChoice& c) {
         c.destination = true;
         c.portCode = QStringLiteral("DEHAM");
         c.countryIso = QStringLiteral("DE");
       }),
       {211000001, 636000005}},
      {"all ports of a country: the code's first two letters; no code never matches",
       with([](CriteriaTexts& t) { t.destinationChosen = true; }),
       choose([](LocalChoice& c) {
         c.destination = true;
         c.countryIso = QStringLiteral("NL");
       }),
       {244000003, 636000006}},
      {"local criteria together", with([](CriteriaTexts& t) {
         t.flagChosen = true;
         t.lengthFrom = QStringLiteral("100");
       }),
       choose([](LocalChoice& c) { c.flagName = QStringLiteral("Germany"); }), {211000001}},
  };
  for (const auto& c : cases) {
    // With append false, each case starts from no selection, and the count returned equals the
    // number of vessels selected.
    const int count = apply(c.texts, c.choice, {}, false);
    EXPECT_EQ(selected(), c.expected) << c.what;
    EXPECT_EQ(count, static_cast<int>(c.expected.size())) << c.what;
  }
}

// A server criterion selects the vessels whose IMO is in the reply, so 9100006 selects 636000006.
// Adding length from 200 leaves only 211000001, which is exactly 200. The others are 90 and 120.
TEST_F(SelectionStore, ServerAndLocalCriteriaCombine) {
  CriteriaTexts server;
  server.gtFrom = QStringLiteral("1000");
  CriteriaTexts both = server;
  both.lengthFrom = QStringLiteral("200");
  const std::vector<std::uint32_t> imos = {9100001, 9100002, 9100006};

  EXPECT_EQ(apply(server, {}, imos, false), 3);
  EXPECT_EQ(selected(), (std::vector<std::uint32_t>{211000001, 218000002, 636000006}));
  EXPECT_EQ(apply(both, {}, imos, false), 1);
  EXPECT_EQ(selected(), (std::vector<std::uint32_t>{211000001}));
  // No numbers from the server: server criteria select nothing, and without append nothing stays.
  EXPECT_EQ(apply(server, {}, {}, false), 0);
  EXPECT_TRUE(selected().empty());
}

// The count is the number of vessels selected after the search, not the number added. Repeating
// the long search with append gives 2 again. The short search then adds 218000002 and 244000004,
// for 4.
TEST_F(SelectionStore, AppendKeepsTheSelectionAndCountsWhatIsSelected) {
  CriteriaTexts longOnes;
  longOnes.lengthFrom = QStringLiteral("250");
  CriteriaTexts shortOnes;
  shortOnes.lengthTo = QStringLiteral("90");
  EXPECT_EQ(apply(longOnes, {}, {}, false), 2);
  EXPECT_EQ(apply(longOnes, {}, {}, true), 2);  // the same search again adds nothing
  EXPECT_EQ(apply(shortOnes, {}, {}, true), 4);
  EXPECT_EQ(selected(), (std::vector<std::uint32_t>{218000002, 244000003, 244000004, 636000005}));
  // A selected vessel that leaves the store is no longer counted by the next search.
  store_.Clear();
  CVessel r;
  r.MMSI = 244000003;
  r.dimA = 300;
  ASSERT_TRUE(store_.AddOrUpdate(r.MMSI, r, true));
  // The only vessel is marked selected and is 300 long, so it fails lengthTo 90. Append keeps it,
  // and the count of 1 is that vessel alone, not the 4 selected before Clear.
  store_.Find(r.MMSI)->selected = true;
  EXPECT_EQ(apply(shortOnes, {}, {}, true), 1);
  ClearSelection(store_);
  EXPECT_TRUE(selected().empty());
}

// Each entry is [name, code] with an optional array of children. Indexes count every array item,
// so "not an entry" holds index 2: ThirdLevelTypes(0, 2) is empty and index 1 is Chemical. An
// entry without children, one with an empty array, an index past the end and a null tree all give
// no entries.
TEST(SelectionTypes, ThreeLevelsOfTwoShapes) {
  // JsonPtr owns the parsed tree, which the level functions read through tree.get().
  const JsonPtr tree(cJSON_Parse(R"([
      ["Tankers", "A1", [["Oil", "A13", ["Crude oil tanker", "A13A"], ["Oil products tanker", "A13B"]],
                         ["Chemical", "A12", ["Chemical tanker", "A12A"]],
                         "not an entry",
                         ["Other liquids", "A14"]]],
      ["Bulk", "A2"],
      ["Fishing", "B1", []]
  ])"));
  ASSERT_TRUE(tree);
  const auto names = [](const std::vector<TypeEntry>& entries) {
    QStringList out;
    for (const TypeEntry& e : entries) out << e.name + QLatin1Char('=') + e.code;
    return out.join(QLatin1Char(','));
  };
  EXPECT_EQ(names(FirstLevelTypes(tree.get())), QStringLiteral("Tankers=A1,Bulk=A2,Fishing=B1"));
  EXPECT_EQ(names(SecondLevelTypes(tree.get(), 0)), QStringLiteral("Oil=A13,Chemical=A12,Other liquids=A14"));
  EXPECT_EQ(names(SecondLevelTypes(tree.get(), 1)), QString());
  EXPECT_EQ(names(SecondLevelTypes(tree.get(), 7)), QString());
  EXPECT_EQ(names(ThirdLevelTypes(tree.get(), 0, 0)),
            QStringLiteral("Crude oil tanker=A13A,Oil products tanker=A13B"));
  // Entries that are no [name, code] arrays do not shift the indexes.
  EXPECT_EQ(names(ThirdLevelTypes(tree.get(), 0, 2)), QString());
  EXPECT_EQ(names(ThirdLevelTypes(tree.get(), 0, 1)), QStringLiteral("Chemical tanker=A12A"));
  EXPECT_EQ(names(FirstLevelTypes(nullptr)), QString());
}

}  // namespace

// The global search without a window: patterns, matching, which results a text finds, their order,
// and the pause before a typed search runs.
#include "core/datatables.h"
#include "core/vessels.h"
#include "mainwindow/globalsearch.h"
#include "mainwindow/mainstate.h"
#include "platform/codepage.h"
#include "support/qt_printers.h"

#include <QCollator>
#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <tuple>

namespace {

using Row = std::tuple<QString, std::uint32_t, std::int32_t, std::int32_t>;  // name, MMSI, rank, length

std::vector<Row> rows(const std::vector<SSearchResult>& results) {
  std::vector<Row> out;
  for (const auto& r : results) out.emplace_back(r.name, r.MMSI, r.rank, r.length);
  return out;
}

TPortInfo port(const char* code, const char* name, std::uint16_t mid = 244) {
  TPortInfo p;
  p.code = QString::fromLatin1(code);
  p.name = QString::fromUtf8(name);
  p.mid = mid;
  return p;
}

class GlobalSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    store = std::make_unique<CVessels>();
    tdw::CancelPendingSearch();
  }
  void TearDown() override { tdw::CancelPendingSearch(); }

  void addVessel(std::uint32_t mmsi, const QString& name, std::uint32_t imo = 0) {
    CVessel r = CVessel::MakeRecord();
    r.MMSI = mmsi;
    r.SetLat(10.0);
    r.SetLon(20.0);
    r.SetName(name);
    r.IMO = imo;
    ASSERT_TRUE(store->AddOrUpdate(mmsi, r, true));
  }

  // A search through the sources, the server answering with `reply` (JSON text, or none).
  std::vector<SSearchResult> find(const QString& text, bool inRange, const char* reply = nullptr) {
    tdw::SearchSources s;
    s.store = store.get();
    s.ports = &ports;
    s.inRange = inRange;
    s.askServer = [this, reply](std::uint32_t number, const QString& t, QueryOutcome&) -> cJSON* {
      asked.emplace_back(number, t);
      return reply ? cJSON_Parse(reply) : nullptr;
    };
    return tdw::FindSearchResults(text, s);
  }

  std::unique_ptr<CVessels> store;
  std::vector<TPortInfo> ports;
  std::vector<std::pair<std::uint32_t, QString>> asked;
};

TEST(SearchMatcher, PatternsFromSeparators) {
  const struct {
    const char* text;
    bool patternMode;
    const char* pattern;
  } cases[] = {
      {"NORTH STAR", true, "NORTH.*STAR"},
      {"-A.B", true, "A.*B"},
      {"A - B", true, "A.*B"},
      {"A,,_B.", true, "A.*B.*"},
      {"...", true, ""},
      {"NORTH", false, ""},
  };
  for (const auto& c : cases) {
    const tdw::SearchMatcher m(QString::fromUtf8(c.text));
    EXPECT_EQ(m.patternMode(), c.patternMode) << c.text;
    EXPECT_EQ(m.pattern(), QString::fromUtf8(c.pattern)) << c.text;
  }
}

TEST(SearchMatcher, ScanGivesTheFirstMatchByItsPositionInTheName) {
  const struct {
    const char* text;
    const char* name;
    std::int32_t position;  // 0: no match
    std::int32_t length;
  } cases[] = {
      {"NORTH STAR", "THE NORTH STAR", 5, 10},
      {"NORTH STAR", "STAR OF THE NORTH", 0, 0},
      // A repeated match counts where it first occurs, from the start of the name.
      {".ABC", "XX ABC ABC", 4, 3},
      {"STAR", "MORNING STAR", 9, 4},
      {"STAR", "morning star", 0, 0},  // case-sensitive
      // A letter outside Latin-1 matches only itself (its low byte would be "A").
      {"\xC5\x81" "A-B", "ALA BETA", 0, 0},
      {"\xC5\x81" "A-B", "\xC5\x81" "ADA BETA", 1, 6},
      // Only separators: no expression, so no name matches.
      {"...", "ANY NAME", 0, 0},
      // An expression that does not compile matches nothing, and does not throw.
      {"A(B C", "A(B C", 0, 0},
      {"A[ B", "A[ B", 0, 0},
      // Other expression characters keep their meaning.
      {"A+ B", "AAA B", 1, 5},
  };
  for (const auto& c : cases) {
    const tdw::SearchMatcher m(QString::fromUtf8(c.text));
    const auto match = m.Scan(QString::fromUtf8(c.name));
    if (c.position == 0) {
      EXPECT_FALSE(match.has_value()) << c.text << " / " << c.name;
      continue;
    }
    ASSERT_TRUE(match.has_value()) << c.text << " / " << c.name;
    EXPECT_EQ(match->position, c.position) << c.text << " / " << c.name;
    EXPECT_EQ(match->length, c.length) << c.text << " / " << c.name;
  }
  EXPECT_FALSE(tdw::SearchMatcher(QStringLiteral("A(B C")).patternValid());
  EXPECT_TRUE(tdw::SearchMatcher(QStringLiteral("A B")).patternValid());
}

// Every name and text over a few letters, two pairs of which share their low byte ("A" and "Ł", "B" and
// "ł"): the matcher's own substring search must answer as QString::indexOf does, and a pattern of
// letters and separators as a backtracking engine does, whatever it skips on the way.
std::vector<QString> wordsUpTo(int length) {
  const QString letters = QString::fromUtf8("AB\xC5\x81\xC5\x82");
  std::vector<QString> words{QString()};
  for (std::size_t begin = 0, end = 1; length-- > 0; begin = end, end = words.size()) {
    for (std::size_t i = begin; i < end; ++i)
      for (const QChar c : letters) words.push_back(words[i] + c);
  }
  return words;
}

TEST(SearchMatcher, PlainTextsMatchWhereIndexOfFindsThem) {
  const std::vector<QString> names = wordsUpTo(5);
  for (const QString& text : wordsUpTo(3)) {
    if (text.isEmpty()) continue;
    const tdw::SearchMatcher m(text);
    ASSERT_FALSE(m.patternMode());
    for (const QString& name : names) {
      const qsizetype at = name.indexOf(text);
      const auto match = m.Scan(name);
      ASSERT_EQ(match.has_value(), at >= 0) << (text + " / " + name).toStdString();
      if (match) {
        EXPECT_EQ(match->position, at + 1) << (text + " / " + name).toStdString();
        EXPECT_EQ(match->length, text.size()) << (text + " / " + name).toStdString();
      }
    }
  }
}

TEST(SearchMatcher, LetterPatternsMatchAsTheExpressionDoes) {
  const std::vector<QString> names = wordsUpTo(4);
  const std::vector<QString> pieces = wordsUpTo(2);
  for (const QString& first : pieces) {
    for (const QString& second : pieces) {
      if (first.isEmpty()) continue;
      const QString text = first + QLatin1Char(' ') + second;
      const tdw::SearchMatcher m(text);
      ASSERT_TRUE(m.patternMode()) << text.toStdString();
      const std::wregex expression(m.pattern().toStdWString());
      for (const QString& name : names) {
        const std::wstring units = name.toStdWString();
        std::wsmatch found;
        const bool matches = std::regex_search(units, found, expression);
        const auto match = m.Scan(name);
        ASSERT_EQ(match.has_value(), matches) << (text + " / " + name).toStdString();
        if (match) {
          EXPECT_EQ(match->position, found.position(0) + 1) << (text + " / " + name).toStdString();
          EXPECT_EQ(match->length, found.length(0)) << (text + " / " + name).toStdString();
        }
      }
    }
  }
}

// A stored vessel's name is matched as its Windows-1252 bytes: every text, plain or pattern, must match
// there exactly as in the name's QString, also texts with a letter the code page cannot hold ("Ł"), which
// no stored name can hold either.
TEST(SearchMatcher, NamesKeptAsBytesMatchAsTheirTexts) {
  const QString letters = QString::fromUtf8("AB\xC5\xA0\xC5\x81");  // A, B, Š (byte 0x8A), Ł (none)
  auto words = [&](int length) {
    std::vector<QString> out{QString()};
    for (std::size_t begin = 0, end = 1; length-- > 0; begin = end, end = out.size())
      for (std::size_t i = begin; i < end; ++i)
        for (const QChar c : letters) out.push_back(out[i] + c);
    return out;
  };
  std::vector<QString> texts;
  for (const QString& t : words(3))
    if (!t.isEmpty()) texts.push_back(t);
  for (const QString& first : words(2))
    for (const QString& second : words(1))
      if (!first.isEmpty()) texts.push_back(first + QLatin1Char(' ') + second);
  std::size_t checked = 0;
  for (const QString& text : texts) {
    const tdw::SearchMatcher m(text);
    for (const QString& name : words(text.contains(QLatin1Char(' ')) ? 3 : 4)) {
      const std::optional<std::string> bytes = tdw::qstringToCp1252Exact(name);
      if (!bytes) continue;  // no stored name
      const auto want = m.Scan(name);
      const auto got = m.ScanBytes(*bytes);
      const std::string what = (text + " / " + name).toStdString();
      ASSERT_EQ(got.has_value(), want.has_value()) << what;
      if (want) {
        EXPECT_EQ(got->position, want->position) << what;
        EXPECT_EQ(got->length, want->length) << what;
      }
      EXPECT_EQ(m.IsText(*bytes), name == text) << what;
      ++checked;
    }
  }
  EXPECT_GT(checked, 1000u);
}

TEST(SearchText, TrimmedUpperAndNumbers) {
  EXPECT_EQ(tdw::SearchText(QStringLiteral("  north star ")), QStringLiteral("NORTH STAR"));
  const struct {
    const char* text;
    std::uint32_t number;
  } cases[] = {{"244123456", 244123456u}, {"9123456", 9123456u}, {"12A", 0}, {"-123", 0},
               {"+123", 0},               {"99999999999", 0},    {"", 0},    {"0", 0}};
  for (const auto& c : cases) EXPECT_EQ(tdw::SearchNumber(QString::fromLatin1(c.text)), c.number) << c.text;
}

TEST_F(GlobalSearch, ShortTextsSearchNothingAndAskNobody) {
  addVessel(244000001, QStringLiteral("AB"));
  ports = {port("NLRTM", "Ab")};
  EXPECT_TRUE(find(QStringLiteral(" ab "), false, R"({"imo_array":[[1,2,"AB"]]})").empty());
  EXPECT_TRUE(find(QStringLiteral("ab"), true).empty());
  EXPECT_TRUE(asked.empty());
  find(QStringLiteral("abc"), false);
  EXPECT_EQ(asked.size(), 1u);
}

TEST_F(GlobalSearch, StoredMmsiIsTheOnlyResultWhicheverSource) {
  addVessel(244000001, QStringLiteral("ALPHA"), 9000001);
  addVessel(244000002, QStringLiteral("244000001 BETA"));
  ports = {port("NLRTM", "244000001 port")};
  for (bool inRange : {false, true}) {
    asked.clear();
    const auto r = find(QStringLiteral("244000001"), inRange, R"({"imo_array":[[1,2,"X"]]})");
    EXPECT_EQ(rows(r), (std::vector<Row>{{"ALPHA", 244000001u, -1, 9}})) << inRange;
    EXPECT_EQ(r[0].IMO, 9000001u);
    EXPECT_TRUE(asked.empty()) << inRange;
  }
}

TEST_F(GlobalSearch, PortsByNameAndByUnLocode) {
  ports = {port("DEHAM", "Hamburg"), port("NLRTM", "Rotterdam"), port("XXROT", "Rot")};
  auto r = find(QStringLiteral("nlrtm"), true);
  EXPECT_EQ(rows(r), (std::vector<Row>{{"ROTTERDAM", tdw::kPortMmsi, 0, 5}}));
  EXPECT_EQ(r[0].portCode, QStringLiteral("NLRTM"));
  EXPECT_EQ(r[0].portMid, 244);
  EXPECT_TRUE(r[0].isPort());
  // By name: the exact name is -1, a part gives its position; ports that do not hold it are left out.
  r = find(QStringLiteral("rot"), true);
  EXPECT_EQ(rows(r), (std::vector<Row>{{"ROTTERDAM", tdw::kPortMmsi, 1, 3}, {"ROT", tdw::kPortMmsi, -1, 3}}));
  r = find(QStringLiteral("r-d"), true);
  EXPECT_EQ(rows(r), (std::vector<Row>{{"ROTTERDAM", tdw::kPortMmsi, 1, 7}}));
  // A number is no port name.
  ports.push_back(port("ZZ123", "123 Harbour"));
  EXPECT_TRUE(find(QStringLiteral("123"), true).empty());
}

TEST_F(GlobalSearch, PortNamesBeyondAsciiInUpperCase) {
  // Upper case as Qt writes it, also where a letter becomes two.
  ports = {port("DEHAM", "Hafenstraße"), port("NOAES", "\xC3\x85lesund"), port("SEGOT", "G\xC3\xB6teborg"),
           port("XXABC", "abc")};
  auto r = find(QStringLiteral("hafenstrasse"), true);
  EXPECT_EQ(rows(r), (std::vector<Row>{{"HAFENSTRASSE", tdw::kPortMmsi, -1, 12}}));
  r = find(QString::fromUtf8("\xC3\xA5les"), true);
  EXPECT_EQ(rows(r), (std::vector<Row>{{QString::fromUtf8("\xC3\x85LESUND"), tdw::kPortMmsi, 1, 4}}));
  r = find(QString::fromUtf8("\xC3\xB6te"), true);
  EXPECT_EQ(rows(r), (std::vector<Row>{{QString::fromUtf8("G\xC3\x96TEBORG"), tdw::kPortMmsi, 2, 3}}));
  r = find(QStringLiteral("ABC"), true);
  EXPECT_EQ(rows(r), (std::vector<Row>{{"ABC", tdw::kPortMmsi, -1, 3}}));
}

TEST_F(GlobalSearch, StoreVesselsByNameAndImo) {
  addVessel(211000001, QStringLiteral("NORDIC STAR"), 9100001);
  addVessel(211000002, QStringLiteral("STAR "), 9100002);
  addVessel(211000003, QStringLiteral("POLAR BEAR"), 9100003);
  addVessel(211000004, QStringLiteral("THE NORTH STAR"), 0);
  ports = {port("NLSTA", "Star harbour")};
  auto r = find(QStringLiteral("star"), true);
  EXPECT_EQ(rows(r), (std::vector<Row>{{"STAR HARBOUR", tdw::kPortMmsi, 1, 4},
                                       {"NORDIC STAR", 211000001u, 8, 4},
                                       {"STAR ", 211000002u, -1, 4},
                                       {"THE NORTH STAR", 211000004u, 11, 4}}));
  r = find(QStringLiteral("north star"), true);
  EXPECT_EQ(rows(r), (std::vector<Row>{{"THE NORTH STAR", 211000004u, 5, 10}}));
  // An IMO number of the store: that vessel alone.
  r = find(QStringLiteral("9100003"), true);
  EXPECT_EQ(rows(r), (std::vector<Row>{{"POLAR BEAR", 211000003u, -1, 7}}));
  EXPECT_TRUE(asked.empty());
}

// Names beyond ASCII, blanks the code page has beyond the space (a no-break space ends the second name),
// and a text the code page cannot hold, which no stored name can hold.
TEST_F(GlobalSearch, StoreNamesBeyondAsciiAndBlanks) {
  addVessel(211000011, QString::fromUtf8("\xC3\x98RESUND \xE2\x82\xAC"));  // ØRESUND €
  addVessel(211000012, QString::fromUtf8("\xC3\x98RESUND\xC2\xA0"));        // ØRESUND and a no-break space
  addVessel(211000013, QString::fromUtf8("\xC5\xA0KODA"));                   // ŠKODA
  auto r = find(QString::fromUtf8("\xC3\xB8resund"), true);
  EXPECT_EQ(rows(r), (std::vector<Row>{{QString::fromUtf8("\xC3\x98RESUND \xE2\x82\xAC"), 211000011u, 1, 7},
                                       {QString::fromUtf8("\xC3\x98RESUND\xC2\xA0"), 211000012u, -1, 7}}));
  r = find(QString::fromUtf8("\xC5\xA1koda"), true);
  EXPECT_EQ(rows(r), (std::vector<Row>{{QString::fromUtf8("\xC5\xA0KODA"), 211000013u, -1, 5}}));
  r = find(QString::fromUtf8("sund \xE2\x82\xAC"), true);
  EXPECT_EQ(rows(r), (std::vector<Row>{{QString::fromUtf8("\xC3\x98RESUND \xE2\x82\xAC"), 211000011u, 4, 6}}));
  // ŁESUND: a letter that Windows-1252 has no byte for (the literal is split so that the escape ends at 81).
  EXPECT_TRUE(find(QString::fromUtf8("\xC5\x81" "ESUND"), true).empty());
  EXPECT_TRUE(find(QString::fromUtf8("RESUND \xE8\x88\xB9"), true).empty());
}

TEST_F(GlobalSearch, ServerVesselsAreAllListedAndOddHitsSkipped) {
  addVessel(211000009, QStringLiteral("STORED STAR"));
  ports = {port("NLSTA", "Star harbour")};
  const char* reply = R"({"imo_array":[
      [9100001, 211000001, "NORDIC STAR"],
      [9100002, 211000002, "SOMETHING ELSE"],
      [9100003, "211000003", "TEXT MMSI"],
      [9100004, 211000004],
      "no array",
      [-1, 211000005, "NEGATIVE IMO"],
      [0, 211000006, "STAR\u00C6"]]})";
  auto r = find(QStringLiteral("star"), false, reply);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], std::make_pair(0u, QStringLiteral("STAR")));
  EXPECT_EQ(rows(r), (std::vector<Row>{{"STAR HARBOUR", tdw::kPortMmsi, 1, 4},
                                       {"NORDIC STAR", 211000001u, 8, 4},
                                       {"SOMETHING ELSE", 211000002u, 0, 4},
                                       // The name's bytes are the 8-bit code page: C3 86 gives two letters.
                                       {QStringLiteral("STAR\u00C3\u2020"), 211000006u, 1, 4}}));
  // A pattern: a name that does not match ranks after every match.
  r = find(QStringLiteral("nordic star"), false, reply);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(rows(r)[0], Row("NORDIC STAR", 211000001u, 1, 11));
  EXPECT_EQ(rows(r)[1], Row("SOMETHING ELSE", 211000002u, tdw::kRankNoPatternMatch, 11));
  // A number goes to the server as such.
  asked.clear();
  find(QStringLiteral("9100001"), false, reply);
  EXPECT_EQ(asked, (std::vector<std::pair<std::uint32_t, QString>>{{9100001u, QStringLiteral("9100001")}}));
}

TEST_F(GlobalSearch, NoServerReplyKeepsThePorts) {
  ports = {port("NLSTA", "Star harbour")};
  for (const char* reply : {static_cast<const char*>(nullptr), "{}", R"({"imo_array": 5})", "[1,2]"}) {
    const auto r = find(QStringLiteral("star"), false, reply);
    EXPECT_EQ(rows(r), (std::vector<Row>{{"STAR HARBOUR", tdw::kPortMmsi, 1, 4}})) << (reply ? reply : "null");
  }
}

TEST(SearchOrder, ByRankThenCollatedNameKeepingTies) {
  const QLocale previous;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
  auto result = [](const char* name, std::int32_t rank, bool isPort, std::uint32_t mmsi = 0) {
    SSearchResult r;
    r.name = QString::fromUtf8(name);
    r.rank = rank;
    r.MMSI = isPort ? tdw::kPortMmsi : mmsi;
    if (isPort) r.portCode = QStringLiteral("XXXXX");
    return r;
  };
  std::vector<SSearchResult> list = {
      result("zulu", 1, false, 1),      result("Bravo", 1, true),      result("ALPHA", 999999999, false, 2),
      result("Échelle", 1, false, 3), result("delta", 0, false, 4),  result("EXACT", -1, true),
      result("charlie", 1, false, 5),   result("CHARLIE", 1, false, 6), result("Rotterdam", 0, true),
  };
  tdw::SortSearchResults(list);
  std::vector<QString> names;
  for (const auto& r : list) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<QString>{"EXACT", "delta", "Rotterdam", "Bravo", "charlie", "CHARLIE",
                                         QString::fromUtf8("Échelle"), "zulu", "ALPHA"}));
  QLocale::setDefault(previous);
}

TEST(SearchOrder, InTheCLocaleTheCollatorsOrderOfUnits) {
  // Names that share their first units, end early, hold lower case, letters past Latin-1 and a pair of
  // surrogates: sorted as the collator of the C locale sorts their upper case, equal ones in their order.
  const QLocale previous;
  QLocale::setDefault(QLocale::c());
  std::vector<QString> names = wordsUpTo(3);
  for (const char* extra : {"NORDIC STAR", "NORDIC STAR 1", "NORDIC", "NORD", "nord", "NORDIC\xEF\xBC\xBA",
                            "NOR\xF0\x9D\x90\x80", "NOR\xEF\xBF\xBD", "\xEF\xBC\xBA", "NORDIC STAR"}) {
    names.push_back(QString::fromUtf8(extra));
  }
  std::vector<SSearchResult> list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    SSearchResult r;
    r.name = names[i];
    r.rank = static_cast<std::int32_t>(i % 3);
    r.MMSI = static_cast<std::uint32_t>(i);
    list.push_back(r);
  }
  std::vector<SSearchResult> expected = list;
  const QCollator collator;
  std::stable_sort(expected.begin(), expected.end(), [&](const SSearchResult& a, const SSearchResult& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    return collator.compare(a.name.toUpper(), b.name.toUpper()) < 0;
  });
  tdw::SortSearchResults(list);
  ASSERT_EQ(list.size(), expected.size());
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].MMSI, expected[i].MMSI) << i;
  QLocale::setDefault(previous);
}

TEST(SearchPause, TypingWaitsForTheTimerAndAHitRunsAtOnce) {
  tdw::CancelPendingSearch();
  // A keystroke: nothing yet.
  EXPECT_FALSE(tdw::SearchPauseOver(false, true));
  EXPECT_TRUE(searchPending);
  // Searching the server waits more than 20 ticks.
  for (int i = 1; i <= 20; ++i) EXPECT_FALSE(tdw::SearchTimerTick(true)) << i;
  // Another keystroke starts the pause again.
  EXPECT_FALSE(tdw::SearchPauseOver(false, true));
  for (int i = 1; i <= 20; ++i) EXPECT_FALSE(tdw::SearchTimerTick(true)) << i;
  EXPECT_TRUE(tdw::SearchTimerTick(true));
  EXPECT_TRUE(searchFromTimer);
  // The run from the timer goes on and leaves nothing waiting.
  EXPECT_TRUE(tdw::SearchPauseOver(false, true));
  EXPECT_FALSE(searchPending);
  EXPECT_FALSE(searchFromTimer);
  EXPECT_FALSE(tdw::SearchTimerTick(true));

  // Searching the store waits 11 ticks.
  EXPECT_FALSE(tdw::SearchPauseOver(false, true));
  for (int i = 1; i <= 10; ++i) EXPECT_FALSE(tdw::SearchTimerTick(false)) << i;
  EXPECT_TRUE(tdw::SearchTimerTick(false));
  EXPECT_TRUE(tdw::SearchPauseOver(false, true));

  // A stored MMSI runs at once and cancels a waiting search; so does a change of the radio buttons.
  EXPECT_FALSE(tdw::SearchPauseOver(false, true));
  EXPECT_TRUE(tdw::SearchPauseOver(true, true));
  EXPECT_FALSE(searchPending);
  EXPECT_FALSE(tdw::SearchTimerTick(true));
  EXPECT_TRUE(tdw::SearchPauseOver(false, false));
}

}  // namespace

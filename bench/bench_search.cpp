// Speed of the global search box: one search text against 200,000 stored vessels and the port list,
// found and sorted as "Show vessels in range only" lists them. Typing must not stutter: a search runs
// on the UI thread after each pause in the typing, so it should stay well under 10 ms.
#include "core/datatables.h"
#include "core/vessels.h"
#include "mainwindow/globalsearch.h"

#include <benchmark/benchmark.h>

#include <QLocale>
#include <QString>

#include <array>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr std::array<const char*, 48> kWords = {
    "NORDIC", "STAR",    "OCEAN",  "PRIDE",  "SEA",     "SPIRIT", "BALTIC", "TRADER", "MAERSK", "EXPRESS",
    "POLAR",  "WIND",    "GOLDEN", "EAGLE",  "ATLANTIC", "QUEEN", "PACIFIC", "DAWN",  "ARCTIC", "SUN",
    "CAPE",   "HORIZON", "SILVER", "WAVE",   "NORTH",   "SOUTH",  "BLUE",   "MARLIN", "GRAND",  "VOYAGER",
    "IRON",   "LADY",    "ROYAL",  "PEARL",  "EVER",    "GIVEN",  "CMA",    "CGM",    "MSC",    "ANNA",
    "MARIA",  "HELENA",  "KOTA",   "JAYA",   "HAI",     "YANG",   "ISLAND", "BREEZE"};

struct SearchFixture {
  std::unique_ptr<CVessels> store = std::make_unique<CVessels>();
  std::vector<TPortInfo> ports;

  SearchFixture() {
    std::mt19937 rng(17);
    auto word = [&] { return QString::fromLatin1(kWords[rng() % kWords.size()]); };
    for (int i = 0; i < MaxVessels; ++i) {
      CVessel r = CVessel::MakeRecord();
      r.MMSI = 201000000u + static_cast<std::uint32_t>(i) * 2873u;
      r.SetLat(10.0);
      r.SetLon(20.0);
      r.IMO = (i % 3 == 0) ? 0 : 9000000u + static_cast<std::uint32_t>(i);
      QString name = word() + QLatin1Char(' ') + word();
      if (i % 4 == 0) name += QStringLiteral(" %1").arg(i % 97);
      r.SetName(name);
      store->AddOrUpdate(r.MMSI, r, true);
    }
    // About as many ports as the port list of a whole-world chart holds, sorted by code.
    for (int i = 0; i < 12000; ++i) {
      TPortInfo p;
      p.code = QStringLiteral("%1%2%3").arg(QChar(u'A' + i / 676 % 26)).arg(QChar(u'A' + i / 26 % 26)).arg(i, 3, 36, QChar(u'0')).toUpper();
      p.name = word().toLower() + QStringLiteral(" harbour");
      p.mid = 211;
      ports.push_back(p);
    }
    std::sort(ports.begin(), ports.end(), [](const TPortInfo& a, const TPortInfo& b) { return a.code < b.code; });
    // Walk the store once so that its MMSI order is built, as after any earlier search.
    for (const auto& entry : store->VesselMap) benchmark::DoNotOptimize(entry.second);
  }
};

SearchFixture& fixture() {
  static SearchFixture f;
  return f;
}

void runSearch(benchmark::State& state, const QString& text) {
  SearchFixture& f = fixture();
  tdw::SearchSources sources;
  sources.store = f.store.get();
  sources.ports = &f.ports;
  sources.inRange = true;
  std::size_t found = 0;
  for (auto _ : state) {
    std::vector<SSearchResult> results = tdw::FindSearchResults(text, sources);
    tdw::SortSearchResults(results);
    found = results.size();
    benchmark::DoNotOptimize(results.data());
  }
  state.counters["results"] = static_cast<double>(found);
}

// A plain text: a part of the name (about one vessel in twelve holds it).
void BM_Search200k(benchmark::State& state) { runSearch(state, QStringLiteral("star")); }
BENCHMARK(BM_Search200k)->Unit(benchmark::kMillisecond);

// A text with a separator: the regular expression is tried on every name.
void BM_Search200kPattern(benchmark::State& state) { runSearch(state, QStringLiteral("north star")); }
BENCHMARK(BM_Search200kPattern)->Unit(benchmark::kMillisecond);

// The plain text again, its results sorted by a language's collation (as for most users) instead of the
// C locale's order of units.
void BM_Search200kCollated(benchmark::State& state) {
  const QLocale previous;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
  runSearch(state, QStringLiteral("star"));
  QLocale::setDefault(previous);
}
BENCHMARK(BM_Search200kCollated)->Unit(benchmark::kMillisecond);

}  // namespace

// Speed of a selection by criteria over a full store: 200,000 vessels tested by flag and length,
// their selected flags set and counted, as a Search with local criteria does it.
#include "core/datatables.h"
#include "core/vessels.h"
#include "tools/selectioncriteria.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

// Countries for the MIDs of the store: every tenth MID is "Germany", so that a flag matches
// several MID blocks, as real flags do.
class Countries {
 public:
  Countries() : saved_(CountryTable) {
    for (int mid = 201; mid <= 775; ++mid) {
      auto info = std::make_unique<TCountryInfo>();
      info->name = mid % 10 == 1 ? QStringLiteral("Germany") : QStringLiteral("Country %1").arg(mid);
      CountryTable[static_cast<std::size_t>(mid)] = info.get();
      owned_.push_back(std::move(info));
    }
  }
  ~Countries() { CountryTable = saved_; }

 private:
  std::array<TCountryInfo*, kCountryCount> saved_;
  std::vector<std::unique_ptr<TCountryInfo>> owned_;
};

void fill(CVessels& store) {
  std::mt19937 rng(7);
  for (int i = 0; i < MaxVessels; ++i) {
    CVessel r;
    r.MMSI = 201000000u + static_cast<std::uint32_t>(i) * 2873u;
    r.IMO = 9000000 + static_cast<std::uint32_t>(rng() % 999999);
    r.dimA = static_cast<std::int32_t>(rng() % 200);
    r.dimB = static_cast<std::int32_t>(rng() % 60);
    r.dimC = static_cast<std::int32_t>(rng() % 25);
    r.dimD = static_cast<std::int32_t>(rng() % 25);
    r.draught = static_cast<std::uint8_t>(rng() % 200);
    r.SetName(QStringLiteral("VESSEL %1").arg(i));
    r.SetDestPort(QStringLiteral("NLRTM"));
    store.AddOrUpdate(r.MMSI, r, true);
  }
}

void BM_Selection200k(benchmark::State& state) {
  const Countries countries;
  auto store = std::make_unique<CVessels>();
  fill(*store);
  TSearchFor criteria;
  criteria.lengthFrom = 150;
  criteria.localQuery = true;
  tdw::selection::LocalChoice choice;
  choice.flagName = QStringLiteral("Germany");
  const std::vector<std::uint32_t> noImos;
  int selected = 0;
  for (auto _ : state) {
    selected = tdw::selection::ApplySelection(*store, criteria, choice, noImos, false);
    benchmark::DoNotOptimize(selected);
  }
  state.SetItemsProcessed(state.iterations() * store->GetCount());
  state.counters["selected"] = selected;
}
BENCHMARK(BM_Selection200k)->Unit(benchmark::kMillisecond);

}  // namespace

// The drawing kit's share of a poll that brings newcomers: 200,000 image places drawn in MMSI order
// (their order keys), the grid built by a frame, then at each poll N places erased (departures) and N
// added with keys anywhere among the others (arrivals), and the layer put in order as placing does.
#include "platform/cad/cad.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace {

constexpr int kPlaces = 200000;

void BM_KitPlaceNewcomers200k(benchmark::State& state) {
  const int arrivals = static_cast<int>(state.range(0));
  const CadHandle d = CadCreate();
  const CadHandle w = CadWndCreate(d, nullptr, 4, 0, 0, 1600, 1000);
  const CadHandle layer = CadAddLayer(d, "SHIPS", 1, 0, 1);
  CadSetCurLayer(d, layer);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> coord(-2e7, 2e7);
  std::uniform_int_distribution<std::uint32_t> mmsi(200000000u, 799999999u);
  std::vector<std::uint32_t> keys(kPlaces);
  for (std::uint32_t& k : keys) k = mmsi(rng);
  std::sort(keys.begin(), keys.end());
  std::vector<CadHandle> live;
  live.reserve(kPlaces);
  CadReserveImagePlaces(layer, kPlaces);
  for (int i = 0; i < kPlaces; ++i) {
    live.push_back(CadAddImagePlace(d, i, coord(rng), coord(rng)));
    CadImagePutOrder(live.back(), keys[static_cast<std::size_t>(i)]);
  }
  CadViewRect(d, w, -2e6, -1e6, 2e6, 1e6);  // a part of the world: the frame builds the grid
  CadWndRender(w);
  double sortSeconds = 0;
  for (auto _ : state) {
    for (int i = 0; i < arrivals; ++i) {
      const std::size_t at = std::uniform_int_distribution<std::size_t>(0, live.size() - 1)(rng);
      CadEntityErase(live[at]);
      live[at] = CadAddImagePlace(d, i, coord(rng), coord(rng));
      CadImagePutOrder(live[at], mmsi(rng));
    }
    const auto t0 = std::chrono::steady_clock::now();
    CadLayerSortPlaces(layer);
    sortSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    CadPurge(d, 3);
  }
  state.counters["sort_ms"] = sortSeconds * 1e3 / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["places"] = CadLayerGetEntityCount(layer);
  CadDelete(d);
}
BENCHMARK(BM_KitPlaceNewcomers200k)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

// Speed of the vessel store: filling an empty store with 200,000 vessels, and updating 200,000
// known vessels, all in random MMSI order (the worst case for the look-ups).
#include "bench/benchsupport.h"
#include "core/globals.h"
#include "core/vessels.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr int kCount = MaxVessels;
constexpr std::uint32_t kServerTime = 1700000000u;

std::vector<CVessel> makeRecords(std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint32_t> mmsis(kCount);
  // Distinct MMSIs spread over the national ranges.
  for (int i = 0; i < kCount; ++i) mmsis[i] = 201000000u + static_cast<std::uint32_t>(i) * 2873u;
  std::shuffle(mmsis.begin(), mmsis.end(), rng);
  std::uniform_real_distribution<double> lat(-80.0, 80.0), lon(-180.0, 180.0), course(0.0, 359.9),
      speed(0.0, 30.0);
  std::vector<CVessel> records(kCount);
  for (int i = 0; i < kCount; ++i) {
    CVessel& r = records[i];
    r = CVessel::MakeRecord();
    r.MMSI = mmsis[i];
    r.SetLat(lat(rng));
    r.SetLon(lon(rng));
    r.SetCourse(course(rng));
    r.SetSpeed(speed(rng));
    r.heading = static_cast<std::uint16_t>(rng() % 360);
    r.rot = static_cast<std::int16_t>(static_cast<int>(rng() % 101) - 50);
    r.age = static_cast<std::uint16_t>(rng() % 120);
    r.shipType = static_cast<std::uint8_t>(rng() % 100);
    r.IMO = 9000000 + (rng() % 999999);
    r.SetName(QStringLiteral("VESSEL %1").arg(i));
    r.SetCallSign(QStringLiteral("C%1").arg(i % 99999));
    r.SetDestination(QStringLiteral("ROTTERDAM"));
    r.SetDestPort(QStringLiteral("NLRTM"));
  }
  return records;
}

void perVessel(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kCount);
  state.counters["per_vessel"] =
      benchmark::Counter(kCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// 200,000 full records of new vessels into an empty store, merged as a snapshot's batch (which
// the merge uses up: the texts move into the store). The store was emptied by Clear, as every
// chart load empties it before the next snapshot fills it again.
void BM_StoreFill200k(benchmark::State& state) {
  tdw::bench::setWorldChart(kServerTime);
  const std::vector<CVessel> records = makeRecords(1);
  auto store = std::make_unique<CVessels>();
  store->Merge(records, true, CVessels::AddNew::Always);
  // The batch keeps its buffer between rounds, so that freeing it is not counted as merging.
  std::vector<CVessel> batch;
  batch.reserve(records.size());
  for (auto _ : state) {
    state.PauseTiming();
    store->Clear();
    batch = records;
    state.ResumeTiming();
    benchmark::DoNotOptimize(store->Merge(std::move(batch), true, CVessels::AddNew::Always));
    state.PauseTiming();
    if (store->GetCount() != kCount) state.SkipWithError("store not full");
    state.ResumeTiming();
  }
  perVessel(state);
}
BENCHMARK(BM_StoreFill200k)->Unit(benchmark::kMillisecond);

// The same into a store just created: the first snapshot of the process, which also pays for
// the system's first touch of the store's memory.
void BM_StoreFillFirst200k(benchmark::State& state) {
  tdw::bench::setWorldChart(kServerTime);
  const std::vector<CVessel> records = makeRecords(1);
  std::vector<CVessel> batch;
  batch.reserve(records.size());
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<CVessels>();
    batch = records;
    state.ResumeTiming();
    benchmark::DoNotOptimize(store->Merge(std::move(batch), true, CVessels::AddNew::Always));
    state.PauseTiming();
    if (store->GetCount() != kCount) state.SkipWithError("store not full");
    store.reset();
    state.ResumeTiming();
  }
  perVessel(state);
}
BENCHMARK(BM_StoreFillFirst200k)->Unit(benchmark::kMillisecond);

// The same, one AddOrUpdate call a vessel (texts copied).
void BM_StoreFillOneByOne200k(benchmark::State& state) {
  tdw::bench::setWorldChart(kServerTime);
  const std::vector<CVessel> records = makeRecords(1);
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<CVessels>();
    state.ResumeTiming();
    for (const CVessel& r : records) benchmark::DoNotOptimize(store->AddOrUpdate(r.MMSI, r, true));
    state.PauseTiming();
    if (store->GetCount() != kCount) state.SkipWithError("store not full");
    store.reset();
    state.ResumeTiming();
  }
  perVessel(state);
}
BENCHMARK(BM_StoreFillOneByOne200k)->Unit(benchmark::kMillisecond);

struct KnownVessels {
  std::unique_ptr<CVessels> store = std::make_unique<CVessels>();
  std::vector<CVessel> updates;
};

// A full store and, in another random order, a moved position for every vessel in it.
KnownVessels makeKnown(std::uint32_t seed) {
  tdw::bench::setWorldChart(kServerTime);
  KnownVessels k;
  const std::vector<CVessel> records = makeRecords(seed);
  k.store->Merge(records, true, CVessels::AddNew::Always);
  k.updates = records;
  std::shuffle(k.updates.begin(), k.updates.end(), std::mt19937(seed + 100));
  for (CVessel& u : k.updates) {
    u.SetLat(std::clamp(u.GetLat() + 0.01, -89.0, 89.0));
    u.SetSpeed(u.GetSpeed() + 0.1);
  }
  return k;
}

// 200,000 position records of known vessels (the bulk of every snapshot), merged as a batch.
void BM_StoreUpdate200k(benchmark::State& state) {
  KnownVessels k = makeKnown(2);
  for (auto _ : state) benchmark::DoNotOptimize(k.store->Merge(k.updates, false, CVessels::AddNew::Never));
  perVessel(state);
}
BENCHMARK(BM_StoreUpdate200k)->Unit(benchmark::kMillisecond);

// The same with full records (particulars and texts copied too).
void BM_StoreUpdateFull200k(benchmark::State& state) {
  KnownVessels k = makeKnown(4);
  for (auto _ : state) benchmark::DoNotOptimize(k.store->Merge(k.updates, true, CVessels::AddNew::Always));
  perVessel(state);
}
BENCHMARK(BM_StoreUpdateFull200k)->Unit(benchmark::kMillisecond);

// Position records one Update call a vessel, as live positions arrive.
void BM_StoreUpdateOneByOne200k(benchmark::State& state) {
  KnownVessels k = makeKnown(2);
  for (auto _ : state) {
    for (const CVessel& u : k.updates) benchmark::DoNotOptimize(k.store->Update(u.MMSI, u, false));
  }
  perVessel(state);
}
BENCHMARK(BM_StoreUpdateOneByOne200k)->Unit(benchmark::kMillisecond);

// Position records in the order the store was filled: a server that sends its records in a
// stable order meets the vessels in storage order.
void BM_StoreUpdateSameOrder200k(benchmark::State& state) {
  tdw::bench::setWorldChart(kServerTime);
  const std::vector<CVessel> records = makeRecords(7);
  auto store = std::make_unique<CVessels>();
  store->Merge(records, true, CVessels::AddNew::Always);
  std::vector<CVessel> updates = records;
  for (CVessel& u : updates) u.SetLat(std::clamp(u.GetLat() + 0.01, -89.0, 89.0));
  for (auto _ : state) benchmark::DoNotOptimize(store->Merge(updates, false, CVessels::AddNew::Never));
  perVessel(state);
}
BENCHMARK(BM_StoreUpdateSameOrder200k)->Unit(benchmark::kMillisecond);

// The first walk in MMSI order after a random-order fill (sorts the order once), followed by the
// declutter grid that every snapshot rebuilds.
void BM_StoreOrderAndDeclutter200k(benchmark::State& state) {
  tdw::bench::setWorldChart(kServerTime);
  const std::vector<CVessel> records = makeRecords(6);
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<CVessels>();
    store->Merge(records, true, CVessels::AddNew::Always);
    state.ResumeTiming();
    store->RebuildDeclutter();
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  perVessel(state);
}
BENCHMARK(BM_StoreOrderAndDeclutter200k)->Unit(benchmark::kMillisecond);

}  // namespace

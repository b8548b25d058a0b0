// Decoding and merging a full snapshot of 200000 vessels, against the cost of just decompressing it.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/globals.h"
#include "core/snapshot.h"
#include "core/vessels.h"
#include "dataserver/simulation.h"
#include "dataserver/snapshotwriter.h"
#include "platform/gzip.h"

namespace {

constexpr std::uint32_t ServerTime = 1700000000u;

// The stand-in server's full snapshot of a fleet of 200000, once: plain and compressed as it travels.
struct Payload {
  std::string plain;
  std::string compressed;
  Payload() {
    tdw::Simulation::Options o;
    o.vesselCount = 200000;
    o.seed = 1;
    o.startTime = ServerTime;
    tdw::Simulation sim(o);
    tdw::SnapshotWriter w(tdw::SnapshotWriter::Parameters(60, ServerTime), "");
    w.beginPositions();
    for (const auto& v : sim.vessels())
      if (v.sart) w.addPosition(v, ServerTime);
    w.beginFull();
    for (const auto& v : sim.vessels())
      if (!v.sart) w.addFull(v, ServerTime);
    w.beginAtons();
    for (const auto& a : sim.atons()) w.addAton(a, ServerTime);
    plain = w.finish();
    compressed = tdw::gzip(plain, 1);
  }
};

const Payload& payload() {
  static const Payload p;
  return p;
}

void BM_Gunzip200k(benchmark::State& state) {
  const Payload& p = payload();
  std::string out;
  for (auto _ : state) {
    if (!tdw::gunzip(p.compressed, out)) state.SkipWithError("gunzip failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.plain.size()));
  state.counters["compressed_MB"] = static_cast<double>(p.compressed.size()) / 1e6;
  state.counters["plain_MB"] = static_cast<double>(p.plain.size()) / 1e6;
}
BENCHMARK(BM_Gunzip200k)->Unit(benchmark::kMillisecond);

// Decode (the snapshot thread's half) and merge (the UI thread's half) into an empty store; without an
// application the hub delivers nothing, so the two halves are called as LoadSnapshot's handler would.
void BM_LoadSnapshot200k(benchmark::State& state) {
  const Payload& p = payload();
  auto store = std::make_unique<CVessels>();
  params.lastUpdate = ServerTime;
  settings.satDelay = 3;
  // One batch for all rounds, as the snapshot thread keeps one between snapshots.
  SnapshotBatch batch;
  SnapshotHead head;
  for (auto _ : state) {
    state.PauseTiming();
    store->Clear();
    state.ResumeTiming();
    if (!DecodeSnapshot(p.plain.data(), p.plain.size(), ServerTime, head, batch)) state.SkipWithError("decode failed");
    store->MergeSnapshot(batch);
    benchmark::DoNotOptimize(store->GetCount());
  }
  if (store->GetCount() != 200000) state.SkipWithError("not every vessel arrived");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.plain.size()));
}
BENCHMARK(BM_LoadSnapshot200k)->Unit(benchmark::kMillisecond);

}  // namespace

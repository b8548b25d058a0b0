// A full snapshot of 200,000 vessels: decompressing it, decoding it (the snapshot thread's half), the UI
// thread's half of the poll (merge, declutter grid, placing on the chart), and what the viewer keeps a
// vessel afterwards; beside the floors the decode and the merge are measured against.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/benchsupport.h"
#include "core/globals.h"
#include "core/protocols.h"
#include "core/snapshot.h"
#include "core/vessels.h"
#include "dataserver/simulation.h"
#include "dataserver/snapshotwriter.h"
#include "mainwindow/vesselplacing.h"
#include "platform/cad/cad.h"
#include "platform/gzip.h"
#include "platform/memorystream.h"

namespace {

constexpr std::uint32_t ServerTime = 1700000000u;
constexpr int kFleet = 200000;

// The stand-in server's snapshots of a fleet of 200000, plain and compressed as they travel: [0] the full
// snapshot at ServerTime and [1] the one a minute later, with the fleet moved on; [2] what a steady poll
// brings at that minute (what changed since [0]: positions, and full records where the particulars
// changed) and [3] the next one a minute later again, selected as the server selects them.
struct Payload {
  static constexpr std::uint32_t kTime[4] = {ServerTime, ServerTime + 60, ServerTime + 60, ServerTime + 120};
  static constexpr std::uint32_t kSince[4] = {0, 0, ServerTime, ServerTime + 60};
  std::string plain[4];
  std::string compressed[4];
  Payload() {
    tdw::Simulation::Options o;
    o.vesselCount = kFleet;
    o.seed = 1;
    o.startTime = ServerTime;
    tdw::Simulation sim(o);
    for (int i = 0; i < 4; ++i) {
      const std::uint32_t t = kTime[i];
      const std::uint32_t since = kSince[i];  // lastupdate and staticupdate of the request
      sim.advanceTo(t);
      tdw::SnapshotWriter w(tdw::SnapshotWriter::Parameters(60, t), "");
      const auto full = [&](const tdw::SimVessel& v) { return !v.sart && (since == 0 || v.staticTime > since); };
      w.beginPositions();
      for (const auto& v : sim.vessels())
        if (!full(v) && (since == 0 || v.reportTime > since) && (v.sart || since != 0)) w.addPosition(v, t);
      w.beginFull();
      for (const auto& v : sim.vessels())
        if (full(v)) w.addFull(v, t);
      w.beginAtons();
      for (const auto& a : sim.atons()) w.addAton(a, t);
      plain[i] = w.finish();
      compressed[i] = tdw::gzip(plain[i], 1);
    }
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
    if (!tdw::gunzip(p.compressed[0], out)) state.SkipWithError("gunzip failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.plain[0].size()));
  state.counters["compressed_MB"] = static_cast<double>(p.compressed[0].size()) / 1e6;
  state.counters["plain_MB"] = static_cast<double>(p.plain[0].size()) / 1e6;
}
BENCHMARK(BM_Gunzip200k)->Unit(benchmark::kMillisecond);

// The floor of the decode: the same records, every field read with its bounds check, into a plain struct;
// the texts are only stepped over.
struct PlainRecord {
  std::uint32_t word;
  std::uint8_t age;
  std::uint16_t statusSpeed;
  std::int32_t lon, lat;
  std::uint16_t courseHeading;
  std::int8_t rot;
  std::uint32_t imo;
  std::uint8_t type;
  std::uint16_t ac, bd;
  std::uint32_t draughtEta;
};

template <class T>
bool take(const char* data, std::size_t size, std::size_t& at, T& out) {
  if (size - at < sizeof(T) || at > size) return false;
  std::memcpy(&out, data + at, sizeof(T));
  at += sizeof(T);
  return true;
}

bool skipText(const char* data, std::size_t size, std::size_t& at) {
  const void* nul = at < size ? std::memchr(data + at, 0, size - at) : nullptr;
  if (!nul) return false;
  at = static_cast<std::size_t>(static_cast<const char*>(nul) - data) + 1;
  return true;
}

bool decodePlain(const std::string& payload, std::vector<PlainRecord>& out) {
  const char* d = payload.data();
  const std::size_t n = payload.size();
  std::size_t at = 0;
  if (!skipText(d, n, at) || !skipText(d, n, at)) return false;
  out.clear();
  for (int section = 0; section < 2; ++section) {
    std::int32_t count = 0;
    if (!take(d, n, at, count) || count < 0) return false;
    for (std::int32_t i = 0; i < count; ++i) {
      PlainRecord& r = out.emplace_back();
      bool ok = take(d, n, at, r.word) && take(d, n, at, r.age) && take(d, n, at, r.statusSpeed) &&
                take(d, n, at, r.lon) && take(d, n, at, r.lat) && take(d, n, at, r.courseHeading) &&
                take(d, n, at, r.rot);
      if (ok && section == 1) {
        ok = take(d, n, at, r.imo) && take(d, n, at, r.type) && take(d, n, at, r.ac) && take(d, n, at, r.bd) &&
             take(d, n, at, r.draughtEta);
        for (int t = 0; ok && t < 4; ++t) ok = skipText(d, n, at);
      }
      if (!ok) return false;
    }
  }
  return true;
}

void BM_FloorDecodePlain200k(benchmark::State& state) {
  const Payload& p = payload();
  std::vector<PlainRecord> records;
  records.reserve(kFleet);
  for (auto _ : state) {
    if (!decodePlain(p.plain[0], records)) state.SkipWithError("plain decode failed");
    benchmark::DoNotOptimize(records.data());
  }
  if (records.size() != kFleet) state.SkipWithError("not every record was read");
}
BENCHMARK(BM_FloorDecodePlain200k)->Unit(benchmark::kMillisecond);

// The snapshot thread's decode alone, into a batch kept between snapshots as the store keeps one.
void BM_DecodeSnapshot200k(benchmark::State& state) {
  const Payload& p = payload();
  SnapshotBatch batch;
  SnapshotHead head;
  for (auto _ : state) {
    if (!DecodeSnapshot(p.plain[0].data(), p.plain[0].size(), ServerTime, head, batch))
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(batch.full.data());
  }
  if (batch.full.size() + batch.positions.size() != kFleet) state.SkipWithError("not every record was decoded");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.plain[0].size()));
}
BENCHMARK(BM_DecodeSnapshot200k)->Unit(benchmark::kMillisecond);

// Decode (the snapshot thread's half) and merge (the UI thread's half) into an empty store; without an
// application the hub delivers nothing, so the two halves are called as LoadSnapshot's handler would.
void BM_LoadSnapshot200k(benchmark::State& state) {
  const Payload& p = payload();
  tdw::bench::setWorldChart(ServerTime);
  auto store = std::make_unique<CVessels>();
  params.lastUpdate = ServerTime;
  // One batch for all rounds, as the snapshot thread keeps one between snapshots.
  SnapshotBatch batch;
  SnapshotHead head;
  for (auto _ : state) {
    state.PauseTiming();
    store->Clear();
    state.ResumeTiming();
    if (!DecodeSnapshot(p.plain[0].data(), p.plain[0].size(), ServerTime, head, batch))
      state.SkipWithError("decode failed");
    store->MergeSnapshot(batch);
    benchmark::DoNotOptimize(store->GetCount());
  }
  if (store->GetCount() != kFleet) state.SkipWithError("not every vessel arrived");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.plain[0].size()));
}
BENCHMARK(BM_LoadSnapshot200k)->Unit(benchmark::kMillisecond);

// A drawing with the ships layer, as the main window has one.
struct Chart {
  CadHandle drawing = CadCreate();
  CadHandle ships = CadAddLayer(drawing, "SHIPS", 1, 0, 1);
  ~Chart() { CadDelete(drawing); }
};

// A payload decoded as LoadSnapshot decodes it: in pieces, one batch each.
void decodePieces(const std::string& plain, std::uint32_t serverTime, CVessels& store,
                  std::vector<SnapshotBatch>& pieces) {
  SnapshotHead head;
  ReadSnapshotHead(plain.data(), plain.size(), head);
  SnapshotDecoder decoder(plain.data(), plain.size(), head, serverTime);
  std::size_t n = 0;
  for (bool more = true; more; ++n) {
    if (pieces.size() <= n) pieces.emplace_back();
    pieces[n].store = &store;
    more = decoder.Next(pieces[n], SnapshotPieceRecords);
    store.PrepareSlots(decoder.VesselsItMayAdd());  // as the snapshot thread does before each piece
  }
  pieces.resize(n);
}

// The UI thread's part of a poll, exactly as the snapshot's hub handler and code 1 run it: the merge of
// every piece (the last one with RemoveOld and the declutter grid) and placing every vessel on the chart.
// Argument 0: the first poll, into a new store and a new drawing, as the viewer meets it (the memory of the
// store, the places and the drawing's tables is touched for the first time); 1: a steady poll (what changed in a
// minute) into a store and a chart that hold the fleet; 2: the full snapshot that the poll asks for every
// five minutes, likewise. Counters: the merge and the placing apart, the longest single step the UI
// thread takes (a merge of one piece, or one of the main window's steps of placing) and the longest step of
// placing alone.
void BM_MergeSnapshot200k(benchmark::State& state) {
  const Payload& p = payload();
  const bool steady = state.range(0) != 0;
  // The payloads a round takes, back and forth.
  const int even = state.range(0) == 1 ? 3 : 0;
  const int odd = state.range(0) == 1 ? 2 : 1;
  tdw::bench::setWorldChart(ServerTime);
  auto store = std::make_unique<CVessels>();
  auto chart = std::make_unique<Chart>();
  const VesselShowRules rules;
  std::vector<SnapshotBatch> pieces;
  VesselPlacingWalk walk;
  int round = 0;
  double mergeSeconds = 0, placeSeconds = 0, longestStep = 0, longestPlaceStep = 0;
  std::size_t records = 0;
  auto decode = [&](int which) {
    // The clock goes on from round to round although the payloads go back and forth.
    const std::uint32_t t = Payload::kTime[which] + 120u * static_cast<std::uint32_t>(round);
    params.lastUpdate = t;
    decodePieces(p.plain[which], t, *store, pieces);
    if (!pieces.back().complete) state.SkipWithError("decode failed");
    records = 0;
    for (const SnapshotBatch& b : pieces) records += b.full.size() + b.positions.size();
  };
  auto mergeAll = [&] {
    for (SnapshotBatch& b : pieces) store->MergeSnapshot(b);
  };
  if (steady) {
    decode(0);
    mergeAll();
    if (state.range(0) == 1) {
      decode(2);
      mergeAll();
    }
    PlaceStoreVessels(*store, chart->drawing, chart->ships, rules, -1);
  }
  for (auto _ : state) {
    state.PauseTiming();
    // A steady round goes back and forth between the two times.
    const int which = steady ? ((++round & 1) ? even : odd) : 0;
    if (!steady) {
      chart.reset();
      store.reset();
      store = std::make_unique<CVessels>();
      chart = std::make_unique<Chart>();
      // The viewer's first poll meets memory fresh from the system: give back what the last round freed,
      // or the allocator hands it out again already touched and the round looks cheaper than it is.
      malloc_trim(0);
    }
    decode(which);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    auto stepStart = t0;
    double longest = 0;
    for (SnapshotBatch& b : pieces) {
      store->MergeSnapshot(b);
      const auto now = std::chrono::steady_clock::now();
      longest = std::max(longest, std::chrono::duration<double>(now - stepStart).count());
      stepStart = now;
    }
    const auto t1 = std::chrono::steady_clock::now();
    // Placing in the main window's steps, each one its own turn of the UI thread.
    double placing = 0;
    walk.Restart();
    for (bool done = false; !done;) {
      const auto from = std::chrono::steady_clock::now();
      done = walk.Step(*store, chart->drawing, chart->ships, rules, -1, PlacingStepLimit{}).done;
      const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
      placing += took;
      longest = std::max(longest, took);
      longestPlaceStep = std::max(longestPlaceStep, took);
    }
    state.PauseTiming();
    mergeSeconds += std::chrono::duration<double>(t1 - t0).count();
    placeSeconds += placing;
    longestStep = std::max(longestStep, longest);
    CadPurge(chart->drawing, 3);  // what the timer does later on an idle chart
    state.ResumeTiming();
  }
  // Steady polls let the vessels whose last report grows too old expire, as the viewer does.
  if (store->GetCount() < (steady ? kFleet * 99 / 100 : kFleet)) state.SkipWithError("not every vessel arrived");
  state.counters["vessels"] = store->GetCount();
  state.counters["records"] = static_cast<double>(records);
  state.counters["places"] = CadLayerGetEntityCount(chart->ships);
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["merge_ms"] = mergeSeconds * 1e3 / n;
  state.counters["place_ms"] = placeSeconds * 1e3 / n;
  state.counters["longest_step_ms"] = longestStep * 1e3;
  state.counters["longest_place_step_ms"] = longestPlaceStep * 1e3;
}
BENCHMARK(BM_MergeSnapshot200k)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(10);

// What the viewer keeps a vessel after three polls of 200,000: the heap the allocator reports in use (the
// poll thread's payload, the kept batch, the texts, the drawing kit's places) and the store's own mapping.
// The replies are inflated as they arrive, as the viewer's poll thread does, so no compressed copy is kept.
// Beside the whole, where the bytes are: the store's mapping, the kit's places (the heap that placing and
// the chart's drawing took) and the rest (the store's heap, the payload, the batch).
void BM_BytesPerVessel200k(benchmark::State& state) {
  const Payload& p = payload();
  tdw::bench::setWorldChart(ServerTime);
  double perVessel = 0, mapped = 0, kit = 0, storeShare = 0;
  for (auto _ : state) {
    const std::size_t before = tdw::bench::heapInUse();
    {
      auto store = std::make_unique<CVessels>();
      const std::size_t storeObject = tdw::bench::heapInUse() - before;
      // The kit's share: what the heap grew by while the chart was made and while placing ran.
      std::ptrdiff_t kitBytes = 0;
      const auto kitPart = [&](auto&& f) {
        const std::size_t at = tdw::bench::heapInUse();
        f();
        kitBytes += static_cast<std::ptrdiff_t>(tdw::bench::heapInUse()) - static_cast<std::ptrdiff_t>(at);
      };
      std::unique_ptr<Chart> chart;
      kitPart([&] { chart = std::make_unique<Chart>(); });
      tdw::MemoryStream stream;
      auto batch = std::make_unique<SnapshotBatch>();
      for (const int which : {0, 2, 3}) {  // the first poll, then two steady ones
        if (!tdw::bench::takeSnapshot(p.compressed[which], Payload::kTime[which], stream, *batch, *store))
          state.SkipWithError("gunzip failed");
        kitPart([&] { PlaceStoreVessels(*store, chart->drawing, chart->ships, VesselShowRules{}, -1); });
      }
      if (store->GetCount() != kFleet) state.SkipWithError("not every vessel arrived");
      const std::size_t after = tdw::bench::heapInUse() + store->MappedBytesInUse();
      perVessel = (static_cast<double>(after) - static_cast<double>(before)) / kFleet;
      mapped = static_cast<double>(store->MappedBytesInUse()) / kFleet;
      // The store's whole share: its object (slot table, ordered list), its mapping and the texts too long
      // for a vessel's line.
      std::size_t longTexts = 0;
      for (const auto& [mmsi, v] : store->VesselMap) longTexts += v->texts.HeapBytes();
      storeShare = static_cast<double>(storeObject + store->MappedBytesInUse() + longTexts) / kFleet;
      kit = static_cast<double>(kitBytes) / kFleet;
    }
  }
  state.counters["bytes_per_vessel"] = perVessel;
  state.counters["store_mapped_per_vessel"] = mapped;
  state.counters["store_per_vessel"] = storeShare;
  state.counters["kit_places_per_vessel"] = kit;
  state.counters["rest_per_vessel"] = perVessel - mapped - kit;
}
BENCHMARK(BM_BytesPerVessel200k)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

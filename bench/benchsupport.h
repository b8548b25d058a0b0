// Set-up shared by the benchmarks. They run one after another in one process and each leaves the
// globals as it pleases, so a benchmark that depends on the chart sets it itself through these.
#pragma once

#include <malloc.h>

#include <cstddef>
#include <cstdint>

#include <string_view>

#include "core/globals.h"
#include "core/mercator.h"
#include "core/protocols.h"
#include "core/snapshot.h"
#include "core/vessels.h"
#include "platform/hugepages.h"
#include "platform/memorystream.h"

namespace tdw::bench {

// The world chart as the viewer has it before any chart is loaded: Mercator metres (no tile chart),
// the extent from 85 S 180 W to 85 N 180 E, satellite positions kept for the default three hours, and
// the server clock at serverTime.
inline void setWorldChart(std::uint32_t serverTime) {
  tileMode = false;
  SetChartExtent(-85.0, -180.0, 85.0, 180.0);
  settings.satDelay = 3;
  params.lastUpdate = serverTime;
}

// One snapshot taken as the viewer takes it: the reply inflated into the poll thread's stream (kept between
// polls) piece by piece as the network brings it, its head read, its records decoded piece by piece through
// the one batch and each piece merged into the store as the UI thread merges it, with the server clock at
// serverTime. False when it does not unpack.
inline bool takeSnapshot(std::string_view compressed, std::uint32_t serverTime, tdw::MemoryStream& stream,
                         SnapshotBatch& batch, CVessels& store) {
  constexpr std::size_t kNetworkPiece = 16384;  // what the HTTP client hands over at a time
  SnapshotUnpacker unpacker(stream, 0);         // the benchmarks' replies are not scrambled
  for (std::size_t at = 0; at < compressed.size(); at += kNetworkPiece)
    if (!unpacker.feed(compressed.substr(at, kNetworkPiece))) break;
  if (!unpacker.finish()) return false;
  params.lastUpdate = serverTime;
  SnapshotHead head;
  ReadSnapshotHead(stream.data(), static_cast<std::size_t>(stream.size()), head);
  SnapshotDecoder decoder(stream.data(), static_cast<std::size_t>(stream.size()), head, serverTime);
  batch.store = &store;
  for (bool more = true; more;) {
    more = decoder.Next(batch, SnapshotPieceRecords);
    store.PrepareSlots(decoder.VesselsItMayAdd());
    store.MergeSnapshot(batch);
  }
  batch.Reset();
  return true;
}

// The heap the allocator reports in use: its chunks and its own mappings, over every arena, and the large
// tables kept in huge-page mappings beside the heap (the kit's places).
inline std::size_t heapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd + tdw::HugeTableBytes();
}

}  // namespace tdw::bench

// libFuzzer target: live-position datagrams as they arrive, into the store.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/globals.h"
#include "core/protocols.h"
#include "core/vessels.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static CVessels* store = [] {
    params.lastUpdate = 1700000000u;
    auto* s = new CVessels;
    // A vessel for every datagram to land on: the MMSI the input names is taken over once.
    return s;
  }();
  CVessel record;
  if (DecodeUdpPosition(data, size, record)) {
    if (!store->Update(record.MMSI, record, false)) {
      CVessel seed = CVessel::MakeRecord();
      if (store->GetCount() > 1000) store->Clear();
      store->AddOrUpdate(record.MMSI, seed, true);
      store->Update(record.MMSI, record, false);
    }
  }
  // The builders of the viewer's own datagrams take any name and any view.
  if (size >= 16) {
    tdw::wire::LiveBounds b;
    std::memcpy(&b, data, 16);
    LiveSubscription live;
    live.Subscribe(b, std::string_view(reinterpret_cast<const char*>(data) + 16, size - 16));
  }
  return 0;
}

// libFuzzer target: the snapshot parser (decode and merge) on arbitrary payloads, plain or gzip-compressed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/globals.h"
#include "core/snapshot.h"
#include "core/vessels.h"
#include "platform/gzip.h"

namespace {

CVessels& store() {
  static CVessels* s = [] {
    params.lastUpdate = 1700000000u;
    settings.satDelay = 3;
    return new CVessels;
  }();
  return *s;
}

// What LoadSnapshot runs, without the hub: the head, the parameter text, the records, the merge.
void parse(const void* data, std::size_t size) {
  CVessels& s = store();
  SnapshotBatch batch;
  SnapshotHead head;
  const bool headRead = ReadSnapshotHead(data, size, head);
  batch.errorReply = head.errorReply;
  if (headRead && !head.errorReply) {
    const FeedParameters feed = ParseFeedParameters(head.parameters);
    DecodeSnapshotRecords(data, size, head, feed.serverTime.value_or(params.lastUpdate.load()), batch);
  }
  if (!batch.errorReply) s.MergeSnapshot(batch);
  s.GetAtons();
  // Keep the store from filling up across runs, so adding stays exercised.
  if (s.GetCount() > 100000) s.Clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  parse(data, size);
  // The texts up to the first NUL are also a parameter text.
  const std::string text(reinterpret_cast<const char*>(data), size);
  ApplyFeedParameters(std::string_view(text.c_str()));
  std::string plain;
  if (tdw::gunzip(std::string_view(reinterpret_cast<const char*>(data), size), plain, 1 << 24))
    parse(plain.data(), plain.size());
  return 0;
}

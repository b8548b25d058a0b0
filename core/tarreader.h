// A bounded reader of POSIX tar archives held in memory: walks the headers and reads entry data by position.
// The bytes may come from an untrusted file, so every size and offset is checked against the buffer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tdw {

struct TarHeaderInfo {
  std::string name;          // raw 8-bit name: GNU long name, pax path, or ustar prefix + "/" + name
  char type = '0';           // header type flag
  bool regular = false;      // a regular file (type '0', NUL or '7', and not a directory name)
  std::int64_t position = 0; // offset of the entry's own header record
  std::int64_t size = 0;     // length of the entry's data
};

// How a walk ended: at the end-of-archive record, at the end of the data on a record boundary (some
// writers leave the end records out), or at a header or entry that is damaged or cut short.
enum class TarWalkEnd { EndMarker, EndOfData, Damaged };

class TTarReader {
 public:
  // The reader does not own the bytes; they must outlive it.
  TTarReader(const std::uint8_t* data, std::int64_t size) : data_(data), size_(size) {}

  // Walks every header from the start and calls `visit` for each entry (meta entries such as long names and pax
  // headers are folded into the entry they describe). Stops at a zero record, at a header with a bad checksum,
  // at an entry whose data runs past the end, or at the end of the data, and tells which.
  TarWalkEnd Walk(const std::function<void(const TarHeaderInfo&)>& visit) const;

  // Back to the start of the archive, then to the header record at `position`, which is read and checked; the
  // next Read delivers that entry's data. False when there is no valid header at `position`.
  bool SeekToHeader(std::int64_t position);
  // Reads up to n bytes of the current entry's data; returns the number read.
  std::int64_t Read(void* dst, std::int64_t n);

 private:
  const std::uint8_t* data_;
  std::int64_t size_;
  std::int64_t cursor_ = 0;
  std::int64_t left_ = 0;
};

}  // namespace tdw

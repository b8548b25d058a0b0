// A reader of tar archives held in memory, on libarchive: walks the entries and reads entry data by
// position. The bytes may come from an untrusted file; libarchive parses the headers, and every size and
// offset it reports is checked against the buffer before it is used.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct archive;

namespace tdw {

struct TarHeaderInfo {
  std::string name;              // raw 8-bit name: GNU long name, pax path, or ustar prefix + "/" + name
  char type = '0';               // tar type flag of the entry ('0' file, '1' hard link, '2' symlink, '5' folder ...)
  bool regular = false;          // a regular file with a name that is not a folder's
  std::int64_t position = 0;     // offset of the entry's first header record (long-name and pax headers included)
  std::int64_t dataPosition = 0; // offset of the entry's data
  std::int64_t size = 0;         // bytes Read delivers for the entry: 0 for one that carries no data
};

// How a walk ended: at the end-of-archive record, at the end of the data on a record boundary (some
// writers leave the end records out), or at a header or entry that is damaged or cut short.
enum class TarWalkEnd { EndMarker, EndOfData, Damaged };

class TTarReader {
 public:
  // The reader does not own the bytes; they must outlive it.
  TTarReader(const std::uint8_t* data, std::int64_t size) : data_(data), size_(size) {}
  ~TTarReader();
  TTarReader(const TTarReader&) = delete;
  TTarReader& operator=(const TTarReader&) = delete;

  // Walks every entry from the start and calls `visit` for each (meta entries such as long names and pax
  // headers are folded into the entry they describe). Stops at the end record, at a damaged header, at an
  // entry whose data runs past the end, or at the end of the data, and tells which.
  TarWalkEnd Walk(const std::function<void(const TarHeaderInfo&)>& visit) const;

  // To the entry whose headers begin at `position` (TarHeaderInfo::position); the next Read delivers its
  // data. False when no entry begins there.
  bool SeekToHeader(std::int64_t position);
  // Reads up to n bytes of the current entry's data; returns the number read.
  std::int64_t Read(void* dst, std::int64_t n);

 private:
  void close();

  const std::uint8_t* data_;
  std::int64_t size_;
  ::archive* reading_ = nullptr;  // open on the entry SeekToHeader found
  std::int64_t readingPosition_ = -1;
  std::int64_t left_ = 0;
};

}  // namespace tdw

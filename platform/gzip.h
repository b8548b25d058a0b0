// gzip compression and decompression in memory (zlib).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tdw {

// Default ceiling of a decompressed result: a guard against a small reply that inflates without end.
inline constexpr std::size_t GunzipDefaultLimit = std::size_t(1) << 30;

// Decompresses one or more concatenated gzip members. All or nothing: `out` is written only when every
// member ended cleanly with a good check sum and no bytes trail the last one; otherwise it is left as it was
// and the result is false. Empty input is a failure.
bool gunzip(std::string_view in, std::string& out, std::size_t limit = GunzipDefaultLimit);

// The same into a buffer that is kept from one call to the next: the result goes straight into its
// memory, sized from the gzip trailer, so a caller that decompresses replies of about the same size again
// and again takes no fresh memory. On false the buffer is empty (its memory stays).
bool gunzipInPlace(std::string_view in, std::vector<std::uint8_t>& buffer, std::size_t limit = GunzipDefaultLimit);

// The same for a compressed stream that arrives in pieces (a reply read from the network), inflated into
// the kept buffer as each piece comes, so that the compressed bytes need not be kept. The buffer starts
// with the room of what it held (the last result), and grows by half as needed. finish() is true when the
// stream ended as gunzip requires, the buffer then holding exactly the plain bytes; on false it is empty
// (its memory stays). A piece after a failure is refused at once.
class GunzipStream {
 public:
  explicit GunzipStream(std::vector<std::uint8_t>& buffer, std::size_t limit = GunzipDefaultLimit);
  ~GunzipStream();
  GunzipStream(const GunzipStream&) = delete;
  GunzipStream& operator=(const GunzipStream&) = delete;
  // False once the stream is known to be bad (corrupt, over the limit, trailing bytes).
  bool feed(std::string_view piece);
  bool finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Compresses `in` as a single gzip member (level 1 fastest .. 9 smallest).
std::string gzip(std::string_view in, int level = 6);

}  // namespace tdw

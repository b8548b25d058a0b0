#include "platform/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace tdw {

namespace {

// The size the last member's trailer gives (the plain size modulo 2^32, exact for the single member
// below 4 GiB that a server sends); 0 when the input is too short to hold a trailer.
std::size_t trailerSize(std::string_view in) {
  if (in.size() < 18) return 0;
  const auto* t = reinterpret_cast<const unsigned char*>(in.data() + in.size() - 4);
  return static_cast<std::size_t>(t[0]) | static_cast<std::size_t>(t[1]) << 8 |
         static_cast<std::size_t>(t[2]) << 16 | static_cast<std::size_t>(t[3]) << 24;
}

// Inflates every member of `in` into `out` from its start, growing it as needed; `out` ends holding
// exactly the plain bytes. False on a truncated or corrupt stream, a bad check sum, trailing bytes or a
// result above `limit` (out then holds garbage).
template <class Buffer>
bool inflateInto(std::string_view in, Buffer& out, std::size_t limit) {
  if (in.empty()) return false;
  struct Stream {
    z_stream z{};
    bool open = false;
    ~Stream() {
      if (open) inflateEnd(&z);
    }
  } stream;
  z_stream& z = stream.z;
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;
  stream.open = true;
  // The trailer names the size, so one buffer normally holds the whole result; one byte more lets the
  // end of the stream be seen without a second round. A wrong or hostile trailer only costs a resize.
  // deflate packs at most about 1032 to 1, which bounds what a trailer may claim.
  std::size_t first = std::min(trailerSize(in), in.size() * 1032 + 1024);
  if (first == 0 || first >= limit) first = in.size() < (limit / 4) ? in.size() * 4 + 256 : limit;
  out.resize(std::min(limit, first + 1));
  std::size_t consumed = 0;
  std::size_t produced = 0;
  bool ok = false;
  for (;;) {
    // zlib counts in uInt: feed and drain at most 1 GiB a step.
    const std::size_t inLeft = in.size() - consumed;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + consumed));
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(inLeft, 1u << 30));
    const bool atLimit = produced == out.size() && out.size() >= limit;
    if (produced == out.size() && !atLimit) out.resize(std::min(limit, out.size() * 2));
    z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    z.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - produced, 1u << 30));
    const uInt availIn = z.avail_in;
    const uInt availOut = z.avail_out;
    const int rc = inflate(&z, Z_NO_FLUSH);
    consumed += availIn - z.avail_in;
    produced += availOut - z.avail_out;
    if (rc == Z_STREAM_END) {
      if (consumed == in.size()) {
        ok = true;
        break;
      }
      // Another member follows.
      if (inflateReset(&z) != Z_OK) break;
      continue;
    }
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR && z.avail_out == 0 && !atLimit) continue;  // needs more room
    break;                                                // truncated, corrupt or out of memory
  }
  if (ok) out.resize(produced);
  return ok;
}

}  // namespace

bool gunzip(std::string_view in, std::string& out, std::size_t limit) {
  std::string result;
  if (!inflateInto(in, result, limit)) return false;
  out.swap(result);
  return true;
}

bool gunzipInPlace(std::string_view in, std::vector<std::uint8_t>& buffer, std::size_t limit) {
  try {
    if (inflateInto(in, buffer, limit)) return true;
  } catch (const std::bad_alloc&) {
  }
  buffer.clear();
  return false;
}

std::string gzip(std::string_view in, int level) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("gzip: deflateInit2 failed");
  std::string out;
  out.resize(deflateBound(&z, static_cast<uLong>(in.size())) + 32);
  std::size_t consumed = 0;
  std::size_t produced = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    const std::size_t inLeft = in.size() - consumed;
    const uInt step = static_cast<uInt>(std::min<std::size_t>(inLeft, 1u << 30));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + consumed));
    z.avail_in = step;
    if (produced == out.size()) out.resize(out.size() * 2);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    z.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - produced, 1u << 30));
    const uInt availOut = z.avail_out;
    rc = deflate(&z, step == inLeft ? Z_FINISH : Z_NO_FLUSH);
    consumed += step - z.avail_in;
    produced += availOut - z.avail_out;
    if (rc == Z_STREAM_ERROR) {
      deflateEnd(&z);
      throw std::runtime_error("gzip: deflate failed");
    }
  }
  deflateEnd(&z);
  out.resize(produced);
  return out;
}

}  // namespace tdw

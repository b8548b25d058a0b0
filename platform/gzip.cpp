#include "platform/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace tdw {

bool gunzip(std::string_view in, std::string& out, std::size_t limit) {
  if (in.empty()) return false;
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;
  std::string result;
  result.resize(in.size() < (limit / 4) ? in.size() * 4 + 256 : limit);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  std::size_t consumed = 0;
  std::size_t produced = 0;
  bool ok = false;
  for (;;) {
    // zlib counts in uInt: feed and drain at most 1 GiB a step.
    const std::size_t inLeft = in.size() - consumed;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + consumed));
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(inLeft, 1u << 30));
    const bool atLimit = produced == result.size() && result.size() >= limit;
    if (produced == result.size() && !atLimit) result.resize(std::min(limit, result.size() * 2));
    z.next_out = reinterpret_cast<Bytef*>(result.data() + produced);
    z.avail_out = static_cast<uInt>(std::min<std::size_t>(result.size() - produced, 1u << 30));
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
  inflateEnd(&z);
  if (!ok) return false;
  result.resize(produced);
  out.swap(result);
  return true;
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

#include "platform/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <new>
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

// Inflates one or more concatenated gzip members, fed in pieces, into `out` from its start, growing it as
// needed; finish() is true when every member ended cleanly with a good check sum, nothing trails the last
// one and the result stays within `limit`, and `out` then holds exactly the plain bytes (else garbage).
template <class Buffer>
class Inflater {
 public:
  // firstSize: the room to start with (the caller's best guess at the plain size).
  Inflater(Buffer& out, std::size_t limit, std::size_t firstSize) : out_(out), limit_(limit) {
    if (inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK) {
      failed_ = true;
      return;
    }
    open_ = true;
    out_.resize(std::min(limit_, std::max<std::size_t>(firstSize, 1)));
  }
  ~Inflater() {
    if (open_) inflateEnd(&z_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  bool feed(std::string_view in) {
    if (failed_) return false;
    fed_ = fed_ || !in.empty();
    std::size_t consumed = 0;
    while (consumed < in.size()) {
      if (ended_) {
        // Another member follows.
        if (inflateReset(&z_) != Z_OK) return fail();
        ended_ = false;
      }
      const bool atLimit = produced_ == out_.size() && out_.size() >= limit_;
      if (produced_ == out_.size() && !atLimit) grow();
      // zlib counts in uInt: feed and drain at most 1 GiB a step.
      z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + consumed));
      z_.avail_in = static_cast<uInt>(std::min<std::size_t>(in.size() - consumed, 1u << 30));
      z_.next_out = reinterpret_cast<Bytef*>(out_.data() + produced_);
      z_.avail_out = static_cast<uInt>(std::min<std::size_t>(out_.size() - produced_, 1u << 30));
      const uInt availIn = z_.avail_in;
      const uInt availOut = z_.avail_out;
      const int rc = inflate(&z_, Z_NO_FLUSH);
      consumed += availIn - z_.avail_in;
      produced_ += availOut - z_.avail_out;
      if (rc == Z_STREAM_END) {
        ended_ = true;
        continue;
      }
      if (rc == Z_OK) continue;
      if (rc == Z_BUF_ERROR && z_.avail_out == 0 && !atLimit) continue;  // needs more room
      return fail();                                                   // corrupt, over the limit, out of memory
    }
    return true;
  }

  bool finish() {
    const bool ok = !failed_ && fed_ && ended_;
    if (!ok) return false;
    out_.resize(produced_);
    // Room this stream had to add beyond the result is given back; room the buffer brought is kept.
    if (grew_ && out_.capacity() - produced_ > produced_ / 8 + 65536) out_.shrink_to_fit();
    return true;
  }

 private:
  // By half again: a kept buffer that must grow takes exactly that much memory, not the container's own
  // doubling, so that what it keeps stays near the largest result.
  void grow() {
    const std::size_t want = std::min(limit_, out_.size() + out_.size() / 2 + 1024);
    if (want > out_.capacity()) {
      out_.reserve(want);
      grew_ = true;
    }
    out_.resize(want);
  }

  bool fail() {
    failed_ = true;
    return false;
  }

  Buffer& out_;
  std::size_t limit_;
  z_stream z_{};
  bool open_ = false;
  bool failed_ = false;
  bool fed_ = false;   // any input at all: an empty stream is no gzip stream
  bool ended_ = false;  // the last member fed so far has ended
  bool grew_ = false;   // the buffer took more memory than it had
  std::size_t produced_ = 0;
};

// The whole of `in` at once, with room for the size the trailer names: one buffer normally holds the
// whole result, and one byte more lets the end of the stream be seen without a second round. A wrong or
// hostile trailer only costs a resize; deflate packs at most about 1032 to 1, which bounds what a trailer
// may claim.
template <class Buffer>
bool inflateInto(std::string_view in, Buffer& out, std::size_t limit) {
  std::size_t first = std::min(trailerSize(in), in.size() * 1032 + 1024);
  if (first == 0 || first >= limit) first = in.size() < (limit / 4) ? in.size() * 4 + 256 : limit;
  Inflater<Buffer> inflater(out, limit, first + 1);
  return inflater.feed(in) && inflater.finish();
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

struct GunzipStream::Impl {
  Impl(std::vector<std::uint8_t>& buffer, std::size_t limit)
      : buffer(buffer), inflater(buffer, limit, std::max<std::size_t>(buffer.size(), kFirstRoom)) {}
  static constexpr std::size_t kFirstRoom = 64 * 1024;
  std::vector<std::uint8_t>& buffer;
  Inflater<std::vector<std::uint8_t>> inflater;
  bool failed = false;
};

GunzipStream::GunzipStream(std::vector<std::uint8_t>& buffer, std::size_t limit) {
  try {
    impl_ = std::make_unique<Impl>(buffer, limit);
  } catch (const std::bad_alloc&) {
    buffer.clear();
  }
}

GunzipStream::~GunzipStream() = default;

bool GunzipStream::feed(std::string_view piece) {
  if (!impl_ || impl_->failed) return false;
  try {
    if (impl_->inflater.feed(piece)) return true;
  } catch (const std::bad_alloc&) {
  }
  impl_->failed = true;
  return false;
}

bool GunzipStream::finish() {
  if (!impl_) return false;
  if (!impl_->failed && impl_->inflater.finish()) return true;
  impl_->failed = true;
  impl_->buffer.clear();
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

// Bounded reader of little-endian binary data (snapshots, datagrams, track blobs). Fields may sit at
// any offset; every read is checked against the end, and every overrun goes to one failure path: the
// exception ReadOverrun, thrown before anything past the end is touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tdw {

class ReadOverrun : public std::runtime_error {
 public:
  ReadOverrun(std::size_t position, std::size_t wanted, std::size_t size)
      : std::runtime_error("read of " + std::to_string(wanted) + " bytes at " + std::to_string(position) +
                           " passes the end of " + std::to_string(size) + " bytes of data") {}
};

class LEReader {
 public:
  LEReader(const void* data, std::size_t size) : data_(static_cast<const unsigned char*>(data)), size_(size) {
    if (data_ == nullptr) size_ = 0;
  }
  explicit LEReader(std::string_view bytes) : LEReader(bytes.data(), bytes.size()) {}

  std::uint8_t u8() { return static_cast<std::uint8_t>(take<1>()); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(take<2>()); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(take<4>()); }
  std::uint64_t u64() { return take<8>(); }
  std::int8_t s8() { return static_cast<std::int8_t>(u8()); }
  std::int16_t s16() { return static_cast<std::int16_t>(u16()); }
  std::int32_t s32() { return static_cast<std::int32_t>(u32()); }
  std::int64_t s64() { return static_cast<std::int64_t>(u64()); }
  float f32() {
    const std::uint32_t bits = u32();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  double f64() {
    const std::uint64_t bits = u64();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }

  // The next n bytes (a view into the data).
  std::string_view bytes(std::size_t n) {
    need(n);
    const std::string_view v(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return v;
  }

  // A NUL-terminated text: the bytes up to the next NUL, which is consumed too. A text whose NUL is
  // missing before the end is an overrun.
  std::string_view cstr() {
    const void* nul = pos_ < size_ ? std::memchr(data_ + pos_, 0, size_ - pos_) : nullptr;
    if (nul == nullptr) throw ReadOverrun(pos_, remaining() + 1, size_);
    const std::size_t len = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - (data_ + pos_));
    const std::string_view v(reinterpret_cast<const char*>(data_ + pos_), len);
    pos_ += len + 1;
    return v;
  }

  // A text field of fixed width: consumes `width` bytes, gives those before the first NUL.
  std::string_view fixedStr(std::size_t width) {
    std::string_view v = bytes(width);
    const std::size_t nul = v.find('\0');
    return nul == std::string_view::npos ? v : v.substr(0, nul);
  }

  void skip(std::size_t n) {
    need(n);
    pos_ += n;
  }
  void seek(std::size_t position) {
    if (position > size_) throw ReadOverrun(position, 0, size_);
    pos_ = position;
  }

  std::size_t pos() const { return pos_; }
  std::size_t size() const { return size_; }
  std::size_t remaining() const { return size_ - pos_; }
  bool atEnd() const { return pos_ == size_; }

 private:
  void need(std::size_t n) const {
    if (n > size_ - pos_) throw ReadOverrun(pos_, n, size_);
  }
  template <std::size_t N>
  std::uint64_t take() {
    need(N);
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < N; ++i) v |= std::uint64_t{data_[pos_ + i]} << (8 * i);
    pos_ += N;
    return v;
  }

  const unsigned char* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace tdw

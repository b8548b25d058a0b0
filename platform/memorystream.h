// An in-memory byte stream with a read/write position: the program's stand-in for a growable memory stream.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tdw {

class MemoryStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  const std::uint8_t* data() const { return bytes_.data(); }
  std::uint8_t* data() { return bytes_.data(); }
  std::int64_t size() const { return static_cast<std::int64_t>(bytes_.size()); }
  std::string_view view() const {
    return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
  }
  std::vector<std::uint8_t>& bytes() { return bytes_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  std::int64_t position() const { return pos_; }
  // Moves the position; it is clamped to [0, size].
  void seek(std::int64_t pos);
  void rewind() { pos_ = 0; }

  // Copies up to n bytes from the position on; returns the number copied.
  std::int64_t read(void* dst, std::int64_t n);
  // Writes n bytes at the position (overwriting, then growing) and moves the position past them.
  void write(const void* src, std::int64_t n);
  void clear() {
    bytes_.clear();
    pos_ = 0;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::int64_t pos_ = 0;
};

}  // namespace tdw

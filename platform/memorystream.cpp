#include "platform/memorystream.h"

#include <algorithm>
#include <cstring>

namespace tdw {

void MemoryStream::seek(std::int64_t pos) { pos_ = std::clamp<std::int64_t>(pos, 0, size()); }

std::int64_t MemoryStream::read(void* dst, std::int64_t n) {
  if (n <= 0 || pos_ >= size()) return 0;
  const std::int64_t count = std::min(n, size() - pos_);
  std::memcpy(dst, bytes_.data() + pos_, static_cast<std::size_t>(count));
  pos_ += count;
  return count;
}

void MemoryStream::write(const void* src, std::int64_t n) {
  if (n <= 0) return;
  const auto end = static_cast<std::size_t>(pos_ + n);
  if (end > bytes_.size()) bytes_.resize(end);
  std::memcpy(bytes_.data() + pos_, src, static_cast<std::size_t>(n));
  pos_ += n;
}

}  // namespace tdw

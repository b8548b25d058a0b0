#include "core/vesseltexts.h"

#include "platform/codepage.h"

#include <cstring>
#include <string>

QString VesselTexts::Text(Field field) const { return tdw::cp1252ToQString(Bytes(field)); }

void VesselTexts::assignPacked(std::string_view packed) {
  // A block on the heap is freed last: the bytes may be its own.
  char* old = size_ == kOnHeap ? const_cast<char*>(heap().data()) : nullptr;
  if (packed.size() <= kInlineBytes) {
    std::memmove(inline_, packed.data(), packed.size());
    std::memset(inline_ + packed.size(), 0, kInlineBytes - packed.size());
    size_ = static_cast<std::uint8_t>(packed.size());
  } else {
    char* bytes = new char[packed.size()];
    std::memcpy(bytes, packed.data(), packed.size());
    setHeap(bytes, static_cast<std::uint32_t>(packed.size()));
  }
  delete[] old;
}

void VesselTexts::release() {
  if (size_ != kOnHeap) return;
  delete[] heap().data();
  std::memset(inline_, 0, kInlineBytes);
  size_ = kCount;
}

void VesselTexts::take(VesselTexts& other) noexcept {
  std::memcpy(static_cast<void*>(this), &other, sizeof(VesselTexts));
  if (other.size_ == kOnHeap) {
    other.size_ = kCount;
    std::memset(other.inline_, 0, kInlineBytes);
  }
}

void VesselTexts::SetBytes(Field field, std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  std::string_view parts[kCount];
  std::string_view rest = packed();
  for (std::string_view& part : parts) {
    const std::size_t nul = rest.find('\0');
    part = rest.substr(0, nul);
    rest.remove_prefix(nul == std::string_view::npos ? rest.size() : nul + 1);
  }
  parts[field] = bytes;
  std::string joined;
  joined.reserve(parts[0].size() + parts[1].size() + parts[2].size() + parts[3].size() + kCount);
  for (const std::string_view part : parts) {
    joined.append(part);
    joined.push_back('\0');
  }
  assignPacked(joined);
}

void VesselTexts::SetText(Field field, const QString& text) { SetBytes(field, tdw::qstringToCp1252(text)); }

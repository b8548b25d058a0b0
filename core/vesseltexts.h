// The four texts of a vessel (name, call sign, destination, port code) as the server sends them:
// Windows-1252 bytes, each ended by a NUL, in one cache line of the vessel. Texts too long for it
// go whole into a block of their own, so nothing is ever cut. Copying a record's texts copies bytes;
// a QString is made only when a reader asks for one.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

class VesselTexts {
 public:
  enum Field : std::uint8_t { Name = 0, CallSign = 1, Destination = 2, DestPort = 3 };
  static constexpr int kCount = 4;
  // Bytes of the four texts with their NULs that fit in the line; the last byte tells where they are.
  static constexpr std::size_t kInlineBytes = 63;

  VesselTexts() = default;
  ~VesselTexts() { release(); }
  VesselTexts(const VesselTexts& other) { assignPacked(other.packed()); }
  VesselTexts& operator=(const VesselTexts& other) {
    if (this != &other) assignPacked(other.packed());
    return *this;
  }
  VesselTexts(VesselTexts&& other) noexcept { take(other); }
  VesselTexts& operator=(VesselTexts&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }

  // One text's bytes (without its NUL).
  std::string_view Bytes(Field field) const {
    std::string_view rest = packed();
    for (int f = 0; f < field; ++f) rest.remove_prefix(rest.find('\0') + 1);
    return rest.substr(0, rest.find('\0'));
  }
  // The name's bytes: the first text, read without a walk past the others.
  std::string_view NameBytes() const {
    const std::string_view all = packed();
    return all.substr(0, all.find('\0'));
  }
  // One text as a QString.
  QString Text(Field field) const;

  // The four texts as the snapshot decoder leaves them in a record: four texts, each ended by a NUL.
  void SetPacked(std::string_view packed) { assignPacked(packed); }
  // One text from bytes (cut at a NUL, which no text can hold) or from a QString (in Windows-1252: a
  // character the code page cannot hold becomes "?").
  void SetBytes(Field field, std::string_view bytes);
  void SetText(Field field, const QString& text);

  // All four with their NULs, as stored.
  std::string_view packed() const {
    if (size_ == kOnHeap) return heap();
    return std::string_view(inline_, size_);
  }
  // The bytes of the texts held outside the vessel (0 when they fit in the line).
  std::size_t HeapBytes() const { return size_ == kOnHeap ? heap().size() : 0; }

  friend bool operator==(const VesselTexts& a, const VesselTexts& b) { return a.packed() == b.packed(); }

 private:
  static constexpr std::uint8_t kOnHeap = 0xFF;
  void assignPacked(std::string_view packed);
  void release();
  void take(VesselTexts& other) noexcept;

  // Texts on the heap: the block's address and size in the first bytes of inline_.
  std::string_view heap() const {
    const char* bytes = nullptr;
    std::uint32_t size = 0;
    std::memcpy(&bytes, inline_, sizeof bytes);
    std::memcpy(&size, inline_ + sizeof bytes, sizeof size);
    return std::string_view(bytes, size);
  }
  void setHeap(char* bytes, std::uint32_t size) {
    std::memcpy(inline_, &bytes, sizeof bytes);
    std::memcpy(inline_ + sizeof bytes, &size, sizeof size);
    size_ = kOnHeap;
  }

  // Four texts, each ended by a NUL; zeros after the last (a fresh line reads as four empty texts).
  alignas(8) char inline_[kInlineBytes] = {};
  std::uint8_t size_ = kCount;  // bytes used in inline_, or kOnHeap
};
static_assert(sizeof(VesselTexts) == 64, "a vessel's texts fill one cache line");

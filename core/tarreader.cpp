#include "core/tarreader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

namespace tdw {
namespace {

constexpr std::int64_t kRecord = 512;

// Octal numbers as tar writes them (leading blanks or NULs, digits, then a blank or NUL), or the base-256 form
// (high bit of the first byte set) that GNU tar uses for large values. Negative base-256 values are refused.
std::optional<std::int64_t> parseNumber(const std::uint8_t* field, std::size_t len) {
  if (len == 0) return std::nullopt;
  if (field[0] & 0x80) {
    if (field[0] != 0x80) return std::nullopt;
    std::uint64_t v = 0;
    for (std::size_t i = 1; i < len; ++i) {
      if (v > (std::numeric_limits<std::uint64_t>::max() >> 8)) return std::nullopt;
      v = (v << 8) | field[i];
    }
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  std::size_t i = 0;
  while (i < len && (field[i] == ' ' || field[i] == 0)) ++i;
  std::int64_t v = 0;
  bool any = false;
  for (; i < len && field[i] >= '0' && field[i] <= '7'; ++i) {
    if (v > (std::numeric_limits<std::int64_t>::max() >> 3)) return std::nullopt;
    v = (v << 3) | (field[i] - '0');
    any = true;
  }
  for (; i < len; ++i) {
    if (field[i] != ' ' && field[i] != 0) return std::nullopt;
  }
  if (!any) return 0;
  return v;
}

std::string fieldText(const std::uint8_t* field, std::size_t len) {
  const auto* end = static_cast<const std::uint8_t*>(std::memchr(field, 0, len));
  return std::string(reinterpret_cast<const char*>(field),
                     end ? static_cast<std::size_t>(end - field) : len);
}

bool isZeroRecord(const std::uint8_t* h) {
  return std::all_of(h, h + kRecord, [](std::uint8_t b) { return b == 0; });
}

// The checksum counts the checksum field as eight blanks; old writers summed signed bytes, so accept both sums.
bool checksumOk(const std::uint8_t* h) {
  const auto stored = parseNumber(h + 148, 8);
  if (!stored) return false;
  std::int64_t unsignedSum = 0;
  std::int64_t signedSum = 0;
  for (std::int64_t i = 0; i < kRecord; ++i) {
    const std::uint8_t b = (i >= 148 && i < 156) ? std::uint8_t(' ') : h[i];
    unsignedSum += b;
    signedSum += static_cast<std::int8_t>(b);
  }
  return *stored == unsignedSum || *stored == signedSum;
}

struct PaxValues {
  std::optional<std::string> path;
  std::optional<std::int64_t> size;
};

// Extended header records: "<length> <key>=<value>\n", the length counting the whole record.
void parsePax(std::string_view body, PaxValues& out) {
  while (!body.empty()) {
    std::size_t len = 0;
    const auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), len);
    if (ec != std::errc() || len == 0 || len > body.size()) return;
    const std::size_t digits = static_cast<std::size_t>(p - body.data());
    if (digits + 2 > len || body[digits] != ' ' || body[len - 1] != '\n') return;
    const std::string_view record = body.substr(digits + 1, len - digits - 2);
    body.remove_prefix(len);
    const auto eq = record.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = record.substr(0, eq);
    const std::string_view value = record.substr(eq + 1);
    if (key == "path") {
      out.path = std::string(value);
    } else if (key == "size") {
      std::int64_t v = 0;
      const auto [q, ec2] = std::from_chars(value.data(), value.data() + value.size(), v);
      if (ec2 == std::errc() && q == value.data() + value.size() && v >= 0) out.size = v;
    }
  }
}

}  // namespace

TarWalkEnd TTarReader::Walk(const std::function<void(const TarHeaderInfo&)>& visit) const {
  std::optional<std::string> longName;
  PaxValues pax;
  std::int64_t pos = 0;
  while (size_ - pos >= kRecord) {
    const std::uint8_t* h = data_ + pos;
    if (isZeroRecord(h)) return TarWalkEnd::EndMarker;
    if (!checksumOk(h)) return TarWalkEnd::Damaged;
    const auto headerSize = parseNumber(h + 124, 12);
    if (!headerSize) return TarWalkEnd::Damaged;
    const char type = static_cast<char>(h[156]);
    const bool meta = type == 'L' || type == 'K' || type == 'x' || type == 'g';
    const std::int64_t size = (!meta && pax.size) ? *pax.size : *headerSize;
    const std::int64_t dataPos = pos + kRecord;
    if (size > size_ - dataPos) return TarWalkEnd::Damaged;  // truncated entry: the archive ends here
    const std::int64_t padded = (size + kRecord - 1) / kRecord * kRecord;
    const std::string_view body(reinterpret_cast<const char*>(data_ + dataPos), static_cast<std::size_t>(size));

    if (type == 'L') {
      longName = fieldText(data_ + dataPos, static_cast<std::size_t>(size));
    } else if (type == 'x') {
      parsePax(body, pax);
    } else if (!meta) {
      TarHeaderInfo info;
      if (longName) {
        info.name = *longName;
      } else if (pax.path) {
        info.name = *pax.path;
      } else {
        info.name = fieldText(h, 100);
        const bool posixUstar = std::memcmp(h + 257, "ustar\0", 6) == 0;
        if (posixUstar) {
          const std::string prefix = fieldText(h + 345, 155);
          if (!prefix.empty()) info.name = prefix + "/" + info.name;
        }
      }
      info.type = type;
      info.position = pos;
      info.size = size;
      const bool dirName = !info.name.empty() && info.name.back() == '/';
      info.regular = (type == '0' || type == '\0' || type == '7') && !dirName && !info.name.empty();
      visit(info);
      longName.reset();
      pax = PaxValues{};
    }
    // The last entry's padding is missing: its data is whole, and nothing follows it.
    if (padded > size_ - dataPos) return TarWalkEnd::EndOfData;
    pos = dataPos + padded;
  }
  // Less than a record left over is a cut-off header.
  return pos == size_ ? TarWalkEnd::EndOfData : TarWalkEnd::Damaged;
}

bool TTarReader::SeekToHeader(std::int64_t position) {
  cursor_ = 0;
  left_ = 0;
  if (position < 0 || position > size_ - kRecord) return false;
  const std::uint8_t* h = data_ + position;
  if (isZeroRecord(h) || !checksumOk(h)) return false;
  const auto headerSize = parseNumber(h + 124, 12);
  if (!headerSize) return false;
  cursor_ = position + kRecord;
  // A pax header may have given a larger size than the header field holds; callers pass the size they indexed
  // to Read, and the rest of the buffer bounds it.
  left_ = size_ - cursor_;
  return true;
}

std::int64_t TTarReader::Read(void* dst, std::int64_t n) {
  const std::int64_t count = std::clamp<std::int64_t>(n, 0, left_);
  if (count == 0) return 0;
  std::memcpy(dst, data_ + cursor_, static_cast<std::size_t>(count));
  cursor_ += count;
  left_ -= count;
  return count;
}

}  // namespace tdw

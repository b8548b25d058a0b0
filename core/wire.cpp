#include "core/wire.h"

#include <algorithm>

namespace tdw::wire {

std::uint8_t DeriveFeedKeyByte(std::string_view userKey) {
  std::uint32_t h = 0x811C9DC5u;
  for (unsigned char c : userKey) {
    h ^= c;
    h *= 0x01000193u;
  }
  const std::uint8_t b = static_cast<std::uint8_t>(h ^ (h >> 8) ^ (h >> 16) ^ (h >> 24));
  return b != 0 ? b : build::FeedKeyFallback;
}

void XorBytes(void* data, std::size_t size, std::uint8_t key) {
  auto* p = static_cast<std::uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i) p[i] ^= key;
}

namespace {
void putS32(std::uint8_t* p, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}
}  // namespace

void WriteSubscribeBounds(std::vector<std::uint8_t>& packet, const LiveBounds& b) {
  if (packet.size() < UdpSubscribeHeaderSize) packet.resize(UdpSubscribeHeaderSize);
  putS32(&packet[1], b.north);
  putS32(&packet[5], b.south);
  putS32(&packet[9], b.east);
  putS32(&packet[13], b.west);
}

std::vector<std::uint8_t> UdpSubscribePacket(const LiveBounds& bounds, std::string_view name) {
  std::vector<std::uint8_t> p(UdpSubscribeHeaderSize + name.size());
  p[0] = UdpSubscribe;
  WriteSubscribeBounds(p, bounds);
  for (std::size_t i = 0; i < name.size(); ++i) p[UdpSubscribeHeaderSize + i] = static_cast<std::uint8_t>(name[i]);
  return p;
}

std::vector<std::uint8_t> UdpControlPacket(std::uint8_t type, std::string_view name) {
  std::vector<std::uint8_t> p(1 + name.size());
  p[0] = type;
  for (std::size_t i = 0; i < name.size(); ++i) p[1 + i] = static_cast<std::uint8_t>(name[i]);
  return p;
}

std::array<std::uint8_t, UdpPositionSize> EncodeUdpPosition(const UdpPosition& p) {
  std::array<std::uint8_t, UdpPositionSize> d{};
  d[0] = UdpPositionType;
  putS32(&d[1], static_cast<std::int32_t>(p.mmsi));
  putS32(&d[5], p.lat);
  putS32(&d[9], p.lon);
  const auto sp = static_cast<std::uint16_t>(p.speed);
  const auto co = static_cast<std::uint16_t>(p.course);
  d[13] = static_cast<std::uint8_t>(sp);
  d[14] = static_cast<std::uint8_t>(sp >> 8);
  d[15] = static_cast<std::uint8_t>(co);
  d[16] = static_cast<std::uint8_t>(co >> 8);
  d[17] = static_cast<std::uint8_t>(p.heading);
  d[18] = static_cast<std::uint8_t>(p.heading >> 8);
  d[19] = p.navStatus;
  d[20] = static_cast<std::uint8_t>(p.rot);
  std::uint8_t check = 0;
  for (std::size_t i = 1; i <= 20; ++i) check ^= d[i];
  d[21] = check;
  XorBytes(d.data(), d.size(), ReplyByte);
  return d;
}

namespace {
void putBE32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(static_cast<std::uint8_t>(v >> shift));
}
void putBE16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(static_cast<std::uint8_t>(v >> 8));
  out += static_cast<char>(static_cast<std::uint8_t>(v));
}
std::uint32_t getBE32(const unsigned char* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}
std::uint16_t getBE16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
}  // namespace

std::string EncodeTrackBlob(const std::vector<TrackRecord>& records) {
  std::string out;
  out.reserve(4 + records.size() * TrackRecordSize);
  const auto bytes = static_cast<std::uint32_t>(records.size() * TrackRecordSize);
  for (int i = 0; i < 4; ++i) out += static_cast<char>(static_cast<std::uint8_t>(bytes >> (8 * i)));
  for (const auto& r : records) {
    putBE32(out, r.time);
    putBE32(out, static_cast<std::uint32_t>(r.lon) ^ TrackCoordMask);
    putBE32(out, static_cast<std::uint32_t>(r.lat) ^ TrackCoordMask);
    putBE16(out, static_cast<std::uint16_t>(r.course ^ TrackMotionMask));
    putBE16(out, static_cast<std::uint16_t>(r.speed ^ TrackMotionMask));
  }
  return out;
}

std::vector<TrackRecord> DecodeTrackBlob(std::string_view blob) {
  std::vector<TrackRecord> records;
  if (blob.size() < 4) return records;
  const auto* p = reinterpret_cast<const unsigned char*>(blob.data());
  const std::uint32_t count =
      (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24) /
      TrackRecordSize;
  const std::size_t present = std::min<std::size_t>(count, (blob.size() - 4) / TrackRecordSize);
  records.reserve(present);
  for (std::size_t k = 0; k < present; ++k) {
    const unsigned char* r = p + 4 + k * TrackRecordSize;
    TrackRecord t;
    t.time = getBE32(r);
    t.lon = static_cast<std::int32_t>(getBE32(r + 4) ^ TrackCoordMask);
    t.lat = static_cast<std::int32_t>(getBE32(r + 8) ^ TrackCoordMask);
    t.course = static_cast<std::uint16_t>(getBE16(r + 12) ^ TrackMotionMask);
    t.speed = static_cast<std::uint16_t>(getBE16(r + 14) ^ TrackMotionMask);
    records.push_back(t);
  }
  return records;
}

}  // namespace tdw::wire

// Wire constants and byte layouts that the viewer and the stand-in data server share: script paths,
// scrambling bytes and the live-position datagrams.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tdw_build_settings.h"

namespace tdw::wire {

inline constexpr const char* SnapshotScript = "/cgi-bin/dynamic617.cgi";
inline constexpr const char* InfoScript = "/info617.php";

// Byte that unscrambles information-script replies and live datagrams.
inline constexpr std::uint8_t ReplyByte = build::ReplyByte;

// The byte that unscrambles snapshots, derived from the client key: a multiplicative hash of its bytes;
// the fallback of the build settings when that gives zero.
std::uint8_t DeriveFeedKeyByte(std::string_view userKey);

// XORs every byte with `key` (scrambling and unscrambling are the same operation).
void XorBytes(void* data, std::size_t size, std::uint8_t key);
inline void XorBytes(std::string& s, std::uint8_t key) { XorBytes(s.data(), s.size(), key); }

// Live positions -----------------------------------------------------------------------------------

inline constexpr std::uint8_t UdpSubscribe = 1;
inline constexpr std::uint8_t UdpStop = 2;
inline constexpr std::uint8_t UdpKeepAlive = 3;
inline constexpr std::uint8_t UdpPositionType = 1;
inline constexpr std::size_t UdpPositionSize = 22;
inline constexpr std::size_t UdpSubscribeHeaderSize = 17;
// Receive buffer of the viewer: larger than any valid datagram so that longer ones are seen and refused.
inline constexpr std::size_t UdpReceiveBufferSize = 150;

// View edges in 1/600000 degree, as the subscribe datagram carries them.
struct LiveBounds {
  std::int32_t north = 0, south = 0, east = 0, west = 0;
  friend bool operator==(const LiveBounds&, const LiveBounds&) = default;
};

// Subscribe datagram: type 1, north, south, east, west (signed 32-bit little-endian), then the account
// name as 8-bit characters without a terminator.
std::vector<std::uint8_t> UdpSubscribePacket(const LiveBounds& bounds, std::string_view userName8bit);
// Writes the four edges into bytes 1 to 16 of a subscribe datagram (of at least 17 bytes).
void WriteSubscribeBounds(std::vector<std::uint8_t>& packet, const LiveBounds& bounds);
// Control datagram: the type (2 stop, 3 keep-alive), then the account name.
std::vector<std::uint8_t> UdpControlPacket(std::uint8_t type, std::string_view userName8bit);

// One position as the server sends it (before scrambling).
struct UdpPosition {
  std::uint32_t mmsi = 0;
  std::int32_t lat = 0;  // 1/600000 degree
  std::int32_t lon = 0;
  std::int16_t speed = 0;   // 0.1 knot
  std::int16_t course = 0;  // 0.1 degree
  std::uint16_t heading = 511;
  std::uint8_t navStatus = 15;
  std::int8_t rot = -128;  // AIS encoding
};

// The 22-byte position datagram, check byte included, scrambled with ReplyByte.
std::array<std::uint8_t, UdpPositionSize> EncodeUdpPosition(const UdpPosition& p);

// Tracks ------------------------------------------------------------------------------------------

// The reply of a track request: an unsigned 32-bit little-endian byte count of the records (16 bytes
// each), then the records oldest first. A record is big-endian: time (Unix seconds), longitude and
// latitude (signed, 1/600000 degree, XORed with TrackCoordMask), course (0.1 degree) and speed
// (0.1 knot), both XORed with TrackMotionMask.
inline constexpr std::uint32_t TrackCoordMask = build::TrackCoordMask;
inline constexpr std::uint16_t TrackMotionMask = build::TrackMotionMask;
inline constexpr std::size_t TrackRecordSize = 16;

struct TrackRecord {
  std::uint32_t time = 0;
  std::int32_t lon = 0;  // 1/600000 degree
  std::int32_t lat = 0;
  std::uint16_t course = 3600;  // 0.1 degree; 3600 or more: not available
  std::uint16_t speed = 1023;   // 0.1 knot; 1023 or more: not available
  friend bool operator==(const TrackRecord&, const TrackRecord&) = default;
};

std::string EncodeTrackBlob(const std::vector<TrackRecord>& records);
// The records the count announces, as far as whole records are present, unmasked; empty when the blob is
// shorter than its count field. Whether a record's position is valid is left to the caller.
std::vector<TrackRecord> DecodeTrackBlob(std::string_view blob);

}  // namespace tdw::wire

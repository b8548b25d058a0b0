/*
 * Builds a snapshot payload in one string. The constructor writes the parameter and message texts,
 * and records then follow in three sections: positions, full records and AtoNs. Each section
 * starts with a 4-byte count that is reserved as zero and patched when the next section begins or
 * when finish() runs. A begin call first writes any earlier section that was skipped, so the three
 * counts always appear in order even when sections are empty. WriteSimulationSnapshot sorts the
 * fleet into position and full lists and drives the writer in that order.
 */
#include "dataserver/snapshotwriter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tdw {

SnapshotWriter::SnapshotWriter(std::string_view parameters, std::string_view message) {
  // Each text is cut at 4095 bytes or at its first NUL, then written with a terminating NUL.
  text(parameters, 4095);
  text(message, 4095);
}

std::string SnapshotWriter::Parameters(int rateSeconds, std::uint32_t serverTime) {
  return "RATE(" + std::to_string(rateSeconds) + ")RATE TS(" + std::to_string(serverTime) + ")TS";
}

std::string SnapshotWriter::ErrorReply(std::string_view parameters, std::string_view message, std::int32_t code) {
  SnapshotWriter w(parameters, message);
  // A count of -1 stands where the position count would be, and the error code follows. No section
  // is opened, so nothing is patched later.
  w.u32(static_cast<std::uint32_t>(-1));
  w.u32(static_cast<std::uint32_t>(code));
  return std::move(w.out_);
}

void SnapshotWriter::u16(std::uint16_t v) {
  // Little-endian: the low byte goes first.
  out_ += static_cast<char>(v & 0xFF);
  out_ += static_cast<char>(v >> 8);
}

void SnapshotWriter::u32(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out_ += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void SnapshotWriter::text(std::string_view s, std::size_t max) {
  // find returns npos when there is no NUL, so the cut falls at max. For example, "ABC\0D" with
  // max 255 writes "ABC" and one NUL.
  s = s.substr(0, std::min(max, s.find('\0')));
  out_.append(s.data(), s.size());
  out_ += '\0';
}

void SnapshotWriter::closeSection() {
  // On the first call there is no open count yet. Later calls patch the open section's reserved
  // slot, then reserve four zero bytes for the new section.
  if (countAt_ != std::string::npos) {
    const auto c = static_cast<std::uint32_t>(count_);
    for (int i = 0; i < 4; ++i) out_[countAt_ + i] = static_cast<char>((c >> (8 * i)) & 0xFF);
  }
  countAt_ = out_.size();
  count_ = 0;
  u32(0);
}

void SnapshotWriter::beginPositions() {
  closeSection();
  section_ = 1;
}
void SnapshotWriter::beginFull() {
  // Calling beginFull without beginPositions still writes an empty positions count first, keeping
  // the sections in order.
  if (section_ < 1) beginPositions();
  closeSection();
  section_ = 2;
}
void SnapshotWriter::beginAtons() {
  if (section_ < 2) beginFull();
  closeSection();
  section_ = 3;
}

std::string SnapshotWriter::finish() {
  // The last count is patched here rather than in closeSection, because no further slot may be
  // reserved. finish() with no begin call writes three empty sections.
  if (section_ < 3) beginAtons();
  const auto c = static_cast<std::uint32_t>(count_);
  for (int i = 0; i < 4; ++i) out_[countAt_ + i] = static_cast<char>((c >> (8 * i)) & 0xFF);
  countAt_ = std::string::npos;
  section_ = 4;
  // out_ is moved out, so the writer holds no payload afterwards.
  return std::move(out_);
}

void SnapshotWriter::position(const SimVessel& v, std::uint32_t now) {
  std::uint32_t age = AgeMinutes(v.reportTime, now);
  // Bits 0-29 hold the MMSI, bit 30 the satellite flag and bit 31 the age unit.
  std::uint32_t word = v.mmsi & 0x3FFFFFFFu;
  if (v.satellite) word |= 1u << 30;
  std::uint8_t ageByte;
  // An age of 300 minutes becomes 60 with bit 31 set. Ages beyond 1275 minutes stay at 255.
  if (age > 255) {
    word |= 1u << 31;  // the age counts 5-minute units
    ageByte = static_cast<std::uint8_t>(std::min<std::uint32_t>(age / 5, 255));
  } else {
    ageByte = static_cast<std::uint8_t>(age);
  }
  u32(word);
  u8(ageByte);
  // Speed is stored in tenths of a knot in 12 bits above the 4-bit nav status. For example, 12.3
  // kn gives 123, so the word is (123 << 4) | status. Speeds above 409.5 kn are clamped.
  const auto speed = static_cast<std::uint16_t>(std::clamp(std::lround(v.speed * 10), 0L, 4095L));
  u16(static_cast<std::uint16_t>((v.navStatus & 15) | (speed << 4)));
  // Vessel positions go longitude first; AtoN records go latitude first.
  u32(static_cast<std::uint32_t>(WireDegrees(v.lon)));
  u32(static_cast<std::uint32_t>(WireDegrees(v.lat)));
  // Course is truncated to whole degrees in 9 bits. Heading is stored in 4-degree steps in 7 bits:
  // 90 becomes 22, and 511 or anything at or above 360 becomes 127.
  const auto course = static_cast<std::uint16_t>(std::clamp(static_cast<long>(v.course), 0L, 511L));
  const std::uint16_t heading = v.heading >= 360 ? 127 : static_cast<std::uint16_t>(v.heading / 4);
  u16(static_cast<std::uint16_t>((course << 7) | (heading & 0x7F)));
  u8(static_cast<std::uint8_t>(v.rot));
}

void SnapshotWriter::addPosition(const SimVessel& v, std::uint32_t now) {
  position(v, now);
  ++count_;
}

void SnapshotWriter::addFull(const SimVessel& v, std::uint32_t now) {
  position(v, now);
  u32(v.imo);
  u8(v.shipType);
  // Each half is 10 bits of length and 6 bits of width. Higher bits are masked off.
  u16(static_cast<std::uint16_t>(((v.dimA & 0x3FF) << 6) | (v.dimC & 0x3F)));
  u16(static_cast<std::uint16_t>(((v.dimB & 0x3FF) << 6) | (v.dimD & 0x3F)));
  // The low byte holds the draught and the upper 24 bits the ETA.
  u32((v.draught & 0xFFu) | ((v.eta & 0xFFFFFFu) << 8));
  text(v.name, 20);
  text(v.callSign, 7);
  text(v.destination, 20);
  text(v.destPort, 10);
  ++count_;
}

void SnapshotWriter::addAton(const SimAton& a, std::uint32_t now) {
  u32(a.mmsi);
  u8(static_cast<std::uint8_t>(std::min<std::uint32_t>(AgeMinutes(a.reportTime, now), 255)));
  u32(static_cast<std::uint32_t>(WireDegrees(a.lat)));
  u32(static_cast<std::uint32_t>(WireDegrees(a.lon)));
  // Bit 0 stays zero. Bit 1 carries bit 4 of the 5-bit AtoN type, and its low 4 bits go in the
  // next byte.
  u32((std::uint32_t(a.dimA & 0x1FF) << 23) | (std::uint32_t(a.dimB & 0x1FF) << 14) |
      (std::uint32_t(a.dimC & 0x3F) << 8) | (std::uint32_t(a.dimD & 0x3F) << 2) |
      (std::uint32_t((a.atonType >> 4) & 1) << 1));
  u8(static_cast<std::uint8_t>(((a.atonType & 15) << 4) | (a.epfd & 15)));
  text(a.name, 60);  // longer than the viewer keeps: it cuts the name itself
  ++count_;
}

std::string WriteSimulationSnapshot(const Simulation& sim, std::uint32_t lastUpdate, std::uint32_t staticUpdate,
                                    std::uint32_t satDelayHours, int rateSeconds, std::string_view message) {
  const std::uint32_t t = sim.time();
  SnapshotWriter w(SnapshotWriter::Parameters(rateSeconds, t), message);
  const std::uint32_t maxAge = satDelayHours * 60;
  std::vector<const SimVessel*> full, positions;
  for (const auto& v : sim.vessels()) {
    // With a delay of 0 hours only vessels reported within the current minute pass.
    if (AgeMinutes(v.reportTime, t) > maxAge) continue;
    // A SART never gets a full record. A vessel whose static data changed goes to the full list
    // even if its position is old, and a lastUpdate of 0 sends every other position.
    if (!v.sart && (staticUpdate == 0 || v.staticTime > staticUpdate))
      full.push_back(&v);
    else if (lastUpdate == 0 || v.reportTime > lastUpdate)
      positions.push_back(&v);
  }
  w.beginPositions();
  for (const auto* v : positions) w.addPosition(*v, t);
  w.beginFull();
  for (const auto* v : full) w.addFull(*v, t);
  w.beginAtons();
  for (const auto& a : sim.atons()) w.addAton(a, t);
  return w.finish();
}

}  // namespace tdw

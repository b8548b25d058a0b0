// Encodes snapshot payloads as the viewer's parser reads them: parameter text, server message, then the
// position, full and AtoN records (little-endian, texts NUL-terminated), or an error reply.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "dataserver/simulation.h"

namespace tdw {

class SnapshotWriter {
 public:
  SnapshotWriter(std::string_view parameters, std::string_view message);

  // Records are written in sections: all positions, then all full records, then all AtoNs. Each begin...()
  // writes the count of its section; the count is patched when the section is closed by the next begin or
  // by finish().
  void beginPositions();
  void addPosition(const SimVessel& v, std::uint32_t now);
  void beginFull();
  void addFull(const SimVessel& v, std::uint32_t now);
  void beginAtons();
  void addAton(const SimAton& a, std::uint32_t now);
  std::string finish();

  // A reply that carries only an error code (a negative position count, then the code).
  static std::string ErrorReply(std::string_view parameters, std::string_view message, std::int32_t code);

  // The texts of the parameter line: "RATE(n)RATE TS(t)TS".
  static std::string Parameters(int rateSeconds, std::uint32_t serverTime);

 private:
  void closeSection();
  void u8(std::uint8_t v) { out_ += static_cast<char>(v); }
  void u16(std::uint16_t v);
  void u32(std::uint32_t v);
  void text(std::string_view s, std::size_t max = 255);
  void position(const SimVessel& v, std::uint32_t now);

  std::string out_;
  std::size_t countAt_ = std::string::npos;
  std::int32_t count_ = 0;
  int section_ = 0;
};

// The snapshot the server sends at the simulation's time for a request with these lastupdate and
// staticupdate times (0: everything) and satellite delay in hours: full records of the vessels whose
// particulars changed since staticUpdate, positions of the others reported since lastUpdate, every AtoN;
// vessels whose last report is older than the delay are left out.
std::string WriteSimulationSnapshot(const Simulation& sim, std::uint32_t lastUpdate, std::uint32_t staticUpdate,
                                    std::uint32_t satDelayHours, int rateSeconds, std::string_view message);

// Positions in the 1/600000-degree integers of the wire, truncated toward zero.
inline std::int32_t WireDegrees(double deg) { return static_cast<std::int32_t>(deg * 600000.0); }

}  // namespace tdw

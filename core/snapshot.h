// The snapshot parser's public pieces beside the members of CVessels (core/vessels.h): the decoded batch
// that travels from the snapshot thread to the UI thread, the feed parameters, the server message and the
// rate-of-turn decoding shared with the live datagrams.
//
// How a snapshot goes in: CVessels::LoadSnapshot runs on the snapshot thread. It reads the two texts, sends
// code 9 (error code or -1) and code 10 (the parameter text, payload std::string) through the message hub
// and waits for both, decodes every record into a SnapshotBatch, then sends NotifyMergeSnapshot with the
// batch; the UI thread's handler merges it with CVessels::MergeSnapshot. HandleSnapshotMessage does the UI
// side of codes 10 and NotifyMergeSnapshot for any hub handler.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/globals.h"
#include "core/vessels.h"

namespace tdw {
struct HubMessage;
}

// Hub codes of the snapshot parser.
inline constexpr int NotifyServerError = 9;       // value: error code, -1 = none
inline constexpr int NotifyFeedParameters = 10;   // payload: std::string, the parameter text
inline constexpr int NotifyMergeSnapshot = 12;    // payload: std::shared_ptr<SnapshotBatch>

// The records of one snapshot, decoded and not yet merged.
struct SnapshotBatch {
  CVessels* store = nullptr;      // where the batch goes
  std::vector<CVessel> positions; // position records: update known vessels, add SART transmitters
  std::vector<CVessel> full;      // full records: add or update
  std::vector<aton_s> atons;      // AtoNs with a valid position
  bool atonSection = false;       // the AtoN count was read: the list replaces the previous one
  bool complete = false;          // every part of the payload was read
  bool errorReply = false;        // the server sent an error code instead of records: nothing to merge

  // Empties the batch for the next snapshot; the lists keep their memory.
  void Reset();
};

// Texts that repeat across the records of one snapshot (destinations, port codes) decoded once and shared.
class SnapshotTextCache {
 public:
  QString get(std::string_view bytes);

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, QString, Hash, std::equal_to<>> map_;
};

// The server message of the last snapshot (at most 2047 characters); the snapshot thread shows it.
extern tdw::SharedText serverMessage;

// Applies "RATE(n)RATE" to params.feedRate (60 when n is no number) and "TS(t)TS" to params.lastUpdate and
// params.staticUpdate (0 when t is no number). A token that is missing or not closed changes nothing.
void ApplyFeedParameters(std::string_view text);
inline void ApplyFeedParameters(const QString& text) { ApplyFeedParameters(text.toStdString()); }

// Handles codes 10 and NotifyMergeSnapshot for a hub handler; false for any other code.
bool HandleSnapshotMessage(const tdw::HubMessage& message);

// AIS rate of turn: rot = trunc((r / 4.733)^2) in degrees a minute with the sign of r, at most 708;
// indicator 1 for +-127 (turning fast, no turn indicator), 2 for -128 (no information), else 0.
void DecodeRateOfTurn(std::int8_t raw, std::int16_t& rot, std::uint8_t& indicator);

// True for the MMSI of an AIS search-and-rescue transmitter (970xxxxxx: the MID 1099 of GetMIDFromMMSI).
bool IsSartMmsi(std::uint32_t mmsi);

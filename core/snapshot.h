// The snapshot parser's public pieces beside the members of CVessels (core/vessels.h): the decoded batch
// that travels from the snapshot thread to the UI thread, the feed parameters, the server message and the
// rate-of-turn decoding shared with the live datagrams.
//
// How a snapshot goes in: CVessels::LoadSnapshot runs on the snapshot thread. It reads the head
// (ReadSnapshotHead), sends code 9 (error code or -1) and code 10 (the parameter text, payload
// std::string) through the message hub and waits for both, decodes every record into a SnapshotBatch
// (DecodeSnapshotRecords, with the server time the UI thread has just set), then sends ncMergeSnapshot
// with the batch; the UI thread's handler merges it with CVessels::MergeSnapshot. HandleSnapshotMessage
// does the UI side of codes 10 and ncMergeSnapshot for any hub handler.
//
// The readers and decoders below touch no hub and change no global (they read the chart mode, to project
// positions): the fuzz target, the benchmark and the tests run exactly what LoadSnapshot runs.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/globals.h"
#include "core/notifycodes.h"
#include "core/vessels.h"

namespace tdw {
struct HubMessage;
}

// The records of one snapshot, decoded and not yet merged. Their texts are bytes of the payload: the batch
// is merged while the payload is there (LoadSnapshot's caller keeps it until the merge has returned).
struct SnapshotBatch {
  CVessels* store = nullptr;             // where the batch goes
  std::vector<SnapshotRecord> positions; // position records: update known vessels, add SART transmitters
  std::vector<SnapshotRecord> full;      // full records: add or update
  std::vector<aton_s> atons;      // AtoNs with a valid position
  // The records' positions in chart coordinates (positionPoints[i] of positions[i], fullPoints[i] of full[i]),
  // projected while decoding as the chart mode of projectedTiles projects them: the UI thread takes them
  // as they are while that mode is still the chart's, and projects again itself when a chart of the other
  // kind was loaded in between (or when a list has no points, as in a batch filled by hand).
  std::vector<SnapshotPoint> positionPoints;
  std::vector<SnapshotPoint> fullPoints;
  bool projectedTiles = false;    // tileMode as the points were projected
  // The server time the records' ages count back from, as the decode began (0: params.lastUpdate at the
  // merge). The merge and the expiry at the end use it rather than the time of the moment: the UI thread
  // runs between the pieces, and a refresh there sets params.lastUpdate to 0 for the next poll.
  std::uint32_t serverTime = 0;
  bool atonSection = false;       // the AtoN count was read: the list replaces the previous one
  bool complete = false;          // every part of the payload was read
  bool errorReply = false;        // the server sent an error code instead of records: nothing to merge
  // The last piece of its snapshot (a snapshot may come in pieces, see SnapshotDecoder): only its merge
  // counts the snapshot, removes expired vessels and rebuilds the declutter grid.
  bool last = true;

  // Empties the batch for the next snapshot; the lists keep their memory, so that the next snapshot of
  // about the same size takes none.
  void Reset();
};

// What comes before the records.
struct SnapshotHead {
  std::string parameters;         // the parameter text ("RATE(n)RATE", "TS(t)TS")
  QString message;                // the server message, at most 2047 characters
  bool messageRead = false;       // both texts were there
  bool errorReply = false;        // a negative position count: the server sent an error code
  std::int32_t errorCode = -1;    // that code
  std::size_t positionCountAt = 0;  // offset of the position count (0: the head was cut short)
};

// Reads the head; false when the payload ends inside it (messageRead tells whether the texts came).
bool ReadSnapshotHead(const void* data, std::size_t size, SnapshotHead& head);
// Decodes the records after a head read by ReadSnapshotHead into `batch` (which the caller has reset);
// the AtoNs' times count back from serverTime. True when every part was read; a record cut short is
// dropped and the records before it are kept.
bool DecodeSnapshotRecords(const void* data, std::size_t size, const SnapshotHead& head, std::uint32_t serverTime,
                           SnapshotBatch& batch);
// Decodes the records after a head read by ReadSnapshotHead a piece at a time, so that the batch that
// carries them to the UI thread stays small whatever the snapshot's size, and the UI thread merges a
// large snapshot in several short steps. Every piece but the last has batch.last false; the pieces
// together hold what DecodeSnapshotRecords decodes in one. A snapshot of more than one piece ends with a
// piece of its own that holds the AtoNs and no records, so that the end's merge (the count, the expiry, the
// declutter grid) is a step apart from the last records.
inline constexpr std::size_t SnapshotPieceRecords = 16384;  // LoadSnapshot's piece: a batch of 1 MiB at most

class SnapshotDecoder {
 public:
  SnapshotDecoder(const void* data, std::size_t size, const SnapshotHead& head, std::uint32_t serverTime);
  // Resets `batch` and decodes up to `records` position and full records into it (the AtoNs come with the
  // piece that reaches them). False once the last piece has been decoded.
  bool Next(SnapshotBatch& batch, std::size_t records);
  // How many vessels the records decoded so far can add to a store at most (the full records and the SART
  // positions): the slots to make ready (CVessels::PrepareSlots) before their pieces are merged.
  std::size_t VesselsItMayAdd() const { return mayAdd_; }

 private:
  enum class Stage { Positions, Full, Atons, Done };
  bool fail(SnapshotBatch& batch);
  const std::uint8_t* data_;
  std::size_t size_;
  std::uint32_t serverTime_;
  Stage stage_ = Stage::Done;
  std::size_t offset_ = 0;   // of the next record, or of the next count
  std::int32_t left_ = -1;   // records left in the current section; -1: its count is not read yet
  std::size_t mayAdd_ = 0;
  std::size_t pieces_ = 0;   // pieces given out before the one being decoded
};

// Both in one: resets the batch, reads the head and decodes the records (batch.errorReply tells an
// error reply).
bool DecodeSnapshot(const void* data, std::size_t size, std::uint32_t serverTime, SnapshotHead& head,
                    SnapshotBatch& batch);

// The server message of the last snapshot (at most 2047 characters); the snapshot thread shows it.
extern tdw::SharedText serverMessage;

// The values of a parameter text: "RATE(n)RATE" (60 when n is no number) and "TS(t)TS" (0 when t is no
// number); a token that is missing or not closed gives no value.
struct FeedParameters {
  std::optional<std::int32_t> rate;
  std::optional<std::uint32_t> serverTime;
};
FeedParameters ParseFeedParameters(std::string_view text);
// Applies them: the rate to params.feedRate, the time to params.lastUpdate and params.staticUpdate.
void ApplyFeedParameters(std::string_view text);
inline void ApplyFeedParameters(const QString& text) { ApplyFeedParameters(text.toStdString()); }

// Handles codes 10 and ncMergeSnapshot for a hub handler; false for any other code.
bool HandleSnapshotMessage(const tdw::HubMessage& message);

// AIS rate of turn: rot = trunc((r / 4.733)^2) in degrees a minute with the sign of r, at most 708;
// indicator 1 for +-127 (turning fast, no turn indicator), 2 for -128 (no information), else 0.
void DecodeRateOfTurn(std::int8_t raw, std::int16_t& rot, std::uint8_t& indicator);

// True for the MMSI of an AIS search-and-rescue transmitter (970xxxxxx: the MID 1099 of GetMIDFromMMSI).
bool IsSartMmsi(std::uint32_t mmsi);

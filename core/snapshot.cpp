// The snapshot parser: decode on the snapshot thread, merge on the UI thread.
#include "core/snapshot.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/countries.h"
#include "core/polltiming.h"
#include "platform/codepage.h"
#include "platform/hub.h"
#include "platform/lereader.h"
#include "platform/memorystream.h"

tdw::SharedText serverMessage;

namespace {

constexpr std::size_t PositionRecordSize = 18;
constexpr std::size_t FullRecordFixedSize = 31;  // a full record before its texts
constexpr std::size_t FullRecordMinSize = FullRecordFixedSize + 4;  // and four empty texts
constexpr std::size_t AtonRecordMinSize = 19;
constexpr int ServerMessageMax = 2047;

bool parseInt(std::string_view s, long long& out) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) return false;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    if (v > 0xFFFFFFFFll) return false;
  }
  out = negative ? -v : v;
  return true;
}

// The text between the first `open` and the first `close`; false when either is missing. A close that
// comes before the open gives an empty text.
bool between(std::string_view text, std::string_view open, std::string_view close, std::string_view& out) {
  const auto a = text.find(open);
  const auto b = text.find(close);
  if (a == std::string_view::npos || b == std::string_view::npos) return false;
  const auto start = a + open.size();
  out = b > start ? text.substr(start, b - start) : std::string_view{};
  return true;
}

}  // namespace

bool IsSartMmsi(std::uint32_t mmsi) { return GetMIDFromMMSI(mmsi) == 1099; }

void DecodeRateOfTurn(std::int8_t raw, std::int16_t& rot, std::uint8_t& indicator) {
  const float r = static_cast<float>(raw);
  float m = r * r * 0.0446402883334f;
  if (m > 708.0f) m = 708.0f;
  const auto magnitude = static_cast<std::int16_t>(m);
  rot = raw < 0 ? static_cast<std::int16_t>(-magnitude) : magnitude;
  indicator = (raw == 127 || raw == -127) ? 1 : (raw == -128 ? 2 : 0);
}

FeedParameters ParseFeedParameters(std::string_view text) {
  FeedParameters out;
  std::string_view part;
  if (between(text, "RATE(", ")RATE", part)) {
    long long v = 0;
    out.rate = parseInt(part, v) && v >= INT32_MIN && v <= INT32_MAX ? static_cast<std::int32_t>(v) : 60;
  }
  if (between(text, "TS(", ")TS", part)) {
    long long v = 0;
    out.serverTime = parseInt(part, v) && v >= 0 ? static_cast<std::uint32_t>(v) : 0;
  }
  return out;
}

void ApplyFeedParameters(std::string_view text) {
  const FeedParameters feed = ParseFeedParameters(text);
  if (feed.rate) params.feedRate = *feed.rate;
  if (feed.serverTime) {
    params.lastUpdate = *feed.serverTime;
    params.staticUpdate = *feed.serverTime;
  }
}

bool HandleSnapshotMessage(const tdw::HubMessage& message) {
  if (message.code == ncFeedParameters) {
    if (const auto* text = payloadOf<ncFeedParameters>(message.payload)) ApplyFeedParameters(*text);
    return true;
  }
  if (message.code == ncMergeSnapshot) {
    if (const auto* batch = payloadOf<ncMergeSnapshot>(message.payload))
      if (*batch && (*batch)->store) (*batch)->store->MergeSnapshot(**batch);
    return true;
  }
  return false;
}

void SnapshotBatch::Reset() {
  positions.clear();
  full.clear();
  positionPoints.clear();
  fullPoints.clear();
  atons.clear();
  atonSection = complete = errorReply = false;
  serverTime = 0;
  last = true;
}

namespace {

// Steps `at` over the NUL-terminated text there and its NUL; an overrun when the NUL is missing.
void skipText(const std::uint8_t* data, std::size_t size, std::size_t& at) {
  const void* nul = at < size ? std::memchr(data + at, 0, size - at) : nullptr;
  if (nul == nullptr) throw tdw::ReadOverrun(at, size - std::min(at, size) + 1, size);
  at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - data) + 1;
}

// Eight bytes at `p` as a little-endian word.
std::uint64_t loadWord(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

// One step of the texts' hash: the multiply of the two 64-bit halves folded (as in the wyhash family), so
// that every bit of the word reaches every bit of the hash.
std::uint64_t mixWord(std::uint64_t h, std::uint64_t w) {
  const unsigned __int128 m = static_cast<unsigned __int128>(h ^ w) * 0x9FB21C651E98DF25ull;
  return static_cast<std::uint64_t>(m) ^ static_cast<std::uint64_t>(m >> 64);
}

// The four NUL-terminated texts of a full record at `at`: where they end (past the fourth NUL) and the hash
// of their bytes, found in one pass over eight bytes at a time. False when the data ends before the fourth
// NUL (the caller then reads the texts one by one, to report the overrun where it is).
bool scanTexts(const std::uint8_t* data, std::size_t size, std::size_t at, std::size_t& end, std::uint64_t& hash) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  std::uint64_t h = 0x243F6A8885A308D3ull;
  int nuls = 0;
  for (std::size_t i = at; i < size;) {
    const std::size_t n = std::min<std::size_t>(8, size - i);
    std::uint64_t w = 0;
    if (n == 8) {
      w = loadWord(data + i);
    } else {
      for (std::size_t k = 0; k < n; ++k) w |= std::uint64_t{data[i + k]} << (8 * k);
    }
    // The top bit of every byte that is 0, and of no other (no carry runs between the bytes).
    std::uint64_t zeros = ~(((w & kLow7) + kLow7) | w | kLow7);
    if (n < 8) zeros &= (std::uint64_t{1} << (8 * n)) - 1;
    for (; zeros != 0; zeros &= zeros - 1) {
      if (++nuls < 4) continue;
      // The fourth NUL: the texts end with it.
      const std::size_t used = static_cast<std::size_t>(std::countr_zero(zeros)) / 8 + 1;
      if (used < 8) w &= (std::uint64_t{1} << (8 * used)) - 1;
      end = i + used;
      h = mixWord(mixWord(h, w), end - at);
      hash = h == 0 ? 1 : h;
      return true;
    }
    h = mixWord(h, w);
    i += n;
  }
  return false;
}

}  // namespace

namespace {

// Reads fields whose bounds the caller has checked for all of them at once: the LEReader's reads
// without a check each.
class CheckedSpanReader {
 public:
  explicit CheckedSpanReader(const std::uint8_t* at) : at_(at) {}
  std::uint8_t u8() { return *at_++; }
  std::uint16_t u16() { return static_cast<std::uint16_t>(take(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }
  std::int8_t s8() { return static_cast<std::int8_t>(u8()); }
  std::int32_t s32() { return static_cast<std::int32_t>(u32()); }

 private:
  std::uint32_t take(int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= std::uint32_t{at_[i]} << (8 * i);
    at_ += n;
    return v;
  }
  const std::uint8_t* at_;
};

// A record's fields before the texts, through either reader.
template <class Reader>
void decodeFixedFields(Reader& in, SnapshotRecord& r, bool full) {
  const std::uint32_t word = in.u32();
  r.MMSI = word & 0x3FFFFFFFu;
  r.satellite = (word >> 30) & 1;
  const std::uint8_t ageByte = in.u8();
  r.age = static_cast<std::uint16_t>((word >> 31) ? ageByte * 5 : ageByte);
  const std::uint16_t statusSpeed = in.u16();
  r.navStatus = statusSpeed & 15;
  r.speed = static_cast<std::uint16_t>(statusSpeed >> 4);
  r.lon = in.s32();
  r.lat = in.s32();
  const std::uint16_t courseHeading = in.u16();
  r.course = static_cast<std::uint16_t>(courseHeading >> 7);
  r.heading = static_cast<std::uint16_t>((courseHeading & 0x7F) * 4);
  DecodeRateOfTurn(in.s8(), r.rot, r.rotIndicator);
  if (!full) return;
  r.IMO = in.u32();
  r.shipType = in.u8();
  if (r.shipType > 99) r.shipType = 0;
  const std::uint16_t ac = in.u16();
  const std::uint16_t bd = in.u16();
  r.dimA = static_cast<std::uint16_t>(ac >> 6);
  r.dimC = static_cast<std::uint16_t>(ac & 0x3F);
  r.dimB = static_cast<std::uint16_t>(bd >> 6);
  r.dimD = static_cast<std::uint16_t>(bd & 0x3F);
  const std::uint32_t de = in.u32();
  r.draught = static_cast<std::uint8_t>(de & 0xFF);
  r.eta = static_cast<std::int32_t>(de >> 8);
  if (r.eta == 0 || r.eta == 1596) r.eta = 0xFFFFF;
}

}  // namespace

void CVessels::DecodeRecord(const std::uint8_t* data, std::size_t size, std::size_t& offset, SnapshotRecord& r,
                            bool full) {
  const std::size_t fixedSize = full ? FullRecordFixedSize : PositionRecordSize;
  std::size_t at = offset;
  if (offset <= size && size - offset >= fixedSize) {
    CheckedSpanReader in(data + offset);
    decodeFixedFields(in, r, full);
    at += fixedSize;
  } else {
    // Cut short: the bounded reader throws at the field that runs past the end.
    tdw::LEReader in(data, size);
    in.seek(offset);
    decodeFixedFields(in, r, full);
    at = in.pos();
  }
  if (full) {
    const std::size_t textsAt = at;
    if (!scanTexts(data, size, textsAt, at, r.textHash)) {
      for (int t = 0; t < 4; ++t) skipText(data, size, at);  // throws where a NUL is missing
    }
    r.texts = reinterpret_cast<const char*>(data + textsAt);
    r.textBytes = static_cast<std::uint32_t>(at - textsAt);
    if (r.dimA == 0 && r.dimC == 0) {
      // No reference point given: put it in the middle of the hull.
      r.dimA = static_cast<std::uint16_t>(r.dimB / 2);
      r.dimB = static_cast<std::uint16_t>(r.dimB - r.dimA);
      r.dimC = static_cast<std::uint16_t>(r.dimD / 2);
      r.dimD = static_cast<std::uint16_t>(r.dimD - r.dimC);
    }
  }
  // The status first: it rules out almost every record without the MMSI's digits.
  r.sart = (r.navStatus == 14 || r.navStatus == 15) && IsSartMmsi(r.MMSI);
  offset = at;
}

void CVessels::DecodeRecord(const std::uint8_t* data, std::size_t size, std::size_t& offset, CVessel& r,
                            bool full) {
  SnapshotRecord w;
  DecodeRecord(data, size, offset, w, full);
  r.MMSI = w.MMSI;
  r.satellite = w.satellite;
  r.age = w.age;
  r.navStatus = w.navStatus;
  // A value the setters refuse (181 and 91 degrees: no position) stays unset.
  r.SetLon(w.lon / 600000.0);
  r.SetLat(w.lat / 600000.0);
  r.SetSpeed(w.speed * 0.1);
  r.SetCourse(w.course);
  r.heading = w.heading;
  r.rot = w.rot;
  r.rotIndicator = w.rotIndicator;
  if (full) {
    r.IMO = w.IMO;
    r.shipType = w.shipType;
    r.dimA = w.dimA;
    r.dimB = w.dimB;
    r.dimC = w.dimC;
    r.dimD = w.dimD;
    r.draught = w.draught;
    r.eta = w.eta;
    r.texts.SetPacked(std::string_view(w.texts, w.textBytes));
  }
  r.flagPicture = FlagOfMmsi(r.MMSI);
  r.sart = w.sart;
}

bool CVessels::DecodeAton(const std::uint8_t* data, std::size_t size, std::size_t& offset, std::uint32_t serverTime,
                          std::vector<aton_s>& list) {
  tdw::LEReader in(data, size);
  in.seek(offset);
  aton_s a;
  a.MMSI = in.u32();
  a.time = serverTime - static_cast<std::uint32_t>(in.u8()) * 60u;
  a.lat = in.s32();
  a.lon = in.s32();
  const std::uint32_t dims = in.u32();
  const std::uint8_t types = in.u8();
  a.dimA = static_cast<std::uint16_t>(dims >> 23);
  a.dimB = static_cast<std::uint16_t>((dims >> 14) & 0x1FF);
  a.dimC = static_cast<std::uint8_t>((dims >> 8) & 0x3F);
  a.dimD = static_cast<std::uint8_t>((dims >> 2) & 0x3F);
  a.atonType = static_cast<std::uint8_t>(((dims >> 1) & 1) << 4 | (types >> 4));
  a.epfd = types & 15;
  a.chartEntity = 0;
  const std::string_view name = in.cstr();
  const std::size_t n = std::min<std::size_t>(name.size(), sizeof a.name - 1);
  std::copy_n(name.data(), n, a.name);
  a.name[n] = '\0';
  offset = in.pos();
  const bool valid = a.lat > -54000000 && a.lat < 54000000 && a.lon > -108000000 && a.lon < 108000000;
  if (valid) list.push_back(a);
  return valid;
}

bool ReadSnapshotHead(const void* data, std::size_t size, SnapshotHead& head) {
  head = SnapshotHead();
  try {
    tdw::LEReader in(static_cast<const std::uint8_t*>(data), size);
    head.parameters = std::string(in.cstr());
    head.message = tdw::cp1252ToQString(in.cstr()).left(ServerMessageMax);
    head.messageRead = true;
    head.positionCountAt = in.pos();
    if (in.s32() < 0) {
      head.errorReply = true;
      head.errorCode = in.s32();
    }
    return true;
  } catch (const tdw::ReadOverrun&) {
    return false;
  }
}

namespace {

// Room for `count` records (a count from the wire, so bounded by what the bytes can hold), with some
// headroom when the list must grow, so that the next snapshot of about the same size fits as well.
template <class Item>
void reserveRecords(std::vector<Item>& list, std::int32_t count, std::size_t remaining, std::size_t recordSize) {
  const std::size_t wanted = std::min<std::size_t>(static_cast<std::size_t>(count), remaining / recordSize);
  if (list.capacity() < wanted) list.reserve(wanted + wanted / 8);
}

// The record's position as the chart mode `mode` (1 Mercator metres, 2 canvas) projects it, exactly as
// SetLon and SetLat would project it while that mode is the chart's.
SnapshotPoint projectRecord(const SnapshotRecord& r, int mode) {
  const double lon = r.lon / 600000.0;
  const double lat = r.lat / 600000.0;
  SnapshotPoint p;
  if (lon >= -180.0 && lon <= 180.0) p.x = LonToX(lon, mode);
  if (lat > -90.0 && lat < 90.0) p.y = LatToY(lat, mode);
  return p;
}

}  // namespace

SnapshotDecoder::SnapshotDecoder(const void* data, std::size_t size, const SnapshotHead& head,
                                 std::uint32_t serverTime)
    : data_(static_cast<const std::uint8_t*>(data)), size_(size), serverTime_(serverTime) {
  if (!head.errorReply && head.positionCountAt != 0) {
    stage_ = Stage::Positions;
    offset_ = head.positionCountAt;
  }
}

bool SnapshotDecoder::fail(SnapshotBatch& batch) {
  stage_ = Stage::Done;
  batch.last = true;
  batch.complete = false;
  return false;
}

bool SnapshotDecoder::Next(SnapshotBatch& batch, std::size_t records) {
  batch.Reset();
  batch.serverTime = serverTime_;
  if (stage_ == Stage::Done) return fail(batch);
  std::vector<SnapshotRecord>* decoding = nullptr;  // the list whose last record is being read
  // The positions are projected here, on the snapshot thread, under the chart mode as it is now; the merge
  // checks that it still is.
  batch.projectedTiles = tileMode.load(std::memory_order_relaxed);
  const int mode = batch.projectedTiles ? 2 : 1;
  try {
    tdw::LEReader in(data_, size_);
    std::size_t room = records;
    while (stage_ == Stage::Positions || stage_ == Stage::Full) {
      const bool full = stage_ == Stage::Full;
      std::vector<SnapshotRecord>& list = full ? batch.full : batch.positions;
      std::vector<SnapshotPoint>& points = full ? batch.fullPoints : batch.positionPoints;
      if (left_ < 0) {
        in.seek(offset_);
        left_ = in.s32();
        offset_ = in.pos();
        if (full && left_ < 0) return fail(batch);
      }
      // Counts come from the wire: room is reserved for no more records than the bytes can hold.
      const std::size_t piece = std::min(room, static_cast<std::size_t>(std::max(left_, 0)));
      if (piece > 0) {
        const std::size_t recordSize = full ? FullRecordMinSize : PositionRecordSize;
        reserveRecords(list, static_cast<std::int32_t>(piece), size_ - offset_, recordSize);
        reserveRecords(points, static_cast<std::int32_t>(piece), size_ - offset_, recordSize);
      }
      decoding = &list;
      for (std::size_t i = 0; i < piece; ++i) {
        SnapshotRecord& r = list.emplace_back();
        CVessels::DecodeRecord(data_, size_, offset_, r, full);
        points.push_back(projectRecord(r, mode));
        if (full || r.sart) ++mayAdd_;
        --left_;
      }
      decoding = nullptr;
      room -= piece;
      if (left_ > 0) {
        batch.last = false;  // the room is used up; the section goes on in the next piece
        ++pieces_;
        return true;
      }
      left_ = -1;
      stage_ = full ? Stage::Atons : Stage::Full;
    }
    if (pieces_ > 0 && room < records) {
      // A snapshot of several pieces ends with a piece of its own, the AtoNs without records: the end's work
      // on the UI thread (the count, the expiry and the declutter grid) is then a step of its own.
      batch.last = false;
      ++pieces_;
      return true;
    }
    in.seek(offset_);
    const std::int32_t atonCount = in.s32();
    if (atonCount < 0) return fail(batch);
    batch.atonSection = true;
    batch.atons.reserve(std::min<std::size_t>(static_cast<std::size_t>(atonCount), in.remaining() / AtonRecordMinSize));
    offset_ = in.pos();
    for (std::int32_t i = 0; i < atonCount; ++i) CVessels::DecodeAton(data_, size_, offset_, serverTime_, batch.atons);
    stage_ = Stage::Done;
    batch.last = true;
    batch.complete = true;
    return false;
  } catch (const tdw::ReadOverrun&) {
    // A record that runs past the end is dropped; the records before it are kept.
    if (decoding) decoding->pop_back();
    return fail(batch);
  }
}

bool DecodeSnapshotRecords(const void* data, std::size_t size, const SnapshotHead& head, std::uint32_t serverTime,
                           SnapshotBatch& batch) {
  // One piece that holds them all. The caller's batch is reset by the caller and kept as it is here, but
  // for what decoding adds.
  const bool errorReply = batch.errorReply;
  SnapshotDecoder decoder(data, size, head, serverTime);
  decoder.Next(batch, static_cast<std::size_t>(-1));
  batch.errorReply = errorReply;
  return batch.complete;
}

bool DecodeSnapshot(const void* data, std::size_t size, std::uint32_t serverTime, SnapshotHead& head,
                    SnapshotBatch& batch) {
  batch.Reset();
  const bool headRead = ReadSnapshotHead(data, size, head);
  batch.errorReply = head.errorReply;
  return headRead && DecodeSnapshotRecords(data, size, head, serverTime, batch);
}

void CVessels::MergeSnapshot(SnapshotBatch& batch) {
  // The snapshot thread's projections hold while the chart is of the kind they were made for.
  const bool sameMode = batch.projectedTiles == tileMode.load(std::memory_order_relaxed);
  const auto pointsOf = [&](const std::vector<SnapshotRecord>& records, const std::vector<SnapshotPoint>& points) {
    return sameMode && points.size() == records.size() ? points.data() : nullptr;
  };
  const std::uint32_t now = batch.serverTime != 0 ? batch.serverTime : params.lastUpdate.load();
  Merge(batch.positions, pointsOf(batch.positions, batch.positionPoints), false, AddNew::SartOnly, now);
  Merge(batch.full, pointsOf(batch.full, batch.fullPoints), true, AddNew::Always, now);
  if (batch.atonSection) SetAtons(std::move(batch.atons));
  if (!batch.last) return;
  if (batch.complete) ++snapshotCounter;
  // Expiry (after a complete parse only) and the declutter grid in one walk.
  expireAndDeclutter(batch.complete, now);
  countAtLastEnd_.store(VesselMap.size(), std::memory_order_relaxed);
}

bool CVessels::LoadSnapshot(const void* data, std::size_t size) {
  std::shared_ptr<SnapshotBatch> batch = std::move(spareBatch_);
  if (!batch) batch = std::make_shared<SnapshotBatch>();
  batch->Reset();
  batch->store = this;
  tdw::MessageHub& hub = tdw::MessageHub::instance();
  SnapshotHead head;
  const bool headRead = ReadSnapshotHead(data, size, head);
  if (head.messageRead) serverMessage = head.message;
  bool complete = false;
  bool delivered = false;
  if (headRead && head.errorReply) {
    // After an error reply store, AtoNs and grid stay as they are.
    hub.send(ncServerError, head.errorCode);
  } else {
    if (headRead) {
      // The parameter text is applied on the UI thread before any record is read, so that the records
      // are stamped with this snapshot's server time.
      hub.send(ncServerError, -1);
      hub.send(ncFeedParameters, 0, head.parameters);
    }
    // What was read goes in, complete or not, piece by piece; the last piece's merge also rebuilds the
    // declutter grid. A payload cut short in its head gives one empty piece.
    const bool decode = headRead && !hub.shuttingDown();
    SnapshotDecoder decoder(data, size, decode ? head : SnapshotHead(), params.lastUpdate.load());
    bool more = true;
    while (more) {
      more = decoder.Next(*batch, SnapshotPieceRecords);
      // The pages the piece's new vessels take are supplied here rather than on the UI thread.
      PrepareSlots(decoder.VesselsItMayAdd());
      delivered = hub.send(ncMergeSnapshot, 0, batch);
      if (!delivered) break;
    }
    tdw::polltiming::Stage("decoded and merged");
    complete = decode && batch->complete;
  }
  // The send has returned, so the UI thread is done with the batch: keep it for the next snapshot.
  batch->Reset();
  spareBatch_ = std::move(batch);
  return complete && delivered;
}

bool CVessels::LoadSnapshot(const tdw::MemoryStream& stream) {
  return LoadSnapshot(stream.data(), static_cast<std::size_t>(stream.size()));
}

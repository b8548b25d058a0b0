// The vessel store: every vessel the data server has reported, the aids to navigation of the last
// snapshot, the declutter grid and the fixed tables of AIS codes.
//
// Threads: the UI thread owns the store. Worker threads only decode records (into CVessel values
// and aton_s vectors) and hand them to the UI thread, which merges them; so nothing here is locked
// and no CVessel* may be kept across a call that lets other UI work run. The one exception is
// PrepareSlots, which the snapshot thread calls before each piece: it changes no byte of the store.
#pragma once

#include "core/mercator.h"
#include "core/vesseltexts.h"

#include <QString>

#include <array>
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

struct TCountryInfo;
struct SnapshotBatch;
namespace tdw {
class MemoryStream;
}

// Handle of an image place of the drawing kit; 0 means none.
using ChartEntityHandle = std::uint64_t;

// Colour value 0x00BBGGRR.
using TColor = std::uint32_t;

// The drawing kit's answer to "is this image place visible?", used by the hit test. The chart
// installs its adaptor with CVessels::SetChartVisibility.
class IChartVisibility {
 public:
  virtual ~IChartVisibility() = default;
  virtual bool IsImagePlaceVisible(ChartEntityHandle entity) const = 0;
};

inline constexpr int MaxVessels = 200000;

// Three cache lines: the point and what every report sets with it; the four texts; the particulars
// and what is derived from a report. A position report touches the first and the last line alone,
// and a full record whose texts did not change touches no more. The walks over the whole store (the
// expiry and the declutter grid) read and write the first line alone.
class alignas(64) CVessel : public CGeoPoint {
 public:
  CVessel() = default;

  // First line, after the point.
  std::uint32_t MMSI = 0;
  std::uint32_t reportTime = 0;   // Unix seconds of the report
  std::uint16_t age = 0;          // minutes since the report as the server sent it; 0 when live
  std::uint16_t heading = 0;      // degrees; 360 and more: not available
  std::int16_t rot = 0;           // degrees a minute, positive to starboard
  std::uint8_t navStatus = 0;     // 0..15
  std::uint8_t rotIndicator : 2 = 0;  // 0 normal, 1 turning fast, 2 no turn information
  bool sart : 1 = false;
  bool decluttered : 1 = false;

  // Second line: name, call sign, destination and port code as the server sent them.
  VesselTexts texts;

  // Third line.
  // Hash of the four texts' bytes as the last snapshot record that set them sent them (0: set some other
  // way), so that a snapshot whose texts did not change does not touch the line of the texts.
  std::uint64_t textHash = 0;
  const TCountryInfo* flagPicture = nullptr;  // the country entry whose flag is shown, or none
  ChartEntityHandle chartEntity = 0;
  std::int32_t slot = -1;         // index in CVessels::slotTable, also the image-place id on the chart
  TColor color = 0x00808080;      // symbol colour of the ship type
  std::uint32_t IMO = 0;
  std::int32_t eta = 1569;        // AIS packed ETA (month << 16 | day << 11 | hour << 6 | minute)
  // Metres to bow, stern, port, starboard: 10 and 6 bits on the wire.
  std::uint16_t dimA = 0, dimB = 0, dimC = 0, dimD = 0;
  // Screen offsets of the heading line's end and of the turn indicator's end: at most 31 pixels.
  std::int16_t headingDx = 0, headingDy = 0;
  std::int16_t turnDx = 0, turnDy = 0;
  std::uint8_t shipType = 0;      // 0..99
  std::uint8_t draught = 0;       // tenths of a metre
  std::uint8_t typeGroup = 0;     // 0..7
  std::uint8_t headingSector = 0; // heading in 32 sectors
  std::uint8_t courseSector = 0;  // course in 32 sectors
  bool satellite : 1 = false;
  bool hazardous : 1 = false;
  bool stopped : 1 = false;
  bool inChart : 1 = false;       // has a position inside the chart extent (viewCorners[2] to viewCorners[3])
  // The point is a position. The store clears it for a vessel it adds, until a report with a valid
  // latitude and longitude arrives: until then the point reads 0 N 0 E and must not be taken for
  // a position, so the vessel is neither placed on the chart nor hit.
  bool hasPosition : 1 = true;
  bool selected : 1 = false;

  // The texts as QStrings, made when asked for.
  QString Name() const { return texts.Text(VesselTexts::Name); }
  QString CallSign() const { return texts.Text(VesselTexts::CallSign); }
  QString Destination() const { return texts.Text(VesselTexts::Destination); }
  QString DestPort() const { return texts.Text(VesselTexts::DestPort); }
  // Setting a text by hand (tests, records made other ways than from a snapshot).
  void SetName(const QString& t) { texts.SetText(VesselTexts::Name, t); }
  void SetCallSign(const QString& t) { texts.SetText(VesselTexts::CallSign, t); }
  void SetDestination(const QString& t) { texts.SetText(VesselTexts::Destination, t); }
  void SetDestPort(const QString& t) { texts.SetText(VesselTexts::DestPort, t); }

  // A record for a decoder to fill: latitude, longitude, course and speed start "not given", so
  // that what the decoder refuses leaves the stored vessel's values as they are.
  static CVessel MakeRecord() {
    CVessel r;
    r.MarkUnset();
    return r;
  }
};
static_assert(sizeof(CVessel) == 192, "a vessel fills three cache lines");

// One position or full record of a snapshot as the snapshot thread decodes it: the values of the wire
// (positions still in 1/600000 degree) and the four texts as bytes of the payload, so that decoding takes
// no memory of its own and a text that did not change is never converted. The merge applies it exactly as
// it would apply the CVessel that CVessels::DecodeRecord makes of the same bytes. The texts point into the
// payload: merge the record before the payload goes.
struct SnapshotRecord {
  std::uint32_t MMSI = 0;
  std::int32_t lon = 0, lat = 0;    // 1/600000 degree as sent (181 and 91 degrees: none)
  std::uint16_t age = 0;            // minutes
  std::uint16_t speed = 0;          // tenths of a knot
  std::uint16_t course = 0;         // whole degrees; 360 and more: none
  std::uint16_t heading = 0;        // degrees; 360 and more: not available
  std::int16_t rot = 0;
  std::uint8_t rotIndicator = 0;
  std::uint8_t navStatus = 0;
  bool satellite = false;
  bool sart = false;
  // Full records only.
  std::uint8_t shipType = 0;        // 0..99
  std::uint8_t draught = 0;
  std::uint16_t dimA = 0, dimB = 0, dimC = 0, dimD = 0;  // reference point put in the middle when not given
  std::uint32_t IMO = 0;
  std::int32_t eta = 0;
  std::uint32_t textBytes = 0;      // of the four texts with their NULs
  const char* texts = nullptr;      // name, call sign, destination and port code, each NUL-terminated
  std::uint64_t textHash = 0;       // of the four texts' bytes, never 0

  // The four texts: name, call sign, destination, port code.
  void Texts(std::string_view (&out)[4]) const {
    std::string_view rest(texts, textBytes);
    for (std::string_view& t : out) {
      const std::size_t nul = rest.find('\0');
      t = rest.substr(0, nul);
      rest.remove_prefix(nul == std::string_view::npos ? rest.size() : nul + 1);
    }
  }
};
static_assert(sizeof(SnapshotRecord) <= 64, "a decoded record fills at most one cache line");

// A snapshot record's position in chart coordinates, projected on the snapshot thread (see SnapshotBatch):
// what LonToX and LatToY give for its longitude and latitude, 0 where the record gives none.
struct SnapshotPoint {
  double x = 0, y = 0;
};

// The country entry whose flag a vessel of this MMSI shows (CountryTable at its MID), or null.
const TCountryInfo* FlagOfMmsi(std::uint32_t mmsi);

struct aton_s {
  std::uint32_t MMSI = 0;
  std::uint32_t time = 0;     // Unix seconds of the report
  std::int32_t lon = 0;       // 1/600000 degree
  std::int32_t lat = 0;       // 1/600000 degree
  ChartEntityHandle chartEntity = 0;
  std::uint16_t dimA = 0, dimB = 0;
  std::uint8_t dimC = 0, dimD = 0;
  std::uint8_t atonType = 0;  // 0..31
  std::uint8_t epfd = 0;      // type of position-fixing device, 0..15
  char name[36] = {};         // at most 35 characters, NUL-terminated
};

// The store's vessels by MMSI, walked in ascending MMSI order. Look-ups go through a hash index;
// the ordered list is kept as vessels arrive and sorted again, once, only when a vessel arrived
// out of order or left since the last walk. Iterators stay valid until the store changes.
class CVesselMap {
 public:
  using value_type = std::pair<std::uint32_t, CVessel*>;

 private:
  // An entry of the ordered list: the MMSI and the slot of its storage, 8 bytes.
  struct Ordered {
    std::uint32_t mmsi;
    std::uint32_t slot;
  };
  static_assert(sizeof(Ordered) == sizeof(std::uint64_t), "the store's mapping makes room for 8-byte entries");

 public:
  // Walks the ordered list; dereferencing gives the (MMSI, vessel) pair by value.
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = CVesselMap::value_type;
    using difference_type = std::ptrdiff_t;
    using reference = value_type;
    struct pointer {
      value_type pair;
      const value_type* operator->() const { return &pair; }
    };

    const_iterator() = default;
    value_type operator*() const { return {at_->mmsi, storage_ + at_->slot}; }
    pointer operator->() const { return pointer{**this}; }
    value_type operator[](difference_type n) const { return *(*this + n); }
    const_iterator& operator++() { ++at_; return *this; }
    const_iterator operator++(int) { const_iterator old = *this; ++at_; return old; }
    const_iterator& operator--() { --at_; return *this; }
    const_iterator operator--(int) { const_iterator old = *this; --at_; return old; }
    const_iterator& operator+=(difference_type n) { at_ += n; return *this; }
    const_iterator& operator-=(difference_type n) { at_ -= n; return *this; }
    friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
    friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
    friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.at_ - b.at_; }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.at_ <=> b.at_; }

   private:
    friend class CVesselMap;
    const_iterator(const Ordered* at, CVessel* storage) : at_(at), storage_(storage) {}
    const Ordered* at_ = nullptr;
    CVessel* storage_ = nullptr;
  };
  using iterator = const_iterator;

  // `storage` holds MaxVessels vessels and, behind them, kSortBufferEntries entries of the sort buffer.
  explicit CVesselMap(CVessel* storage);
  ~CVesselMap();
  CVesselMap(const CVesselMap&) = delete;
  CVesselMap& operator=(const CVesselMap&) = delete;

  // Arrivals that the sort of the walk's order holds on the heap for the moment; more use the room behind
  // the vessel slots.
  static constexpr std::size_t kFewArrivals = 8192;

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  CVessel* find(std::uint32_t mmsi) const {
    const int s = findSlot(mmsi);
    return s < 0 ? nullptr : storage_ + s;
  }
  bool contains(std::uint32_t mmsi) const { return findSlot(mmsi) >= 0; }
  std::size_t count(std::uint32_t mmsi) const { return contains(mmsi) ? 1 : 0; }

  const_iterator begin() const;
  const_iterator end() const;

 private:
  friend class CVessels;
  struct Entry {
    std::uint32_t mmsi;
    std::uint32_t slotPlus1;  // 0 = empty, so fresh zero pages are an empty table
  };
  static std::size_t bucketOf(std::uint32_t mmsi) {
    return static_cast<std::size_t>((mmsi * 2654435769u) >> (32 - kHashBits));
  }
  int findSlot(std::uint32_t mmsi) const {
    for (std::size_t i = bucketOf(mmsi);; i = (i + 1) & kMask) {
      const Entry& e = table_[i];
      if (e.slotPlus1 == 0) return -1;
      if (e.mmsi == mmsi) return static_cast<int>(e.slotPlus1) - 1;
    }
  }
  const Entry* bucketAddress(std::uint32_t mmsi) const { return &table_[bucketOf(mmsi)]; }
  void insert(std::uint32_t mmsi, int slot);
  bool erase(std::uint32_t mmsi);
  void clear();
  void sortIfNeeded() const;
  bool validEntry(const Ordered& e) const;
  // Has the system supply the index's pages now, and the sort's room when up to `arrivals` vessels may
  // arrive before the next sort (any thread: no byte changes).
  void prefault(std::size_t arrivals) const;

  static constexpr int kHashBits = 19;  // 524288 buckets for at most 200000 vessels
  static constexpr std::size_t kBuckets = std::size_t{1} << kHashBits;
  static constexpr std::size_t kMask = kBuckets - 1;
  // The sort's room for many arrivals at once (a first snapshot): a full store's worth, in the vessel storage's
  // mapping right behind the slots (CVessels makes the room); its pages are supplied before such a snapshot
  // and given back after its sort.
  static constexpr std::size_t kSortBufferEntries = MaxVessels;

  CVessel* const storage_;
  Entry* const table_;
  Ordered* const sortBuffer_;
  std::size_t count_ = 0;
  mutable std::vector<Ordered> ordered_;
  mutable bool orderDirty_ = false;
  mutable std::size_t sortedPrefix_ = 0;  // while orderDirty_: the entries before the first out of order
  mutable bool removedSinceSort_ = false;  // entries of vessels that left may be in ordered_
};

class CVessels {
 public:
  CVessels();
  ~CVessels();
  CVessels(const CVessels&) = delete;
  CVessels& operator=(const CVessels&) = delete;

  int GetCount() const { return static_cast<int>(VesselMap.size()); }
  CVessel* Find(std::uint32_t mmsi) const { return VesselMap.find(mmsi); }

  // Stores a new vessel in the lowest free slot, or updates a known one. False when the store is
  // full and the vessel is new.
  bool AddOrUpdate(std::uint32_t mmsi, const CVessel& record, bool full);
  // Copies a record into a known vessel and derives its drawing fields. False (and nothing
  // changes) when the MMSI is not in the store.
  bool Update(std::uint32_t mmsi, const CVessel& record, bool full);
  // Removes every vessel whose last report is older than the age limit of settings.satDelay
  // (SART transmitters: 1080 s). The argument is not used; the limit comes from the settings.
  void RemoveOld(int seconds);
  void Clear();
  // Slot of the first vessel (in MMSI order) whose visible image place lies within half_size of a
  // chart point (1.8 × half_size for a SART), -1 when none.
  int HitTest(double x, double y, double half_size) const;
  // The AtoNs for drawing: the last snapshot's list, taken over once after each snapshot.
  const std::vector<aton_s>& GetAtons();
  // Hands a snapshot's AtoNs to the store; drawing gets them at the next GetAtons.
  void SetAtons(std::vector<aton_s> list);
  // Recomputes every vessel's decluttered flag: in each 1/3-degree cell only the vessel with the
  // lowest MMSI is shown; SART transmitters are always shown and take no cell.
  void RebuildDeclutter();

  void SetChartVisibility(const IChartVisibility* visibility) { chartVisibility_ = visibility; }

  // The image places of vessels that left the store (RemoveOld, Clear) since the last call: the chart
  // erases them, as no vessel names them any more.
  std::vector<ChartEntityHandle> TakeDepartedEntities();

  // Bytes of the store's own mapping (vessel storage and hash index) that hold data: memory the allocator's
  // statistics do not see.
  std::size_t MappedBytesInUse() const;

  // Has the system supply now the memory that a merge into the first slotCount slots meets first (the vessels'
  // storage, the hash index, the sort's room when many may arrive, the declutter grid), so that the UI
  // thread's merge finds it in place. The one call the snapshot thread makes on the store while the UI
  // thread uses it: it writes no byte and reads nothing that changes but an atomic count. Slots past
  // MaxVessels are not taken.
  void PrepareSlots(std::size_t slotCount) const;

  // The snapshot parser (core/snapshot.cpp; the batch and the hub codes are in core/snapshot.h).
  // LoadSnapshot decodes a snapshot payload on the calling (snapshot) thread and has the UI thread merge
  // it; true after a complete parse. Reads are bounded by the payload's size.
  bool LoadSnapshot(const tdw::MemoryStream& stream);
  bool LoadSnapshot(const void* data, std::size_t size);
  // The merging half of LoadSnapshot (UI thread: records, AtoN list, snapshot counter, RemoveOld,
  // declutter grid); the decoding half is DecodeSnapshotRecords of core/snapshot.h.
  void MergeSnapshot(SnapshotBatch& batch);
  // One position record (full = false) or full record at offset, which advances past it. A record that
  // runs past `size` throws tdw::ReadOverrun.
  static void DecodeRecord(const std::uint8_t* data, std::size_t size, std::size_t& offset, CVessel& record,
                           bool full);
  // The same into a snapshot record, whose texts stay in the data (the snapshot thread's decode).
  static void DecodeRecord(const std::uint8_t* data, std::size_t size, std::size_t& offset, SnapshotRecord& record,
                           bool full);
  // One AtoN record at offset, appended to `list` when its position is valid (the result); its time
  // counts back from the snapshot's serverTime.
  static bool DecodeAton(const std::uint8_t* data, std::size_t size, std::size_t& offset, std::uint32_t serverTime,
                         std::vector<aton_s>& list);

  // Which records of unknown vessels a merge adds.
  enum class AddNew { Never, SartOnly, Always };
  // Merges decoded records in their order, with exactly the effect of calling AddOrUpdate (for a
  // record that addNew lets in) or Update for each one, but starts the memory look-ups of later
  // records early. This is how a snapshot's batch goes in. Returns how many records were applied.
  std::size_t Merge(const CVessel* records, std::size_t count, bool full, AddNew addNew);
  std::size_t Merge(const std::vector<CVessel>& records, bool full, AddNew addNew) {
    return Merge(records.data(), records.size(), full, addNew);
  }
  // The same for a batch that is used up: its texts move into the store and the batch is left
  // empty.
  std::size_t Merge(std::vector<CVessel>&& records, bool full, AddNew addNew);
  // Decoded snapshot records, with the same effect as merging the CVessel records DecodeRecord makes of
  // their bytes; texts whose hash equals the one the vessel already has are not copied again.
  std::size_t Merge(const std::vector<SnapshotRecord>& records, bool full, AddNew addNew);
  // The same with each record's position already projected (points[i] for records[i]) under the chart mode
  // that is current now, and the records' ages counted back from the server time `now` (0: params.lastUpdate).
  std::size_t Merge(const std::vector<SnapshotRecord>& records, const SnapshotPoint* points, bool full,
                    AddNew addNew, std::uint32_t now = 0);

 private:
  int takeLowestFreeSlot();
  void releaseSlot(int slot);
  void resetFreeSlots();
  CVessel* addVessel(std::uint32_t mmsi);
  void removeVessel(CVessel* v);
  // Fetches the cache lines of the vessel a record will change (the texts' line only when `texts`);
  // gives its slot, -1 when the MMSI is not in the store.
  int prefetchFor(std::uint32_t mmsi, bool full, bool texts) const;
  // RemoveOld (when `expire`, against the server time `now`) and RebuildDeclutter in one walk over the
  // vessels in MMSI order.
  void expireAndDeclutter(bool expire, std::uint32_t now);
  template <class Record>
  std::size_t mergeRecords(Record* records, const SnapshotPoint* points, std::size_t count, bool full,
                           AddNew addNew, std::uint32_t now);

  // Storage of all slots, reserved at once and touched only as slots are first taken (the
  // system supplies the pages then); slots below constructed_ hold a vessel object, and a free
  // one holds a default vessel. Declared before VesselMap, which indexes into it.
  CVessel* const storage_;
  int constructed_ = 0;

 public:
  CVesselMap VesselMap;
  // The slot table ("slots" is a Qt keyword): null = free.
  std::array<CVessel*, MaxVessels> slotTable{};
  std::uint64_t snapshotCounter = 0;
  std::vector<aton_s> atons;
  std::vector<aton_s> atonCopy;
  bool atonCopyValid = false;

 private:
  // Free-slot bitmap (bit set = free), with one summary bit a word that still has a free slot and
  // one top word over the summary, so the lowest free slot is three bit scans away.
  static constexpr int kWords = MaxVessels / 64;              // 3125
  static constexpr int kSummaryWords = (kWords + 63) / 64;    // 49
  std::array<std::uint64_t, kWords> freeBits_{};
  std::array<std::uint64_t, kSummaryWords> freeSummary_{};
  std::uint64_t freeTop_ = 0;

  // The count after the last snapshot's end, for the snapshot thread's guess at how many may arrive.
  std::atomic<std::size_t> countAtLastEnd_{0};

  const IChartVisibility* chartVisibility_ = nullptr;
  std::vector<ChartEntityHandle> departed_;
  // The snapshot thread's batch, kept between snapshots so its memory stays in place (LoadSnapshot only).
  std::shared_ptr<SnapshotBatch> spareBatch_;
};

// The one store, created by the main window.
extern CVessels* vessels;

// One cell a 1/3 degree: index = row + column × 540, column = trunc(lon × 3 + 540),
// row = trunc(lat × 3 + 270).
inline constexpr int DeclutterColumns = 1080;
inline constexpr int DeclutterRows = 540;
extern std::uint8_t DeclutterGrid[DeclutterColumns * DeclutterRows];

struct AisShipType {
  int code;
  const char* name;
  std::uint8_t group;
  TColor color;  // 0x00BBGGRR
  bool hazardous;
};
extern const std::array<AisShipType, 100> AisShipTypeTable;
extern const std::array<const char*, 16> NavStatusNames;

// The table's name for 0..99, else "?".
QString GetShipTypeName(int code);
// The name of a navigational status, "Unknown" outside 0..15.
QString GetNavStatusName(int status);
// "14 Jul 06:30" (English month names), or "n/a" for an ETA that is not given or not valid.
QString FormatEta(int eta);

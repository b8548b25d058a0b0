#include "core/vessels.h"

#include "core/countries.h"
#include "core/globals.h"
#include "platform/codepage.h"
#include "platform/hugepages.h"
#include "platform/textformat.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

CVessels* vessels = nullptr;
std::uint8_t DeclutterGrid[DeclutterColumns * DeclutterRows];

// ---------------------------------------------------------------------------------------------
// Fixed tables

namespace {

constexpr TColor kGrey = 0x00808080;
constexpr TColor kBlue = 0x00FF0000;
constexpr TColor kGreen = 0x00008000;
constexpr TColor kLime = 0x0000FF00;
constexpr TColor kYellow = 0x0000FFFF;
constexpr TColor kOlive = 0x00008080;
constexpr TColor kPurple = 0x00800080;
constexpr TColor kRed = 0x000000FF;

struct Family {
  int first;  // first code of a block of ten whose codes 1 to 4 carry the hazardous categories
  const char* plain;
  const char* haz[4];
  std::uint8_t group;
  TColor color;
};

constexpr Family kFamilies[] = {
    {0, "Unknown", {"Unknown (HAZ-A)", "Unknown (HAZ-B)", "Unknown (HAZ-C)", "Unknown (HAZ-D)"}, 1, kGrey},
    {10, "Unknown", {"Unknown (HAZ-A)", "Unknown (HAZ-B)", "Unknown (HAZ-C)", "Unknown (HAZ-D)"}, 1, kGrey},
    {20, "WIG", {"WIG (HAZ-A)", "WIG (HAZ-B)", "WIG (HAZ-C)", "WIG (HAZ-D)"}, 0, kBlue},
    {40, "HSC", {"HSC (HAZ-A)", "HSC (HAZ-B)", "HSC (HAZ-C)", "HSC (HAZ-D)"}, 2, kGreen},
    {60, "Passenger ship",
     {"Passenger ship (HAZ-A)", "Passenger ship (HAZ-B)", "Passenger ship (HAZ-C)", "Passenger ship (HAZ-D)"},
     3, kLime},
    {70, "Cargo ship", {"Cargo ship (HAZ-A)", "Cargo ship (HAZ-B)", "Cargo ship (HAZ-C)", "Cargo ship (HAZ-D)"}, 4,
     kYellow},
    {80, "Tanker", {"Tanker (HAZ-A)", "Tanker (HAZ-B)", "Tanker (HAZ-C)", "Tanker (HAZ-D)"}, 6, kOlive},
    {90, "Other type", {"Other type (HAZ-A)", "Other type (HAZ-B)", "Other type (HAZ-C)", "Other type (HAZ-D)"}, 0,
     kBlue},
};

struct Single {
  int code;
  const char* name;
  std::uint8_t group;
  TColor color;
};

constexpr Single kSingles[] = {
    {30, "Fishing vessel", 5, kPurple},
    {31, "Towing vessel", 0, kBlue},
    {32, "Towing vessel (tow>200)", 0, kBlue},
    {33, "Dredging or UW ops", 0, kBlue},
    {34, "Diving ops", 0, kBlue},
    {35, "Military ops", 7, kRed},
    {36, "Sailing vessel", 3, kLime},
    {37, "Pleasure craft", 3, kLime},
    {38, "Unknown", 1, kGrey},
    {39, "Unknown", 1, kGrey},
    {50, "Pilot", 0, kBlue},
    {51, "SAR", 0, kBlue},
    {52, "Tug", 0, kBlue},
    {53, "Port tender", 0, kBlue},
    {54, "Anti-polution", 0, kBlue},
    {55, "Law enforcment", 0, kBlue},
    {56, "Local type", 0, kBlue},
    {57, "Local type", 0, kBlue},
    {58, "Medical", 0, kBlue},
    {59, "Resolution 18 ship", 0, kBlue},
};

constexpr std::array<AisShipType, 100> buildShipTypes() {
  std::array<AisShipType, 100> t{};
  for (const Family& f : kFamilies) {
    for (int i = 0; i < 10; ++i) {
      const bool haz = i >= 1 && i <= 4;
      t[f.first + i] = AisShipType{f.first + i, haz ? f.haz[i - 1] : f.plain, f.group, f.color, haz};
    }
  }
  for (const Single& s : kSingles) t[s.code] = AisShipType{s.code, s.name, s.group, s.color, false};
  return t;
}

}  // namespace

constinit const std::array<AisShipType, 100> AisShipTypeTable = buildShipTypes();

constinit const std::array<const char*, 16> NavStatusNames = {
    "Underway", "At anchor", "Not under command", "Restricted mnvr.", "Constraigned", "Moored",
    "Aground",  "Fishing",   "Underway",          "Reserved HSC",     "Reserved WIG", "Unknown",
    "Unknown",  "Unknown",   "Unknown",           "Unknown"};

QString GetShipTypeName(int code) {
  if (code < 0 || code > 99) return QStringLiteral("?");
  return QString::fromLatin1(AisShipTypeTable[code].name);
}

QString FormatEta(int eta) {
  const auto e = static_cast<std::uint32_t>(eta);
  const QString na = QStringLiteral("n/a");
  if (e == 0 || e == 1596 || e == 0xFFFFF) return na;
  const unsigned month = (e >> 16) & 15;
  const unsigned day = (e >> 11) & 31;
  const unsigned hour = (e >> 6) & 31;
  const unsigned minute = e & 63;
  if (month < 1 || month > 12 || hour > 23 || minute > 59) return na;
  const std::string_view monthName = tdw::englishFormat.shortMonthNames[month - 1];
  return QString::asprintf("%02u %.*s %02u:%02u", day, static_cast<int>(monthName.size()), monthName.data(), hour,
                           minute);
}

QString GetNavStatusName(int status) {
  if (status < 0 || status > 15) return QStringLiteral("Unknown");
  return QString::fromLatin1(NavStatusNames[status]);
}

// ---------------------------------------------------------------------------------------------
// Drawing fields derived from heading and course

namespace {

struct HeadingLines {
  std::int16_t hdx, hdy;      // heading line end
  std::int16_t starDx, starDy;  // turn hook when turning to starboard
  std::int16_t portDx, portDy;  // turn hook when turning to port
  std::uint8_t sector;
};

HeadingLines computeLines(double h) {
  const double d = geo::DegPerRad;
  HeadingLines l{};
  l.hdx = static_cast<std::int16_t>(std::trunc(std::sin(h / d) * 30.0));
  l.hdy = static_cast<std::int16_t>(std::trunc(std::cos(h / d) * -30.0));
  l.starDx = static_cast<std::int16_t>(std::trunc(std::sin((h + 11.31) / d) * 30.594));
  l.starDy = static_cast<std::int16_t>(std::trunc(std::cos((h + 11.31) / d) * -30.594));
  l.portDx = static_cast<std::int16_t>(std::trunc(std::sin((h - 11.31) / d) * 30.594));
  l.portDy = static_cast<std::int16_t>(std::trunc(std::cos((h - 11.31) / d) * -30.594));
  const long s = static_cast<long>(std::floor(h * 32.0 / 360.0 + 0.5));
  l.sector = static_cast<std::uint8_t>(((s % 32) + 32) % 32);
  return l;
}

// Headings on the wire are whole degrees below 512 (508 and 511 mean "not available"), so the
// trigonometry of every heading that can arrive is computed once.
constexpr int kHeadingTableSize = 512;

const HeadingLines& linesFor(std::uint16_t heading) {
  static const auto table = [] {
    std::array<HeadingLines, kHeadingTableSize> t{};
    for (int h = 0; h < kHeadingTableSize; ++h) t[h] = computeLines(h);
    return t;
  }();
  return table[heading];
}

std::uint8_t computeCourseSector(double course) {
  const double s = std::floor(course * 32.0 / 360.0 + 0.5);
  if (!(s >= 0.0 && s < 1e9)) return 0;
  return static_cast<std::uint8_t>(static_cast<long>(s) % 32);
}

// Courses from the wire are whole degrees: their sectors are computed once.
std::uint8_t courseSectorOf(double course) {
  static const auto table = [] {
    std::array<std::uint8_t, 360> t{};
    for (int c = 0; c < 360; ++c) t[c] = computeCourseSector(c);
    return t;
  }();
  if (course >= 0.0 && course < 360.0) {
    const int whole = static_cast<int>(course);
    if (whole == course) return table[whole];
  }
  return computeCourseSector(course);
}

const AisShipType& shipTypeEntry(int code) {
  // The decoder maps types above 99 to 0; anything else that slips through reads as "Unknown".
  return AisShipTypeTable[(code >= 0 && code < 100) ? code : 0];
}

constexpr std::string_view kSartActiveName = "SART ACTIVE";
constexpr std::string_view kSartTestName = "SART TEST";

// Record is const CVessel& (texts copied), CVessel& (texts moved out of a consumed batch) or a
// const SnapshotRecord& (values as on the wire, texts copied as bytes only when they changed).
// A snapshot record may come with its position projected (point; null: project here).
template <class Record>
void applyRecord(CVessel& v, std::uint32_t mmsi, Record& r, bool full, std::uint32_t now,
                 const SnapshotPoint* point = nullptr) {
  constexpr bool kSnapshot = std::is_same_v<std::remove_const_t<Record>, SnapshotRecord>;
  constexpr bool kMove = !std::is_const_v<Record> && !kSnapshot;
  // The map key, not the record, names the vessel: the two must never disagree.
  v.MMSI = mmsi;
  v.satellite = r.satellite;
  v.age = r.age;
  v.navStatus = r.navStatus;
  v.heading = r.heading;

  // The setters refuse what the decoder left unset (NaN) or out of range.
  bool latGiven = false, lonGiven = false;
  if constexpr (kSnapshot) {
    if (point != nullptr) {
      latGiven = v.SetLatProjected(r.lat / 600000.0, point->y);
      lonGiven = v.SetLonProjected(r.lon / 600000.0, point->x);
    } else {
      latGiven = v.SetLat(r.lat / 600000.0);
      lonGiven = v.SetLon(r.lon / 600000.0);
    }
    v.SetCourse(r.course);
    v.SetSpeed(r.speed * 0.1);
  } else {
    latGiven = v.SetLat(r.GetLat());
    lonGiven = v.SetLon(r.GetLon());
    v.SetCourse(r.GetCourse());
    v.SetSpeed(r.GetSpeed());
  }
  if (latGiven && lonGiven) v.hasPosition = true;

  v.rot = r.rot;
  v.rotIndicator = r.rotIndicator;

  HeadingLines lines;
  if (v.heading < kHeadingTableSize) {
    lines = linesFor(v.heading);
  } else {
    lines = computeLines(v.heading);
  }
  v.headingDx = lines.hdx;
  v.headingDy = lines.hdy;
  if (v.rotIndicator == 2) {
    v.turnDx = lines.hdx;
    v.turnDy = lines.hdy;
  } else if (v.rot >= 10) {
    v.turnDx = lines.starDx;
    v.turnDy = lines.starDy;
  } else if (v.rot <= -10) {
    v.turnDx = lines.portDx;
    v.turnDy = lines.portDy;
  } else {
    v.turnDx = lines.hdx;
    v.turnDy = lines.hdy;
  }

  if (full) {
    v.IMO = r.IMO;
    v.shipType = r.shipType;
    v.dimA = r.dimA;
    v.dimB = r.dimB;
    v.dimC = r.dimC;
    v.dimD = r.dimD;
    v.eta = r.eta;
    v.draught = r.draught;
    if constexpr (kSnapshot) {
      if (v.textHash != r.textHash) {
        v.texts.SetPacked(std::string_view(r.texts, r.textBytes));
        v.textHash = r.textHash;
      }
    } else if constexpr (kMove) {
      v.texts = std::move(r.texts);
      v.textHash = 0;
    } else {
      v.texts = r.texts;
      v.textHash = 0;
    }
    v.color = shipTypeEntry(v.shipType).color;
  }

  const AisShipType& type = shipTypeEntry(v.shipType);
  v.typeGroup = type.group;
  v.hazardous = type.hazardous;
  v.headingSector = lines.sector;
  v.courseSector = courseSectorOf(v.GetCourse());
  if constexpr (kSnapshot) {
    v.flagPicture = FlagOfMmsi(mmsi);
  } else {
    v.flagPicture = r.flagPicture;
  }
  v.stopped = v.GetSpeed() < 1.0;
  v.inChart = v.hasPosition && v.InRect(viewCorners[2].GetX(), viewCorners[3].GetX(), viewCorners[2].GetY(), viewCorners[3].GetY());

  if (r.sart) v.sart = true;
  if (v.sart) {
    const std::string_view sartName = v.navStatus == 14 ? kSartActiveName : kSartTestName;
    if (v.texts.NameBytes() != sartName) v.texts.SetBytes(VesselTexts::Name, sartName);
  }

  v.reportTime = now - static_cast<std::uint32_t>(v.age) * 60u;
}

}  // namespace

const TCountryInfo* FlagOfMmsi(std::uint32_t mmsi) {
  // The table is filled before the worker threads start.
  const std::uint16_t mid = GetMIDFromMMSI(mmsi);
  return mid < CountryTable.size() ? CountryTable[mid] : nullptr;
}

// ---------------------------------------------------------------------------------------------
// CVesselMap

CVesselMap::CVesselMap(CVessel* storage)
    : storage_(storage),
      table_(static_cast<Entry*>(tdw::ReserveZeroed(kBuckets * sizeof(Entry)))),
      sortBuffer_(reinterpret_cast<Ordered*>(storage + MaxVessels)) {
  ordered_.reserve(MaxVessels);
}

CVesselMap::~CVesselMap() {
  tdw::ReleaseReserved(table_, kBuckets * sizeof(Entry));
}

void CVesselMap::prefault(std::size_t arrivals) const {
  tdw::PrefaultPages(table_, kBuckets * sizeof(Entry));
  if (arrivals > kFewArrivals)
    tdw::PrefaultPages(sortBuffer_, std::min(arrivals, kSortBufferEntries) * sizeof(Ordered));
}

void CVesselMap::insert(std::uint32_t mmsi, int slot) {
  std::size_t i = bucketOf(mmsi);
  while (table_[i].slotPlus1 != 0) i = (i + 1) & kMask;
  table_[i] = Entry{mmsi, static_cast<std::uint32_t>(slot) + 1};
  ++count_;
  if (!orderDirty_ && !ordered_.empty() && mmsi < ordered_.back().mmsi) {
    orderDirty_ = true;
    sortedPrefix_ = ordered_.size();
  }
  ordered_.push_back(Ordered{mmsi, static_cast<std::uint32_t>(slot)});
}

bool CVesselMap::erase(std::uint32_t mmsi) {
  std::size_t i = bucketOf(mmsi);
  for (;; i = (i + 1) & kMask) {
    if (table_[i].slotPlus1 == 0) return false;
    if (table_[i].mmsi == mmsi) break;
  }
  // Backward-shift deletion keeps every probe run unbroken without tombstones.
  std::size_t j = i;
  for (;;) {
    j = (j + 1) & kMask;
    if (table_[j].slotPlus1 == 0) break;
    const std::size_t k = bucketOf(table_[j].mmsi);
    const bool stays = (i <= j) ? (i < k && k <= j) : (i < k || k <= j);
    if (stays) continue;
    table_[i] = table_[j];
    i = j;
  }
  table_[i] = Entry{0, 0};
  --count_;
  // The list stays in order: the vessel's entry is dropped at the next walk, without a sort.
  removedSinceSort_ = true;
  return true;
}

void CVesselMap::clear() {
  std::memset(static_cast<void*>(table_), 0, kBuckets * sizeof(Entry));
  count_ = 0;
  ordered_.clear();
  orderDirty_ = false;
  sortedPrefix_ = 0;
  removedSinceSort_ = false;
}

bool CVesselMap::validEntry(const Ordered& e) const {
  // A vessel that left has its storage reset (MMSI 0, slot -1); storage taken by another vessel
  // since then carries another MMSI. The MMSI sits in the vessel's first line: only an entry of
  // MMSI 0 needs the slot, from the last line.
  const CVessel& v = storage_[e.slot];
  return v.MMSI == e.mmsi && (e.mmsi != 0 || v.slot >= 0);
}

namespace {

// Sorts n entries by MMSI, a byte at a time from the lowest (a stable counting sort each), through
// `spare`, room for n entries; a byte that all entries share takes no pass.
template <class Entry>
void sortByMmsi(Entry* entries, std::size_t n, Entry* spare) {
  if (n < 2) return;
  Entry* from = entries;
  Entry* to = spare;
  for (int shift = 0; shift < 32; shift += 8) {
    std::array<std::size_t, 256> start{};
    for (std::size_t i = 0; i < n; ++i) ++start[(from[i].mmsi >> shift) & 0xFF];
    if (start[(from[0].mmsi >> shift) & 0xFF] == n) continue;
    std::size_t at = 0;
    for (std::size_t& s : start) at += std::exchange(s, at);
    for (std::size_t i = 0; i < n; ++i) to[start[(from[i].mmsi >> shift) & 0xFF]++] = from[i];
    std::swap(from, to);
  }
  if (from != entries) std::copy(from, from + n, entries);
}

}  // namespace

void CVesselMap::sortIfNeeded() const {
  if (!orderDirty_ && !removedSinceSort_) return;
  if (removedSinceSort_) {
    // Drop the entries of vessels that left. The walk meets the vessels scattered over the
    // storage: fetch a few ahead.
    constexpr std::size_t kAhead = 16;
    const std::size_t n = ordered_.size();
    std::size_t kept = 0, keptOfPrefix = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (i + kAhead < n) __builtin_prefetch(storage_ + ordered_[i + kAhead].slot);
      if (i == sortedPrefix_) keptOfPrefix = kept;
      if (validEntry(ordered_[i])) ordered_[kept++] = ordered_[i];
    }
    if (sortedPrefix_ >= n) keptOfPrefix = kept;
    ordered_.resize(kept);
    sortedPrefix_ = keptOfPrefix;
  }
  if (orderDirty_) {
    // The entries before the first that arrived out of order are in order; the rest (vessels that arrived
    // since, often in order among themselves) is sorted by itself when it needs it, and merged into them
    // from the back, so the sort and the merge need room for the arrivals only: a few take it on the heap
    // for the moment, a first snapshot's many the room behind the vessel slots (made ready by the snapshot
    // thread), whose pages go back to the system afterwards.
    Ordered* all = ordered_.data();
    const std::size_t n = ordered_.size();
    const std::size_t head = std::min(sortedPrefix_, n);
    const std::size_t arrivals = n - head;
    const bool large = arrivals > kFewArrivals && arrivals <= kSortBufferEntries;
    std::vector<Ordered> few(large ? 0 : arrivals);
    Ordered* const room = large ? sortBuffer_ : few.data();
    const auto byMmsi = [](const Ordered& a, const Ordered& b) { return a.mmsi < b.mmsi; };
    Ordered* const newcomers = all + head;
    if (!std::is_sorted(newcomers, all + n, byMmsi)) sortByMmsi(newcomers, arrivals, room);
    if (head > 0 && arrivals > 0 && byMmsi(newcomers[0], all[head - 1])) {
      std::copy(newcomers, all + n, room);
      // Equal MMSIs keep the older entry first, as the walk that drops duplicates below expects.
      std::size_t older = head, waiting = arrivals, out = n;
      while (waiting > 0) {
        if (older > 0 && byMmsi(room[waiting - 1], all[older - 1]))
          all[--out] = all[--older];
        else
          all[--out] = room[--waiting];
      }
    }
    if (large) tdw::DiscardPages(sortBuffer_, arrivals * sizeof(Ordered));
  }
  if (removedSinceSort_) {
    // An MMSI that left and came back into the same storage has two entries.
    ordered_.erase(std::unique(ordered_.begin(), ordered_.end(),
                               [](const Ordered& a, const Ordered& b) { return a.mmsi == b.mmsi; }),
                   ordered_.end());
  }
  orderDirty_ = false;
  removedSinceSort_ = false;
}

CVesselMap::const_iterator CVesselMap::begin() const {
  sortIfNeeded();
  return const_iterator(ordered_.data(), storage_);
}

CVesselMap::const_iterator CVesselMap::end() const {
  sortIfNeeded();
  return const_iterator(ordered_.data() + ordered_.size(), storage_);
}

// ---------------------------------------------------------------------------------------------
// CVessels

namespace {

// The slots and, behind them, the ordered list's sort buffer, in whole huge pages: the last one, which the
// slots fill only in part, holds the buffer. Every page of the store is then a huge page, which on this
// kind of machine walks several times faster than small pages even once they are in place.
constexpr std::size_t kStorageMappingBytes =
    (sizeof(CVessel) * MaxVessels + sizeof(std::uint64_t) * MaxVessels + tdw::kHugePageBytes - 1) /
    tdw::kHugePageBytes * tdw::kHugePageBytes;

}  // namespace

CVessels::CVessels()
    : storage_(static_cast<CVessel*>(tdw::ReserveZeroed(kStorageMappingBytes))),
      VesselMap(storage_) {
  resetFreeSlots();
}

CVessels::~CVessels() {
  for (int s = 0; s < constructed_; ++s) storage_[s].~CVessel();
  tdw::ReleaseReserved(storage_, kStorageMappingBytes);
}

std::size_t CVessels::MappedBytesInUse() const {
  // (the sort's room behind the slots holds pages only while a large sort runs)
  return static_cast<std::size_t>(constructed_) * sizeof(CVessel) + CVesselMap::kBuckets * sizeof(CVesselMap::Entry);
}

void CVessels::PrepareSlots(std::size_t slotCount) const {
  const std::size_t taken = std::min(slotCount, static_cast<std::size_t>(MaxVessels));
  tdw::PrefaultPages(storage_, taken * sizeof(CVessel));
  // A store that is full already takes no arrivals; a first snapshot brings the whole fleet.
  const std::size_t room = static_cast<std::size_t>(MaxVessels) - std::min(countAtLastEnd_.load(std::memory_order_relaxed), static_cast<std::size_t>(MaxVessels));
  VesselMap.prefault(std::min(taken, room));
  tdw::PrefaultPages(DeclutterGrid, sizeof DeclutterGrid);
}

void CVessels::resetFreeSlots() {
  freeBits_.fill(~std::uint64_t{0});
  for (int s = 0; s < kSummaryWords; ++s) {
    const int words = std::min(64, kWords - s * 64);
    freeSummary_[s] = words == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << words) - 1);
  }
  freeTop_ = (std::uint64_t{1} << kSummaryWords) - 1;
}

int CVessels::takeLowestFreeSlot() {
  if (freeTop_ == 0) return -1;
  const int s = std::countr_zero(freeTop_);
  const int w = s * 64 + std::countr_zero(freeSummary_[s]);
  const int b = std::countr_zero(freeBits_[w]);
  freeBits_[w] &= ~(std::uint64_t{1} << b);
  if (freeBits_[w] == 0) {
    freeSummary_[s] &= ~(std::uint64_t{1} << (w % 64));
    if (freeSummary_[s] == 0) freeTop_ &= ~(std::uint64_t{1} << s);
  }
  return w * 64 + b;
}

void CVessels::releaseSlot(int slot) {
  const int w = slot / 64;
  freeBits_[w] |= std::uint64_t{1} << (slot % 64);
  freeSummary_[w / 64] |= std::uint64_t{1} << (w % 64);
  freeTop_ |= std::uint64_t{1} << (w / 64);
}

CVessel* CVessels::addVessel(std::uint32_t mmsi) {
  const int slot = takeLowestFreeSlot();
  if (slot < 0) return nullptr;
  // Every slot below constructed_ holds an object and none above it was ever taken, so the
  // lowest free slot is at most constructed_.
  if (slot == constructed_) {
    new (storage_ + slot) CVessel();
    ++constructed_;
  }
  CVessel* v = storage_ + slot;
  v->slot = slot;
  v->MMSI = mmsi;
  // A report that gives no course keeps the last one known; a vessel first seen without one has
  // none, not north.
  v->SetCourseUnavailable();
  v->hasPosition = false;
  slotTable[slot] = v;
  VesselMap.insert(mmsi, slot);
  return v;
}

void CVessels::removeVessel(CVessel* v) {
  const int slot = v->slot;
  VesselMap.erase(v->MMSI);
  slotTable[slot] = nullptr;
  releaseSlot(slot);
  if (v->chartEntity != 0) departed_.push_back(v->chartEntity);
  *v = CVessel();
}

std::vector<ChartEntityHandle> CVessels::TakeDepartedEntities() {
  std::vector<ChartEntityHandle> out;
  out.swap(departed_);
  return out;
}

bool CVessels::AddOrUpdate(std::uint32_t mmsi, const CVessel& record, bool full) {
  CVessel* v = VesselMap.find(mmsi);
  if (v == nullptr) v = addVessel(mmsi);
  if (v == nullptr) return false;
  applyRecord(*v, mmsi, record, full, params.lastUpdate.load());
  return true;
}

bool CVessels::Update(std::uint32_t mmsi, const CVessel& record, bool full) {
  CVessel* v = VesselMap.find(mmsi);
  if (v == nullptr) return false;
  applyRecord(*v, mmsi, record, full, params.lastUpdate.load());
  return true;
}

namespace {

// The age limit of ordinary vessels: satDelay hours and half an hour; SART transmitters have their own.
std::int64_t ageLimit() { return static_cast<std::int64_t>(settings.satDelay.load()) * 3600 + 1800; }
constexpr std::int64_t kSartAgeLimit = 1080;

bool tooOld(const CVessel& v, std::uint32_t now, std::int64_t limit) {
  const auto age = static_cast<std::int64_t>(now - v.reportTime);
  return age > (v.sart ? kSartAgeLimit : limit);
}

}  // namespace

void CVessels::RemoveOld(int /*seconds*/) {
  const std::uint32_t now = params.lastUpdate.load();
  const std::int64_t limit = ageLimit();
  // Walk the taken slots (the clear bits of the free bitmap); the order does not matter here.
  for (int w = 0; w < kWords; ++w) {
    std::uint64_t taken = ~freeBits_[w];
    while (taken != 0) {
      const int b = std::countr_zero(taken);
      taken &= taken - 1;
      CVessel* v = slotTable[w * 64 + b];
      if (tooOld(*v, now, limit)) removeVessel(v);
    }
  }
}

void CVessels::Clear() {
  for (int w = 0; w < kWords; ++w) {
    std::uint64_t taken = ~freeBits_[w];
    while (taken != 0) {
      const int b = std::countr_zero(taken);
      taken &= taken - 1;
      const int slot = w * 64 + b;
      if (storage_[slot].chartEntity != 0) departed_.push_back(storage_[slot].chartEntity);
      storage_[slot] = CVessel();
      slotTable[slot] = nullptr;
    }
  }
  VesselMap.clear();
  resetFreeSlots();
  countAtLastEnd_.store(0, std::memory_order_relaxed);
}

namespace {
// Cache lines of a CVessel (and of a record) that a position record reads and changes: the
// first (the point, MMSI, age, status, heading) and the last (particulars, derived fields, flags,
// turn and heading offsets). The one between holds the texts. Only a fetch hint: were the layout
// to move, speed would suffer, never correctness.
bool positionLine(std::size_t offset) { return offset == 0 || offset + 64 >= sizeof(CVessel); }
}  // namespace

int CVessels::prefetchFor(std::uint32_t mmsi, bool full, bool texts) const {
  const int slot = VesselMap.findSlot(mmsi);
  if (slot < 0) return slot;
  const char* p = reinterpret_cast<const char*>(storage_ + slot);
  for (std::size_t off = 0; off < sizeof(CVessel); off += 64) {
    if (positionLine(off) || (full && texts))
      __builtin_prefetch(p + off, 1);
  }
  return slot;
}

template <class Record>
std::size_t CVessels::mergeRecords(Record* records, const SnapshotPoint* points, std::size_t count, bool full,
                                   AddNew addNew, std::uint32_t now) {
  constexpr bool kSnapshot = std::is_same_v<std::remove_const_t<Record>, SnapshotRecord>;
  // Stages ahead of the record being applied: the record itself, then the hash bucket it names,
  // then the vessel behind that bucket. Applying stays strictly in order.
  constexpr std::size_t kRecordAhead = 16;
  constexpr std::size_t kBucketAhead = 10;
  constexpr std::size_t kVesselAhead = 5;
  // The slots found while fetching ahead, kept until their records are applied: a merge only adds
  // vessels, so a slot found stays that vessel's; a vessel not found then may have been added since
  // (an MMSI twice in the batch) and is looked up again.
  constexpr std::size_t kRing = 8;
  static_assert(kRing > kVesselAhead && (kRing & (kRing - 1)) == 0);
  std::array<int, kRing> slotAhead;
  for (std::size_t i = 0; i < std::min(count, kVesselAhead); ++i)
    slotAhead[i] = prefetchFor(records[i].MMSI, full, !kSnapshot);
  std::size_t applied = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kRecordAhead < count) {
      const char* ahead = reinterpret_cast<const char*>(records + i + kRecordAhead);
      for (std::size_t off = 0; off < sizeof(Record); off += 64) {
        if (kSnapshot || full || positionLine(off)) __builtin_prefetch(ahead + off);
      }
    }
    if (i + kBucketAhead < count) __builtin_prefetch(VesselMap.bucketAddress(records[i + kBucketAhead].MMSI));
    // A snapshot record's texts are compared by hash first: the line of the vessel's texts is seldom read.
    if (i + kVesselAhead < count)
      slotAhead[(i + kVesselAhead) % kRing] = prefetchFor(records[i + kVesselAhead].MMSI, full, !kSnapshot);
    Record& r = records[i];
    const int slot = slotAhead[i % kRing];
    CVessel* v = slot >= 0 ? storage_ + slot : VesselMap.find(r.MMSI);
    if (v == nullptr) {
      const bool add = addNew == AddNew::Always || (addNew == AddNew::SartOnly && r.sart);
      if (add) v = addVessel(r.MMSI);
    }
    if (v == nullptr) continue;
    applyRecord(*v, r.MMSI, r, full, now, points != nullptr ? points + i : nullptr);
    ++applied;
  }
  return applied;
}

std::size_t CVessels::Merge(const CVessel* records, std::size_t count, bool full, AddNew addNew) {
  return mergeRecords(records, nullptr, count, full, addNew, params.lastUpdate.load());
}

std::size_t CVessels::Merge(const std::vector<SnapshotRecord>& records, bool full, AddNew addNew) {
  return mergeRecords(records.data(), nullptr, records.size(), full, addNew, params.lastUpdate.load());
}

std::size_t CVessels::Merge(const std::vector<SnapshotRecord>& records, const SnapshotPoint* points, bool full,
                            AddNew addNew, std::uint32_t now) {
  return mergeRecords(records.data(), points, records.size(), full, addNew, now != 0 ? now : params.lastUpdate.load());
}

std::size_t CVessels::Merge(std::vector<CVessel>&& records, bool full, AddNew addNew) {
  const std::size_t n = mergeRecords(records.data(), nullptr, records.size(), full, addNew, params.lastUpdate.load());
  records.clear();
  return n;
}

int CVessels::HitTest(double x, double y, double half_size) const {
  for (const auto& [mmsi, v] : VesselMap) {
    if (!v->inChart || v->chartEntity == 0) continue;
    const double h = v->sart ? 1.8 * half_size : half_size;
    const double vx = v->GetX();
    const double vy = v->GetY();
    if (!(vx >= x - h && vx <= x + h && vy >= y - h && vy <= y + h)) continue;
    if (chartVisibility_ != nullptr && !chartVisibility_->IsImagePlaceVisible(v->chartEntity)) continue;
    return v->slot;
  }
  return -1;
}

const std::vector<aton_s>& CVessels::GetAtons() {
  if (!atonCopyValid) {
    atonCopy.swap(atons);
    atons.clear();
    atonCopyValid = true;
  }
  return atonCopy;
}

void CVessels::SetAtons(std::vector<aton_s> list) {
  atons = std::move(list);
  atonCopyValid = false;
}

void CVessels::RebuildDeclutter() { expireAndDeclutter(false, params.lastUpdate.load()); }

namespace {

// A vessel's turn in the declutter walk, which meets the vessels in ascending MMSI order.
void declutterOne(CVessel& v) {
  if (v.sart) {
    v.decluttered = false;
    return;
  }
  const double column = std::trunc(v.GetLon() * 3.0 + 540.0);
  const double row = std::trunc(v.GetLat() * 3.0 + 270.0);
  if (!(column >= 0.0 && column < DeclutterColumns && row >= 0.0 && row < DeclutterRows)) {
    v.decluttered = false;
    return;
  }
  std::uint8_t& cell = DeclutterGrid[static_cast<int>(row) + static_cast<int>(column) * DeclutterRows];
  v.decluttered = cell != 0;
  cell = 1;
}

}  // namespace

void CVessels::expireAndDeclutter(bool expire, std::uint32_t now) {
  std::memset(DeclutterGrid, 0, sizeof DeclutterGrid);
  const std::int64_t limit = ageLimit();
  // Exactly RemoveOld and then the grid: a vessel that expires takes no cell. The walk drops its entry
  // from the ordered list as it goes, so the list stays exact and in order, and needs no sort later.
  VesselMap.sortIfNeeded();
  std::vector<CVesselMap::Ordered>& ordered = VesselMap.ordered_;
  const std::size_t count = ordered.size();
  // MMSI order meets the vessels scattered over the storage: fetch ahead (the first line holds the
  // point, the MMSI, the report time and the flags this reads and writes).
  constexpr std::size_t kAhead = 16;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) __builtin_prefetch(storage_ + ordered[i + kAhead].slot, 1);
    const CVesselMap::Ordered entry = ordered[i];
    CVessel& v = storage_[entry.slot];
    if (expire && tooOld(v, now, limit)) {
      removeVessel(&v);
      continue;
    }
    declutterOne(v);
    ordered[kept++] = entry;
  }
  ordered.resize(kept);
  // Every entry left names a vessel of the store: nothing for the next walk to drop.
  VesselMap.removedSinceSort_ = false;
}

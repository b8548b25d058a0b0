/*
 * Builds a legacy binary spreadsheet (BIFF8 records inside an OLE2 compound file) entirely in
 * memory. XlsSheet setters store cells in a map keyed by row and column, and intern each text and
 * each look in the owning XlsWorkbook, which keeps shared lists of unique strings and styles.
 * bytes() turns those lists into the global records (fonts, formats, XFs, palette, sheet
 * directory, shared string table). It then appends every sheet's records, patches the sheet
 * offsets in, and wraps the whole stream in a compound file. save() passes that result to
 * writeFileAtomic.
 */
#include "platform/xlswriter.h"

#include "platform/atomicfile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace tdw {

namespace {

// The 56 colours of the default palette (indices 8 to 63), as 0xRRGGBB.
constexpr std::uint32_t kDefaultPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// Record types of the BIFF8 workbook stream.
enum : std::uint16_t {
  rEOF = 0x000A, rCALCCOUNT = 0x000C, rCALCMODE = 0x000D, rPRECISION = 0x000E, rREFMODE = 0x000F,
  rDELTA = 0x0010, rITERATION = 0x0011, rPROTECT = 0x0012, rPASSWORD = 0x0013, rWINDOWPROTECT = 0x0019,
  rDATEMODE = 0x0022, rFONT = 0x0031, rWINDOW1 = 0x003D, rCONTINUE = 0x003C, rBACKUP = 0x0040,
  rCODEPAGE = 0x0042, rDEFCOLWIDTH = 0x0055, rCOLINFO = 0x007D, rBOUNDSHEET = 0x0085, rHIDEOBJ = 0x008D,
  rPALETTE = 0x0092, rBOOKBOOL = 0x00DA, rXF = 0x00E0, rMERGEDCELLS = 0x00E5, rSST = 0x00FC,
  rLABELSST = 0x00FD, rEXTSST = 0x00FF, rDSF = 0x0161, rDIMENSIONS = 0x0200, rBLANK = 0x0201,
  rNUMBER = 0x0203, rROW = 0x0208, rWINDOW2 = 0x023E, rRK = 0x027E, rSTYLE = 0x0293, rFORMAT = 0x041E,
  rBOF = 0x0809,
};

constexpr std::size_t kMaxRecordData = 8224;  // longer data goes on in CONTINUE records
constexpr int kFirstCellXf = 15;              // XFs 0 to 14 are style XFs; 15 is the default cell XF
// Past this count styleIndex adds no new looks and returns 0, which keeps the 15 style XFs plus
// the cell XFs under the format's limit.
constexpr int kMaxStyles = 4000;              // BIFF8 allows about 4050 XFs
// Longest text a cell keeps; setText cuts longer texts to this many UTF-16 units before interning
// them.
constexpr int kMaxText = 32767;
// 2 + 1027 * 8 = 8218 bytes of range data, which still fits kMaxRecordData.
constexpr int kMaxMergesPerRecord = 1027;

// Little-endian byte builder over a std::string: every multi-byte writer emits the low byte first,
// as BIFF and the compound file both need, so u16(0x1234) appends 0x34 and then 0x12.
class Bytes {
 public:
  std::string& str() { return b_; }
  const std::string& str() const { return b_; }
  std::size_t size() const { return b_.size(); }
  void u8(unsigned v) { b_.push_back(static_cast<char>(v & 0xFF)); }
  void u16(unsigned v) {
    u8(v);
    u8(v >> 8);
  }
  void u32(std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  // Writes the IEEE-754 bits of the double, low 32 bits first; 1.0 (bits 0x3FF0000000000000)
  // becomes 00 00 00 00 00 00 F0 3F.
  void f64(double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    u32(static_cast<std::uint32_t>(bits));
    u32(static_cast<std::uint32_t>(bits >> 32));
  }
  void raw(std::string_view s) { b_.append(s); }
  void zeros(std::size_t n) { b_.append(n, '\0'); }
  // Overwrites four bytes that were already written, which is how BOUNDSHEET offsets get filled in
  // once each sheet's position is known; at + 4 must not exceed size().
  void put32At(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b_[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }

 private:
  std::string b_;
};

// One record: type, length, data (at most kMaxRecordData bytes, which the callers keep to).
void record(Bytes& out, std::uint16_t type, const Bytes& data) {
  out.u16(type);
  out.u16(static_cast<unsigned>(data.size()));
  out.raw(data.str());
}

// True for an empty string as well; a single character above 0xFF forces the whole string into
// UTF-16.
bool fitsOneByte(const QString& s) {
  return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

// The characters of a string, one byte each when all fit ("compressed"), else UTF-16LE.
void chars(Bytes& out, const QString& s, bool compressed) {
  // Iterates UTF-16 code units, so a character outside the BMP is written as its two surrogate
  // units in uncompressed mode.
  for (QChar c : s) {
    if (compressed) {
      out.u8(c.unicode());
    } else {
      out.u16(c.unicode());
    }
  }
}

// A string with an 8-bit length (sheet and font names).
void shortString(Bytes& out, const QString& s) {
  const bool compressed = fitsOneByte(s);
  // The length counts UTF-16 units and is stored in one byte; the callers cut names to 31 units
  // first.
  out.u8(static_cast<unsigned>(s.size()));
  out.u8(compressed ? 0 : 1);
  chars(out, s, compressed);
}

// A string with a 16-bit length (format codes).
void longString(Bytes& out, const QString& s) {
  const bool compressed = fitsOneByte(s);
  out.u16(static_cast<unsigned>(s.size()));
  out.u8(compressed ? 0 : 1);
  chars(out, s, compressed);
}

// Number format codes that every reader knows by index; others get indices from 164 on.
int builtinFormat(const QString& code) {
  static const struct {
    const char* code;
    int index;
  } known[] = {{"General", 0}, {"0", 1},   {"0.00", 2},      {"#,##0", 3}, {"#,##0.00", 4},
               {"0%", 9},      {"0.00%", 10}, {"0.00E+00", 11}, {"@", 49}};
  if (code.isEmpty()) return 0;
  for (const auto& k : known) {
    if (code == QLatin1String(k.code)) return k.index;
  }
  return -1;
}

// ---- The shared string table, split into CONTINUE records where it outgrows one record ----------

struct SstResult {
  std::uint32_t bucketSize = 8;
  std::vector<std::pair<std::uint32_t, std::uint16_t>> buckets;  // stream offset, offset in record
};

// Writes the SST record, plus CONTINUE records when it outgrows one, for the interned strings, and
// returns where every bucketSize-th string begins so that EXTSST can point at it. Each string is a
// 16-bit length, an option byte (0 for one byte per character, 1 for UTF-16) and its characters. A
// string longer than the room left is split at a character boundary and resumes in a CONTINUE
// record.
SstResult writeSst(Bytes& out, const std::vector<QString>& strings, std::uint32_t totalRefs) {
  SstResult result;
  // At least 8 strings per bucket, and enough to keep the bucket count at 128 or below: 1000
  // strings give (1000 + 127) / 128 = 7, so 8; 20000 strings give 157 per bucket, which makes 128
  // buckets.
  result.bucketSize = std::max<std::uint32_t>(8, static_cast<std::uint32_t>((strings.size() + 127) / 128));

  // Offset in out of the header of the record being filled; the bucket offsets are measured from
  // it.
  std::size_t recordStart = out.size();  // position of the current record's header
  Bytes data;
  const auto flush = [&](std::uint16_t type) {
    record(out, type, data);
    data = Bytes();
  };
  std::uint16_t type = rSST;
  // Flushes the data gathered so far (as SST the first time, CONTINUE after that) and notes that
  // the next record's header will start at the current end of out.
  const auto startContinue = [&] {
    flush(type);
    type = rCONTINUE;
    recordStart = out.size();
  };
  // totalRefs counts text cells across all sheets, and strings.size() counts the unique strings;
  // these two counts lead the SST data.
  data.u32(totalRefs);
  data.u32(static_cast<std::uint32_t>(strings.size()));

  for (std::size_t i = 0; i < strings.size(); ++i) {
    const QString& s = strings[i];
    const bool compressed = fitsOneByte(s);
    const std::size_t unit = compressed ? 1 : 2;
    // The header and the first character stay together.
    if (data.size() + 3 + (s.isEmpty() ? 0 : unit) > kMaxRecordData) startContinue();
    // A bucket points at the string's length field: its absolute position in the workbook stream
    // (record start + 4-byte record header + data so far) and its offset inside the record, header
    // included.
    if (i % result.bucketSize == 0) {
      result.buckets.emplace_back(static_cast<std::uint32_t>(recordStart + 4 + data.size()),
                                  static_cast<std::uint16_t>(4 + data.size()));
    }
    data.u16(static_cast<unsigned>(s.size()));
    data.u8(compressed ? 0 : 1);
    qsizetype next = 0;
    while (next < s.size()) {
      // Counts whole characters that still fit, so an odd leftover byte goes unused with UTF-16.
      // For example, 8222 bytes filled with UTF-16 text leaves (8224 - 8222) / 2 = 1 character.
      const std::size_t room = (kMaxRecordData - data.size()) / unit;
      if (room == 0) {
        startContinue();
        data.u8(compressed ? 0 : 1);  // a string going on in a CONTINUE repeats its option byte
        continue;
      }
      const qsizetype take = std::min<qsizetype>(static_cast<qsizetype>(room), s.size() - next);
      chars(data, s.mid(next, take), compressed);
      next += take;
    }
  }
  // The last record is flushed even when no strings were added, so an empty list still yields an
  // SST that carries its two counts.
  flush(type);
  return result;
}

void writeExtSst(Bytes& out, const SstResult& sst) {
  // EXTSST holds at most (8224 - 2) / 8 buckets; the SST's bucket size keeps the count at 128.
  Bytes d;
  d.u16(sst.bucketSize);
  // Each bucket takes 8 bytes: the stream offset, the offset inside its record, and a reserved
  // zero.
  for (const auto& [streamOffset, inRecord] : sst.buckets) {
    d.u32(streamOffset);
    d.u16(inRecord);
    d.u16(0);
  }
  record(out, rEXTSST, d);
}

// ---- The OLE2 compound file holding the one stream "Workbook" -----------------------------------

constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
// Special values in the allocation table: end of a chain, a sector holding FAT, a sector holding
// DIFAT; kNoStream marks an absent directory link.
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::size_t kSector = 512;
constexpr std::size_t kMiniSector = 64;
constexpr std::size_t kMiniCutoff = 4096;  // smaller streams live in the mini stream
// A FAT sector holds 128 sector numbers; a DIFAT sector holds 127 of them plus the link to the
// next DIFAT sector.
constexpr std::size_t kIdsPerSector = kSector / 4;
// The header itself lists the first 109 FAT sectors, so DIFAT sectors are needed only beyond that.
constexpr std::size_t kHeaderDifat = 109;

// Rounds up: 4097 bytes take 9 sectors of 512, and zero bytes take zero sectors.
std::size_t sectorsFor(std::size_t bytes, std::size_t sector) { return (bytes + sector - 1) / sector; }

// Writes one 128-byte directory entry: the name as 32 UTF-16 units, its byte length, type, colour,
// sibling and child links, class id, times, start sector and size.
void directoryEntry(Bytes& out, const char16_t* name, unsigned type, std::uint32_t child,
                    std::uint32_t start, std::uint32_t size) {
  std::size_t len = 0;
  while (name[len] != 0) ++len;
  for (std::size_t i = 0; i < 32; ++i) out.u16(i < len ? name[i] : 0);
  // The length includes the terminating zero: "Workbook" gives (8 + 1) * 2 = 18, and an unused
  // entry with an empty name gives 0.
  out.u16(len == 0 ? 0 : static_cast<unsigned>((len + 1) * 2));
  out.u8(type);
  out.u8(type == 0 ? 0 : 1);  // black: a tree of one child is a valid red-black tree
  out.u32(kNoStream);  // left sibling
  out.u32(kNoStream);  // right sibling
  out.u32(child);
  out.zeros(16 + 4 + 8 + 8);  // class id, state bits, creation and modification times
  out.u32(start);
  out.u32(size);
  out.u32(0);  // high half of the size (version 3 files)
}

// Lays the sectors out in this order: header, FAT, DIFAT, one directory sector, mini FAT, then
// data. A stream under 4096 bytes goes into the mini stream, which the root entry owns and which
// itself occupies the data sectors. A larger stream gets data sectors of its own, and then there
// are no mini sectors.
std::string compoundFile(const std::string& stream) {
  const bool mini = stream.size() < kMiniCutoff;
  const std::size_t miniSectors = mini ? sectorsFor(stream.size(), kMiniSector) : 0;
  // Four bytes per mini sector; with no mini stream this comes to zero sectors.
  const std::size_t miniFatSectors = sectorsFor(miniSectors * 4, kSector);
  const std::size_t dataSectors =
      mini ? sectorsFor(miniSectors * kMiniSector, kSector) : sectorsFor(stream.size(), kSector);
  const std::size_t other = 1 + miniFatSectors + dataSectors;  // directory, mini FAT, data

  // The FAT describes every sector, its own and the DIFAT's included.
  std::size_t fat = 0, difat = 0;
  // Iterated until the counts stop changing, because the FAT must also list the FAT and DIFAT
  // sectors themselves. For a 3000-byte stream: 47 mini sectors, 1 mini FAT sector and 6 data
  // sectors, so other = 8. The first pass gives 1 FAT sector and the second confirms it, so 9
  // sectors follow the header.
  for (;;) {
    const std::size_t f = sectorsFor(other + fat + difat, kIdsPerSector);
    // DIFAT sectors are counted only past 109 FAT sectors, at 127 FAT numbers each.
    const std::size_t x = f > kHeaderDifat ? sectorsFor(f - kHeaderDifat, kIdsPerSector - 1) : 0;
    if (f == fat && x == difat) break;
    fat = f;
    difat = x;
  }
  // Sector numbers count from just after the header: FAT first, then DIFAT, the directory, mini
  // FAT and data. In the 3000-byte example the directory is sector 1, the mini FAT sector 2, and
  // the data sectors 3 to 8.
  const std::uint32_t firstDifat = static_cast<std::uint32_t>(fat);
  const std::uint32_t dirSector = static_cast<std::uint32_t>(fat + difat);
  const std::uint32_t firstMiniFat = dirSector + 1;
  const std::uint32_t firstData = firstMiniFat + static_cast<std::uint32_t>(miniFatSectors);
  const std::size_t total = fat + difat + other;

  // The loop made fat * 128 at least total, so every sector in use has an entry; the remaining
  // entries stay free.
  std::vector<std::uint32_t> table(fat * kIdsPerSector, kFreeSect);
  for (std::size_t i = 0; i < fat; ++i) table[i] = kFatSect;
  for (std::size_t i = 0; i < difat; ++i) table[fat + i] = kDifSect;
  table[dirSector] = kEndOfChain;
  // Links count consecutive sectors starting at first and marks the last one as end of chain; a
  // count of zero writes nothing.
  const auto chain = [&](std::uint32_t first, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      table[first + i] = i + 1 < count ? static_cast<std::uint32_t>(first + i + 1) : kEndOfChain;
    }
  };
  chain(firstMiniFat, miniFatSectors);
  chain(firstData, dataSectors);

  Bytes out;
  // Header.
  out.raw(std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
  out.zeros(16);
  out.u16(0x003E);  // minor version
  out.u16(0x0003);  // major version: 512-byte sectors
  out.u16(0xFFFE);  // little-endian
  // 2^9 = 512 and 2^6 = 64, matching kSector and kMiniSector.
  out.u16(9);       // sector shift
  out.u16(6);       // mini sector shift
  out.zeros(6);
  out.u32(0);  // directory sectors (always 0 in version 3)
  out.u32(static_cast<std::uint32_t>(fat));
  out.u32(dirSector);
  out.u32(0);  // transactions
  out.u32(static_cast<std::uint32_t>(kMiniCutoff));
  // Holds the first sector of each chain, or kEndOfChain when there is no mini FAT or no DIFAT.
  out.u32(miniFatSectors > 0 ? firstMiniFat : kEndOfChain);
  out.u32(static_cast<std::uint32_t>(miniFatSectors));
  out.u32(difat > 0 ? firstDifat : kEndOfChain);
  out.u32(static_cast<std::uint32_t>(difat));
  // The FAT sectors are sectors 0 onward, so the header's slots hold their own numbers; unused
  // slots are free.
  for (std::size_t i = 0; i < kHeaderDifat; ++i) out.u32(i < fat ? static_cast<std::uint32_t>(i) : kFreeSect);

  // FAT sectors.
  for (std::uint32_t id : table) out.u32(id);
  // DIFAT sectors: 127 FAT sector numbers and the next DIFAT sector each.
  std::size_t nextFat = kHeaderDifat;
  // Continues the FAT sector numbers from 109 onward; each sector's last slot names the DIFAT
  // sector right after it, or ends the chain.
  for (std::size_t d = 0; d < difat; ++d) {
    for (std::size_t i = 0; i < kIdsPerSector - 1; ++i, ++nextFat) {
      out.u32(nextFat < fat ? static_cast<std::uint32_t>(nextFat) : kFreeSect);
    }
    out.u32(d + 1 < difat ? static_cast<std::uint32_t>(firstDifat + d + 1) : kEndOfChain);
  }
  // Directory: the root (owner of the mini stream), the workbook stream, two unused entries.
  directoryEntry(out, u"Root Entry", 5, 1, mini ? firstData : kEndOfChain,
                 static_cast<std::uint32_t>(miniSectors * kMiniSector));
  // With a mini stream the workbook starts at mini sector 0 of the root's stream, and that stream
  // begins at the first data sector; without one it starts at that data sector directly.
  directoryEntry(out, u"Workbook", 2, kNoStream, mini ? 0 : firstData, static_cast<std::uint32_t>(stream.size()));
  // Four 128-byte entries fill exactly the one 512-byte directory sector.
  directoryEntry(out, u"", 0, kNoStream, 0, 0);
  directoryEntry(out, u"", 0, kNoStream, 0, 0);
  // Mini FAT: one chain through the mini sectors of the stream.
  const std::size_t miniFatAt = out.size();
  for (std::size_t i = 0; i < miniSectors; ++i) {
    out.u32(i + 1 < miniSectors ? static_cast<std::uint32_t>(i + 1) : kEndOfChain);
  }
  // Pads the mini FAT to whole sectors with 0xFF bytes, which read as free entries.
  out.str().resize(miniFatAt + miniFatSectors * kSector, '\xFF');
  // The stream (inside the mini stream or in sectors of its own), padded to whole sectors.
  out.raw(stream);
  // Zero-pads the file to the header plus total sectors: 512 + 9 * 512 = 5120 bytes in the
  // 3000-byte example.
  out.str().resize(kSector + total * kSector, '\0');
  return std::move(out.str());
}

}  // namespace

// ---- Sheets -----------------------------------------------------------------------------------

XlsSheet::Cell* XlsSheet::place(int row, int column) {
  // Creates the cell on first use. The key is row << 8 | column, so row 2 column 3 is 515 and the
  // map runs row by row, then by column. An out-of-range position gives null, and each setter then
  // returns false.
  if (row < 0 || row >= MaxRows || column < 0 || column >= MaxColumns) return nullptr;
  return &cells_[static_cast<std::uint32_t>(row) << 8 | static_cast<std::uint32_t>(column)];
}

// Clamps out-of-range values into 0 to 255 instead of refusing them.
void XlsSheet::setDefaultColumnWidth(int characters) { defaultWidth_ = std::clamp(characters, 0, 255); }

// The width goes into COLINFO as a 16-bit field, so values outside that range are refused.
bool XlsSheet::setColumnWidth(int column, int width) {
  if (column < 0 || column >= MaxColumns || width < 0 || width > 0xFFFF) return false;
  widths_[column] = width;
  return true;
}

bool XlsSheet::setText(int row, int column, const QString& text, const XlsStyle& style) {
  Cell* cell = place(row, column);
  if (cell == nullptr) return false;
  // An empty text is an empty cell to every spreadsheet, and some readers refuse empty shared strings.
  cell->kind = text.isEmpty() ? Kind::Blank : Kind::Text;
  // The text is cut to 32767 units before interning, so two texts that differ only past that point
  // share one string index.
  cell->text = text.isEmpty() ? -1 : book_->stringIndex(text.left(kMaxText));
  cell->style = book_->styleIndex(style);
  return true;
}

bool XlsSheet::setNumber(int row, int column, double value, const XlsStyle& style) {
  Cell* cell = place(row, column);
  if (cell == nullptr) return false;
  cell->kind = Kind::Number;
  cell->number = value;
  cell->style = book_->styleIndex(style);
  return true;
}

bool XlsSheet::setBlank(int row, int column, const XlsStyle& style) {
  Cell* cell = place(row, column);
  if (cell == nullptr) return false;
  cell->kind = Kind::Blank;
  cell->style = book_->styleIndex(style);
  return true;
}

bool XlsSheet::addBorder(int row, int column, XlsSide side, XlsLine line, int color) {
  Cell* cell = place(row, column);
  if (cell == nullptr) return false;
  // Starts from the cell's current look, so borders build up over several calls and the font, fill
  // and format stay as they were; the changed look is interned like any other.
  XlsStyle look = book_->styles_[cell->style];
  look.borders[static_cast<int>(side)] = XlsBorder{line, color};
  cell->style = book_->styleIndex(look);
  return true;
}

// Refuses ranges that are out of bounds, reversed, a single cell, or that overlap an earlier merge
// on both axes. For example, rows 0-1 and columns 0-2 overlap an existing rows 1-3, column 2 range
// and are refused.
bool XlsSheet::merge(int firstRow, int firstColumn, int lastRow, int lastColumn) {
  const auto inside = [](int r, int c) { return r >= 0 && r < MaxRows && c >= 0 && c < MaxColumns; };
  if (!inside(firstRow, firstColumn) || !inside(lastRow, lastColumn)) return false;
  if (lastRow < firstRow || lastColumn < firstColumn) return false;
  if (lastRow == firstRow && lastColumn == firstColumn) return false;
  for (const Range& m : merges_) {
    if (firstRow <= m.r2 && m.r1 <= lastRow && firstColumn <= m.c2 && m.c1 <= lastColumn) return false;
  }
  merges_.push_back({firstRow, firstColumn, lastRow, lastColumn});
  return true;
}

// ---- The workbook -----------------------------------------------------------------------------

XlsWorkbook::XlsWorkbook() {
  std::copy(std::begin(kDefaultPalette), std::end(kDefaultPalette), palette_);
  // Registered first so the default look gets style index 0, which becomes cell XF 15 and is the
  // fallback styleIndex returns.
  styleIndex(XlsStyle{});
}

bool XlsWorkbook::setPaletteColor(int index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  // Only palette indices 8 to 63 can change; index 8 is slot 0 of palette_.
  if (index < 8 || index > 63) return false;
  palette_[index - 8] = std::uint32_t{red} << 16 | std::uint32_t{green} << 8 | blue;
  return true;
}

// Turns characters that sheet names cannot hold, and control characters, into '_', strips
// apostrophes at both ends, falls back to "Sheet" and cuts to 31 units. It then appends " (2)", "
// (3)" and so on until no sheet has the name, ignoring case. Adding "Data" twice gives "Data" and
// "Data (2)"; a 31-unit name is cut to 27 units before " (2)".
XlsSheet& XlsWorkbook::addSheet(const QString& wanted) {
  QString name;
  for (QChar c : wanted) {
    name += QStringLiteral("[]:*?/\\").contains(c) || c.unicode() < 0x20 ? QChar(u'_') : c;
  }
  while (name.startsWith(u'\'')) name.remove(0, 1);
  while (name.endsWith(u'\'')) name.chop(1);
  if (name.isEmpty()) name = QStringLiteral("Sheet");
  name = name.left(31);
  const auto taken = [&](const QString& n) {
    return std::any_of(sheets_.begin(), sheets_.end(),
                       [&](const auto& s) { return s->name_.compare(n, Qt::CaseInsensitive) == 0; });
  };
  QString unique = name;
  for (int k = 2; taken(unique); ++k) {
    const QString suffix = QStringLiteral(" (%1)").arg(k);
    unique = name.left(31 - suffix.size()) + suffix;
  }
  sheets_.push_back(std::unique_ptr<XlsSheet>(new XlsSheet(this, unique)));
  return *sheets_.back();
}

int XlsWorkbook::styleIndex(const XlsStyle& style) {
  // Equal looks share one index and therefore one XF; a new look takes the next index.
  const auto found = styleIds_.find(style);
  if (found != styleIds_.end()) return found->second;
  if (static_cast<int>(styles_.size()) >= kMaxStyles) return 0;  // past the format's limit: default look
  const int index = static_cast<int>(styles_.size());
  styles_.push_back(style);
  styleIds_.emplace(style, index);
  return index;
}

// The first occurrence of a text takes the next index and is appended to strings_, whose order
// becomes the SST order that LABELSST records refer to.
int XlsWorkbook::stringIndex(const QString& text) {
  const auto found = stringIds_.constFind(text);
  if (found != stringIds_.constEnd()) return found.value();
  const int index = static_cast<int>(strings_.size());
  strings_.push_back(text);
  stringIds_.insert(text, index);
  return index;
}

// Works in two passes: it first collects the distinct fonts and custom number formats that the
// styles need, then writes the globals, the string table and every sheet into one stream.
std::string XlsWorkbook::bytes() const {
  // Fonts: 0 to 3 are the default font (index 4 does not exist in BIFF); the styles' other fonts
  // follow from 5 on. Number formats beyond the built-in ones are numbered from 164.
  std::vector<XlsFont> fonts;
  std::map<XlsFont, int> fontIds;
  std::vector<QString> formats;
  std::map<QString, int> formatIds;
  std::vector<std::pair<int, int>> xfFontFormat;  // per style
  const XlsFont defaultFont;
  for (const XlsStyle& s : styles_) {
    int font = 0;
    // A font equal to the default uses index 0; each other distinct font is numbered in order of
    // first use, so a bold font and then an italic one get 5 and 6.
    if (!(s.font == defaultFont)) {
      auto [it, added] = fontIds.emplace(s.font, static_cast<int>(fonts.size()) + 5);
      if (added) fonts.push_back(s.font);
      font = it->second;
    }
    int format = builtinFormat(s.numberFormat);
    if (format < 0) {
      auto [it, added] = formatIds.emplace(s.numberFormat, static_cast<int>(formats.size()) + 164);
      if (added) formats.push_back(s.numberFormat);
      format = it->second;
    }
    xfFontFormat.emplace_back(font, format);
  }

  Bytes out;
  Bytes d;
  // Writes d as a record of the given type and clears it, so each block below fills d and ends
  // with one rec call.
  const auto rec = [&](std::uint16_t type) {
    record(out, type, d);
    d = Bytes();
  };
  const auto bof = [&](unsigned kind) {
    d.u16(0x0600);  // BIFF8
    d.u16(kind);
    d.u16(0x0DBB);  // build
    d.u16(0x07CC);  // year
    d.u32(0);
    d.u32(0x06);
    rec(rBOF);
  };

  // Workbook globals.
  bof(0x0005);
  d.u16(1200);  // texts are UTF-16
  rec(rCODEPAGE);
  d.u16(0);
  rec(rDSF);
  d.u16(0);
  rec(rWINDOWPROTECT);
  d.u16(0);
  rec(rPROTECT);
  d.u16(0);
  rec(rPASSWORD);
  d.u16(0x0168);
  d.u16(0x001E);
  d.u16(0x4000);
  d.u16(0x2000);
  d.u16(0x0038);
  d.u16(0);  // active sheet
  d.u16(0);  // first visible tab
  d.u16(1);  // selected tabs
  d.u16(0x0258);
  rec(rWINDOW1);
  d.u16(0);
  rec(rBACKUP);
  d.u16(0);
  rec(rHIDEOBJ);
  d.u16(0);
  rec(rDATEMODE);
  d.u16(1);
  rec(rPRECISION);
  d.u16(0);
  rec(rBOOKBOOL);

  const auto font = [&](const XlsFont& f) {
    // Height and weight are clamped to 20..8191 and 100..1000 before being written as 16-bit
    // fields.
    d.u16(static_cast<unsigned>(std::clamp(f.height, 20, 8191)));
    d.u16(f.italic ? 0x0002 : 0);
    d.u16(static_cast<unsigned>(f.color));
    d.u16(static_cast<unsigned>(std::clamp(f.weight, 100, 1000)));
    d.u16(0);  // escapement
    d.u8(0);   // underline
    d.u8(0);   // family
    d.u8(0);   // character set
    d.u8(0);
    shortString(d, f.name.left(31));
    rec(rFONT);
  };
  // Four copies fill font indices 0 to 3, so the first extra font written is read as index 5.
  for (int i = 0; i < 4; ++i) font(defaultFont);
  for (const XlsFont& f : fonts) font(f);

  for (std::size_t i = 0; i < formats.size(); ++i) {
    d.u16(static_cast<unsigned>(164 + i));
    longString(d, formats[i].left(255));
    rec(rFORMAT);
  }

  // XFs: the Normal style (0), fourteen further style XFs, then one cell XF per look, the default
  // look first (15).
  const auto styleXf = [&](unsigned used) {
    d.u16(0);
    d.u16(0);
    d.u16(0xFFF5);  // locked, style XF, no parent
    d.u8(0x20);     // general, bottom-aligned
    d.u8(0);
    d.u8(0);
    d.u8(used);
    d.u32(0);
    d.u32(0);
    d.u16(0x40 | 0x41 << 7);
    rec(rXF);
  };
  // XF 0 is the Normal style; XFs 1 to 14 complete the style XFs, so the first cell XF is 15.
  styleXf(0x00);
  for (int i = 1; i < kFirstCellXf; ++i) styleXf(0xF4);
  // One cell XF per interned look, in style index order, so style i becomes XF 15 + i.
  for (std::size_t i = 0; i < styles_.size(); ++i) {
    const XlsStyle& s = styles_[i];
    const auto line = [&](XlsSide side) { return static_cast<std::uint32_t>(s.borders[static_cast<int>(side)].line); };
    const auto color = [&](XlsSide side) -> std::uint32_t {
      const XlsBorder& b = s.borders[static_cast<int>(side)];
      return b.line == XlsLine::None ? 0 : static_cast<std::uint32_t>(b.color & 0x7F);
    };
    d.u16(static_cast<unsigned>(xfFontFormat[i].first));
    d.u16(static_cast<unsigned>(xfFontFormat[i].second));
    d.u16(0x0001);  // locked, cell XF whose parent is the Normal style
    d.u8(static_cast<unsigned>(s.align) | 0x20);
    d.u8(0);
    d.u8(0);
    d.u8(0xFC);  // number format, font, alignment, borders, fill and protection are the cell's own
    // Line styles take 4 bits each for left, right, top and bottom; the left and right colours
    // take 7 bits each, from bits 16 and 23. A side without a line gets colour 0.
    d.u32(line(XlsSide::Left) | line(XlsSide::Right) << 4 | line(XlsSide::Top) << 8 |
          line(XlsSide::Bottom) << 12 | color(XlsSide::Left) << 16 | color(XlsSide::Right) << 23);
    const bool filled = s.fill >= 0;
    // Top and bottom colours fill the next bits, and bit 26 is set only when the look has a fill
    // (fill of 0 or more).
    d.u32(color(XlsSide::Top) | color(XlsSide::Bottom) << 7 | (filled ? 1u : 0u) << 26);
    // With a fill, its colour index goes in the low 7 bits; the upper part is the same in both
    // cases.
    d.u16(filled ? (static_cast<unsigned>(s.fill & 0x7F) | 0x41 << 7) : (0x40 | 0x41 << 7));
    rec(rXF);
  }
  d.u16(0x8000);  // built-in style "Normal" on XF 0
  d.u8(0);
  d.u8(0xFF);
  rec(rSTYLE);

  // A count of 56, then each colour as red, green, blue and a zero byte.
  d.u16(56);
  for (std::uint32_t rgb : palette_) {
    d.u8(rgb >> 16);
    d.u8(rgb >> 8);
    d.u8(rgb);
    d.u8(0);
  }
  rec(rPALETTE);

  // When no sheet was added, a temporary empty sheet named "Sheet" is written so that the file
  // holds a worksheet; self gives it its workbook pointer.
  std::vector<const XlsSheet*> sheets;
  for (const auto& s : sheets_) sheets.push_back(s.get());
  XlsWorkbook* self = const_cast<XlsWorkbook*>(this);
  std::unique_ptr<XlsSheet> fallback;
  if (sheets.empty()) {
    fallback.reset(new XlsSheet(self, QStringLiteral("Sheet")));
    sheets.push_back(fallback.get());
  }

  // Each BOUNDSHEET begins with the sheet's stream offset, which is not known yet. The position of
  // that field, past the 4-byte record header, is kept and patched when the sheet starts.
  std::vector<std::size_t> sheetOffsetAt;
  for (const XlsSheet* s : sheets) {
    sheetOffsetAt.push_back(out.size() + 4);
    d.u32(0);  // patched below
    d.u8(0);   // visible
    d.u8(0);   // worksheet
    shortString(d, s->name_);
    rec(rBOUNDSHEET);
  }

  // The SST's total is the number of text cells, repeats included; blank and number cells use no
  // string.
  std::uint32_t textRefs = 0;
  for (const XlsSheet* s : sheets) {
    for (const auto& [key, cell] : s->cells_) textRefs += cell.kind == XlsSheet::Kind::Text ? 1 : 0;
  }
  const SstResult sst = writeSst(out, strings_, textRefs);
  writeExtSst(out, sst);
  rec(rEOF);

  // Worksheets.
  for (std::size_t si = 0; si < sheets.size(); ++si) {
    const XlsSheet& s = *sheets[si];
    // Fills in this sheet's BOF position in its BOUNDSHEET now that it is known.
    out.put32At(sheetOffsetAt[si], static_cast<std::uint32_t>(out.size()));
    bof(0x0010);
    d.u16(1);
    rec(rCALCMODE);
    d.u16(100);
    rec(rCALCCOUNT);
    d.u16(1);
    rec(rREFMODE);
    d.u16(0);
    rec(rITERATION);
    d.f64(0.001);
    rec(rDELTA);
    d.u16(static_cast<unsigned>(s.defaultWidth_));
    rec(rDEFCOLWIDTH);
    for (const auto& [column, width] : s.widths_) {
      d.u16(static_cast<unsigned>(column));
      d.u16(static_cast<unsigned>(column));
      d.u16(static_cast<unsigned>(width));
      d.u16(kFirstCellXf);
      d.u16(0);
      d.u16(0);
      rec(rCOLINFO);
    }

    // Holds the first row and column used, and one past the last of each; an empty sheet writes 0,
    // 0, 0, 0. The rows come from the first and last keys because the map is ordered by row, while
    // the columns need a full scan.
    int firstRow = 0, lastRow = -1, firstCol = 0, lastCol = -1;
    if (!s.cells_.empty()) {
      firstRow = static_cast<int>(s.cells_.begin()->first >> 8);
      lastRow = static_cast<int>(s.cells_.rbegin()->first >> 8);
      firstCol = XlsSheet::MaxColumns;
      for (const auto& [key, cell] : s.cells_) {
        const int c = static_cast<int>(key & 0xFF);
        firstCol = std::min(firstCol, c);
        lastCol = std::max(lastCol, c);
      }
    }
    d.u32(static_cast<std::uint32_t>(firstRow));
    d.u32(static_cast<std::uint32_t>(lastRow + 1));
    d.u16(static_cast<unsigned>(firstCol));
    d.u16(static_cast<unsigned>(lastCol + 1));
    d.u16(0);
    rec(rDIMENSIONS);

    // Rows in blocks of 32: the ROW records of a block, then its cells.
    auto it = s.cells_.begin();
    while (it != s.cells_.end()) {
      // Blocks are aligned to multiples of 32: a first row of 70 gives blockEnd 96, so rows 70 to
      // 95 form one block.
      const std::uint32_t blockEnd = ((it->first >> 8) / 32 + 1) * 32;
      auto blockLast = it;
      while (blockLast != s.cells_.end() && (blockLast->first >> 8) < blockEnd) ++blockLast;
      // One ROW record per row that has cells, with its first column and one past its last;
      // because of the map order, the last cell visited in a row holds its highest column.
      for (auto r = it; r != blockLast;) {
        const std::uint32_t row = r->first >> 8;
        unsigned lo = r->first & 0xFF, hi = lo;
        while (r != blockLast && (r->first >> 8) == row) {
          hi = r->first & 0xFF;
          ++r;
        }
        d.u16(row);
        d.u16(lo);
        d.u16(hi + 1);
        d.u16(0x00FF);  // default height
        d.u16(0);
        d.u16(0);
        d.u16(0x0100);
        d.u16(kFirstCellXf);
        rec(rROW);
      }
      for (; it != blockLast; ++it) {
        const auto& [key, cell] = *it;
        d.u16(key >> 8);
        d.u16(key & 0xFF);
        // Stored style index i is written as XF 15 + i, the cell XF that the styles loop wrote for
        // it.
        d.u16(static_cast<unsigned>(kFirstCellXf + cell.style));
        switch (cell.kind) {
          case XlsSheet::Kind::Blank:
            rec(rBLANK);
            break;
          case XlsSheet::Kind::Text:
            // Refers to the text by its index in the SST.
            d.u32(static_cast<std::uint32_t>(cell.text));
            rec(rLABELSST);
            break;
          case XlsSheet::Kind::Number: {
            const double v = cell.number;
            // Whole numbers of 30 bits go into the compact RK form, exactly.
            if (v == std::trunc(v) && v >= -536870912.0 && v <= 536870911.0 && !(v == 0 && std::signbit(v))) {
              // The integer shifted left by 2 with bit 1 set marks an integer RK value; -2^29 to
              // 2^29 - 1 is what fits in 30 bits. Negative zero is kept out because the integer
              // form would lose its sign. For example, 5 is written as 0x16.
              d.u32(static_cast<std::uint32_t>(static_cast<std::int32_t>(v)) << 2 | 0x02);
              rec(rRK);
            } else {
              d.f64(v);
              rec(rNUMBER);
            }
            break;
          }
        }
      }
    }

    d.u16(si == 0 ? 0x06B6 : 0x00B6);  // grid, headers, zeros, outline; the first sheet is shown
    d.u16(0);
    d.u16(0);
    d.u16(0x40);
    d.u16(0);
    d.u16(0);
    d.u16(0);
    d.u32(0);
    rec(rWINDOW2);

    // Ranges go in groups of up to 1027 per MERGEDCELLS record, each as first row, last row, first
    // column, last column; 2500 merges give records of 1027, 1027 and 446.
    for (std::size_t m = 0; m < s.merges_.size(); m += kMaxMergesPerRecord) {
      const std::size_t n = std::min<std::size_t>(kMaxMergesPerRecord, s.merges_.size() - m);
      d.u16(static_cast<unsigned>(n));
      for (std::size_t k = m; k < m + n; ++k) {
        const XlsSheet::Range& r = s.merges_[k];
        d.u16(static_cast<unsigned>(r.r1));
        d.u16(static_cast<unsigned>(r.r2));
        d.u16(static_cast<unsigned>(r.c1));
        d.u16(static_cast<unsigned>(r.c2));
      }
      rec(rMERGEDCELLS);
    }
    rec(rEOF);
  }
  return compoundFile(out.str());
}

bool XlsWorkbook::save(const std::filesystem::path& target, std::string* error) const {
  // Builds the whole file in memory before writing, and returns writeFileAtomic's result and
  // error.
  return writeFileAtomic(target, bytes(), 0666, error);
}

}  // namespace tdw

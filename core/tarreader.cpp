#include "core/tarreader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>

namespace tdw {
namespace {

constexpr std::int64_t kRecord = 512;

using ArchivePtr = std::unique_ptr<archive, int (*)(archive*)>;

// A tar reader (tar only: no other format, no compression) over the bytes.
ArchivePtr openTar(const std::uint8_t* data, std::int64_t size) {
  ArchivePtr a(archive_read_new(), archive_read_free);
  if (!a) return a;
  if (archive_read_support_format_tar(a.get()) != ARCHIVE_OK ||
      archive_read_open_memory(a.get(), data, static_cast<std::size_t>(size)) != ARCHIVE_OK)
    a.reset();
  return a;
}

char typeFlag(archive_entry* e) {
  if (archive_entry_hardlink(e)) return '1';
  switch (archive_entry_filetype(e)) {
    case AE_IFREG: return '0';
    case AE_IFLNK: return '2';
    case AE_IFCHR: return '3';
    case AE_IFBLK: return '4';
    case AE_IFDIR: return '5';
    case AE_IFIFO: return '6';
    default: return '?';
  }
}

std::string entryName(archive_entry* e) {
  if (const char* name = archive_entry_pathname(e)) return name;
  if (const char* name = archive_entry_pathname_utf8(e)) return name;
  return {};
}

// What a read of the entry's data delivers: libarchive gives data for regular files only (a folder whose
// header claims a size, a device or a link yields none), and a hard link's size is that of the file it
// names, which has no data of its own here.
std::int64_t deliveredSize(archive_entry* e, std::int64_t stored) {
  if (archive_entry_hardlink(e) || archive_entry_filetype(e) != AE_IFREG) return 0;
  return stored;
}

bool zeroRecordAt(const std::uint8_t* data, std::int64_t size, std::int64_t at) {
  if (size - at < kRecord) return false;
  return std::all_of(data + at, data + at + kRecord, [](std::uint8_t b) { return b == 0; });
}

}  // namespace

TTarReader::~TTarReader() { close(); }

void TTarReader::close() {
  if (reading_) archive_read_free(reading_);
  reading_ = nullptr;
  readingPosition_ = -1;
  left_ = 0;
}

TarWalkEnd TTarReader::Walk(const std::function<void(const TarHeaderInfo&)>& visit) const {
  if (size_ <= 0) return TarWalkEnd::EndOfData;
  ArchivePtr a = openTar(data_, size_);
  if (!a) return TarWalkEnd::Damaged;
  std::int64_t end = 0;  // where the last entry's padded data ends
  archive_entry* e = nullptr;
  for (;;) {
    const int rc = archive_read_next_header(a.get(), &e);
    if (rc == ARCHIVE_EOF) break;
    if (rc != ARCHIVE_OK) return TarWalkEnd::Damaged;  // also a warning: the header is not what it says
    TarHeaderInfo info;
    info.position = archive_read_header_position(a.get());
    info.dataPosition = archive_filter_bytes(a.get(), 0);  // what the headers took, right after them
    // The size the header gives: where its data and padding end, whether or not a read delivers them.
    const std::int64_t stored = archive_entry_size_is_set(e) ? archive_entry_size(e) : 0;
    if (info.position < end || info.dataPosition < info.position + kRecord || stored < 0 ||
        info.dataPosition > size_ || stored > size_ - info.dataPosition)
      return TarWalkEnd::Damaged;  // cut short, or offsets that do not add up
    info.size = deliveredSize(e, stored);
    info.name = entryName(e);
    info.type = typeFlag(e);
    info.regular = info.type == '0' && !info.name.empty() && info.name.back() != '/';
    visit(info);
    end = info.dataPosition + (stored + kRecord - 1) / kRecord * kRecord;
    // The last entry's padding is missing: its data is whole, and nothing follows it.
    if (end > size_) return TarWalkEnd::EndOfData;
    if (archive_read_data_skip(a.get()) != ARCHIVE_OK) return TarWalkEnd::Damaged;
  }
  if (end == size_) return TarWalkEnd::EndOfData;
  return zeroRecordAt(data_, size_, end) ? TarWalkEnd::EndMarker : TarWalkEnd::Damaged;
}

bool TTarReader::SeekToHeader(std::int64_t position) {
  // Entries are mostly read in archive order: go on from the entry found last when that lies before.
  if (!reading_ || readingPosition_ >= position) {
    close();
    reading_ = openTar(data_, size_).release();
    if (!reading_) return false;
  }
  left_ = 0;
  archive_entry* e = nullptr;
  while (archive_read_next_header(reading_, &e) == ARCHIVE_OK) {
    readingPosition_ = archive_read_header_position(reading_);
    if (readingPosition_ > position) break;
    if (readingPosition_ == position) {
      const std::int64_t dataPosition = archive_filter_bytes(reading_, 0);
      const std::int64_t size = archive_entry_size_is_set(e) ? archive_entry_size(e) : 0;
      if (size < 0 || dataPosition > size_ || size > size_ - dataPosition) break;
      left_ = deliveredSize(e, size);
      return true;
    }
  }
  close();
  return false;
}

std::int64_t TTarReader::Read(void* dst, std::int64_t n) {
  if (!reading_) return 0;
  auto* out = static_cast<char*>(dst);
  std::int64_t total = 0;
  while (total < n && left_ > 0) {
    const auto want = static_cast<std::size_t>(std::min(n - total, left_));
    const la_ssize_t got = archive_read_data(reading_, out + total, want);
    if (got <= 0) {
      left_ = 0;
      break;
    }
    total += got;
    left_ -= got;
  }
  return total;
}

}  // namespace tdw

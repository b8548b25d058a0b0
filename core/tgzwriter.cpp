#include "core/tgzwriter.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <archive.h>
#include <archive_entry.h>
#include <mcrypt.h>
#include <zlib.h>

#include <QString>

#include "core/tgzcontainer.h"
#include "platform/atomicfile.h"
#include "platform/codepage.h"

namespace tdw {
namespace {

std::string toCodePage(const std::string& utf8Name) {
  if (utf8Name.empty()) throw ContainerWriteError("A member name is empty");
  const QString name = QString::fromUtf8(utf8Name.data(), static_cast<qsizetype>(utf8Name.size()));
  std::string bytes = qstringToCp1252(name);
  if (cp1252ToQString(bytes) != name) {
    throw ContainerWriteError("The member name cannot be stored in the system code page: " + utf8Name);
  }
  return bytes;
}

struct ArchiveDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryDeleter {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};

la_ssize_t appendToString(archive*, void* clientData, const void* buffer, size_t length) {
  static_cast<std::string*>(clientData)->append(static_cast<const char*>(buffer), length);
  return static_cast<la_ssize_t>(length);
}

void check(archive* a, int rc, const char* what) {
  if (rc < ARCHIVE_WARN) {
    const char* msg = archive_error_string(a);
    throw ContainerWriteError(std::string(what) + ": " + (msg ? msg : "tar writer failure"));
  }
}

}  // namespace

void TTGZWriter::AddFile(const std::string& name, std::string data, std::int64_t mtime) {
  entries_.push_back(Entry{Kind::File, toCodePage(name), std::move(data), mtime});
}

void TTGZWriter::AddDirectory(const std::string& name, std::int64_t mtime) {
  entries_.push_back(Entry{Kind::Directory, toCodePage(name), {}, mtime});
}

void TTGZWriter::AddSymlink(const std::string& name, const std::string& target, std::int64_t mtime) {
  entries_.push_back(Entry{Kind::Symlink, toCodePage(name), target, mtime});
}

std::string TTGZWriter::BuildTar(TarFormat format) const {
  std::string out;
  std::unique_ptr<archive, ArchiveDeleter> a(archive_write_new());
  if (!a) throw ContainerWriteError("Cannot create the tar writer");
  switch (format) {
    case TarFormat::Ustar: check(a.get(), archive_write_set_format_ustar(a.get()), "tar format"); break;
    case TarFormat::Pax: check(a.get(), archive_write_set_format_pax_restricted(a.get()), "tar format"); break;
    case TarFormat::Gnu: check(a.get(), archive_write_set_format_gnutar(a.get()), "tar format"); break;
  }
  // No padding of the last block: the archive ends with its two zero records.
  check(a.get(), archive_write_set_bytes_in_last_block(a.get(), 1), "tar block size");
  check(a.get(), archive_write_open(a.get(), &out, nullptr, appendToString, nullptr), "tar open");
  for (const Entry& e : entries_) {
    std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
    archive_entry_set_pathname(entry.get(), e.name.c_str());
    archive_entry_set_mtime(entry.get(), static_cast<time_t>(e.mtime), 0);
    archive_entry_set_uid(entry.get(), 0);
    archive_entry_set_gid(entry.get(), 0);
    switch (e.kind) {
      case Kind::File:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(e.data.size()));
        break;
      case Kind::Directory:
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
        archive_entry_set_perm(entry.get(), 0755);
        archive_entry_set_size(entry.get(), 0);
        break;
      case Kind::Symlink:
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_perm(entry.get(), 0777);
        archive_entry_set_symlink(entry.get(), e.data.c_str());
        archive_entry_set_size(entry.get(), 0);
        break;
    }
    check(a.get(), archive_write_header(a.get(), entry.get()), ("tar header of " + e.name).c_str());
    if (e.kind == Kind::File && !e.data.empty()) {
      const la_ssize_t n = archive_write_data(a.get(), e.data.data(), e.data.size());
      if (n < 0 || static_cast<std::size_t>(n) != e.data.size()) check(a.get(), ARCHIVE_FATAL, "tar data");
    }
  }
  check(a.get(), archive_write_close(a.get()), "tar close");
  return out;
}

std::string TTGZWriter::Build(const ContainerOptions& options) const {
  std::string plain = BuildTar(options.format);
  if (options.gzip) plain = GzipBytes(plain);
  if (!options.encrypt) return plain;
  return EncryptContainerPayload(plain, options.seed, options.key);
}

void TTGZWriter::Save(const std::filesystem::path& path, const ContainerOptions& options) const {
  const std::string bytes = Build(options);
  std::string error;
  if (!writeFileAtomic(path, bytes, 0666, &error)) {
    throw ContainerWriteError("Cannot write " + path.string() + (error.empty() ? "" : ": " + error));
  }
}

std::string GzipBytes(std::string_view data) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw ContainerWriteError("Cannot start gzip compression");
  }
  std::string out;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  std::size_t left = data.size();
  int rc = Z_OK;
  char buf[64 * 1024];
  do {
    if (zs.avail_in == 0 && left > 0) {
      const auto n = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
      zs.avail_in = n;
      left -= n;
    }
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = deflate(&zs, left == 0 && zs.avail_in == 0 ? Z_FINISH : Z_NO_FLUSH);
    if (rc == Z_STREAM_ERROR) break;
    out.append(buf, sizeof buf - zs.avail_out);
  } while (rc != Z_STREAM_END);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw ContainerWriteError("gzip compression failed");
  return out;
}

std::string EncryptContainerPayload(std::string_view plain, std::uint32_t seed, std::string_view key) {
  std::string out;
  out.reserve(plain.size() + 4);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((seed >> (8 * i)) & 0xFFu));
  out.append(plain);
  if (plain.empty()) return out;

  char algorithm[] = "twofish";
  char mode[] = "ncfb";
  MCRYPT td = mcrypt_module_open(algorithm, nullptr, mode, nullptr);
  if (td == MCRYPT_FAILED) throw ContainerWriteError("The cipher library has no Twofish in ncfb mode");
  std::string keyCopy(key);
  auto iv = MakeContainerIV(seed);
  if (mcrypt_generic_init(td, keyCopy.data(), static_cast<int>(keyCopy.size()), iv.data()) < 0) {
    mcrypt_module_close(td);
    throw ContainerWriteError("The container key is not usable");
  }
  // Every call but the last must be a whole number of 16-byte blocks, or the library's stream goes wrong.
  constexpr std::size_t kCall = std::size_t{1} << 30;
  char* p = out.data() + 4;
  bool ok = true;
  for (std::size_t done = 0; done < plain.size() && ok;) {
    const std::size_t n = std::min(plain.size() - done, kCall);
    ok = mcrypt_generic(td, p + done, static_cast<int>(n)) == 0;
    done += n;
  }
  mcrypt_generic_deinit(td);
  mcrypt_module_close(td);
  if (!ok) throw ContainerWriteError("Encryption failed");
  return out;
}

}  // namespace tdw

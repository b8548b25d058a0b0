#include "core/tgzcontainer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>

#include <mcrypt.h>
#include <zlib.h>

#include "platform/codepage.h"
#include "tdw_build_settings.h"

namespace tdw {

std::array<std::uint8_t, 16> MakeContainerIV(std::uint32_t seed) {
  std::uint32_t state = seed;
  state = state * 22695477u + 1u;  // the first value of the generator is not used
  std::array<std::uint8_t, 16> iv{};
  for (auto& b : iv) {
    state = state * 22695477u + 1u;
    b = static_cast<std::uint8_t>((state >> 16) & 0xFFu);
  }
  return iv;
}

}  // namespace tdw

namespace {

constexpr std::size_t kChunk = 4096;
// Largest single call into the cipher library (its lengths are int); a multiple of the 16-byte block.
constexpr std::int64_t kMaxCipherCall = std::int64_t{1} << 30;
// A container never holds more than this much plain data; a larger gzip stream is not taken as one.
constexpr std::size_t kMaxPlainSize = std::size_t{2} << 30;

std::string pathText(const std::filesystem::path& p) { return p.string(); }

// Reads up to n bytes, retrying short reads, so that only the last chunk of a file is ever partial.
std::size_t readFull(std::FILE* f, std::uint8_t* dst, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const std::size_t r = std::fread(dst + got, 1, n - got, f);
    if (r == 0) break;
    got += r;
  }
  return got;
}

std::unique_ptr<tdw::MemoryStream> readWholeFile(const std::filesystem::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  auto out = std::make_unique<tdw::MemoryStream>();
  std::uint8_t buf[kChunk];
  for (;;) {
    const std::size_t n = readFull(f, buf, sizeof buf);
    if (n == 0) break;
    out->write(buf, static_cast<std::int64_t>(n));
  }
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return nullptr;
  out->rewind();
  return out;
}

// Gunzips a whole buffer (one gzip member or several in a row). All or nothing: on any failure `out` is empty.
bool gunzipAll(const std::uint8_t* in, std::size_t inLen, std::vector<std::uint8_t>& out) {
  out.clear();
  if (inLen < 18 || inLen > std::numeric_limits<uInt>::max() || in[0] != 0x1f || in[1] != 0x8b) return false;
  // The trailer's size field (the plain length modulo 2^32) sizes the output once in the usual case.
  const std::size_t hinted = std::size_t(in[inLen - 4]) | std::size_t(in[inLen - 3]) << 8 |
                             std::size_t(in[inLen - 2]) << 16 | std::size_t(in[inLen - 1]) << 24;
  // It is only a hint: deflate never expands more than about 1032 times, and the ceiling holds.
  out.reserve(std::min({hinted + 1, inLen * 1032, kMaxPlainSize}));
  z_stream zs{};
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return false;
  zs.next_in = const_cast<Bytef*>(in);
  zs.avail_in = static_cast<uInt>(inLen);
  bool ok = false;
  for (;;) {
    int rc = Z_OK;
    while (rc == Z_OK) {
      if (out.size() >= kMaxPlainSize) break;
      const std::size_t before = out.size();
      std::size_t grow = std::clamp<std::size_t>(before, 64 * 1024, 64 * 1024 * 1024);
      if (const std::size_t room = out.capacity() - before; room >= 64 * 1024) grow = std::min(grow, room);
      out.resize(before + grow);
      zs.next_out = out.data() + before;
      zs.avail_out = static_cast<uInt>(grow);
      rc = inflate(&zs, Z_NO_FLUSH);
      out.resize(before + (grow - zs.avail_out));
    }
    // With fresh output space, anything but the end of the stream is bad or truncated data.
    if (rc != Z_STREAM_END) break;
    // Another gzip member may follow; anything else after the stream is ignored.
    if (zs.avail_in >= 18 && zs.next_in[0] == 0x1f && zs.next_in[1] == 0x8b) {
      if (inflateReset(&zs) != Z_OK) break;
      continue;
    }
    ok = true;
    break;
  }
  inflateEnd(&zs);
  if (!ok) {
    out.clear();
    out.shrink_to_fit();
  }
  return ok;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------

TFileDecrypter::TFileDecrypter() : key_(tdw::build::ContainerKey) {}
TFileDecrypter::TFileDecrypter(std::string key) : key_(std::move(key)) {}
TFileDecrypter::~TFileDecrypter() { CloseCipher(); }

bool TFileDecrypter::OpenCipher(const std::uint8_t* iv) {
  char algorithm[] = "twofish";
  char mode[] = "ncfb";
  MCRYPT td = mcrypt_module_open(algorithm, nullptr, mode, nullptr);
  if (td == MCRYPT_FAILED) return false;
  // The library copies the key and the 16 IV bytes; a 22-byte key is padded with zeros to 24 bytes.
  std::vector<char> key(key_.begin(), key_.end());
  std::array<std::uint8_t, 16> ivCopy{};
  std::memcpy(ivCopy.data(), iv, ivCopy.size());
  if (mcrypt_generic_init(td, key.data(), static_cast<int>(key.size()), ivCopy.data()) < 0) {
    mcrypt_module_close(td);
    return false;
  }
  td_ = td;
  return true;
}

void TFileDecrypter::CloseCipher() {
  if (!td_) return;
  auto td = static_cast<MCRYPT>(td_);
  mcrypt_generic_deinit(td);
  mcrypt_module_close(td);
  td_ = nullptr;
}

std::int64_t TFileDecrypter::DecryptBlock(std::uint8_t* buffer, std::int64_t len) {
  if (!buffer || len <= 0) return 0;
  const bool resume = td_ && !tail_.empty();
  if (!td_) {
    const auto iv = tdw::MakeContainerIV(seed);
    if (!OpenCipher(iv.data())) return 0;
    reg_ = iv;
    tail_.clear();
  } else if (resume) {
    // libmcrypt's ncfb loses its place after a call that ends inside a block: restart the stream at the start of
    // the unfinished block, whose register is the ciphertext of the block before it.
    CloseCipher();
    if (!OpenCipher(reg_.data())) return 0;
  }

  const std::int64_t k = static_cast<std::int64_t>(tail_.size());
  const std::int64_t total = k + len;
  // The ciphertext stream of this call, starting at a block boundary.
  std::vector<std::uint8_t> work;
  std::uint8_t* cipher = buffer;
  if (k > 0) {
    work.reserve(static_cast<std::size_t>(total));
    work.assign(tail_.begin(), tail_.end());
    work.insert(work.end(), buffer, buffer + len);
    cipher = work.data();
  }
  const std::int64_t whole = total / 16 * 16;
  std::array<std::uint8_t, 16> nextReg = reg_;
  if (whole > 0) std::memcpy(nextReg.data(), cipher + whole - 16, 16);
  std::vector<std::uint8_t> nextTail(cipher + whole, cipher + total);

  auto td = static_cast<MCRYPT>(td_);
  for (std::int64_t done = 0; done < total;) {
    const std::int64_t n = std::min(total - done, kMaxCipherCall);
    if (mdecrypt_generic(td, cipher + done, static_cast<int>(n)) != 0) {
      CloseCipher();
      return 0;
    }
    done += n;
  }
  if (k > 0) std::memcpy(buffer, cipher + k, static_cast<std::size_t>(len));
  reg_ = nextReg;
  tail_ = std::move(nextTail);
  return len;
}

std::unique_ptr<tdw::MemoryStream> TFileDecrypter::DecryptFile(const std::filesystem::path& path) {
  CloseCipher();
  tail_.clear();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  auto out = std::make_unique<tdw::MemoryStream>();
  std::error_code ec;
  const auto fileSize = std::filesystem::file_size(path, ec);
  if (!ec && fileSize > 4 && fileSize - 4 <= kMaxPlainSize) out->bytes().reserve(fileSize - 4);
  bool failed = false;
  std::uint8_t seedBytes[4];
  if (readFull(f, seedBytes, 4) != 4) {
    failed = true;
  } else {
    seed = std::uint32_t(seedBytes[0]) | std::uint32_t(seedBytes[1]) << 8 | std::uint32_t(seedBytes[2]) << 16 |
           std::uint32_t(seedBytes[3]) << 24;
    std::uint8_t buf[kChunk];
    for (;;) {
      const std::size_t n = readFull(f, buf, sizeof buf);
      if (n == 0) break;
      if (DecryptBlock(buf, static_cast<std::int64_t>(n)) == 0) {
        failed = true;
        break;
      }
      out->write(buf, static_cast<std::int64_t>(n));
    }
  }
  if (std::ferror(f)) failed = true;
  std::fclose(f);
  CloseCipher();
  tail_.clear();
  if (failed) return nullptr;
  out->rewind();
  return out;
}

// ---------------------------------------------------------------------------------------------------------------

TTGZContainer::TTGZContainer(const std::filesystem::path& path, bool encrypted) { Open(path, encrypted); }
TTGZContainer::TTGZContainer(const QString& path, bool encrypted)
    : TTGZContainer(std::filesystem::path(path.toStdString()), encrypted) {}
TTGZContainer::~TTGZContainer() { Close(); }

void TTGZContainer::Close() {
  Files.clear();
  Tar.reset();
  Data.reset();
}

void TTGZContainer::Open(const std::filesystem::path& path, bool encrypted) {
  Close();
  FileName = path;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) throw tdw::ContainerError("No such file: " + pathText(path));
  try {
    std::unique_ptr<tdw::MemoryStream> source;
    if (encrypted) {
      TFileDecrypter decrypter;
      source = decrypter.DecryptFile(path);
      if (!source) throw tdw::ContainerError("Cannot decrypt the data file: " + pathText(path));
    } else {
      source = readWholeFile(path);
      if (!source) throw tdw::ContainerError("Cannot read the data file: " + pathText(path));
    }
    Data = std::make_unique<tdw::MemoryStream>();
    if (!gunzipAll(source->data(), static_cast<std::size_t>(source->size()), Data->bytes())) {
      Data->bytes() = std::move(source->bytes());  // not gzip: the data is the tar itself
    }
    source.reset();
    Data->rewind();
    Tar = std::make_unique<tdw::TTarReader>(Data->data(), Data->size());
    Tar->Walk([this](const tdw::TarHeaderInfo& info) {
      if (info.regular) Files.push_back(STarFile{tdw::cp1252ToQString(info.name), info.position, info.size});
    });
    if (Files.empty()) {
      Tar.reset();
      Data.reset();
    } else {
      std::stable_sort(Files.begin(), Files.end(),
                       [](const STarFile& a, const STarFile& b) { return a.name < b.name; });
    }
  } catch (const std::exception& e) {
    Close();
    throw tdw::ContainerError(e.what());
  }
}

bool TTGZContainer::FindEntry(const QString& name, int& index) const {
  int low = 0;
  int high = static_cast<int>(Files.size()) - 1;
  while (low <= high) {
    const int mid = low + (high - low) / 2;
    const int c = QString::compare(name, Files[static_cast<std::size_t>(mid)].name, Qt::CaseSensitive);
    if (c == 0) {
      index = mid;
      return true;
    }
    if (c < 0) {
      high = mid - 1;
    } else {
      low = mid + 1;
    }
  }
  return false;
}

bool TTGZContainer::SeekToEntry(std::int64_t position) { return Tar && Tar->SeekToHeader(position); }

bool TTGZContainer::ReadEntry(const QString& name, std::vector<std::uint8_t>& out) {
  int index = -1;
  if (!FindEntry(name, index)) return false;
  const STarFile& entry = Files[static_cast<std::size_t>(index)];
  if (!SeekToEntry(entry.position)) return false;
  out.resize(static_cast<std::size_t>(entry.size));
  return Tar->Read(out.data(), entry.size) == entry.size;
}

std::pair<std::unique_ptr<std::uint8_t[]>, std::int64_t> TTGZContainer::ReadFileToBuffer(const QString& name) {
  std::vector<std::uint8_t> bytes;
  if (!ReadEntry(name, bytes)) return {nullptr, 0};
  auto buffer = std::make_unique<std::uint8_t[]>(std::max<std::size_t>(bytes.size(), 1));
  if (!bytes.empty()) std::memcpy(buffer.get(), bytes.data(), bytes.size());
  return {std::move(buffer), static_cast<std::int64_t>(bytes.size())};
}

std::unique_ptr<tdw::MemoryStream> TTGZContainer::ReadFileToStream(const QString& name) {
  std::vector<std::uint8_t> bytes;
  if (!ReadEntry(name, bytes)) return nullptr;
  return std::make_unique<tdw::MemoryStream>(std::move(bytes));
}

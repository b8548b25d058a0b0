// The encrypted data containers: a 4-byte seed, then Twofish (CFB with full-block feedback, libmcrypt's "ncfb")
// over a gzip stream of a tar archive. TTGZContainer opens one container into memory and hands out entries by name.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "core/tarreader.h"
#include "platform/memorystream.h"

namespace tdw {

// Raised by TTGZContainer when a container cannot be opened ("No such file: <path>", or a decryption failure).
class ContainerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The 16-byte initialisation vector of a container: the C library's linear congruential generator started at the
// seed, advanced once, then once per byte, each byte taking bits 16 to 23 of the new state.
std::array<std::uint8_t, 16> MakeContainerIV(std::uint32_t seed);

}  // namespace tdw

struct STarFile {
  QString name;               // the member's name (8-bit header text in the system code page)
  std::int64_t position = 0;  // offset of the member's header record in the tar data
  std::int64_t size = 0;      // length of the member's data
};

class TFileDecrypter {
 public:
  TFileDecrypter();
  // A decrypter with another key than the build's container key (tests, tools).
  explicit TFileDecrypter(std::string key);
  ~TFileDecrypter();
  TFileDecrypter(const TFileDecrypter&) = delete;
  TFileDecrypter& operator=(const TFileDecrypter&) = delete;

  // The decrypted payload of a container file at position 0, or null when the file does not open, is shorter
  // than its seed, or a block fails.
  std::unique_ptr<tdw::MemoryStream> DecryptFile(const std::filesystem::path& path);
  // Decrypts len bytes in place, continuing the file's cipher stream (opened with the first block); any split of
  // the stream into calls gives the same result. Returns len, or 0 on failure.
  std::int64_t DecryptBlock(std::uint8_t* buffer, std::int64_t len);

  std::uint32_t seed = 0;

 private:
  bool OpenCipher(const std::uint8_t* iv);
  void CloseCipher();

  std::string key_;
  void* td_ = nullptr;  // the library's cipher handle (MCRYPT), open from the first block to the end of a file
  // The cipher restarts from a block boundary after a call that ended inside a block: reg_ is the ciphertext of
  // the last whole block (the IV before the first), tail_ the ciphertext bytes of the unfinished block.
  std::array<std::uint8_t, 16> reg_{};
  std::vector<std::uint8_t> tail_;
};

class TTGZContainer {
 public:
  // Opens the container; with `encrypted` the file is decrypted first. Raises tdw::ContainerError.
  TTGZContainer(const std::filesystem::path& path, bool encrypted);
  TTGZContainer(const QString& path, bool encrypted);
  ~TTGZContainer();
  TTGZContainer(const TTGZContainer&) = delete;
  TTGZContainer& operator=(const TTGZContainer&) = delete;

  void Open(const std::filesystem::path& path, bool encrypted);
  void Close();

  // The member's bytes and their count; (null, 0) for a name that is not in the index.
  std::pair<std::unique_ptr<std::uint8_t[]>, std::int64_t> ReadFileToBuffer(const QString& name);
  // A new stream at position 0 holding the member's bytes; null for a name that is not in the index.
  std::unique_ptr<tdw::MemoryStream> ReadFileToStream(const QString& name);
  // Binary search of Files by exact (case-sensitive, ordinal) name.
  bool FindEntry(const QString& name, int& index) const;
  // Positions the tar reader on the header at `position`, so that its next read delivers the entry's data.
  bool SeekToEntry(std::int64_t position);

  std::vector<STarFile> Files;  // regular members, sorted by name (ordinal UTF-16)
  std::filesystem::path FileName;
  std::unique_ptr<tdw::TTarReader> Tar;    // null when the container holds no regular member
  std::unique_ptr<tdw::MemoryStream> Data;  // the whole plain tar; null when there is no regular member

 private:
  bool ReadEntry(const QString& name, std::vector<std::uint8_t>& out);
};

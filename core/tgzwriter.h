// The writer of data containers: a tar archive of members, gzip-compressed, then encrypted with a 4-byte seed in
// front (the layout TTGZContainer reads). Used by the packing tool tdw-pack and by tests to make fixtures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tdw_build_settings.h"

namespace tdw {

class ContainerWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TarFormat {
  Ustar,  // POSIX ustar only; names up to 255 bytes (prefix + name)
  Pax,    // ustar, with pax extended headers where a name or size needs them
  Gnu,    // GNU tar, with long-name entries where a name needs them
};

struct ContainerOptions {
  std::uint32_t seed = 0;
  bool gzip = true;     // false: the tar goes into the cipher unpacked (the reader accepts that too)
  bool encrypt = true;  // false: no seed and no cipher, the plain (gzip) data only
  std::string key = build::ContainerKey;
  TarFormat format = TarFormat::Pax;
};

class TTGZWriter {
 public:
  // Member names are UTF-8 with "/" separators; they are stored in the system code page (Windows-1252), and a
  // name that it cannot hold is refused with ContainerWriteError.
  void AddFile(const std::string& name, std::string data, std::int64_t mtime = 0);
  void AddDirectory(const std::string& name, std::int64_t mtime = 0);
  void AddSymlink(const std::string& name, const std::string& target, std::int64_t mtime = 0);
  std::size_t count() const { return entries_.size(); }

  // The uncompressed tar archive of the members, in the order they were added.
  std::string BuildTar(TarFormat format = TarFormat::Pax) const;
  // The whole container file.
  std::string Build(const ContainerOptions& options) const;
  // Writes the container to `path`, replacing any file there atomically. Raises ContainerWriteError.
  void Save(const std::filesystem::path& path, const ContainerOptions& options) const;

 private:
  enum class Kind { File, Directory, Symlink };
  struct Entry {
    Kind kind;
    std::string name;  // code-page bytes
    std::string data;  // file data, or the link target
    std::int64_t mtime;
  };
  std::vector<Entry> entries_;
};

// gzip (RFC 1952) of a whole buffer, with a zero time stamp so that equal input gives equal output.
std::string GzipBytes(std::string_view data);
// The 4-byte little-endian seed followed by the payload encrypted as TFileDecrypter decrypts it.
std::string EncryptContainerPayload(std::string_view plain, std::uint32_t seed,
                                    std::string_view key = build::ContainerKey);

}  // namespace tdw

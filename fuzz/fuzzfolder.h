// A folder of the fuzzing process's own for the files a target writes and reads back every run, removed when
// the process ends normally. It lies in memory (/dev/shm) where there is one: the program's writers flush every
// file to disk, which on a disk costs more than the whole run.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace tdw::fuzz {

inline std::filesystem::path MakeFuzzFolder(const char* name) {
  std::error_code ec;
  std::filesystem::path base = "/dev/shm";
  if (!std::filesystem::is_directory(base, ec)) base = std::filesystem::temp_directory_path();
  std::string made = (base / (std::string(name) + "-XXXXXX")).string();
  if (!mkdtemp(made.data())) std::abort();
  struct Remover {
    std::filesystem::path folder;
    ~Remover() {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  };
  static Remover remover{made};
  return made;
}

// Replaces the file with exactly these bytes; a failure ends the process (the target cannot go on).
inline void WriteFuzzFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::abort();
}

}  // namespace tdw::fuzz

// tdw-pack: packs every regular file under a folder into one encrypted data container.
//   tdw-pack [--seed N] OUTPUT.dat INPUT_DIR
// Member names are the files' paths relative to INPUT_DIR with "/" separators. Without --seed the seed is random.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "core/tgzwriter.h"

namespace fs = std::filesystem;

namespace {

int usage() {
  std::fprintf(stderr, "usage: tdw-pack [--seed N] OUTPUT.dat INPUT_DIR\n");
  return 2;
}

bool parseSeed(const std::string& text, std::uint32_t& seed) {
  int base = 10;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    first += 2;
  }
  const auto [p, ec] = std::from_chars(first, last, seed, base);
  return ec == std::errc() && p == last && first != last;
}

bool readFile(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::uint32_t seed = 0;
  bool haveSeed = false;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--seed") {
      if (i + 1 >= args.size() || !parseSeed(args[i + 1], seed)) return usage();
      haveSeed = true;
      ++i;
    } else if (args[i].rfind("--", 0) == 0) {
      return usage();
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() != 2) return usage();
  const fs::path output = positional[0];
  const fs::path input = positional[1];

  std::error_code ec;
  if (!fs::is_directory(input, ec)) {
    std::fprintf(stderr, "tdw-pack: not a folder: %s\n", input.c_str());
    return 1;
  }
  if (!haveSeed) seed = std::random_device{}();

  const fs::path outputAbs = fs::weakly_canonical(output, ec);
  std::vector<std::pair<std::string, fs::path>> files;
  fs::recursive_directory_iterator it(input, fs::directory_options::none, ec);
  if (ec) {
    std::fprintf(stderr, "tdw-pack: cannot list %s: %s\n", input.c_str(), ec.message().c_str());
    return 1;
  }
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (!it->is_regular_file(ec)) continue;
    if (fs::weakly_canonical(it->path(), ec) == outputAbs) continue;  // never pack the container into itself
    files.emplace_back(fs::relative(it->path(), input, ec).generic_string(), it->path());
  }
  if (ec) {
    std::fprintf(stderr, "tdw-pack: cannot list %s: %s\n", input.c_str(), ec.message().c_str());
    return 1;
  }
  std::sort(files.begin(), files.end());

  try {
    tdw::TTGZWriter writer;
    for (const auto& [name, path] : files) {
      std::string data;
      if (!readFile(path, data)) {
        std::fprintf(stderr, "tdw-pack: cannot read %s\n", path.c_str());
        return 1;
      }
      const auto mtime = fs::last_write_time(path, ec);
      const auto seconds = ec ? 0
                              : std::chrono::duration_cast<std::chrono::seconds>(
                                    std::chrono::file_clock::to_sys(mtime).time_since_epoch())
                                    .count();
      writer.AddFile(name, std::move(data), std::max<std::int64_t>(seconds, 0));
    }
    tdw::ContainerOptions options;
    options.seed = seed;
    writer.Save(output, options);
    std::printf("tdw-pack: %zu members written to %s\n", writer.count(), output.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tdw-pack: %s\n", e.what());
    return 1;
  }
  return 0;
}

// A stand-in viewer for the launcher's tests: records its arguments and working folder in "started.txt"
// beside its own program file (written under a temporary name, then renamed, so a reader sees all or nothing).
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return 2;
  const auto folder = self.parent_path();
  const auto temp = folder / "started.txt.part";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << "cwd=" << std::filesystem::current_path(ec).string() << "\n";
    for (int i = 1; i < argc; ++i) out << "arg=" << argv[i] << "\n";
    if (!out) return 3;
  }
  std::filesystem::rename(temp, folder / "started.txt", ec);
  return ec ? 4 : 0;
}

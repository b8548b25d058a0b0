#include "platform/filemove.h"

#include <cerrno>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tdw {

namespace {

bool fail(std::string* errorText, const std::error_code& ec) {
  if (errorText) *errorText = ec.message();
  return false;
}

fs::path temporaryBeside(const fs::path& target) {
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  return target.parent_path() /
         ("." + target.filename().string() + ".move-" + std::to_string(gen() & 0xFFFFFFFFu) + ".tmp");
}

bool syncFile(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

namespace detail {

bool CopyReplaceAndRemove(const fs::path& from, const fs::path& to, std::string* errorText) {
  std::error_code ec;
  if (!fs::is_regular_file(from, ec)) return fail(errorText, ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory));
  if (fs::is_directory(to, ec)) return fail(errorText, std::make_error_code(std::errc::is_a_directory));
  const fs::path temp = temporaryBeside(to);
  if (!fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec)) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return fail(errorText, ec);
  }
  if (!syncFile(temp)) {
    const std::error_code syncError(errno, std::generic_category());
    std::error_code ignored;
    fs::remove(temp, ignored);
    return fail(errorText, syncError);
  }
  fs::rename(temp, to, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return fail(errorText, ec);
  }
  fs::remove(from, ec);
  if (ec) return fail(errorText, ec);
  return true;
}

}  // namespace detail

bool MoveFileReplace(const fs::path& from, const fs::path& to, std::string* errorText) {
  std::error_code ec;
  if (!fs::is_regular_file(from, ec)) return fail(errorText, ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory));
  fs::rename(from, to, ec);
  if (!ec) return true;
  if (ec == std::errc::cross_device_link) return detail::CopyReplaceAndRemove(from, to, errorText);
  return fail(errorText, ec);
}

}  // namespace tdw

#include "platform/updateengine.h"

#include "platform/httpclient.h"
#include "platform/md5.h"
#include "platform/atomicfile.h"
#include "platform/signature.h"

#include <QDateTime>
#include <QLocale>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <optional>
#include <system_error>

namespace tdw {
namespace fs = std::filesystem;

namespace {

// The HTTP client's failure text as a sentence of a message: capital first letter, full stop.
QString sentence(const std::string& reason) {
  QString text = QString::fromStdString(reason);
  if (text.isEmpty()) return text;
  text[0] = text[0].toUpper();
  if (!text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
  return text;
}

constexpr long ConnectTimeoutMs = 10000;
constexpr long ReadTimeoutMs = 30000;

QString joinPath(const QString& folder, const QString& name) {
  if (folder.endsWith(QLatin1Char('/'))) return folder + name;
  return folder + QLatin1Char('/') + name;
}

fs::path toPath(const QString& s) { return fs::path(s.toStdString()); }

QString systemMessage(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Owner's write permission clear: the closest thing to the read-only attribute (root may write anyway). A link
// is never read-only: the rename replaces the link itself.
bool isReadOnlyFile(const fs::path& p) {
  std::error_code ec;
  const auto st = fs::symlink_status(p, ec);
  if (ec || !fs::is_regular_file(st)) return false;
  return (st.permissions() & fs::perms::owner_write) == fs::perms::none;
}

// Writes bytes to path (not following a symbolic link there) and flushes them to the disk, so that the
// rename that later installs the file never installs an empty one after a crash.
bool saveFile(const fs::path& path, const std::string& bytes, QString& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    error = QStringLiteral("Can not create file '%1': %2").arg(QString::fromStdString(path.string()), systemMessage(errno));
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      error = QStringLiteral("Can not write file '%1': %2").arg(QString::fromStdString(path.string()), systemMessage(err));
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    error = QStringLiteral("Can not write file '%1': %2").arg(QString::fromStdString(path.string()), systemMessage(errno));
    return false;
  }
  return true;
}

bool looksExecutable(const std::string& bytes) {
  return bytes.rfind("\x7f" "ELF", 0) == 0 || bytes.rfind("#!", 0) == 0;
}

// The mode a downloaded file gets before it replaces the installed one: that of the installed file, so a
// program stays runnable; a new file is 0644, or 0755 when it is a program (ELF or script).
void setInstallMode(const fs::path& download, const fs::path& installed, const std::string& bytes) {
  std::error_code ec;
  const auto st = fs::symlink_status(installed, ec);  // a link's target is none of the folder's
  fs::perms mode;
  if (!ec && fs::is_regular_file(st)) {
    mode = st.permissions() & fs::perms::mask;
  } else {
    mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    if (looksExecutable(bytes)) mode |= fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  }
  fs::permissions(download, mode, fs::perm_options::replace, ec);
}

}  // namespace

UpdateEngine::UpdateEngine(ListKind kind, std::string publicKeyHex)
    : kind_(kind), publicKeyHex_(std::move(publicKeyHex)), http_(std::make_unique<HttpClient>()) {
  http_->setConnectTimeoutMs(ConnectTimeoutMs);
  http_->setReadTimeoutMs(ReadTimeoutMs);
  http_->setFollowRedirects(false);
  http_->setProgress([this](HttpClient::Phase phase, std::int64_t bytes, std::int64_t expected) {
    if (phase == HttpClient::Phase::Begin)
      HttpWorkBegin(expected < 0 ? 0 : expected);
    else if (phase == HttpClient::Phase::Work)
      HttpWork(bytes);
  });
}

UpdateEngine::~UpdateEngine() = default;

void UpdateEngine::SetProxy(const QString& host, int port, const QString& userName, const QString& password,
                            bool basicAuth) {
  http_->clearProxy();
  HttpProxy proxy;
  proxy.host = host.toStdString();
  proxy.port = port;
  proxy.userName = userName.toStdString();
  proxy.password = password.toStdString();
  proxy.basicAuth = basicAuth;
  http_->setProxy(std::move(proxy));
}

void UpdateEngine::Abort() { http_->abort(); }

void UpdateEngine::HttpWorkBegin(std::int64_t expectedSize) {
  if (!busy_ && OnFileStart) OnFileStart(currentIndex_, currentFile_, expectedSize);
}

void UpdateEngine::HttpWork(std::int64_t bytesSoFar) {
  if (!busy_ && OnProgress) OnProgress(bytesSoFar);
}

bool UpdateEngine::Fail(const QString& text) {
  lastError_ = text;
  return false;
}

std::string UpdateEngine::SerialFileName(ListKind kind) { return updateListScope(kind) + ".serial"; }

std::string UpdateEngine::InstallJournalName(ListKind kind) { return updateListScope(kind) + ".install"; }

bool UpdateEngine::IsUpdateRecord(std::string_view fileName) {
  return fileName == SerialFileName(ListKind::Pairs) || fileName == SerialFileName(ListKind::WithHeader);
}

namespace {

// A name the journal may hold: a plain file name, as the lists allow.
bool isPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// The journal's line that carries the serial of the list being installed; a file name never holds "/".
constexpr std::string_view kJournalSerial = "/serial ";

// Downloads older than this are left from an update that failed or was cut off.
constexpr auto kStaleDownloadAge = std::chrono::minutes(10);
// How far a kept serial may be ahead of this machine's clock.
constexpr std::uint64_t kSerialLeadSeconds = 24 * 60 * 60;

// The files a journal names, and the serial of their list (0 when it names none).
struct Journal {
  std::vector<std::string> names;
  std::uint64_t serial = 0;
};

// A journal that is a link (or anything but a file) is no journal of ours, and is never read through.
std::optional<Journal> readJournal(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(file, ec))) return std::nullopt;
  const auto bytes = readFileBytes(file);
  if (!bytes) return std::nullopt;
  Journal j;
  std::string_view rest(*bytes);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.substr(0, kJournalSerial.size()) == kJournalSerial) {
      const std::string_view digits = line.substr(kJournalSerial.size());
      std::from_chars(digits.data(), digits.data() + digits.size(), j.serial);
    } else if (isPlainFileName(line)) {
      j.names.emplace_back(line);
    }
  }
  return j;
}

std::uint64_t readSerial(const fs::path& file) {
  std::uint64_t highest = 0;
  if (const auto bytes = readFileBytes(file)) {
    std::string_view t(*bytes);
    while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ') t.remove_suffix(1);
    std::from_chars(t.data(), t.data() + t.size(), highest);
  }
  return highest;
}

// The temporary folder as a real folder of dest: a link there (which would put the downloads wherever it
// points) is removed, never followed. With `create`, a missing folder is made (a file in the way stays).
bool realTempFolder(const fs::path& temp, bool create) {
  std::error_code ec;
  const auto st = fs::symlink_status(temp, ec);
  if (fs::is_directory(st)) return true;
  if (fs::is_symlink(st)) fs::remove(temp, ec);
  if (!create) return false;
  fs::create_directory(temp, ec);
  return fs::is_directory(fs::symlink_status(temp, ec));
}

}  // namespace

int UpdateEngine::FinishInterruptedInstall(const fs::path& dest) {
  std::error_code ec;
  const fs::path temp = dest / "temp";
  // The records of this kind of list have one writer, this engine: whatever temporary file of theirs is
  // there was cut off, however new. Other temporary files may be another program's writes in progress.
  const std::string serialFile = SerialFileName(kind_), journalName = InstallJournalName(kind_);
  removeTemporaryFilesOf(dest, [&](std::string_view target) { return target == serialFile; });
  removeStaleTemporaryFiles(dest);
  if (!realTempFolder(temp, false)) return 0;
  removeTemporaryFilesOf(temp, [&](std::string_view target) { return target == journalName; });
  const fs::path journal = temp / journalName;
  int installed = 0;
  if (const auto j = readJournal(journal)) {
    bool all = true;
    for (const std::string& name : j->names) {
      const fs::path from = temp / name;
      // Already installed before the cut: nothing of it is left in the temporary folder.
      if (!fs::is_regular_file(fs::symlink_status(from, ec))) continue;
      fs::rename(from, dest / name, ec);
      if (ec)
        all = false;
      else
        ++installed;
    }
    // The journal stays until its list is recorded: the next check tries the record again.
    if (all && j->serial && !KeepSerialOrFail(dest, j->serial)) return -1;
    fs::remove(journal, ec);
  }
  const auto now = fs::file_time_type::clock::now();
  for (const fs::directory_entry& entry : fs::directory_iterator(temp, ec)) {
    std::error_code e;
    if (entry.is_symlink(e) || !entry.is_regular_file(e)) continue;
    // The other kind of list may be installing right now: its journal is not ours to touch.
    if (entry.path().extension() == ".install") continue;
    const auto changed = entry.last_write_time(e);
    if (!e && now - changed >= kStaleDownloadAge) fs::remove(entry.path(), e);
  }
  removeStaleTemporaryFiles(temp);
  return installed;
}

bool UpdateEngine::FetchVerifiedList(const std::string& url, std::string& body, UpdateListManifest& manifest) {
  http_->setMaxBodyBytes(MaxUpdateListBytes);
  if (!http_->get(url, body))
    return Fail(QStringLiteral("The update list can not be downloaded! ") + sentence(http_->errorText()));
  std::string signatureFile;
  if (!http_->get(updateSignatureUrl(url), signatureFile))
    return Fail(QStringLiteral("Signature of the update list can not be downloaded! ") + sentence(http_->errorText()));
  std::string signature;
  QString error;
  if (!parseUpdateSignatureFile(signatureFile, manifest, signature, error)) return Fail(error);
  if (!verifyEd25519(updateListSignedMessage(kind_, manifest, body), signature, publicKeyHex_))
    return Fail(QStringLiteral("Signature of the update list is not valid!"));
  return true;
}

// Serials are seconds of the server's clock. A list's serial is kept no further than a day ahead of this
// machine's clock, so a server clock run ahead cannot lock out the genuine lists after it. A record found
// beyond that was kept while this clock read later (or was set by hand): it still refuses every older list,
// since a clock turned back must never let an old list in again, and it is never lowered behind the user's
// back; the refusal says what is wrong and how to set it right.
namespace {
std::uint64_t clockNow() {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  return static_cast<std::uint64_t>(std::max<std::int64_t>(now, 0));
}

// Seconds since 1970 as the user reads a date and time (this machine's time zone, English month names).
QString dateText(std::uint64_t seconds) {
  constexpr std::uint64_t kLastReadable = 253402300799ull;  // 31 December 9999, 23:59:59 UTC
  if (seconds > kLastReadable) return QStringLiteral("a date past the year 9999");
  const QDateTime at = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds));
  return QLocale::c().toString(at, QStringLiteral("d MMMM yyyy, HH:mm"));
}

QString clockBehindText(std::uint64_t clock, std::uint64_t recorded, const QString& recordFile) {
  return QStringLiteral(
             "This computer's clock is behind the updates already installed: the clock reads %1, the updates "
             "installed are of %2. No update is taken until this is set right. Set this computer's date and "
             "time, then start again. To go back to older updates on purpose, delete the file '%3'.")
      .arg(dateText(clock), dateText(recorded), recordFile);
}
}  // namespace

// Refuses a list older than the newest one installed in this destination, whatever this machine's clock
// reads. The serial file is the only record: a folder without one accepts any serial.
bool UpdateEngine::CheckSerial(const fs::path& dest, std::uint64_t serial) {
  const fs::path file = dest / SerialFileName(kind_);
  const std::uint64_t highest = readSerial(file);
  // Serial 0 is the list of a server that has no update folder: nothing is offered, which is no old list.
  if (serial == 0 && highest > 0) return Fail(QStringLiteral("The server offers no updates."));
  if (serial >= highest) return true;
  const std::uint64_t now = clockNow();
  if (highest > now + kSerialLeadSeconds)
    return Fail(clockBehindText(now, highest, QString::fromStdString(file.string())));
  return Fail(QStringLiteral("Update list %1 is older than list %2 accepted before!").arg(serial).arg(highest));
}

// Raises the record once a list's files are all verified and in place: a list that fails before (a server
// whose clock ran ahead, a file that does not verify) must not lock out the lists that follow it.
// The record only rises, and a rise stops at a day ahead of this machine's clock. False with the reason when
// the record cannot be written: the install then has no floor against an older list served again, which the
// caller reports.
bool UpdateEngine::KeepSerial(const fs::path& dest, std::uint64_t serial, std::string* error) {
  const fs::path file = dest / SerialFileName(kind_);
  const std::uint64_t stored = readSerial(file);
  const std::uint64_t kept = std::max(stored, std::min(serial, clockNow() + kSerialLeadSeconds));
  std::error_code ec;
  if (kept == stored && fs::is_regular_file(fs::symlink_status(file, ec))) return true;
  return writeFileAtomic(file, std::to_string(kept) + "\n", 0644, error);
}

// A check will not finish the downloads an earlier run left of this list's files (a run downloads every
// file again): they go, links included, unless the other kind of list is still to install them.
void UpdateEngine::RemoveOwnDownloads(const fs::path& dest, const std::vector<std::string>& names) {
  const fs::path temp = dest / "temp";
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(temp, ec))) return;
  const ListKind other = kind_ == ListKind::Pairs ? ListKind::WithHeader : ListKind::Pairs;
  const auto theirs = readJournal(temp / InstallJournalName(other));
  for (const std::string& name : names) {
    if (theirs && std::find(theirs->names.begin(), theirs->names.end(), name) != theirs->names.end()) continue;
    const fs::path p = temp / name;
    if (!fs::is_directory(fs::symlink_status(p, ec))) fs::remove(p, ec);
  }
}

bool UpdateEngine::ParseList(const std::string& body, const UpdateListManifest& manifest, const fs::path& dest) {
  UpdateList list;
  QString error;
  if (!parseUpdateList(kind_, body, list, error)) return Fail(error);
  filesPath_ = list.filesPath;
  startCommand_ = list.startCommand;
  std::vector<std::string> names;
  for (const UpdateListEntry& entry : list.entries) names.push_back(entry.name.toStdString());
  RemoveOwnDownloads(dest, names);
  for (const UpdateListEntry& entry : list.entries) {
    const fs::path local = dest / entry.name.toStdString();
    std::error_code ec;
    // A link in the folder is replaced by the listed file, never read through.
    const auto st = fs::symlink_status(local, ec);
    bool fetch = !fs::exists(st) || fs::is_symlink(st);
    if (!fetch) {
      const auto sum = md5FileHex(local);
      if (!sum) return Fail(QStringLiteral("File '%1' can not be read!").arg(QString::fromStdString(local.string())));
      fetch = QString::fromStdString(*sum) != entry.digest;
    }
    if (!fetch) continue;
    const auto size = manifest.sizes.find(entry.name.toStdString());
    if (size == manifest.sizes.end())
      return Fail(QStringLiteral("Size of file '%1' is missing in the update list!").arg(entry.name));
    files_.push_back(UFiles{entry.name, entry.digest});
    sizes_.push_back(size->second);
  }
  return true;
}

int UpdateEngine::GetFileList(const QString& baseUrl, const QString& destFolder, const QString& listName) {
  files_.clear();
  sizes_.clear();
  listBuffer_.clear();
  filesPath_.clear();
  startCommand_.clear();
  std::error_code ec;
  const fs::path dest = toPath(destFolder);
  if (!fs::is_directory(dest, ec)) {
    Fail(QStringLiteral("Destination directory '%1' does not exist!").arg(destFolder));
    return -1;
  }
  if (FinishInterruptedInstall(dest) < 0) return -1;
  // The list fetch never reports file progress, whoever calls.
  const bool wasBusy = busy_;
  busy_ = true;
  UpdateListManifest manifest;
  const bool fetched =
      FetchVerifiedList((baseUrl + QLatin1Char('/') + listName).toStdString(), listBuffer_, manifest);
  busy_ = wasBusy;
  if (!fetched || !CheckSerial(dest, manifest.serial) || !ParseList(listBuffer_, manifest, dest)) {
    files_.clear();
    sizes_.clear();
    return -1;
  }
  serial_ = manifest.serial;
  // Every listed file is in place with its digest: the list is installed, and recorded or reported.
  if (files_.empty() && !KeepSerialOrFail(dest, serial_)) return -1;
  return static_cast<int>(files_.size());
}

std::string UpdateEngine::FileUrl(const QString& baseUrl, const QString& name) const {
  // Blanks and the like in a file name survive inside the URL.
  const std::string encoded = percentEncode(name.toStdString());
  if (kind_ == ListKind::WithHeader) return (baseUrl + filesPath_).toStdString() + encoded;
  return baseUrl.toStdString() + "/files/" + encoded;
}

bool UpdateEngine::Update(const QString& baseUrl, const QString& destFolder, const QString& listName) {
  std::error_code ec;
  const fs::path dest = toPath(destFolder);
  if (!fs::is_directory(dest, ec))
    return Fail(QStringLiteral("Destination directory '%1' does not exist!").arg(destFolder));

  {
    const fs::path probe = dest / "test.f";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return Fail(QStringLiteral("Destination directory '%1' is ReadOnly!").arg(destFolder));
    ::close(fd);
    ::unlink(probe.c_str());
  }

  busy_ = true;
  const int n = GetFileList(baseUrl, destFolder, listName);
  busy_ = false;
  if (n < 0) return false;
  if (n == 0) return true;  // recorded by the check

  if (OnUpdateStart) OnUpdateStart(n);

  const QString tempFolder = joinPath(destFolder, QStringLiteral("temp"));
  const fs::path temp = dest / "temp";
  if (!realTempFolder(temp, true))
    return Fail(QStringLiteral("Temporary directory '%1' can not be created!").arg(tempFolder));

  // First pass: every file is downloaded and verified before any installed file is touched.
  std::vector<std::string> modesFrom;  // content heads, to choose the mode of new files
  modesFrom.reserve(files_.size());
  for (std::size_t i = 0; i < files_.size(); ++i) {
    const UFiles& entry = files_[i];
    currentFile_ = entry.FileName;
    currentIndex_ = static_cast<int>(i) + 1;
    const std::string name = entry.FileName.toStdString();
    if (isReadOnlyFile(dest / name)) return Fail(QStringLiteral("File '%1' is ReadOnly!").arg(entry.FileName));

    fileBuffer_.clear();
    http_->setMaxBodyBytes(static_cast<std::int64_t>(sizes_[i]));
    if (!http_->get(FileUrl(baseUrl, entry.FileName), fileBuffer_)) {
      if (http_->bodyTooLong())
        return Fail(QStringLiteral("File '%1' is larger than the update list says!").arg(entry.FileName));
      return Fail(QStringLiteral("File '%1' can not be downloaded! ").arg(entry.FileName) +
                  sentence(http_->errorText()));
    }

    QString error;
    const fs::path saved = temp / name;
    fs::remove(saved, ec);  // whatever is there, a link included, is replaced, never written through
    if (!saveFile(saved, fileBuffer_, error)) return Fail(error);
    const auto sum = md5FileHex(saved);
    if (!sum) return Fail(QStringLiteral("File '%1' can not be read!").arg(QString::fromStdString(saved.string())));
    if (QString::fromStdString(*sum) != entry.MD5)
      return Fail(QStringLiteral("File '%1' is corrupted! Wrong CRC after download!").arg(entry.FileName));
    modesFrom.push_back(fileBuffer_.substr(0, 4));
  }
  fileBuffer_.clear();

  // Every file is verified: the journal names them all, so that a kill during the renames below is
  // finished at the next start instead of leaving old and new files mixed.
  std::string journal;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    const std::string name = files_[i].FileName.toStdString();
    setInstallMode(temp / name, dest / name, modesFrom[i]);
    journal += name;
    journal += '\n';
  }
  journal += std::string(kJournalSerial) + std::to_string(serial_) + "\n";
  const fs::path journalFile = temp / InstallJournalName(kind_);
  std::string journalError;
  if (!writeFileAtomic(journalFile, journal, 0644, &journalError))
    return Fail(QStringLiteral("Temporary directory '%1' can not be written: %2")
                    .arg(tempFolder, QString::fromStdString(journalError)));

  // Second pass: each rename replaces an installed file in one step; a failure leaves it as it was.
  for (std::size_t i = 0; i < files_.size(); ++i) {
    const UFiles& entry = files_[i];
    currentFile_ = entry.FileName;
    const std::string name = entry.FileName.toStdString();
    const fs::path from = temp / name;
    const fs::path to = dest / name;
    fs::rename(from, to, ec);
    if (ec)
      return Fail(QStringLiteral("File '%1' can not be overwritten! It might be used or locked by another application.")
                      .arg(joinPath(destFolder, entry.FileName)));
  }
  if (!KeepSerialOrFail(dest, serial_)) return false;
  fs::remove(journalFile, ec);
  return true;
}

// An install is complete only with its serial kept: without it an older list served again would be taken.
bool UpdateEngine::KeepSerialOrFail(const fs::path& dest, std::uint64_t serial) {
  std::string error;
  if (KeepSerial(dest, serial, &error)) return true;
  return Fail(QStringLiteral("Update list %1 can not be recorded in '%2': %3")
                  .arg(serial)
                  .arg(QString::fromStdString(dest.string()), QString::fromStdString(error)));
}

}  // namespace tdw

// The common design of both programs' update clients: fetch a signed list of file names with their MD5
// digests, download every file that is missing or differs, verify each download, and only when every
// download is good replace the installed files, each in one rename.
//
// The list is accepted only when its signature file (see platform/updatelist.h), fetched beside it, verifies
// against the update key of the build. That file also carries the list's serial and the size of every file:
// a list whose serial is below that of the newest list installed in the same destination is refused, so an
// old list served again cannot bring old files back, whatever this machine's clock reads; the serial is kept
// in the destination folder (SerialFileName()) once every file of its list is verified and in place, never
// for a list that failed. The record only rises, and never beyond a day ahead of this machine's clock; one
// found beyond that is kept, and the refusal of an older list says that the clock is behind it.
// Every transfer is bounded: a list and its signature by MaxUpdateListBytes, a file by the size its signed
// list names; the transfer stops at the bound.
//
// File names in a list must be plain names (no folder, no ".."), so nothing is read, written or replaced
// outside the destination folder and its "temp" folder; a link at a listed name, at "temp" or in it is
// replaced, never followed. One thread at a time uses an engine; only Abort() may be called from another
// thread.
#pragma once

#include "platform/updatelist.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tdw {

class HttpClient;

// One file to fetch: its name relative to the destination folder and its expected digest (lower-case hex).
struct UFiles {
  QString FileName;
  QString MD5;
};

class UpdateEngine {
 public:
  using ListKind = UpdateListKind;

  using UpdateStartEvent = std::function<void(int count)>;
  using FileStartEvent = std::function<void(int index, const QString& fileName, std::int64_t expectedSize)>;
  using ProgressEvent = std::function<void(std::int64_t bytesSoFar)>;

  // publicKeyHex: the key the lists must be signed with (tdw::build::UpdatePublicKey in the programs).
  UpdateEngine(ListKind kind, std::string publicKeyHex);
  ~UpdateEngine();
  UpdateEngine(const UpdateEngine&) = delete;
  UpdateEngine& operator=(const UpdateEngine&) = delete;

  UpdateStartEvent OnUpdateStart;
  FileStartEvent OnFileStart;
  ProgressEvent OnProgress;

  void SetProxy(const QString& host, int port, const QString& userName, const QString& password, bool basicAuth);
  // Number of files to fetch, or -1 with LastError().
  int GetFileList(const QString& baseUrl, const QString& destFolder, const QString& listName);
  // True when every listed file is current at the end.
  bool Update(const QString& baseUrl, const QString& destFolder, const QString& listName);
  // From any thread: ends a running transfer and fails every later request of this engine.
  void Abort();

  const QString& LastError() const { return lastError_; }
  const std::vector<UFiles>& Files() const { return files_; }
  const QString& FilesPath() const { return filesPath_; }
  const QString& StartCommand() const { return startCommand_; }
  const QString& CurrentFile() const { return currentFile_; }
  int CurrentIndex() const { return currentIndex_; }
  bool Busy() const { return busy_; }
  void SetBusy(bool busy) { busy_ = busy; }

  // The file in the destination folder that keeps the serial of the newest list installed of this kind.
  static std::string SerialFileName(ListKind kind);
  // Whether a file of the destination folder is one of the records an engine of either kind writes (another
  // program's engine may be writing it now).
  static bool IsUpdateRecord(std::string_view fileName);
  // The file in the "temp" folder that names the files an install of this kind of list is replacing.
  // It is written once every download is verified and removed when the last one is in place.
  static std::string InstallJournalName(ListKind kind);

  // Before every list is read: puts in place the files an interrupted install (a kill, a power cut)
  // had verified but not yet installed, so the folder never stays a mix of old and new files, and
  // removes stale downloads and the temporary files of interrupted atomic writes (those of this kind's own
  // records at any age). Returns how many files it installed, or -1 (with LastError()) when the finished
  // install's serial cannot be recorded; its journal then stays for the next check to record it.
  int FinishInterruptedInstall(const std::filesystem::path& dest);

 private:
  void HttpWorkBegin(std::int64_t expectedSize);
  void HttpWork(std::int64_t bytesSoFar);
  bool Fail(const QString& text);
  bool FetchVerifiedList(const std::string& url, std::string& body, UpdateListManifest& manifest);
  bool CheckSerial(const std::filesystem::path& dest, std::uint64_t serial);
  bool KeepSerial(const std::filesystem::path& dest, std::uint64_t serial, std::string* error = nullptr);
  bool KeepSerialOrFail(const std::filesystem::path& dest, std::uint64_t serial);
  void RemoveOwnDownloads(const std::filesystem::path& dest, const std::vector<std::string>& names);
  bool ParseList(const std::string& body, const UpdateListManifest& manifest, const std::filesystem::path& dest);
  std::string FileUrl(const QString& baseUrl, const QString& name) const;

  ListKind kind_;
  std::string publicKeyHex_;
  std::unique_ptr<HttpClient> http_;
  QString filesPath_;
  QString startCommand_;
  QString lastError_;
  std::string listBuffer_;
  std::string fileBuffer_;
  std::vector<UFiles> files_;
  std::vector<std::uint64_t> sizes_;  // of files_, from the signed list
  std::uint64_t serial_ = 0;          // of the list files_ came from, kept once they are installed
  bool busy_ = false;
  QString currentFile_;
  int currentIndex_ = 0;
};

}  // namespace tdw

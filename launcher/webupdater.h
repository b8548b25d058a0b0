// The launcher's update client: brings the viewer's installation up to date from the update server's
// "/updates" list, whose two header lines name the download path and the program to start afterwards
// (signed; see platform/updateengine.h).
#pragma once

#include "platform/updateengine.h"

#include <QString>

#include <string>

namespace tdw::launcher {

using tdw::UFiles;

class webUpdater : private UpdateEngine {
 public:
  webUpdater();                                   // lists must be signed with the build's update key
  explicit webUpdater(std::string publicKeyHex);  // another key (tests)

  using UpdateEngine::OnFileStart;
  using UpdateEngine::OnProgress;
  using UpdateEngine::OnUpdateStart;

  using UpdateEngine::Abort;
  using UpdateEngine::CurrentFile;
  using UpdateEngine::CurrentIndex;
  using UpdateEngine::Files;
  using UpdateEngine::FilesPath;
  using UpdateEngine::GetFileList;
  using UpdateEngine::LastError;
  using UpdateEngine::SetProxy;
  using UpdateEngine::StartCommand;
  using UpdateEngine::Update;

  // The list alone, without file progress: the number of files to fetch, or -1.
  int CheckForUpdates(const QString& baseUrl, const QString& destFolder, const QString& listName);
  QString GetErrorMessage() const { return LastError(); }
};

}  // namespace tdw::launcher

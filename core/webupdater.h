// The viewer's update client: keeps the launcher's files in the program folder current from the update
// server's "/updates-tdw-launcher" list (name and MD5 lines, signed; see platform/updateengine.h).
#pragma once

#include "platform/updateengine.h"

#include <QString>

#include <atomic>
#include <functional>
#include <string>

namespace tdw {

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
  using UpdateEngine::GetFileList;
  using UpdateEngine::LastError;
  using UpdateEngine::SetProxy;
  using UpdateEngine::Update;
};

// The check of the launcher's files that the snapshot poll thread runs after each good poll, until one check
// has completed (the update returned true, or raised an error).
extern std::atomic<bool> launcherUpdateChecked;

// Where the viewer looks for the launcher's files: "http://" + the update server + "/updates-tdw-launcher".
QString LauncherUpdateBaseUrl();

struct LauncherUpdateRequest {
  QString baseUrl = LauncherUpdateBaseUrl();
  QString programFolder;  // the viewer's program folder (the launcher lives there too)
  bool useProxy = false;
  QString proxyHost;
  int proxyPort = 0;
  QString proxyUserName;
  QString proxyPassword;
  bool proxyBasicAuth = false;
  std::string publicKeyHex;  // empty: the build's update key
};

// The request the viewer makes: its program folder (params.exeFolder) and a copy of the proxy record.
LauncherUpdateRequest LauncherUpdateRequestFromGlobals();

// Runs one check when launcherUpdateChecked is still false; returns launcherUpdateChecked afterwards.
// The list name is "index.php"; no events are assigned and the failure text is not shown.
bool CheckLauncherFiles(const LauncherUpdateRequest& request);
// What the snapshot poll thread calls after each good poll, once the snapshot is merged:
//   CheckLauncherFiles(LauncherUpdateRequestFromGlobals()).
bool CheckLauncherFiles();

// From any thread (the main window's shut-down): ends a check that is downloading, so the poll thread can be
// joined at once. A check that ends this way counts as not completed.
void AbortLauncherUpdate();

// Clears launcherUpdateChecked and a past abort.
void ResetLauncherUpdateForTesting();

}  // namespace tdw

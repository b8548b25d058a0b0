#include "core/webupdater.h"

#include "core/globals.h"
#include "platform/guarded.h"
#include "tdw_build_settings.h"

#include <exception>
#include <mutex>

namespace tdw {

webUpdater::webUpdater() : webUpdater(std::string(build::UpdatePublicKey)) {}

webUpdater::webUpdater(std::string publicKeyHex) : UpdateEngine(ListKind::Pairs, std::move(publicKeyHex)) {}

std::atomic<bool> launcherUpdateChecked{false};

namespace {
// The updater of the running check, so that shut-down on the UI thread can abort it; guarded because the
// poll thread creates and frees it.
std::mutex launcherUpdaterMutex;
webUpdater* launcherUpdater = nullptr;
bool launcherUpdateAborted = false;
}  // namespace

QString LauncherUpdateBaseUrl() {
  return QStringLiteral("http://") + QString::fromUtf8(build::UpdateServer) + QStringLiteral("/updates-tdw-launcher");
}

LauncherUpdateRequest LauncherUpdateRequestFromGlobals() {
  LauncherUpdateRequest request;
  request.programFolder = params.exeFolder;
  const TPROXY p = proxy.get();
  request.useProxy = p.useProxy;
  request.proxyHost = p.proxyHost;
  request.proxyPort = p.proxyPort;
  request.proxyUserName = p.proxyUserName;
  request.proxyPassword = p.proxyPassword;
  request.proxyBasicAuth = p.proxyBasicAuth;
  return request;
}

bool CheckLauncherFiles() {
  if (launcherUpdateChecked.load()) return true;
  return CheckLauncherFiles(LauncherUpdateRequestFromGlobals());
}

bool CheckLauncherFiles(const LauncherUpdateRequest& request) {
  if (launcherUpdateChecked.load()) return true;
  try {
    webUpdater updater(request.publicKeyHex.empty() ? std::string(build::UpdatePublicKey) : request.publicKeyHex);
    {
      std::lock_guard lock(launcherUpdaterMutex);
      if (launcherUpdateAborted) return false;
      launcherUpdater = &updater;
    }
    struct Release {
      ~Release() {
        std::lock_guard lock(launcherUpdaterMutex);
        launcherUpdater = nullptr;
      }
    } release;
    if (request.useProxy)
      updater.SetProxy(request.proxyHost, request.proxyPort, request.proxyUserName, request.proxyPassword,
                       request.proxyBasicAuth);
    const bool done = updater.Update(request.baseUrl, request.programFolder, QStringLiteral("index.php"));
    launcherUpdateChecked.store(done);
  } catch (...) {
    // A check that throws counts as done, so it is not tried at every poll.
    tdw::countSwallowedFailure("the launcher's update check");
    launcherUpdateChecked.store(true);
  }
  return launcherUpdateChecked.load();
}

void AbortLauncherUpdate() {
  std::lock_guard lock(launcherUpdaterMutex);
  launcherUpdateAborted = true;
  if (launcherUpdater) launcherUpdater->Abort();
}

void ResetLauncherUpdateForTesting() {
  std::lock_guard lock(launcherUpdaterMutex);
  launcherUpdateAborted = false;
  launcherUpdateChecked.store(false);
}

}  // namespace tdw

#include "launcher/webupdater.h"

#include "tdw_build_settings.h"

namespace tdw::launcher {

webUpdater::webUpdater() : webUpdater(std::string(build::UpdatePublicKey)) {}

webUpdater::webUpdater(std::string publicKeyHex) : UpdateEngine(ListKind::WithHeader, std::move(publicKeyHex)) {}

int webUpdater::CheckForUpdates(const QString& baseUrl, const QString& destFolder, const QString& listName) {
  SetBusy(true);
  const int n = GetFileList(baseUrl, destFolder, listName);
  SetBusy(false);
  return n;
}

}  // namespace tdw::launcher

// The parts of the stand-in server beyond the snapshot and the account check. Each part lives in its own
// file and is listed here once; add yours with its declaration.
#include "dataserver/dataserver.h"
#include "dataserver/updates.h"
#include "tdw_build_settings.h"

namespace tdw {

void RegisterVesselSearch(DataServer& server);

namespace {
void RegisterUpdates(DataServer& server) {
  std::string key = server.options().updateSigningKeyHex;
  if (key.empty() && *build::UpdateSigningKeyFile) key = readUpdateSigningKey(build::UpdateSigningKeyFile);
  registerUpdateRoutes(server.http(), {server.options().updateFolder, key});
}
}  // namespace

void RegisterServerModules(DataServer& server) {
  RegisterVesselSearch(server);
  RegisterUpdates(server);
}

}  // namespace tdw

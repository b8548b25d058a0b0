// The parts of the stand-in server beyond the snapshot and the account check. Each part lives in its own
// file and is listed here once; add yours with its declaration.
#include "dataserver/dataserver.h"
#include "dataserver/infocontext.h"
#include "dataserver/serverfolders.h"
#include "dataserver/tiles.h"
#include "dataserver/updates.h"
#include "tdw_build_settings.h"

#include <httplib.h>

namespace tdw {

void RegisterVesselSearch(DataServer& server);

// Information-script kinds over the shared context of dataserver/infocontext.h, one file each
// (dataserver/info_*.cpp).
using InfoContextPtr = std::shared_ptr<const info::InfoContext>;
void RegisterVesselPhoto(DataServer& server, InfoContextPtr ctx);
void RegisterFullVesselInfo(DataServer& server, InfoContextPtr ctx);
void RegisterInmarsatDetails(DataServer& server, InfoContextPtr ctx);
void RegisterTrack(DataServer& server, InfoContextPtr ctx);
void RegisterSailHistory(DataServer& server, InfoContextPtr ctx);
void RegisterPortTraffic(DataServer& server, InfoContextPtr ctx);
void RegisterDistanceCalculator(DataServer& server, InfoContextPtr ctx);
void RegisterNotifications(DataServer& server, InfoContextPtr ctx);
void RegisterPortImage(DataServer& server, InfoContextPtr ctx);
void RegisterSelection(DataServer& server, InfoContextPtr ctx);

namespace {
void RegisterUpdates(DataServer& server) {
  registerUpdateRoutes(server.http(), {server.options().updateFolder, server.options().updateSigningKeyHex});
}

void RegisterTiles(DataServer& server) {
  registerTileRoutes(server.http(), {server.options().tileSource, 0, 1024});
  // A viewer in tile mode keeps eight tile connections open besides its snapshot and query clients;
  // the request threads must outnumber them.
  server.http().new_task_queue = [] { return new httplib::ThreadPool(32); };
}
}  // namespace

void RegisterServerModules(DataServer& server) {
  // Replies go out as headers and body in two writes; without this the second waits for the client's
  // delayed acknowledgement, some 40 ms a query.
  server.http().set_tcp_nodelay(true);
  RegisterVesselSearch(server);
  const InfoContextPtr ctx = info::MakeInfoContext(server);
  RegisterVesselPhoto(server, ctx);
  RegisterFullVesselInfo(server, ctx);
  RegisterInmarsatDetails(server, ctx);
  RegisterTrack(server, ctx);
  RegisterSailHistory(server, ctx);
  RegisterPortTraffic(server, ctx);
  RegisterDistanceCalculator(server, ctx);
  RegisterNotifications(server, ctx);
  RegisterPortImage(server, ctx);
  RegisterSelection(server, ctx);
  RegisterUpdates(server);
  RegisterTiles(server);
}

}  // namespace tdw

// The parts of the stand-in server beyond the snapshot and the account check. Each part lives in its own
// file and is listed here once; add yours with its declaration.
#include "dataserver/dataserver.h"

namespace tdw {

void RegisterVesselSearch(DataServer& server);

void RegisterServerModules(DataServer& server) {
  RegisterVesselSearch(server);
}

}  // namespace tdw

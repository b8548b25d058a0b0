// Linked only into the build tree's own programs that run the stand-in server inside themselves: their files
// lie elsewhere in the build, so the server's data is looked for in the build's program folder and the npm
// packages too. The server program itself never carries these paths.
#include "dataserver/serverfolders.h"

namespace {

const bool registered = [] {
  tdw::AddServerDataFallbackFolder(TDW_DATASERVER_PROGRAM_DIR);
  tdw::AddServerDataFallbackFolder(std::filesystem::path(TDW_DATASERVER_NPM_DIR) / "world-atlas");
  return true;
}();

}  // namespace

// The update side of the stand-in server: both programs' update lists, signed, and the files they name.
//
// Folder layout (read on every request, so tests and users may change it while the server runs):
//   <folder>/updates/files/*                 the viewer's files, installed by the launcher
//   <folder>/updates/start-command           optional; its first line is the program the launcher starts
//                                            afterwards (default "tdw")
//   <folder>/updates-tdw-launcher/files/*    the launcher's files, installed by the viewer
//
// Routes:
//   GET /updates/update.php?...              "/files/", the start command, then name and MD5 lines
//   GET /updates/update.php.sig?...          its signature
//   GET /updates/files/<name>
//   GET /updates-tdw-launcher/index.php      name and MD5 lines
//   GET /updates-tdw-launcher/index.php.sig  its signature
//   GET /updates-tdw-launcher/files/<name>
// A list names the plain, visible regular files of its folder in name order (a symbolic link is neither listed
// nor served, wherever it leads). Its signature file (platform/updatelist.h) gives each file's size and, as
// the serial, the newest modification time in seconds of the folder, its files and the start command (a time
// ahead of the server's clock does not count, so the serial is never later than the clock).
#pragma once

#include <filesystem>
#include <string>

namespace httplib {
class Server;
}

namespace tdw {

struct UpdateRoutesOptions {
  std::filesystem::path folder;   // see above; empty serves empty lists
  std::string signingKeyHex;      // Ed25519 private key (64 hex digits) that signs the lists
};

// Reads the private key from a key file (first line, hex); empty when the file is missing, can not be read
// or holds no key, and then `why` (when given) says which of them, naming the file.
std::string readUpdateSigningKey(const std::filesystem::path& keyFile, std::string* why = nullptr);

// The key beside the server program (the one a build makes lies in its program folder; an install has it only
// when built with TDW_INSTALL_UPDATE_KEY), or empty when there is none.
std::string updateSigningKeyBesideProgram();

// The two lists as served (exposed for tests and tools).
std::string buildViewerUpdateList(const std::filesystem::path& folder);    // under /updates (the launcher reads it)
std::string buildLauncherUpdateList(const std::filesystem::path& folder);  // under /updates-tdw-launcher

void registerUpdateRoutes(httplib::Server& server, UpdateRoutesOptions options);

}  // namespace tdw

// The update lists of both programs and their signature files, read and written without any I/O, so the
// update client, the stand-in server, the tests and the fuzz target share one reader.
//
// A list is text lines, each ending in a line feed (a carriage return before it is dropped, a last line
// without one still counts), every line trimmed of surrounding blanks:
//   Pairs       name, digest, name, digest, ...          (the list the viewer reads)
//   WithHeader  files path, start command, then pairs    (the list the launcher reads)
// A pair whose name and digest are both empty is padding, not an entry. Every name must be a plain file name.
//
// The signature file, served beside the list, carries what the list format has no room for and the signature
// over both:
//   serial <decimal>             the list's version; a client refuses a list below the highest one it accepted
//   size <bytes> <file name>     one line for every file of the list: the download stops at that many bytes
//   <128 hexadecimal digits>     the Ed25519 signature, the last line
// Blank lines and blanks around each line are ignored. The signed message is rebuilt from what was read:
//   "TIDEWISE UPDATE LIST\n" + scope + "\n" + "serial N\n" + one "size B name\n" a file in name order
//   + "\n" + the list's bytes as served
// with scope "updates" for WithHeader lists and "updates-tdw-launcher" for Pairs lists, so a list of one
// program cannot be passed off as the other's, and neither the serial nor a size can be changed unseen.
#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tdw {

enum class UpdateListKind {
  Pairs,       // name and digest lines only
  WithHeader,  // FilesPath and StartCommand first, then the pairs
};

// Longest list and longest signature file a client reads.
inline constexpr std::int64_t MaxUpdateListBytes = 1 << 20;

struct UpdateListEntry {
  QString name;
  QString digest;  // lower case as listed; may be empty
};

struct UpdateList {
  QString filesPath;     // WithHeader only
  QString startCommand;  // WithHeader only
  std::vector<UpdateListEntry> entries;
};

struct UpdateListManifest {
  std::uint64_t serial = 0;
  std::map<std::string, std::uint64_t> sizes;  // file name (UTF-8) -> bytes
};

// False with error for a name that is not a plain file name; the entries read so far stay in out.
bool parseUpdateList(UpdateListKind kind, std::string_view body, UpdateList& out, QString& error);

// Reads a signature file. False with error when a line is malformed, the serial is missing or given twice, a
// name has two sizes, or the last line is no signature (its digits are not checked here).
bool parseUpdateSignatureFile(std::string_view text, UpdateListManifest& manifest, std::string& signatureHex,
                              QString& error);

std::string updateListScope(UpdateListKind kind);
std::string updateListSignedMessage(UpdateListKind kind, const UpdateListManifest& manifest, std::string_view body);
// The whole signature file for a list; nullopt for a malformed private key or a name that cannot stand in a
// size line (one with a line break).
std::optional<std::string> makeUpdateSignatureFile(UpdateListKind kind, const UpdateListManifest& manifest,
                                                   std::string_view body, std::string_view privateKeyHex);

// The address of a list's signature: ".sig" appended to its path, before any query:
//   ".../index.php" -> ".../index.php.sig", ".../update.php?x=1" -> ".../update.php.sig?x=1"
std::string updateSignatureUrl(const std::string& listUrl);

}  // namespace tdw

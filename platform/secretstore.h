// Protection of small secrets (the proxy password) for the current user: AES-256-GCM with a random 256-bit key
// kept in a file that only the user can read, in the user's configuration folder. A protected text is
// "{TDWP1}" followed by Base64 of nonce (12 bytes), ciphertext and tag (16 bytes); anything else is clear text.
// Shared by the viewer, which protects, and the launcher, which only unprotects.
#pragma once

#include <filesystem>
#include <stdexcept>

#include <QString>

namespace tdw::secret {

class SecretError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kProtectedPrefix = "{TDWP1}";
inline constexpr const char* kKeyFileName = "secret.key";

// True when the stored text is in the protected form (whether or not it can be decrypted here).
bool isProtected(const QString& stored);

// The protected form of `clear`; the empty text stays empty. Creates the user's key on first use.
// Raises SecretError when no key can be read or made.
QString protect(const QString& clear);

enum class Status {
  Empty,      // the stored text was empty
  Decrypted,  // a protected text, decrypted with this user's key
  Clear,      // not in the protected form: a password stored in the clear by an older program
  Failed,     // protected, but not for this user's key (another user or machine, or damaged): no password
};
struct Unprotected {
  QString text;  // the clear password; empty unless Decrypted or Clear
  Status status;
};
// Never creates a key: without one, a protected text gives Failed.
Unprotected unprotect(const QString& stored);

// Folder of the key file: the override when set, else the environment variable TDW_SECRET_DIR when set, else
// "tidewise" in the user's configuration folder (XDG_CONFIG_HOME, or ~/.config).
std::filesystem::path keyFolder();
// Overrides the key folder (tests); an empty path restores the default.
void setKeyFolder(const std::filesystem::path& folder);

}  // namespace tdw::secret

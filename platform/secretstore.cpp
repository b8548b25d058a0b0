#include "platform/secretstore.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QByteArray>
#include <QStandardPaths>

namespace tdw::secret {
namespace {

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// Binds the ciphertext to its use, so a protected text of another purpose never passes as a password.
constexpr char kAad[] = "tidewise proxy password 1";

using Key = std::array<unsigned char, kKeySize>;

std::mutex folderMutex;  // the override may be set by a test while another thread reads it
std::filesystem::path folderOverride;

struct KeyWiper {
  Key& key;
  ~KeyWiper() { OPENSSL_cleanse(key.data(), key.size()); }
};

bool readAll(int fd, unsigned char* dst, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(fd, dst + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

bool writeAll(int fd, const unsigned char* src, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t w = ::write(fd, src + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<std::size_t>(w);
  }
  return true;
}

enum class KeyRead { Ok, Missing, Bad };

// The key file must be a regular file of exactly 32 bytes that belongs to the user; access by others is taken
// away when found.
KeyRead readKey(const std::filesystem::path& file, Key& key) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? KeyRead::Missing : KeyRead::Bad;
  struct stat st {};
  KeyRead result = KeyRead::Bad;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
      st.st_size == static_cast<off_t>(kKeySize)) {
    if ((st.st_mode & 077) != 0) ::fchmod(fd, S_IRUSR | S_IWUSR);
    if (readAll(fd, key.data(), key.size())) result = KeyRead::Ok;
  }
  ::close(fd);
  return result;
}

// Writes a fresh key under a temporary name and links it into place, so that two programs creating the key at
// the same moment end with one key.
KeyRead createKey(const std::filesystem::path& folder, const std::filesystem::path& file, Key& key) {
  std::error_code ec;
  if (!std::filesystem::exists(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
    if (ec) return KeyRead::Bad;
    ::chmod(folder.c_str(), S_IRWXU);
  }
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return KeyRead::Bad;
  std::string tmpl = (folder / ".secret.key.XXXXXX").string();
  const int fd = ::mkstemp(tmpl.data());  // mode 0600
  if (fd < 0) return KeyRead::Bad;
  const bool written = writeAll(fd, key.data(), key.size()) && ::fsync(fd) == 0;
  ::close(fd);
  KeyRead result = KeyRead::Bad;
  if (written) {
    if (::link(tmpl.c_str(), file.c_str()) == 0) {
      result = KeyRead::Ok;
    } else if (errno == EEXIST) {
      result = readKey(file, key);  // another program made it first
    }
  }
  ::unlink(tmpl.c_str());
  return result;
}

bool loadKey(Key& key, bool create) {
  const std::filesystem::path folder = keyFolder();
  const std::filesystem::path file = folder / kKeyFileName;
  KeyRead r = readKey(file, key);
  if (r == KeyRead::Missing && create) r = createKey(folder, file, key);
  return r == KeyRead::Ok;
}

struct CipherCtx {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

std::optional<QByteArray> seal(const Key& key, const QByteArray& clear) {
  std::array<unsigned char, kNonceSize> nonce{};
  if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1) return std::nullopt;
  CipherCtx c;
  if (!c.ctx) return std::nullopt;
  QByteArray out(static_cast<qsizetype>(kNonceSize + static_cast<std::size_t>(clear.size()) + kTagSize), '\0');
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  std::copy(nonce.begin(), nonce.end(), p);
  int len = 0;
  int fin = 0;
  if (EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1 ||
      EVP_EncryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(kAad), sizeof kAad - 1) != 1 ||
      EVP_EncryptUpdate(c.ctx, p + kNonceSize, &len, reinterpret_cast<const unsigned char*>(clear.constData()),
                        static_cast<int>(clear.size())) != 1 ||
      EVP_EncryptFinal_ex(c.ctx, p + kNonceSize + len, &fin) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, p + kNonceSize + clear.size()) != 1) {
    return std::nullopt;
  }
  return out;
}

std::optional<QByteArray> unseal(const Key& key, const QByteArray& sealed) {
  if (static_cast<std::size_t>(sealed.size()) < kNonceSize + kTagSize) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(sealed.constData());
  const int textLen = static_cast<int>(static_cast<std::size_t>(sealed.size()) - kNonceSize - kTagSize);
  CipherCtx c;
  if (!c.ctx) return std::nullopt;
  QByteArray clear(textLen, '\0');
  std::array<unsigned char, kTagSize> tag{};
  std::copy(p + kNonceSize + textLen, p + kNonceSize + textLen + kTagSize, tag.begin());
  int len = 0;
  int fin = 0;
  auto* out = reinterpret_cast<unsigned char*>(clear.data());
  if (EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key.data(), p) != 1 ||
      EVP_DecryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(kAad), sizeof kAad - 1) != 1 ||
      EVP_DecryptUpdate(c.ctx, out, &len, p + kNonceSize, textLen) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(c.ctx, out + len, &fin) != 1) {
    OPENSSL_cleanse(clear.data(), static_cast<std::size_t>(clear.size()));
    return std::nullopt;
  }
  return clear;
}

}  // namespace

std::filesystem::path keyFolder() {
  {
    std::lock_guard lock(folderMutex);
    if (!folderOverride.empty()) return folderOverride;
  }
  if (const char* env = std::getenv("TDW_SECRET_DIR"); env && *env) return env;
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return std::filesystem::path(config.toStdString()) / "tidewise";
}

void setKeyFolder(const std::filesystem::path& folder) {
  std::lock_guard lock(folderMutex);
  folderOverride = folder;
}

bool isProtected(const QString& stored) { return stored.startsWith(QLatin1String(kProtectedPrefix)); }

QString protect(const QString& clear) {
  if (clear.isEmpty()) return {};
  Key key{};
  KeyWiper wipe{key};
  if (!loadKey(key, true)) {
    throw SecretError("Cannot read or create the key file in " + keyFolder().string());
  }
  QByteArray plain = clear.toUtf8();
  const auto sealed = seal(key, plain);
  OPENSSL_cleanse(plain.data(), static_cast<std::size_t>(plain.size()));
  if (!sealed) throw SecretError("Cannot protect the text");
  return QLatin1String(kProtectedPrefix) + QString::fromLatin1(sealed->toBase64());
}

Unprotected unprotect(const QString& stored) {
  if (stored.isEmpty()) return {{}, Status::Empty};
  if (!isProtected(stored)) return {stored, Status::Clear};
  const auto decoded = QByteArray::fromBase64Encoding(stored.mid(int(std::strlen(kProtectedPrefix))).toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return {{}, Status::Failed};
  Key key{};
  KeyWiper wipe{key};
  if (!loadKey(key, false)) return {{}, Status::Failed};
  auto clear = unseal(key, *decoded);
  if (!clear) return {{}, Status::Failed};
  QString text = QString::fromUtf8(*clear);
  OPENSSL_cleanse(clear->data(), static_cast<std::size_t>(clear->size()));
  return {text, Status::Decrypted};
}

}  // namespace tdw::secret

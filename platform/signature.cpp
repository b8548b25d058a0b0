#include "platform/signature.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace tdw {
namespace {

constexpr std::size_t KeyBytes = 32;
constexpr std::size_t SignatureBytes = 64;

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

std::optional<std::string> decodeFixed(std::string_view hex, std::size_t bytes) {
  auto raw = fromHex(trimmed(hex));
  if (!raw || raw->size() != bytes) return std::nullopt;
  return raw;
}

PkeyPtr privateKey(std::string_view privateKeyHex) {
  auto seed = decodeFixed(privateKeyHex, KeyBytes);
  if (!seed) return nullptr;
  return PkeyPtr(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                              reinterpret_cast<const unsigned char*>(seed->data()), seed->size()));
}

std::optional<std::string> publicKeyOf(EVP_PKEY* key) {
  unsigned char pub[KeyBytes];
  std::size_t len = sizeof pub;
  if (EVP_PKEY_get_raw_public_key(key, pub, &len) != 1 || len != KeyBytes) return std::nullopt;
  return toHex(std::string_view(reinterpret_cast<const char*>(pub), len));
}

}  // namespace

std::string toHex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::optional<std::string> fromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = hexValue(hex[i]);
    const int lo = hexValue(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

std::optional<Ed25519KeyPair> generateEd25519KeyPair() {
  unsigned char seed[KeyBytes];
  if (RAND_bytes(seed, sizeof seed) != 1) return std::nullopt;
  Ed25519KeyPair pair;
  pair.privateKeyHex = toHex(std::string_view(reinterpret_cast<const char*>(seed), sizeof seed));
  OPENSSL_cleanse(seed, sizeof seed);
  auto pub = ed25519PublicKeyHex(pair.privateKeyHex);
  if (!pub) return std::nullopt;
  pair.publicKeyHex = *pub;
  return pair;
}

std::optional<std::string> ed25519PublicKeyHex(std::string_view privateKeyHex) {
  PkeyPtr key = privateKey(privateKeyHex);
  if (!key) return std::nullopt;
  return publicKeyOf(key.get());
}

std::optional<std::string> signEd25519(std::string_view message, std::string_view privateKeyHex) {
  PkeyPtr key = privateKey(privateKeyHex);
  if (!key) return std::nullopt;
  MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return std::nullopt;
  unsigned char sig[SignatureBytes];
  std::size_t len = sizeof sig;
  if (EVP_DigestSign(ctx.get(), sig, &len, reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
      len != SignatureBytes)
    return std::nullopt;
  return toHex(std::string_view(reinterpret_cast<const char*>(sig), len));
}

bool verifyEd25519(std::string_view message, std::string_view signatureHex, std::string_view publicKeyHex) {
  auto pub = decodeFixed(publicKeyHex, KeyBytes);
  auto sig = decodeFixed(signatureHex, SignatureBytes);
  if (!pub || !sig) return false;
  PkeyPtr key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                          reinterpret_cast<const unsigned char*>(pub->data()), pub->size()));
  if (!key) return false;
  MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig->data()), sig->size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

}  // namespace tdw

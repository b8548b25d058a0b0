// Ed25519 signatures (OpenSSL) for authenticating downloaded update lists.
// Keys and signatures travel as lower-case hexadecimal text: a private key is its 32-byte seed
// (64 hex digits), a public key its 32 raw bytes (64 hex digits), a signature 64 bytes (128 digits).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tdw {

struct Ed25519KeyPair {
  std::string privateKeyHex;
  std::string publicKeyHex;
};

// A fresh key pair from the system's random source; nullopt when OpenSSL fails.
std::optional<Ed25519KeyPair> generateEd25519KeyPair();

// The public key that belongs to a private key; nullopt for a malformed private key.
std::optional<std::string> ed25519PublicKeyHex(std::string_view privateKeyHex);

// Signs message; nullopt for a malformed private key.
std::optional<std::string> signEd25519(std::string_view message, std::string_view privateKeyHex);

// True only when signatureHex is a well-formed signature of message under publicKeyHex.
// Surrounding blanks and line ends around the signature text are ignored; anything malformed is false.
bool verifyEd25519(std::string_view message, std::string_view signatureHex, std::string_view publicKeyHex);

// Hexadecimal helpers shared by the key files: lower-case output; input in either case.
std::string toHex(std::string_view bytes);
std::optional<std::string> fromHex(std::string_view hex);

}  // namespace tdw

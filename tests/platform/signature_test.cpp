#include "platform/signature.h"

#include <gtest/gtest.h>

namespace {

// Test vector 1 of RFC 8032 (empty message).
constexpr const char* Rfc8032Secret = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
constexpr const char* Rfc8032Public = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
constexpr const char* Rfc8032Signature =
    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b";

TEST(Signature, MatchesTheStandardTestVector) {
  EXPECT_EQ(tdw::ed25519PublicKeyHex(Rfc8032Secret).value_or(""), Rfc8032Public);
  EXPECT_EQ(tdw::signEd25519("", Rfc8032Secret).value_or(""), Rfc8032Signature);
  EXPECT_TRUE(tdw::verifyEd25519("", Rfc8032Signature, Rfc8032Public));
}

TEST(Signature, GeneratedPairSignsAndVerifies) {
  auto pair = tdw::generateEd25519KeyPair();
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->privateKeyHex.size(), 64u);
  EXPECT_EQ(tdw::ed25519PublicKeyHex(pair->privateKeyHex).value_or(""), pair->publicKeyHex);
  const std::string message = "tdw\nd41d8cd98f00b204e9800998ecf8427e\n";
  auto sig = tdw::signEd25519(message, pair->privateKeyHex);
  ASSERT_TRUE(sig);
  EXPECT_TRUE(tdw::verifyEd25519(message, *sig, pair->publicKeyHex));
  // The signature file may end in a line feed and be written in upper case.
  std::string upper = *sig;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(tdw::verifyEd25519(message, " " + upper + "\r\n", pair->publicKeyHex));

  auto other = tdw::generateEd25519KeyPair();
  ASSERT_TRUE(other);
  EXPECT_FALSE(tdw::verifyEd25519(message, *sig, other->publicKeyHex));
}

TEST(Signature, RejectsTamperingAndMalformedInput) {
  const std::string message = "list body";
  auto sig = tdw::signEd25519(message, Rfc8032Secret).value();
  std::string flipped = sig;
  flipped[10] = flipped[10] == '0' ? '1' : '0';

  struct Case {
    const char* what;
    std::string message, signature, publicKey;
  } cases[] = {
      {"changed message", "list bodY", sig, Rfc8032Public},
      {"appended message", message + "\n", sig, Rfc8032Public},
      {"changed signature", message, flipped, Rfc8032Public},
      {"short signature", message, sig.substr(0, 126), Rfc8032Public},
      {"long signature", message, sig + "00", Rfc8032Public},
      {"not hex", message, std::string(128, 'g'), Rfc8032Public},
      {"empty signature", message, "", Rfc8032Public},
      {"empty key", message, sig, ""},
      {"short key", message, sig, std::string(Rfc8032Public).substr(0, 62)},
      {"odd-length key", message, sig, std::string(Rfc8032Public) + "0"},
  };
  for (const auto& c : cases) EXPECT_FALSE(tdw::verifyEd25519(c.message, c.signature, c.publicKey)) << c.what;
  EXPECT_TRUE(tdw::verifyEd25519(message, sig, Rfc8032Public));

  EXPECT_FALSE(tdw::signEd25519(message, "abc"));
  EXPECT_FALSE(tdw::ed25519PublicKeyHex("zz"));
}

TEST(Signature, HexRoundTrip) {
  const std::string bytes("\x00\x7f\x80\xff", 4);
  EXPECT_EQ(tdw::toHex(bytes), "007f80ff");
  EXPECT_EQ(tdw::fromHex("007F80ff").value_or("x"), bytes);
  EXPECT_FALSE(tdw::fromHex("0"));
  EXPECT_FALSE(tdw::fromHex("0x"));
}

}  // namespace

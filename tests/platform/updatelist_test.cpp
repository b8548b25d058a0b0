#include "platform/updatelist.h"

#include "platform/signature.h"

#include <gtest/gtest.h>

namespace {

using tdw::UpdateListKind;
using tdw::UpdateListManifest;

TEST(UpdateSignatureFile, RoundTripsSerialAndSizes) {
  const auto keys = tdw::generateEd25519KeyPair().value();
  UpdateListManifest m;
  m.serial = 1765843200;
  m.sizes = {{"my file.txt", 0}, {"tdw", 123456789}};
  const std::string body = "/files/\ntdw\ntdw\n0123\nmy file.txt\nabcd\n";
  const std::string file = tdw::makeUpdateSignatureFile(UpdateListKind::WithHeader, m, body, keys.privateKeyHex).value();

  UpdateListManifest read;
  std::string signature;
  QString error;
  // Line ends in either form and blank lines do not matter.
  std::string crlf;
  for (const char c : file) crlf += c == '\n' ? std::string("\r\n\r\n") : std::string(1, c);
  for (const std::string& text : {file, crlf}) {
    ASSERT_TRUE(tdw::parseUpdateSignatureFile(text, read, signature, error)) << error.toStdString();
    EXPECT_EQ(read.serial, m.serial);
    EXPECT_EQ(read.sizes, m.sizes);
    EXPECT_TRUE(tdw::verifyEd25519(tdw::updateListSignedMessage(UpdateListKind::WithHeader, read, body), signature,
                                   keys.publicKeyHex));
  }
  // A name that cannot stand on its own line is not signed.
  m.sizes["bad\nname"] = 1;
  EXPECT_FALSE(tdw::makeUpdateSignatureFile(UpdateListKind::Pairs, m, body, keys.privateKeyHex).has_value());
}

TEST(UpdateSignatureFile, MalformedFilesAreRefused) {
  const std::string sig(128, 'a');
  const char* malformed = "Signature of the update list is malformed!";
  const char* noSerial = "Signature of the update list names no serial!";
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"", malformed},
      {"serial 1\n", malformed},
      {"serial 1\n" + sig.substr(1) + "\n", malformed},
      {"serial 1\n" + sig + "x\n", malformed},
      {"serial 1\n" + std::string(127, 'a') + "g\n", malformed},
      {"serial -1\n" + sig, malformed},
      {"serial 1x\n" + sig, malformed},
      {"serial 18446744073709551616\n" + sig, malformed},
      {"serial 1\nserial 2\n" + sig, malformed},
      {"serial 1\nsize 3\n" + sig, malformed},
      {"serial 1\nsize x a\n" + sig, malformed},
      {"serial 1\nsize 3 a\nsize 4 a\n" + sig, malformed},
      {"serial 1\nsomething else\n" + sig, malformed},
      {sig, noSerial},
      {"size 3 a\n" + sig, noSerial},
  };
  for (const auto& c : cases) {
    UpdateListManifest m;
    std::string signature;
    QString error;
    EXPECT_FALSE(tdw::parseUpdateSignatureFile(c.text, m, signature, error)) << c.text;
    EXPECT_EQ(error.toStdString(), c.error) << c.text;
  }
}

TEST(UpdateList, ReadsBothKindsAndRefusesNamesOutsideTheFolder) {
  tdw::UpdateList list;
  QString error;
  ASSERT_TRUE(tdw::parseUpdateList(UpdateListKind::WithHeader, " /files/ \r\n tdw -u \r\nA.dll\r\nABCD\r\n\n\nb\n", list,
                                   error));
  EXPECT_EQ(list.filesPath, "/files/");
  EXPECT_EQ(list.startCommand, "tdw -u");
  ASSERT_EQ(list.entries.size(), 2u);
  EXPECT_EQ(list.entries[0].name, "A.dll");
  EXPECT_EQ(list.entries[0].digest, "abcd");
  EXPECT_EQ(list.entries[1].name, "b");
  EXPECT_TRUE(list.entries[1].digest.isEmpty());

  EXPECT_FALSE(tdw::parseUpdateList(UpdateListKind::Pairs, "ok\n1\n../x\n2\n", list, error));
  EXPECT_EQ(error, "File name '../x' in the update list is not allowed!");
  EXPECT_EQ(tdw::updateSignatureUrl("http://h/u/update.php?x=1"), "http://h/u/update.php.sig?x=1");
  EXPECT_EQ(tdw::updateSignatureUrl("http://h/u/index.php"), "http://h/u/index.php.sig");
}

}  // namespace

// Data containers: cipher layer, gzip and tar layers, the index and reads by name, bad input.
#include <gtest/gtest.h>

#include <nettle/cfb.h>
#include <nettle/twofish.h>

#include <QProcess>
#include <QTemporaryDir>

#include <cstring>
#include <random>

#include "core/tgzcontainer.h"
#include "core/tgzwriter.h"
#include "support/containers.h"
#include "tdw_build_settings.h"
#include "support/eventwait.h"

namespace fs = std::filesystem;
using tdw::test::readFileBytes;
using tdw::test::writeFileBytes;

namespace {

// Lower-case hex, two digits per byte, high nibble first: byte 0xA5 gives "a5".
std::string hex(const std::uint8_t* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// The same length and seed always give the same bytes, so a test can rebuild the expected content
// by calling again with the same arguments.
std::string randomBytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

// An independent CFB-128 Twofish (Nettle) with the key padded by zeros to 24 bytes, as the container format says.
std::string nettleEncrypt(const std::string& plain, std::uint32_t seed, const std::string& key) {
  // A 22-byte key gains two zero bytes here; a longer key would be cut to 24.
  std::string padded = key;
  padded.resize(24, '\0');
  twofish_ctx ctx;
  twofish_set_key(&ctx, padded.size(), reinterpret_cast<const uint8_t*>(padded.data()));
  // The IV comes from the code under test, so this only checks the cipher itself; KnownVectors
  // pins the IV derivation on its own.
  auto iv = tdw::MakeContainerIV(seed);
  std::string out(plain.size(), '\0');
  // An empty payload gives an empty ciphertext without calling the cipher.
  if (!plain.empty()) {
    cfb_encrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(twofish_encrypt), TWOFISH_BLOCK_SIZE, iv.data(),
                plain.size(), reinterpret_cast<uint8_t*>(out.data()), reinterpret_cast<const uint8_t*>(plain.data()));
  }
  std::string file;
  // The file starts with the seed as four little-endian bytes: 0x12345678 is written as 78 56 34
  // 12.
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>((seed >> (8 * i)) & 0xFF));
  // CFB adds no padding, so the file is always 4 bytes longer than the plain text.
  return file + out;
}

// Offset of the first differing byte, -1 when equal (keeps failure messages short for binary data).
long firstDifference(const std::string& a, const std::string& b) {
  // Example: "abc" against "abd" gives 2; "ab" against "abc" also gives 2, the length of the
  // shorter string.
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<long>(i);
  }
  return a.size() == b.size() ? -1 : static_cast<long>(n);
}

std::string entryText(TTGZContainer& c, const QString& name) {
  auto [buf, size] = c.ReadFileToBuffer(name);
  // A missing entry gives a null buffer; an empty entry has a buffer of size 0 and so returns ""
  // rather than this marker.
  if (!buf) return "<absent>";
  return std::string(reinterpret_cast<const char*>(buf.get()), static_cast<std::size_t>(size));
}

std::vector<std::string> names(const TTGZContainer& c) {
  std::vector<std::string> out;
  // Keeps the index in its own order, so the tests also check how the container sorts its names.
  for (const auto& f : c.Files) out.push_back(f.name.toStdString());
  return out;
}

class ContainerTest : public ::testing::Test {
 protected:
  // Each test gets a fresh temporary folder that is deleted along with the fixture; names are
  // placed directly inside it.
  fs::path path(const std::string& name) const { return fs::path(dir_.path().toStdString()) / name; }
  QTemporaryDir dir_;
};

}  // namespace

TEST(ContainerIV, KnownVectors) {
  struct Case {
    std::uint32_t seed;
    const char* iv;
  };
  // Covers the lowest seed, a mixed one and the highest, so the writer, the reader and existing
  // files keep agreeing on the IV.
  const Case cases[] = {
      {0u, "5a82e64288cdbb0fa4962cdef35f3c50"},
      {0x12345678u, "0e10fcbf09590256c8158f98d7623979"},
      {0xFFFFFFFFu, "311e8afc43df6779b3007aca8683277c"},
  };
  for (const auto& c : cases) {
    const auto iv = tdw::MakeContainerIV(c.seed);
    EXPECT_EQ(hex(iv.data(), iv.size()), c.iv) << "seed " << c.seed;
  }
}

TEST(ContainerCipher, WriterMatchesIndependentCfbWithZeroPaddedKey) {
  const std::string key = tdw::build::ContainerKey;
  // Exactly 22 bytes, so the writer must add the same two zero bytes that nettleEncrypt adds.
  ASSERT_EQ(key.size(), 22u);
  // 15, 16 and 17 lie around the 16-byte Twofish block, and 4096 and 5000 lie around the read
  // size.
  for (std::size_t len : {1u, 15u, 16u, 17u, 36u, 4096u, 5000u}) {
    const std::string plain = randomBytes(len, static_cast<std::uint32_t>(len));
    EXPECT_EQ(tdw::EncryptContainerPayload(plain, 0xC0FFEEu, key), nettleEncrypt(plain, 0xC0FFEEu, key))
        << "length " << len;
  }
}

TEST_F(ContainerTest, DecryptsIndependentCiphertextOfEverySize) {
  // Empty, shorter than a block, around the 4096-byte read size and its multiples.
  for (std::size_t len : {0u, 1u, 4095u, 4096u, 4097u, 8192u, 12289u}) {
    for (std::uint32_t seed : {0u, 1u, 0xFFFFFFFFu}) {
      const std::string plain = randomBytes(len, seed + static_cast<std::uint32_t>(len));
      writeFileBytes(path("c.dat"), nettleEncrypt(plain, seed, tdw::build::ContainerKey));
      TFileDecrypter d;
      auto stream = d.DecryptFile(path("c.dat"));
      ASSERT_TRUE(stream) << len;
      // The decrypter reads its seed from the first four bytes of the file, and the stream it
      // returns starts at position 0.
      EXPECT_EQ(d.seed, seed);
      EXPECT_EQ(stream->position(), 0);
      EXPECT_EQ(firstDifference(std::string(stream->view()), plain), -1) << "length " << len << " seed " << seed;
    }
  }
}

// The CFB state must carry over between DecryptBlock calls, so any chunking, even into pieces that
// are not multiples of 16, gives the same plain text.
TEST(ContainerCipher, AnySplitIntoBlocksGivesTheOneStream) {
  const std::string plain = randomBytes(10000, 7);
  const std::string file = nettleEncrypt(plain, 99, tdw::build::ContainerKey);
  // DecryptBlock sees only ciphertext, so the four seed bytes are dropped here and the seed is set
  // by hand below.
  const std::string cipher = file.substr(4);
  const std::vector<std::vector<std::size_t>> splits = {
      {4096, 4096}, {7, 30}, {1, 1, 1, 997}, {16, 5, 100}, {15, 17, 4000}, {33, 4096, 1}, {10000}};
  for (const auto& split : splits) {
    std::string work = cipher;
    TFileDecrypter d;
    d.seed = 99;
    std::size_t pos = 0;
    for (std::size_t i = 0; pos < work.size(); ++i) {
      // Once the split list is used up, its last size repeats, and the final chunk is cut to what
      // remains. For {7, 30}: 7 bytes, then 333 chunks of 30, then 3 bytes, which makes 10000.
      const std::size_t n = std::min(i < split.size() ? split[i] : split.back(), work.size() - pos);
      ASSERT_EQ(d.DecryptBlock(reinterpret_cast<std::uint8_t*>(work.data() + pos), static_cast<std::int64_t>(n)),
                static_cast<std::int64_t>(n));
      pos += n;
    }
    EXPECT_EQ(firstDifference(work, plain), -1) << "split starting " << split.front();
  }
}

TEST_F(ContainerTest, RoundTripAcrossSeedsAndCompression) {
  const tdw::test::Members members = {
      {"cinfo.json", "[[211,\"Germany\",\"DE\",211]]"},
      {"lang/langs.json", "{\"lng\":[]}"},
      {"big.bin", randomBytes(70000, 3)},
      {"empty.txt", ""},
  };
  // Every combination must give the same sorted names and the same bytes, whichever order the
  // members were written in.
  for (bool gzip : {true, false}) {
    for (std::uint32_t seed : {0u, 1u, 0xFFFFFFFFu}) {
      tdw::ContainerOptions options;
      options.seed = seed;
      options.gzip = gzip;
      tdw::test::writeContainer(path("json.dat"), members, options);
      TTGZContainer c(path("json.dat"), true);
      EXPECT_EQ(names(c), (std::vector<std::string>{"big.bin", "cinfo.json", "empty.txt", "lang/langs.json"}));
      for (const auto& [name, data] : members) {
        EXPECT_EQ(firstDifference(entryText(c, QString::fromStdString(name)), data), -1)
            << name << " gzip " << gzip << " seed " << seed;
      }
      // An empty member is present, so it gets a non-null buffer of size 0, not the null buffer
      // used for absent names.
      auto [buf, size] = c.ReadFileToBuffer("empty.txt");
      EXPECT_TRUE(buf != nullptr);
      EXPECT_EQ(size, 0);
      auto stream = c.ReadFileToStream("cinfo.json");
      ASSERT_TRUE(stream);
      EXPECT_EQ(stream->position(), 0);
      EXPECT_EQ(std::string(stream->view()), members[0].second);
    }
  }
}

TEST_F(ContainerTest, PlainTarPayloadOfExactReadMultiplesOpens) {
  // One 6656-byte member makes a tar of exactly 8192 bytes (header, data, two end records); one byte more after
  // the end records is ignored.
  tdw::TTGZWriter w;
  // 6656 is 13 full records, so 512 + 6656 + 1024 = 8192, exactly two 4096-byte reads.
  w.AddFile("map.vec", randomBytes(6656, 11));
  const std::string tar = w.BuildTar(tdw::TarFormat::Ustar);
  ASSERT_EQ(tar.size(), 8192u);
  for (const std::string& payload : {tar, tar + std::string(1, '\0')}) {
    writeFileBytes(path("map.dat"), tdw::EncryptContainerPayload(payload, 5));
    TTGZContainer c(path("map.dat"), true);
    ASSERT_EQ(names(c), std::vector<std::string>{"map.vec"});
    EXPECT_EQ(firstDifference(entryText(c, "map.vec"), randomBytes(6656, 11)), -1);
  }
}

TEST_F(ContainerTest, UnencryptedContainerOpens) {
  tdw::ContainerOptions options;
  // Read with the second constructor argument false, the file is taken as it is, with no seed
  // prefix or cipher.
  options.encrypt = false;
  tdw::test::writeContainer(path("plain.tgz"), {{"a.txt", "alpha"}}, options);
  TTGZContainer c(path("plain.tgz"), false);
  EXPECT_EQ(entryText(c, "a.txt"), "alpha");
}

TEST_F(ContainerTest, LookupIsExactAndCaseSensitive) {
  tdw::test::writeContainer(path("c.dat"), {{"World.bin", "upper"}, {"world.bin", "lower"}, {"b", "x"}});
  TTGZContainer c(path("c.dat"), true);
  EXPECT_EQ(names(c), (std::vector<std::string>{"World.bin", "b", "world.bin"}));  // ordinal order
  EXPECT_EQ(entryText(c, "world.bin"), "lower");
  EXPECT_EQ(entryText(c, "World.bin"), "upper");
  // An empty name, a prefix, a trailing space, a case change and a name that sorts between the
  // stored ones must all miss.
  for (const char* absent : {"WORLD.BIN", "world.bi", "world.bin ", "", "c"}) {
    int index = 42;
    EXPECT_FALSE(c.FindEntry(absent, index)) << absent;
    // On a miss, FindEntry leaves the index untouched, which the sentinel 42 shows.
    EXPECT_EQ(index, 42);
    auto [buf, size] = c.ReadFileToBuffer(absent);
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(c.ReadFileToStream(absent), nullptr);
  }
}

TEST_F(ContainerTest, NamesAreStoredInTheWindowsCodePage) {
  // The test expects these letters to exist in the code page, so the name survives writing and
  // lookup.
  tdw::test::writeContainer(path("n.dat"), {{"lang/fran\xc3\xa7" "ais \xe2\x82\xac" ".json", "fr"}});
  TTGZContainer c(path("n.dat"), true);
  EXPECT_EQ(entryText(c, QString::fromUtf8("lang/fran\xc3\xa7" "ais \xe2\x82\xac" ".json")), "fr");
  tdw::TTGZWriter w;
  EXPECT_THROW(w.AddFile("\xe6\x97\xa5\xe6\x9c\xac.json", "x"), tdw::ContainerWriteError);  // no such letters
  // The writer rejects names the code page cannot hold, and empty names, before any bytes are
  // written.
  EXPECT_THROW(w.AddFile("", "x"), tdw::ContainerWriteError);
}

TEST_F(ContainerTest, OnlyRegularFilesAreIndexed) {
  for (auto format : {tdw::TarFormat::Ustar, tdw::TarFormat::Pax, tdw::TarFormat::Gnu}) {
    // 120 + 1 + 150 + 5 = 276 characters, which does not fit ustar's name and prefix fields, so it
    // is only added for pax and GNU.
    const std::string longName = std::string(120, 'd') + "/" + std::string(150, 'n') + ".json";
    tdw::TTGZWriter w;
    w.AddDirectory("lang");
    w.AddFile("lang/en.json", "{\"Variables\":{}}");
    w.AddSymlink("lang/default.json", "en.json");
    if (format != tdw::TarFormat::Ustar) w.AddFile(longName, "long");  // needs a long-name or pax entry
    w.AddFile("ports.json", "[]");
    tdw::ContainerOptions options;
    options.format = format;
    writeFileBytes(path("j.dat"), w.Build(options));
    TTGZContainer c(path("j.dat"), true);
    std::vector<std::string> expected = {"lang/en.json", "ports.json"};
    // The long name starts with 'd', so in ordinal order it comes before "lang/en.json" and
    // "ports.json".
    if (format != tdw::TarFormat::Ustar) expected.insert(expected.begin(), longName);
    EXPECT_EQ(names(c), expected) << static_cast<int>(format);
    EXPECT_EQ(entryText(c, "ports.json"), "[]");
    if (format != tdw::TarFormat::Ustar) {
      EXPECT_EQ(entryText(c, QString::fromStdString(longName)), "long");
    }
  }
}

TEST_F(ContainerTest, ContainerWithoutRegularEntriesHasEmptyIndexAndNoData) {
  tdw::TTGZWriter dirsOnly;
  dirsOnly.AddDirectory("map_data");
  dirsOnly.AddDirectory("map_data/more");
  struct Case {
    const char* what;
    std::string payload;
  };
  // Directory-only tars, empty input, text, random bytes and gzip data that is not a tar must all
  // give no index rather than an error.
  const Case cases[] = {
      {"directories only", tdw::GzipBytes(dirsOnly.BuildTar())},
      {"empty payload", ""},
      {"not a tar", "this is neither gzip nor tar"},
      {"random bytes", randomBytes(5000, 1)},
      {"gzip of garbage", tdw::GzipBytes(randomBytes(3000, 2))},
  };
  for (const auto& c : cases) {
    writeFileBytes(path("x.dat"), tdw::EncryptContainerPayload(c.payload, 77));
    TTGZContainer container(path("x.dat"), true);
    EXPECT_TRUE(container.Files.empty()) << c.what;
    // With no regular entries, the container keeps neither the tar reader nor the decoded data.
    EXPECT_EQ(container.Tar, nullptr) << c.what;
    EXPECT_EQ(container.Data, nullptr) << c.what;
    EXPECT_EQ(container.ReadFileToStream("anything"), nullptr);
    EXPECT_EQ(container.ReadFileToBuffer("anything").first, nullptr);
  }
}

TEST_F(ContainerTest, WrongKeyGivesEmptyIndex) {
  tdw::ContainerOptions options;
  options.key = "abcdefghijklmnopqrstuv";
  tdw::test::writeContainer(path("k.dat"), {{"cinfo.json", "[]"}}, options);
  TTGZContainer c(path("k.dat"), true);
  EXPECT_TRUE(c.Files.empty());
  // Decryption with the matching key works, so the empty index above comes from decrypting with
  // the wrong key, not from a broken file.
  TFileDecrypter other(options.key);
  ASSERT_TRUE(other.DecryptFile(path("k.dat")));
}

TEST_F(ContainerTest, TruncatedContainersNeverOverRead) {
  tdw::TTGZWriter w;
  w.AddFile("first.bin", randomBytes(3000, 4));
  w.AddFile("second.bin", randomBytes(3000, 5));
  const std::string tar = w.BuildTar(tdw::TarFormat::Ustar);
  const std::string gz = tdw::GzipBytes(tar);
  // A plain tar cut inside the second member keeps the first; a cut gzip stream is no gzip, so its bytes are
  // taken as a tar and give nothing.
  struct Case {
    std::string payload;
    std::vector<std::string> expected;
  };
  // 3072 is the first member's 3000 bytes padded to six records, and the next 512 are the second
  // header; 100 bytes into the second member's data, only the first member is complete.
  const Case cases[] = {
      {tar.substr(0, 512 + 3072 + 512 + 100), {"first.bin"}},
      {tar.substr(0, 512 + 3000), {"first.bin"}},  // the last member's padding is missing
      {tar.substr(0, 300), {}},
      {gz.substr(0, gz.size() / 2), {}},
      {gz.substr(0, gz.size() - 4), {}},
  };
  for (const auto& c : cases) {
    writeFileBytes(path("t.dat"), tdw::EncryptContainerPayload(c.payload, 8));
    TTGZContainer container(path("t.dat"), true);
    EXPECT_EQ(names(container), c.expected) << c.payload.size();
    if (!c.expected.empty()) {
      EXPECT_EQ(firstDifference(entryText(container, "first.bin"), randomBytes(3000, 4)), -1);
    }
  }
}

TEST_F(ContainerTest, MissingOrUndecryptableFilesRaise) {
  const fs::path missing = path("nothere.dat");
  try {
    TTGZContainer c(missing, true);
    FAIL() << "no exception";
  } catch (const tdw::ContainerError& e) {
    // The message is checked word for word and must include the full path.
    EXPECT_EQ(std::string(e.what()), "No such file: " + missing.string());
  }
  // Two bytes cannot hold the four-byte seed, so opening must throw rather than decrypt nothing.
  writeFileBytes(path("short.dat"), "ab");  // shorter than its seed
  EXPECT_THROW(TTGZContainer(path("short.dat"), true), tdw::ContainerError);
  fs::create_directories(path("folder.dat"));
  EXPECT_THROW(TTGZContainer(path("folder.dat"), true), tdw::ContainerError);
  // A folder throws both with and without decryption.
  EXPECT_THROW(TTGZContainer(path("folder.dat"), false), tdw::ContainerError);
}

TEST_F(ContainerTest, PackingToolPacksAFolder) {
  const fs::path in = path("in");
  writeFileBytes(in / "cinfo.json", "[[211,\"Germany\",\"DE\",211]]");
  writeFileBytes(in / "lang" / "en.json", "{}");
  writeFileBytes(in / "res" / "FLAG_DE.png", randomBytes(600, 9));
  fs::create_directories(in / "empty");
  QProcess p;
  // The empty folder is packed as well, but only regular files may show up in the index below.
  p.start(TDW_PACK_PATH, {"--seed", "1234", QString::fromStdString(path("json.dat").string()),
                          QString::fromStdString(in.string())});
  ASSERT_TRUE(p.waitForFinished(tdw::test::scaledMs(60000)));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  const std::string bytes = readFileBytes(path("json.dat"));
  ASSERT_GE(bytes.size(), 4u);
  // 1234 is 0x04D2, so the first four bytes are D2 04 00 00.
  EXPECT_EQ(std::memcmp(bytes.data(), "\xd2\x04\0\0", 4), 0);  // the seed, little-endian
  TTGZContainer c(path("json.dat"), true);
  EXPECT_EQ(names(c), (std::vector<std::string>{"cinfo.json", "lang/en.json", "res/FLAG_DE.png"}));
  EXPECT_EQ(firstDifference(entryText(c, "res/FLAG_DE.png"), randomBytes(600, 9)), -1);

  for (const QStringList& bad : {QStringList{}, QStringList{"--seed"}, QStringList{"--seed", "x", "a", "b"},
                                 QStringList{"only-one"}, QStringList{"--what", "a", "b"}}) {
    QProcess u;
    u.start(TDW_PACK_PATH, bad);
    ASSERT_TRUE(u.waitForFinished(tdw::test::scaledMs(60000)));
    EXPECT_EQ(u.exitCode(), 2) << bad.join(' ').toStdString();
  }
  QProcess missing;
  missing.start(TDW_PACK_PATH, {QString::fromStdString(path("o.dat").string()),
                                QString::fromStdString(path("no-such-folder").string())});
  ASSERT_TRUE(missing.waitForFinished(tdw::test::scaledMs(60000)));
  // A missing input folder is a run failure with code 1, and no output file may be left behind.
  EXPECT_EQ(missing.exitCode(), 1);
  EXPECT_FALSE(fs::exists(path("o.dat")));
}

#include "platform/gzip.h"

#include <gtest/gtest.h>

#include <random>

namespace {

std::string randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

TEST(Gzip, RoundTripsAnyContent) {
  const std::string cases[] = {"", "a", std::string(100000, 'x'), randomBytes(3 << 20, 7),
                               std::string("\0\1\2\0", 4)};
  for (const auto& in : cases) {
    std::string out = "previous";
    ASSERT_TRUE(tdw::gunzip(tdw::gzip(in), out)) << in.size();
    EXPECT_EQ(out, in);
  }
}

TEST(Gzip, ConcatenatedMembersJoin) {
  std::string out;
  ASSERT_TRUE(tdw::gunzip(tdw::gzip("first,") + tdw::gzip("second"), out));
  EXPECT_EQ(out, "first,second");
}

struct BrokenStream {
  const char* what;
  std::string in;
};

std::vector<BrokenStream> brokenStreams() {
  const std::string good = tdw::gzip(randomBytes(50000, 3));
  std::string badCrc = good;
  badCrc[badCrc.size() - 6] ^= 0x55;  // inside the CRC-32 of the trailer
  std::string badData = good;
  badData[good.size() / 2] ^= 0x55;
  return {
      {"empty", ""},
      {"not gzip", "hello world, plain text"},
      {"zlib stream, not gzip", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)},
      {"truncated in the data", good.substr(0, good.size() / 2)},
      {"truncated trailer", good.substr(0, good.size() - 1)},
      {"wrong check sum", badCrc},
      {"corrupted data", badData},
      {"trailing garbage", good + "xyz"},
      {"second member truncated", good + tdw::gzip("abc").substr(0, 12)},
  };
}

TEST(Gzip, BrokenInputLeavesOutputUntouched) {
  for (const auto& c : brokenStreams()) {
    std::string out = "keep";
    EXPECT_FALSE(tdw::gunzip(c.in, out)) << c.what;
    EXPECT_EQ(out, "keep") << c.what;
  }
}

TEST(Gzip, LimitStopsAnInflatingReply) {
  const std::string big = tdw::gzip(std::string(1 << 20, 'z'));
  std::string out = "keep";
  EXPECT_FALSE(tdw::gunzip(big, out, 1000));
  EXPECT_EQ(out, "keep");
  EXPECT_TRUE(tdw::gunzip(big, out, 1 << 20));
  EXPECT_EQ(out.size(), std::size_t(1) << 20);
}

// The kept buffer: whatever it held before, and whatever the trailer claims, it ends holding the plain bytes.
TEST(Gzip, InPlaceResultWhateverTheBufferAndTrailerHeld) {
  const std::string plain = randomBytes(200000, 11);
  std::string lying = tdw::gzip(plain);
  lying[lying.size() - 2] = '\x7f';  // the size in the trailer: far more than the data holds
  std::string lyingSmall = tdw::gzip(plain);
  for (int i = 1; i <= 4; ++i) lyingSmall[lyingSmall.size() - i] = 0;  // ... or nothing
  const struct {
    const char* what;
    std::string in;
    std::string expected;
    std::size_t bufferBefore;
  } cases[] = {
      {"fresh buffer", tdw::gzip(plain), plain, 0},
      {"buffer of a larger reply", tdw::gzip("short"), "short", 1 << 20},
      {"buffer of a smaller reply", tdw::gzip(plain), plain, 10},
      // The trailer names only the last member's size.
      {"two members", tdw::gzip(plain) + tdw::gzip("tail"), plain + "tail", 0},
      {"trailer claims too much", lying, "", 0},  // the check fails: too much is never taken as data
      {"trailer claims nothing", lyingSmall, "", 0},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> buffer(c.bufferBefore, 0xAB);
    const bool ok = tdw::gunzipInPlace(c.in, buffer);
    EXPECT_EQ(ok, !c.expected.empty()) << c.what;
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), c.expected) << c.what;
  }
}

TEST(Gzip, InPlaceFailureEmptiesTheBufferAndKeepsItsMemory) {
  const std::string good = tdw::gzip(randomBytes(50000, 5));
  std::vector<std::uint8_t> buffer;
  ASSERT_TRUE(tdw::gunzipInPlace(good, buffer));
  const std::size_t capacity = buffer.capacity();
  for (const std::string& bad : {good.substr(0, good.size() / 2), good + "x", std::string("plain text")}) {
    EXPECT_FALSE(tdw::gunzipInPlace(bad, buffer));
    EXPECT_TRUE(buffer.empty());
  }
  EXPECT_GE(buffer.capacity(), capacity);
  EXPECT_FALSE(tdw::gunzipInPlace(tdw::gzip(std::string(1 << 20, 'z')), buffer, 1000));
  EXPECT_TRUE(buffer.empty());
}

// A reply inflated as its pieces arrive ends as the whole of it inflated at once, whatever the pieces'
// sizes and whatever the kept buffer held before.
TEST(GunzipStream, PiecesOfAnySizeGiveTheWholeResult) {
  const std::string plain = randomBytes(300000, 13);
  const struct {
    const char* what;
    std::string in;
    std::string expected;
  } cases[] = {
      {"random bytes", tdw::gzip(plain), plain},
      {"two members", tdw::gzip(plain) + tdw::gzip("tail"), plain + "tail"},
      {"an empty member among others", tdw::gzip("a") + tdw::gzip("") + tdw::gzip("b"), "ab"},
      {"packs a thousand to one", tdw::gzip(std::string(3 << 20, 'z')), std::string(3 << 20, 'z')},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(4096), c.in.size()}) {
      for (const std::size_t before : {std::size_t(0), std::size_t(10), std::size_t(5 << 20)}) {
        if (piece == 1 && c.in.size() > 100000 && before != 0) continue;  // a byte at a time once is enough
        std::vector<std::uint8_t> buffer(before, 0xAB);
        tdw::GunzipStream stream(buffer);
        bool fed = true;
        for (std::size_t at = 0; at < c.in.size() && fed; at += piece)
          fed = stream.feed(std::string_view(c.in).substr(at, piece));
        EXPECT_TRUE(fed) << c.what << ", pieces of " << piece;
        ASSERT_TRUE(stream.finish()) << c.what << ", pieces of " << piece << ", buffer of " << before;
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), c.expected) << c.what << ", pieces of " << piece;
      }
    }
  }
}

TEST(GunzipStream, BrokenStreamsFailAndEmptyTheBuffer) {
  for (const auto& c : brokenStreams()) {
    for (const std::size_t piece : {std::size_t(3), std::size_t(1) << 20}) {
      std::vector<std::uint8_t> buffer(100, 0xAB);
      tdw::GunzipStream stream(buffer);
      bool fed = true;
      for (std::size_t at = 0; at < c.in.size() && fed; at += piece)
        fed = stream.feed(std::string_view(c.in).substr(at, piece));
      if (!fed) {
        EXPECT_FALSE(stream.feed(tdw::gzip("more"))) << c.what << ": a refused stream takes nothing more";
      }
      EXPECT_FALSE(stream.finish()) << c.what;
      EXPECT_TRUE(buffer.empty()) << c.what;
    }
  }
}

TEST(GunzipStream, LimitStopsAnInflatingReply) {
  const std::string big = tdw::gzip(std::string(1 << 20, 'z'));
  for (const std::size_t limit : {std::size_t(1000), (std::size_t(1) << 20) - 1, std::size_t(1) << 20}) {
    std::vector<std::uint8_t> buffer;
    tdw::GunzipStream stream(buffer, limit);
    bool fed = true;
    for (std::size_t at = 0; at < big.size() && fed; at += 512) fed = stream.feed(std::string_view(big).substr(at, 512));
    const bool within = limit >= (std::size_t(1) << 20);
    const bool finished = stream.finish();
    EXPECT_EQ(fed && finished, within) << limit;
    EXPECT_EQ(buffer.size(), within ? std::size_t(1) << 20 : 0) << limit;
  }
}

}  // namespace

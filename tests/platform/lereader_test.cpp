#include "platform/lereader.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

namespace {

std::string bytesOf(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

TEST(LEReader, ReadsLittleEndianFieldsAtAnyOffset) {
  // An odd start offset puts every multi-byte field out of alignment.
  const std::string data = bytesOf({0xAA, 0x7F, 0x80, 0x34, 0x12, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12,
                                    0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F,
                                    0x00, 0x00, 0xC0, 0x3F, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88});
  tdw::LEReader r(data.data() + 1, data.size() - 1);
  EXPECT_EQ(r.u8(), 0x7F);
  EXPECT_EQ(r.s8(), -128);
  EXPECT_EQ(r.u16(), 0x1234);
  EXPECT_EQ(r.s16(), -1);
  EXPECT_EQ(r.u32(), 0x12345678u);
  EXPECT_EQ(r.s32(), -2);
  EXPECT_EQ(r.f64(), 1.5);
  EXPECT_EQ(r.f32(), 1.5f);
  EXPECT_EQ(r.u64(), 0x8807060504030201ull);
  EXPECT_TRUE(r.atEnd());
  EXPECT_EQ(r.pos(), data.size() - 1);
}

TEST(LEReader, TextsAreBounded) {
  const std::string data = std::string("MAERSK\0", 7) + std::string("\0", 1) + std::string("AB\0\0CD", 6) + "TAIL";
  tdw::LEReader r(data);
  EXPECT_EQ(r.cstr(), "MAERSK");
  EXPECT_EQ(r.cstr(), "");
  EXPECT_EQ(r.fixedStr(6), "AB");
  EXPECT_EQ(r.pos(), 14u);
  EXPECT_THROW(r.cstr(), tdw::ReadOverrun);  // "TAIL" has no NUL before the end
  EXPECT_EQ(r.pos(), 14u);
  EXPECT_EQ(r.fixedStr(4), "TAIL");
  EXPECT_THROW(r.cstr(), tdw::ReadOverrun);  // nothing left at all
}

TEST(LEReader, EveryOverrunThrowsAndLeavesThePositionAlone) {
  const std::string data = bytesOf({1, 2, 3});
  const std::vector<std::function<void(tdw::LEReader&)>> reads = {
      [](tdw::LEReader& r) { r.u32(); },
      [](tdw::LEReader& r) { r.s32(); },
      [](tdw::LEReader& r) { r.u64(); },
      [](tdw::LEReader& r) { r.f64(); },
      [](tdw::LEReader& r) { r.bytes(4); },
      [](tdw::LEReader& r) { r.skip(4); },
      [](tdw::LEReader& r) { r.fixedStr(4); },
      [](tdw::LEReader& r) { r.bytes(std::numeric_limits<std::size_t>::max()); },
      [](tdw::LEReader& r) { r.skip(std::numeric_limits<std::size_t>::max()); },
      [](tdw::LEReader& r) { r.seek(4); },
      [](tdw::LEReader& r) { r.cstr(); },
  };
  for (std::size_t i = 0; i < reads.size(); ++i) {
    tdw::LEReader r(data);
    EXPECT_THROW(reads[i](r), tdw::ReadOverrun) << "read " << i;
    EXPECT_EQ(r.pos(), 0u) << "read " << i;
    EXPECT_EQ(r.u16(), 0x0201) << "the reader still works after read " << i;
  }
  tdw::LEReader r(data);
  r.skip(2);
  EXPECT_THROW(r.u16(), tdw::ReadOverrun) << "one byte short at the end";
  EXPECT_EQ(r.u8(), 3);
  EXPECT_THROW(r.u8(), tdw::ReadOverrun);
  r.seek(3);
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(LEReader, EmptyAndNullDataOnlyOverrun) {
  tdw::LEReader empty(nullptr, 100);
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_THROW(empty.u8(), tdw::ReadOverrun);
  EXPECT_EQ(empty.bytes(0), "");
  try {
    empty.u32();
    FAIL();
  } catch (const std::exception& e) {  // one failure path, which is also a std::exception
    EXPECT_NE(std::string(e.what()).find("4 bytes"), std::string::npos) << e.what();
  }
}

}  // namespace

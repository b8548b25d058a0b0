// JPEG through libjpeg: a round trip keeps the picture, and no input ends the process or gives a
// half-decoded picture.
#include "platform/jpeg.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace {

QImage testPicture() {
  QImage image(64, 40, QImage::Format_RGB32);
  image.fill(QColor(20, 60, 140));
  QPainter p(&image);
  p.fillRect(0, 20, 64, 20, QColor(230, 200, 40));
  return image;
}

TEST(Jpeg, RoundTripKeepsSizeAndColours) {
  const std::string bytes = tdw::encodeJpeg(testPicture(), 92);
  ASSERT_GT(bytes.size(), 4u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xD8);
  const QImage decoded = tdw::decodeJpeg(bytes);
  ASSERT_EQ(decoded.size(), QSize(64, 40));
  for (const auto& [point, colour] : {std::pair{QPoint(10, 5), QColor(20, 60, 140)},
                                      std::pair{QPoint(50, 35), QColor(230, 200, 40)}}) {
    const QColor got = decoded.pixelColor(point);
    EXPECT_NEAR(got.red(), colour.red(), 6);
    EXPECT_NEAR(got.green(), colour.green(), 6);
    EXPECT_NEAR(got.blue(), colour.blue(), 6);
  }
  // Images of any format are taken; a null one gives nothing.
  EXPECT_FALSE(tdw::encodeJpeg(testPicture().convertToFormat(QImage::Format_ARGB32_Premultiplied)).empty());
  EXPECT_TRUE(tdw::encodeJpeg(QImage()).empty());
}

TEST(Jpeg, BadInputGivesANullImage) {
  const std::string good = tdw::encodeJpeg(testPicture());
  ASSERT_FALSE(good.empty());
  std::string huge = good;  // the frame header claims 65000 x 65000 pixels
  const auto sof = huge.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  huge[sof + 5] = huge[sof + 7] = static_cast<char>(0xFD);
  huge[sof + 6] = huge[sof + 8] = static_cast<char>(0xE8);
  std::string damaged = good;
  for (std::size_t i = good.size() / 2; i < good.size() / 2 + 40; ++i) damaged[i] = static_cast<char>(0xFF);
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"text", "not a picture at all"},
      {"marker only", "\xFF\xD8"},
      {"header only", good.substr(0, 200)},
      {"cut short", good.substr(0, good.size() / 2)},
      {"damaged data", damaged},
      {"too large", huge},
  };
  for (const auto& [name, bytes] : cases) EXPECT_TRUE(tdw::decodeJpeg(bytes).isNull()) << name;
  EXPECT_FALSE(tdw::decodeJpeg(good).isNull());  // and the good one still decodes after the failures
}

// A grey baseline JPEG made by hand whose every 8 x 8 block takes two bits (a DC difference of 0, then the end
// of the block): a valid picture of any size in a few bytes a thousand pixels, with no warning to stop it.
std::string flatGreyJpeg(int width, int height) {
  std::string j = "\xFF\xD8";
  j += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');  // quantisation table 0: all ones
  const auto be16 = [](int v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; };
  j += std::string("\xFF\xC0\x00\x0B\x08", 5) + be16(height) + be16(width) + std::string("\x01\x01\x11\x00", 4);
  // One code of one bit in each table: DC category 0, AC end of block.
  const std::string oneCode = std::string("\x01", 1) + std::string(15, '\0') + std::string(1, '\0');
  j += std::string("\xFF\xC4\x00\x14\x00", 5) + oneCode;
  j += std::string("\xFF\xC4\x00\x14\x10", 5) + oneCode;
  j += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
  const long long blocks = static_cast<long long>((width + 7) / 8) * ((height + 7) / 8);
  j += std::string(static_cast<std::size_t>((blocks * 2 + 7) / 8), '\0');
  j += "\xFF\xD9";
  return j;
}

TEST(Jpeg, PicturesFromOutsideAreBoundedByTheirHeader) {
  // The hand-made form decodes where it is small enough...
  const QImage small = tdw::decodeJpeg(flatGreyJpeg(640, 416));
  ASSERT_EQ(small.size(), QSize(640, 416));
  EXPECT_EQ(small.pixelColor(10, 10), QColor(128, 128, 128));
  // ...and 5000 x 4000 pixels of it, valid but over the bound, are refused without being decoded.
  EXPECT_TRUE(tdw::decodeJpeg(flatGreyJpeg(5000, 4000)).isNull());
  // A picture within the bound whose data stops early stops at the first warning, and is refused.
  std::string cut = flatGreyJpeg(3000, 3000);
  cut.resize(cut.size() / 4);
  EXPECT_TRUE(tdw::decodeJpeg(cut).isNull());
  // 355 bytes found by the fuzzer: a CMYK frame of 1062 x 35075 pixels over damaged data.
  static const char kFuzzed[] =
      "\xff\xd8\xff\xe0\x00\x10\x4a\x46\xff\xd8\xff\x00\x00\x00\x64\x00\x00\x00\x00\x02\xff\xdb\x00\x43\x00\x03\x02\x02\x02\x02\x02\x03"
      "\x82\x02\x00\x00\x00\x03\x03\x04\x26\x04\x04\x04\x04\x04\x08\x06\x06\x05\x06\x09\x08\x0a\x0a\x98\x09\x08\x09\x09\x0a\x8c\x0f\x0c"
      "\x0a\x0b\x0e\x0b\x09\x09\x0d\x11\x0d\x0e\x0f\x10\x10\x11\x10\x0a\x0c\x12\x13\x12\x10\x13\x0f\x12\x50\x10\xff\xdb\x00\x43\x01\x03"
      "\x03\x03\x04\x03\x04\x08\x04\x04\x08\x10\x0b\x09\x0b\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\xff\x7b"
      "\x10\x10\x10\x10\x7d\x00\x06\x42\x4d\x8a\x2b\x00\x00\x00\x00\x00\x00\x8a\x00\x00\x00\x7c\x00\x00\x00\x08\x00\x00\x00\x08\x00\x00"
      "\x00\x01\x00\x20\x00\x03\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x89\x50\x4e\x4f\x8b\x00\x00\x00\x00\x00\x00\xff"
      "\x00\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\xff\xc0\x00\x14"
      "\x08\x89\x03\x04\x26\x04\x01\x11\x00\x02\x11\x01\x03\x11\x01\x04\x11\x00\x17\x41\x31\x51\x52\x13\x61\x71\x82\xff\xda\x00\x0e\x04"
      "\x01\x00\x02\x11\x03\x11\x04\x00\x6e\xfa\xdb\x00\xff\x00\xd8\x4d\xe5\xd7\xdb\x6f\x00\xff\x00\x00\x00\x00\x8e\xff\xff\xf1\x50\x0b"
      "\xf0\xff\xd8\x5e\x85\xff\xff\x71\x6e\x50\xff\xff\x4f\xff\xfc\x4f\x51\xff\x8d\x29\x9b\xff\x1c\xff\x1b\x00\x00\xff\x00\xff\xff\x00"
      "\x00\x00\x00\x00\x00\x00\x8e\xff\xff\x06\xeb\xff\xff\x12\x12\xff\xf5\x00\x00\x00\xff\xff\x13\xff\x12\x12\xff\xff\x12\xff\xff\x12"
      "\x12\xd9\xff";
  const std::string fuzzed(kFuzzed, sizeof kFuzzed - 1);
  ASSERT_EQ(fuzzed.size(), 355u);
  EXPECT_TRUE(tdw::decodeJpeg(fuzzed).isNull());
}

std::uint32_t crc32Of(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

TEST(Jpeg, OtherPicturesFromOutsideAreBoundedByTheirHeader) {
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(QColor(10, 120, 200));
  QByteArray png;
  QBuffer buffer(&png);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
  ASSERT_TRUE(picture.save(&buffer, "PNG"));
  const std::string good(png.constData(), static_cast<std::size_t>(png.size()));
  EXPECT_EQ(tdw::decodeBoundedImage(good, "PNG").size(), QSize(40, 30));
  // The same file whose header (with its check sum made good) declares 5000 x 4000 pixels.
  std::string huge = good;
  const std::size_t ihdr = huge.find("IHDR");
  ASSERT_NE(ihdr, std::string::npos);
  const auto put32 = [&huge](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) huge[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
  };
  put32(ihdr + 4, 5000);
  put32(ihdr + 8, 4000);
  put32(ihdr + 17, crc32Of(std::string_view(huge).substr(ihdr, 17)));
  EXPECT_TRUE(tdw::decodeBoundedImage(huge, "PNG").isNull());
  EXPECT_TRUE(tdw::decodeBoundedImage("not a picture", "PNG").isNull());
  EXPECT_TRUE(tdw::decodeBoundedImage(good, "JPEG").isNull());
}

}  // namespace

// JPEG through libjpeg: a round trip keeps the picture, and no input ends the process or gives a
// half-decoded picture.
#include "platform/jpeg.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <string>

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

}  // namespace

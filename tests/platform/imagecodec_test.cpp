#include "platform/imagecodec.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using tdw::Picture;

// A picture with four coloured quarters and a gradient, so that row order, channel order and position
// all show.
Picture testPicture(int w, int h) {
  Picture p;
  p.width = w;
  p.height = h;
  p.pixels.resize(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t quarter = (y < h / 2 ? (x < w / 2 ? 0xFF2040C0u : 0xFFC04020u)
                                               : (x < w / 2 ? 0xFF20C040u : 0xFFE0E0E0u));
      p.pixels[static_cast<std::size_t>(y) * w + x] = quarter;
    }
  return p;
}

std::string pngOf(const Picture& p, cairo_format_t format) {
  cairo_surface_t* s = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(p.pixels.data())), format, p.width, p.height,
      p.width * 4);
  std::string out;
  cairo_surface_write_to_png_stream(
      s,
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  cairo_surface_destroy(s);
  return out;
}

int channelDistance(std::uint32_t a, std::uint32_t b) {
  int worst = 0;
  for (int shift : {0, 8, 16}) worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  return worst;
}

TEST(ImageCodec, PngDecodesToOpaquePixelsAndTransparencyLiesOverWhite) {
  const Picture p = testPicture(64, 32);
  Picture out;
  ASSERT_TRUE(tdw::decodePng(pngOf(p, CAIRO_FORMAT_RGB24), out));
  ASSERT_EQ(out.width, 64);
  ASSERT_EQ(out.height, 32);
  EXPECT_EQ(out.pixels, p.pixels);

  // Half-transparent red (premultiplied in cairo's memory) comes out half-way to white.
  Picture alpha;
  alpha.width = alpha.height = 4;
  alpha.pixels.assign(16, 0x80800000u);
  ASSERT_TRUE(tdw::decodePng(pngOf(alpha, CAIRO_FORMAT_ARGB32), out));
  EXPECT_LE(channelDistance(out.at(1, 1), 0xFFFF7F7Fu), 1) << std::hex << out.at(1, 1);
  EXPECT_EQ(out.at(1, 1) >> 24, 0xFFu);
}

TEST(ImageCodec, JpegRoundTripKeepsTheColours) {
  const Picture p = testPicture(256, 256);
  const std::string jpeg = tdw::encodeJpeg(p.pixels.data(), 256, 256, 256 * 4, 90);
  ASSERT_FALSE(jpeg.empty());
  Picture out;
  ASSERT_TRUE(tdw::decodeJpeg(jpeg, out));
  ASSERT_EQ(out.width, 256);
  ASSERT_EQ(out.height, 256);
  for (const auto& [x, y] : {std::pair{10, 10}, {200, 10}, {10, 200}, {200, 200}})
    EXPECT_LE(channelDistance(out.at(x, y), p.at(x, y)), 12) << x << "," << y;
  EXPECT_EQ(out.at(5, 5) >> 24, 0xFFu);
  Picture either;
  ASSERT_TRUE(tdw::decodePngOrJpeg(jpeg, either));
  EXPECT_EQ(either.pixels, out.pixels);
}

TEST(ImageCodec, BmpWrittenTopDownReadsBackAndOtherLayoutsRead) {
  const Picture p = testPicture(7, 5);  // odd width: 24-bit rows need padding
  const std::string bmp = tdw::encodeBmp(p);
  ASSERT_EQ(bmp.size(), tdw::bmpFileSize(7, 5));
  Picture out;
  ASSERT_TRUE(tdw::decodeBmp(bmp, out));
  EXPECT_EQ(out.pixels, p.pixels);

  // The usual form of other writers: 24 bits a pixel, rows from the bottom, padded to four bytes.
  std::string classic(54 + 5 * 24, '\0');
  const auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(classic.data() + at, &v, 4); };
  classic[0] = 'B';
  classic[1] = 'M';
  put32(2, static_cast<std::uint32_t>(classic.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, 7);
  put32(22, 5);
  classic[26] = 1;
  classic[28] = 24;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      const std::uint32_t v = p.at(x, 4 - y);
      char* px = classic.data() + 54 + y * 24 + x * 3;
      px[0] = char(v & 0xFF);
      px[1] = char((v >> 8) & 0xFF);
      px[2] = char((v >> 16) & 0xFF);
    }
  ASSERT_TRUE(tdw::decodeBmp(classic, out));
  EXPECT_EQ(out.pixels, p.pixels);
}

TEST(ImageCodec, DamagedOrOversizedInputIsRefusedAndLeavesTheResultAlone) {
  const Picture p = testPicture(64, 64);
  const std::string png = pngOf(p, CAIRO_FORMAT_RGB24);
  const std::string jpeg = tdw::encodeJpeg(p.pixels.data(), 64, 64, 64 * 4, 80);
  const std::string bmp = tdw::encodeBmp(p);
  std::string flippedPng = png;
  flippedPng[png.size() / 2] ^= 0x5A;  // inside the picture data: its check sum fails

  const struct {
    const char* what;
    std::string bytes;
    bool (*decode)(std::string_view, Picture&, int);
    int maxSide;
  } cases[] = {
      {"empty png", "", tdw::decodePng, 4096},
      {"garbage png", "not a picture at all", tdw::decodePng, 4096},
      {"cut png", png.substr(0, png.size() / 2), tdw::decodePng, 4096},
      {"damaged png", flippedPng, tdw::decodePng, 4096},
      {"png too large", png, tdw::decodePng, 32},
      {"garbage jpeg", "\xFF\xD8 garbage", tdw::decodeJpeg, 4096},
      {"cut jpeg", jpeg.substr(0, jpeg.size() / 2), tdw::decodeJpeg, 4096},
      {"jpeg too large", jpeg, tdw::decodeJpeg, 32},
      {"png as jpeg", png, tdw::decodeJpeg, 4096},
      {"cut bmp", bmp.substr(0, bmp.size() - 1), tdw::decodeBmp, 4096},
      {"bmp header only", bmp.substr(0, 54), tdw::decodeBmp, 4096},
      {"bmp too large", bmp, tdw::decodeBmp, 32},
  };
  for (const auto& c : cases) {
    Picture out;
    out.width = 3;
    EXPECT_FALSE(c.decode(c.bytes, out, c.maxSide)) << c.what;
    EXPECT_EQ(out.width, 3) << c.what;
  }
}

}  // namespace

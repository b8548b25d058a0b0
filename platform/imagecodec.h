// Pictures in memory and the three file forms the program reads and writes: PNG (libpng), JPEG (libjpeg)
// and Windows bitmap files (BMP, our own reader and writer).
//
// A Picture holds 32-bit pixels in the memory order of cairo's ARGB32 and Qt's RGB32 formats: one uint32
// a pixel, 0xAARRGGBB, rows from the top, no padding. Decoded pictures are opaque (alpha 0xFF); a PNG with
// transparency is laid over white. Every decoder takes untrusted bytes: it refuses pictures larger than
// maxSide in either direction and bytes that are damaged or cut short, and never writes `out` then.
// The functions keep no state and may run on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tdw {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // width * height

  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

inline constexpr int PictureDefaultMaxSide = 4096;

bool decodePng(std::string_view bytes, Picture& out, int maxSide = PictureDefaultMaxSide);
bool decodeJpeg(std::string_view bytes, Picture& out, int maxSide = PictureDefaultMaxSide);
// What a JPEG decode accepts beyond the plain form above.
struct JpegDecodeOptions {
  int maxSide = PictureDefaultMaxSide;
  long long maxPixels = 0;  // a bound on width x height as well; 0: none beyond maxSide
  bool cmyk = false;        // CMYK and YCCK pictures too (the inverted form Adobe writes is recognised)
};
bool decodeJpeg(std::string_view bytes, Picture& out, const JpegDecodeOptions& options);
// Either of the two, told apart by their signatures.
bool decodePngOrJpeg(std::string_view bytes, Picture& out, int maxSide = PictureDefaultMaxSide);

// JPEG of 32-bit pixel rows (stride in bytes); quality 1 to 100. Empty on failure.
std::string encodeJpeg(const std::uint32_t* pixels, int width, int height, std::size_t strideBytes, int quality);

// ---- Windows bitmap files -------------------------------------------------------------------------------
// Written as 32 bits a pixel (BI_RGB), rows from the top (a negative height): the rows of the file are the
// rows of the picture, so a reader copies them without turning them over.
std::string encodeBmp(const std::uint32_t* pixels, int width, int height, std::size_t strideBytes);
inline std::string encodeBmp(const Picture& p) {
  return encodeBmp(p.pixels.data(), p.width, p.height, static_cast<std::size_t>(p.width) * 4);
}
// Size in bytes of the file encodeBmp writes.
inline constexpr std::size_t bmpFileSize(int width, int height) {
  return 54 + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

// Where the pixels of a bitmap file lie. Uncompressed files of 24 or 32 bits a pixel are read (32 bits
// also with the plain bit-field masks), in either row order, with any of the usual info headers.
struct BmpLayout {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;  // 24 or 32
  bool topDown = false;
  std::size_t pixelOffset = 0;
  std::size_t rowBytes = 0;  // distance of two rows in the file

  // Offset of picture row y (0 = top) in the file.
  std::size_t rowOffset(int y) const {
    const int fileRow = topDown ? y : height - 1 - y;
    return pixelOffset + static_cast<std::size_t>(fileRow) * rowBytes;
  }
};
// False when the bytes are no such bitmap or do not hold every row.
bool bmpLayout(std::string_view bytes, BmpLayout& out, int maxSide = PictureDefaultMaxSide);
// Copies count pixels of picture row y from column x on, opaque. The layout must come from bmpLayout of the
// same bytes, and x + count must not pass the width.
void bmpCopyRow(std::string_view bytes, const BmpLayout& layout, int y, int x, int count, std::uint32_t* dst);
bool decodeBmp(std::string_view bytes, Picture& out, int maxSide = PictureDefaultMaxSide);

}  // namespace tdw

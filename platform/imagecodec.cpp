#include "platform/imagecodec.h"

#include <cstdio>  // before jpeglib.h, which uses FILE
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace tdw {

namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;

// Lays a straight-alpha pixel over white.
std::uint32_t overWhite(std::uint32_t p) {
  const std::uint32_t a = p >> 24;
  if (a == 0xFF) return p;
  auto mix = [a](std::uint32_t c) { return (c * a + 255u * (255u - a) + 127u) / 255u; };
  const std::uint32_t r = mix((p >> 16) & 0xFF), g = mix((p >> 8) & 0xFF), b = mix(p & 0xFF);
  return kOpaque | (r << 16) | (g << 8) | b;
}

std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void put16(std::string& s, std::size_t at, std::uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// ---- libjpeg error handling: its default handler ends the process, so errors jump back instead ----------

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

[[noreturn]] void jpegErrorExit(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  std::longjmp(err->jump, 1);
}
void jpegSilent(j_common_ptr) {}
// A warning (level -1) ends a decode at once, as an error does: a damaged or cut-off stream would otherwise be
// decoded to its last row before being refused, seconds for a few hundred bytes that declare a large picture.
// Trace messages (levels 0 and up) are passed over.
void jpegStopOnWarning(j_common_ptr info, int level) {
  if (level >= 0) return;
  ++info->err->num_warnings;
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

}  // namespace

// ---- PNG ------------------------------------------------------------------------------------------------

bool decodePng(std::string_view bytes, Picture& out, int maxSide) {
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) return false;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    png_image_free(&image);
    return false;
  }
  if (image.width == 0 || image.height == 0 || image.width > static_cast<png_uint_32>(maxSide) ||
      image.height > static_cast<png_uint_32>(maxSide)) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_BGRA;  // little-endian 0xAARRGGBB
  Picture p;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  p.pixels.resize(static_cast<std::size_t>(p.width) * p.height);
  if (!png_image_finish_read(&image, nullptr, p.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  png_image_free(&image);
  for (auto& px : p.pixels)
    if ((px >> 24) != 0xFF) px = overWhite(px);
  out = std::move(p);
  return true;
}

// ---- JPEG -----------------------------------------------------------------------------------------------

namespace {

std::uint32_t cmykToRgb(int c, int m, int y, int k, bool inverted) {
  if (!inverted) {
    c = 255 - c;
    m = 255 - m;
    y = 255 - y;
    k = 255 - k;
  }
  // With inverted values (as Adobe writes them) a channel is its value times the inverted black.
  const auto r = static_cast<std::uint32_t>(c * k / 255), g = static_cast<std::uint32_t>(m * k / 255),
             b = static_cast<std::uint32_t>(y * k / 255);
  return kOpaque | (r << 16) | (g << 8) | b;
}

// Everything that the error jump may skip lives outside this function or is trivially destructible.
bool decodeJpegInto(std::string_view bytes, Picture& p, const JpegDecodeOptions& options) {
  jpeg_decompress_struct info;
  JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegErrorExit;
  err.mgr.emit_message = jpegStopOnWarning;
  err.mgr.output_message = jpegSilent;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  const long long pixels = static_cast<long long>(info.image_width) * info.image_height;
  if (info.image_width == 0 || info.image_height == 0 ||
      info.image_width > static_cast<JDIMENSION>(options.maxSide) ||
      info.image_height > static_cast<JDIMENSION>(options.maxSide) ||
      (options.maxPixels > 0 && pixels > options.maxPixels)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  if (cmyk && !options.cmyk) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;  // BGRA also for grey pictures
  jpeg_start_decompress(&info);
  p.width = static_cast<int>(info.output_width);
  p.height = static_cast<int>(info.output_height);
  p.pixels.resize(static_cast<std::size_t>(p.width) * p.height);
  // A CMYK row goes through a buffer of the library's pool, freed with jpeg_destroy_decompress.
  JSAMPARRAY cmykRow = cmyk ? (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                        static_cast<JDIMENSION>(p.width * 4), 1)
                            : nullptr;
  const bool inverted = info.saw_Adobe_marker;
  while (info.output_scanline < info.output_height) {
    std::uint32_t* target = p.pixels.data() + static_cast<std::size_t>(info.output_scanline) * p.width;
    if (!cmyk) {
      JSAMPROW row = reinterpret_cast<JSAMPROW>(target);
      jpeg_read_scanlines(&info, &row, 1);
      continue;
    }
    jpeg_read_scanlines(&info, cmykRow, 1);
    const JSAMPLE* source = cmykRow[0];
    for (int x = 0; x < p.width; ++x, source += 4) target[x] = cmykToRgb(source[0], source[1], source[2], source[3], inverted);
  }
  jpeg_finish_decompress(&info);
  // A file cut short inside the picture data "succeeds" with warnings and grey rows.
  const bool warned = err.mgr.num_warnings > 0;
  jpeg_destroy_decompress(&info);
  return !warned;
}

bool encodeJpegInto(const std::uint32_t* pixels, int width, int height, std::size_t strideBytes, int quality,
                    unsigned char** buffer, unsigned long* size) {
  jpeg_compress_struct info;
  JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegErrorExit;
  err.mgr.output_message = jpegSilent;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, buffer, size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 4;
  info.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  const auto* base = reinterpret_cast<const unsigned char*>(pixels);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(base + static_cast<std::size_t>(info.next_scanline) * strideBytes);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

bool decodeJpeg(std::string_view bytes, Picture& out, int maxSide) {
  JpegDecodeOptions options;
  options.maxSide = maxSide;
  return decodeJpeg(bytes, out, options);
}

bool decodeJpeg(std::string_view bytes, Picture& out, const JpegDecodeOptions& options) {
  if (bytes.size() < 3 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xD8)
    return false;
  Picture p;
  if (!decodeJpegInto(bytes, p, options)) return false;
  for (auto& px : p.pixels) px |= kOpaque;
  out = std::move(p);
  return true;
}

bool decodePngOrJpeg(std::string_view bytes, Picture& out, int maxSide) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xD8)
    return decodeJpeg(bytes, out, maxSide);
  return decodePng(bytes, out, maxSide);
}

std::string encodeJpeg(const std::uint32_t* pixels, int width, int height, std::size_t strideBytes, int quality) {
  if (!pixels || width <= 0 || height <= 0 || strideBytes < static_cast<std::size_t>(width) * 4) return {};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool ok = encodeJpegInto(pixels, width, height, strideBytes, quality < 1 ? 1 : (quality > 100 ? 100 : quality),
                                 &buffer, &size);
  std::string out;
  if (ok && buffer) out.assign(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

// ---- BMP ------------------------------------------------------------------------------------------------

std::string encodeBmp(const std::uint32_t* pixels, int width, int height, std::size_t strideBytes) {
  if (!pixels || width <= 0 || height <= 0 || strideBytes < static_cast<std::size_t>(width) * 4) return {};
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  std::string s(bmpFileSize(width, height), '\0');
  s[0] = 'B';
  s[1] = 'M';
  put32(s, 2, static_cast<std::uint32_t>(s.size()));
  put32(s, 10, 54);
  put32(s, 14, 40);
  put32(s, 18, static_cast<std::uint32_t>(width));
  put32(s, 22, static_cast<std::uint32_t>(-height));  // rows from the top
  put16(s, 26, 1);
  put16(s, 28, 32);
  put32(s, 30, 0);  // BI_RGB
  put32(s, 34, static_cast<std::uint32_t>(rowBytes * height));
  put32(s, 38, 2835);  // 72 dpi
  put32(s, 42, 2835);
  const auto* src = reinterpret_cast<const unsigned char*>(pixels);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(s.data() + 54 + rowBytes * y);
    const auto* in = reinterpret_cast<const std::uint32_t*>(src + strideBytes * y);
    // memcpy keeps the store aligned-agnostic: offset 54 leaves the rows unaligned.
    for (int x = 0; x < width; ++x) {
      const std::uint32_t v = in[x] | kOpaque;
      std::memcpy(row + x, &v, 4);
    }
  }
  return s;
}

bool bmpLayout(std::string_view bytes, BmpLayout& out, int maxSide) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
  const std::uint32_t offset = le32(b + 10);
  const std::uint32_t infoSize = le32(b + 14);
  if (infoSize < 40 || infoSize > 124 || 14u + infoSize > bytes.size()) return false;
  const auto width = static_cast<std::int32_t>(le32(b + 18));
  const auto rawHeight = static_cast<std::int32_t>(le32(b + 22));
  const std::uint16_t planes = le16(b + 26);
  const std::uint16_t bpp = le16(b + 28);
  const std::uint32_t compression = le32(b + 30);
  if (planes != 1 || (bpp != 24 && bpp != 32)) return false;
  if (width <= 0 || width > maxSide || rawHeight == 0 || rawHeight == INT32_MIN) return false;
  const std::int32_t height = rawHeight < 0 ? -rawHeight : rawHeight;
  if (height > maxSide) return false;
  if (compression == 3) {
    // Bit fields: only the plain masks of 32-bit pixels, after the 40-byte header or inside a longer one.
    if (bpp != 32 || bytes.size() < 66) return false;
    if (le32(b + 54) != 0x00FF0000u || le32(b + 58) != 0x0000FF00u || le32(b + 62) != 0x000000FFu) return false;
  } else if (compression != 0) {
    return false;
  }
  const std::size_t rowBytes = bpp == 32 ? static_cast<std::size_t>(width) * 4 : ((static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t(3));
  if (offset < 14u + infoSize || offset > bytes.size()) return false;
  if ((bytes.size() - offset) / rowBytes < static_cast<std::size_t>(height)) return false;
  out.width = width;
  out.height = height;
  out.bitsPerPixel = bpp;
  out.topDown = rawHeight < 0;
  out.pixelOffset = offset;
  out.rowBytes = rowBytes;
  return true;
}

void bmpCopyRow(std::string_view bytes, const BmpLayout& layout, int y, int x, int count, std::uint32_t* dst) {
  const auto* row = reinterpret_cast<const unsigned char*>(bytes.data()) + layout.rowOffset(y);
  if (layout.bitsPerPixel == 32) {
    const unsigned char* src = row + static_cast<std::size_t>(x) * 4;
    std::memcpy(dst, src, static_cast<std::size_t>(count) * 4);
    for (int i = 0; i < count; ++i) dst[i] |= kOpaque;
  } else {
    const unsigned char* src = row + static_cast<std::size_t>(x) * 3;
    for (int i = 0; i < count; ++i, src += 3)
      dst[i] = kOpaque | (static_cast<std::uint32_t>(src[2]) << 16) | (static_cast<std::uint32_t>(src[1]) << 8) | src[0];
  }
}

bool decodeBmp(std::string_view bytes, Picture& out, int maxSide) {
  BmpLayout layout;
  if (!bmpLayout(bytes, layout, maxSide)) return false;
  Picture p;
  p.width = layout.width;
  p.height = layout.height;
  p.pixels.resize(static_cast<std::size_t>(p.width) * p.height);
  for (int y = 0; y < p.height; ++y)
    bmpCopyRow(bytes, layout, y, 0, p.width, p.pixels.data() + static_cast<std::size_t>(y) * p.width);
  out = std::move(p);
  return true;
}

}  // namespace tdw

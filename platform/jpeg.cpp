#include "platform/jpeg.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstdlib>
#include <memory>

#include <jpeglib.h>

namespace tdw {
namespace {

// The error manager: libjpeg's fields first, then where to jump back to. Every error and every warning
// ends the work at hand; nothing is printed.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

[[noreturn]] void onError(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::longjmp(manager->jump, 1);
}

void onMessage(j_common_ptr cinfo, int level) {
  // Level -1 is a warning (damaged data the library would paper over); higher levels are traces.
  if (level < 0) onError(cinfo);
}

void silent(j_common_ptr) {}

void installErrorManager(ErrorManager& manager) {
  jpeg_std_error(&manager.pub);
  manager.pub.error_exit = onError;
  manager.pub.emit_message = onMessage;
  manager.pub.output_message = silent;
}

inline QRgb cmykToRgb(int c, int m, int y, int k, bool inverted) {
  if (!inverted) {
    c = 255 - c;
    m = 255 - m;
    y = 255 - y;
    k = 255 - k;
  }
  // With inverted values (as Adobe writes them) a channel is its value times the inverted black.
  return qRgb(c * k / 255, m * k / 255, y * k / 255);
}

// The decoding proper. Only C structures live in this frame, so the jump back from the error handler
// skips no destructor; the image lives in the caller's frame and is reached through a pointer.
bool decodeInto(const unsigned char* data, unsigned long size, QImage* out) {
  struct State {
    jpeg_decompress_struct cinfo;
    ErrorManager error;
  };
  auto* state = static_cast<State*>(std::calloc(1, sizeof(State)));
  if (!state) return false;
  state->cinfo.err = &state->error.pub;
  installErrorManager(state->error);
  if (setjmp(state->error.jump)) {
    jpeg_destroy_decompress(&state->cinfo);
    std::free(state);
    return false;
  }
  jpeg_create_decompress(&state->cinfo);
  jpeg_mem_src(&state->cinfo, const_cast<unsigned char*>(data), size);
  jpeg_read_header(&state->cinfo, TRUE);
  j_decompress_ptr cinfo = &state->cinfo;
  const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  const long long pixels = static_cast<long long>(cinfo->image_width) * cinfo->image_height;
  if (pixels <= 0 || pixels > maxJpegPixels) {
    jpeg_destroy_decompress(cinfo);
    std::free(state);
    return false;
  }
  jpeg_start_decompress(cinfo);
  const int width = static_cast<int>(cinfo->output_width);
  const int height = static_cast<int>(cinfo->output_height);
  const int components = cinfo->output_components;
  *out = QImage(width, height, QImage::Format_RGB32);
  if (out->isNull() || (components != 3 && components != 4)) {
    jpeg_destroy_decompress(cinfo);
    std::free(state);
    return false;
  }
  // The row buffer belongs to the library's pool and goes with jpeg_destroy_decompress.
  JSAMPARRAY row = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                static_cast<JDIMENSION>(width * components), 1);
  const bool inverted = cinfo->saw_Adobe_marker;
  while (cinfo->output_scanline < cinfo->output_height) {
    const int y = static_cast<int>(cinfo->output_scanline);
    if (jpeg_read_scanlines(cinfo, row, 1) != 1) onError(reinterpret_cast<j_common_ptr>(cinfo));
    auto* target = reinterpret_cast<QRgb*>(out->scanLine(y));
    const JSAMPLE* source = row[0];
    for (int x = 0; x < width; ++x, source += components) {
      target[x] = components == 3 ? qRgb(source[0], source[1], source[2])
                                  : cmykToRgb(source[0], source[1], source[2], source[3], inverted);
    }
  }
  jpeg_finish_decompress(cinfo);
  jpeg_destroy_decompress(cinfo);
  std::free(state);
  return true;
}

bool encodeInto(const QImage& rgb, int quality, std::string* out) {
  struct State {
    jpeg_compress_struct cinfo;
    ErrorManager error;
    unsigned char* buffer;
    unsigned long size;
  };
  auto* state = static_cast<State*>(std::calloc(1, sizeof(State)));
  if (!state) return false;
  state->cinfo.err = &state->error.pub;
  installErrorManager(state->error);
  if (setjmp(state->error.jump)) {
    jpeg_destroy_compress(&state->cinfo);
    std::free(state->buffer);
    std::free(state);
    return false;
  }
  jpeg_create_compress(&state->cinfo);
  j_compress_ptr cinfo = &state->cinfo;
  jpeg_mem_dest(cinfo, &state->buffer, &state->size);
  cinfo->image_width = static_cast<JDIMENSION>(rgb.width());
  cinfo->image_height = static_cast<JDIMENSION>(rgb.height());
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_RGB;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, quality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(cinfo->next_scanline)));
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  out->assign(reinterpret_cast<const char*>(state->buffer), state->size);
  jpeg_destroy_compress(cinfo);
  std::free(state->buffer);
  std::free(state);
  return true;
}

}  // namespace

QImage decodeJpeg(std::string_view bytes) {
  QImage image;
  if (bytes.empty()) return image;
  if (!decodeInto(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()),
                  &image)) {
    return QImage();
  }
  return image;
}

std::string encodeJpeg(const QImage& image, int quality) {
  std::string out;
  if (image.isNull()) return out;
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  if (rgb.isNull()) return out;
  if (!encodeInto(rgb, quality < 1 ? 1 : (quality > 100 ? 100 : quality), &out)) return std::string();
  return out;
}

}  // namespace tdw

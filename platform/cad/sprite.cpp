#include "platform/cad/sprite.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tdw::cad {

namespace {

// x * a / 255 on each of the four bytes, rounded like pixman does.
inline std::uint32_t mulBytes(std::uint32_t x, std::uint32_t a) {
  std::uint32_t rb = (x & 0x00FF00FFu) * a + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  std::uint32_t ag = ((x >> 8) & 0x00FF00FFu) * a + 0x00800080u;
  ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
  return rb | ag;
}

inline std::uint32_t over(std::uint32_t src, std::uint32_t dst) {
  return src + mulBytes(dst, 255u - (src >> 24));
}

}  // namespace

Sprite::Sprite(Sprite&& other) noexcept { *this = std::move(other); }

Sprite& Sprite::operator=(Sprite&& other) noexcept {
  if (this != &other) {
    reset();
    std::swap(surface_, other.surface_);
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    runs_.swap(other.runs_);
    packed_.swap(other.packed_);
  }
  return *this;
}

Sprite::~Sprite() { reset(); }

bool Sprite::create(int width, int height) {
  reset();
  if (width < 1 || height < 1 || width > 1024 || height > 1024) return false;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return false;
  }
  surface_ = s;
  width_ = width;
  height_ = height;
  updated();
  return true;
}

void Sprite::reset() {
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = nullptr;
  width_ = height_ = 0;
  runs_.clear();
  packed_.clear();
}

void Sprite::updated() {
  runs_.clear();
  packed_.clear();
  if (!surface_) return;
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  // Runs of pixels that are not transparent, split where opacity changes.
  for (int y = 0; y < height_; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    int x = 0;
    while (x < width_) {
      if ((row[x] >> 24) == 0) {
        ++x;
        continue;
      }
      const bool opaque = (row[x] >> 24) == 255;
      const int start = x;
      while (x < width_ && (row[x] >> 24) != 0 && ((row[x] >> 24) == 255) == opaque) ++x;
      runs_.push_back(Run{y, start, x - start, static_cast<std::uint32_t>(packed_.size()), opaque});
      packed_.insert(packed_.end(), row + start, row + x);
    }
  }
}

std::uint32_t Sprite::pixel(int x, int y) const {
  if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  return reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride)[x];
}

void blendSprite(std::uint8_t* pixels, int stride, int width, int height, const Sprite& sprite, int x, int y,
                 std::uint8_t alpha) {
  if (!pixels || sprite.empty() || alpha == 0) return;
  if (x >= width || y >= height || x + sprite.width_ <= 0 || y + sprite.height_ <= 0) return;
  const std::uint32_t* packed = sprite.packed_.data();
  for (const Sprite::Run& run : sprite.runs_) {
    const int ty = y + run.y;
    if (ty < 0 || ty >= height) continue;
    int x0 = x + run.x, x1 = x0 + run.len;
    const std::uint32_t* src = packed + run.first;
    if (x0 < 0) {
      src -= x0;
      x0 = 0;
    }
    if (x1 > width) x1 = width;
    if (x0 >= x1) continue;
    auto* dst = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(ty) * stride) + x0;
    const int n = x1 - x0;
    if (alpha == 255) {
      if (run.opaque) {
        std::memcpy(dst, src, static_cast<std::size_t>(n) * 4);
      } else {
        for (int i = 0; i < n; ++i) dst[i] = over(src[i], dst[i]);
      }
    } else {
      for (int i = 0; i < n; ++i) dst[i] = over(mulBytes(src[i], alpha), dst[i]);
    }
  }
}

void blendSprite(const CadDC& dc, const Sprite& sprite, int x, int y, std::uint8_t alpha) {
  blendSprite(dc.pixels, dc.stride, dc.width, dc.height, sprite, x, y, alpha);
}

}  // namespace tdw::cad

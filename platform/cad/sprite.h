// Small pre-rendered pictures (symbols) kept as premultiplied ARGB32 cairo image surfaces, and the
// fast copy of one onto a frame: source-over with the picture's per-pixel alpha times one constant
// alpha, the same result as cairo_paint_with_alpha(alpha / 255). The copy skips the transparent
// pixels and copies opaque runs whole, so that a frame with 200000 symbols stays fast.
#pragma once

#include "platform/cad/cad.h"

#include <cairo.h>

#include <cstdint>
#include <vector>

namespace tdw::cad {

class Sprite {
 public:
  Sprite() = default;
  Sprite(int width, int height) { create(width, height); }
  Sprite(const Sprite&) = delete;
  Sprite& operator=(const Sprite&) = delete;
  Sprite(Sprite&& other) noexcept;
  Sprite& operator=(Sprite&& other) noexcept;
  ~Sprite();

  // A transparent picture of that size (1 to 1024 pixels a side); false for other sizes.
  bool create(int width, int height);
  void reset();  // empty again
  bool empty() const { return surface_ == nullptr; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Draw into this with cairo (or write its pixels), then call updated().
  cairo_surface_t* surface() const { return surface_; }
  void updated();
  // Premultiplied 0xAARRGGBB; 0 outside.
  std::uint32_t pixel(int x, int y) const;

 private:
  friend void blendSprite(std::uint8_t*, int, int, int, const Sprite&, int, int, std::uint8_t);
  struct Run {
    std::int32_t y, x, len;
    std::uint32_t first;  // index into packed_
    bool opaque;
  };
  cairo_surface_t* surface_ = nullptr;
  int width_ = 0, height_ = 0;
  std::vector<Run> runs_;
  std::vector<std::uint32_t> packed_;
};

// Blends the sprite with its top-left corner at (x, y), clipped to the target.
void blendSprite(const CadDC& dc, const Sprite& sprite, int x, int y, std::uint8_t alpha = 255);
void blendSprite(std::uint8_t* pixels, int stride, int width, int height, const Sprite& sprite, int x, int y,
                 std::uint8_t alpha = 255);

}  // namespace tdw::cad

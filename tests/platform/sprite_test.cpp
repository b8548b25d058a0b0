// The sprite copy gives what cairo gives for source-over with a constant alpha.
#include "platform/cad/sprite.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <algorithm>
#include <random>

namespace {

using tdw::cad::Sprite;

Sprite testSprite() {
  Sprite s(9, 7);
  cairo_t* cr = cairo_create(s.surface());
  // transparent corners, an opaque core, soft edges
  cairo_set_source_rgba(cr, 0.2, 0.6, 0.9, 1);
  cairo_arc(cr, 4.5, 3.5, 3.2, 0, 6.3);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 1, 0.1, 0.1, 0.5);
  cairo_rectangle(cr, 0, 5, 9, 2);
  cairo_fill(cr);
  cairo_destroy(cr);
  s.updated();
  return s;
}

cairo_surface_t* background(int w, int h, unsigned seed) {
  cairo_surface_t* bg = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_surface_flush(bg);
  std::mt19937 rng(seed);
  auto* data = cairo_image_surface_get_data(bg);
  const int stride = cairo_image_surface_get_stride(bg);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t a = (x + y) % 3 == 0 ? 255 : rng() % 256;  // opaque and translucent
      auto c = [&] { return static_cast<std::uint32_t>(rng() % (a + 1)); };
      row[x] = (a << 24) | (c() << 16) | (c() << 8) | c();
    }
  }
  cairo_surface_mark_dirty(bg);
  return bg;
}

TEST(Sprite, BlendMatchesCairoPaintWithAlpha) {
  const Sprite s = testSprite();
  for (bool simd : {true, false}) {
  SCOPED_TRACE(simd ? "eight pixels at a time" : "pixel by pixel");
  tdw::cad::detail::setSpriteSimdForTesting(simd);
  struct Case {
    int x, y, alpha;
  };
  const Case cases[] = {{3, 2, 255}, {3, 2, 128}, {0, 0, 1},     {5, 4, 200},   {-4, -3, 255},
                        {16, 8, 255}, {-8, 2, 90}, {19, 12, 255}, {40, 40, 255}, {-9, 0, 255}};
  for (const Case& c : cases) {
    cairo_surface_t* ours = background(20, 12, 1);
    cairo_surface_t* ref = background(20, 12, 1);
    cairo_surface_flush(ours);
    tdw::cad::blendSprite(cairo_image_surface_get_data(ours), cairo_image_surface_get_stride(ours), 20, 12, s, c.x,
                          c.y, static_cast<std::uint8_t>(c.alpha));
    cairo_surface_mark_dirty(ours);
    cairo_t* cr = cairo_create(ref);
    cairo_set_source_surface(cr, s.surface(), c.x, c.y);
    cairo_paint_with_alpha(cr, c.alpha / 255.0);
    cairo_destroy(cr);
    cairo_surface_flush(ref);
    cairo_surface_flush(ours);
    int worst = 0;
    for (int y = 0; y < 12; ++y) {
      const auto* a = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(ours) +
                                                             y * cairo_image_surface_get_stride(ours));
      const auto* b = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(ref) +
                                                             y * cairo_image_surface_get_stride(ref));
      for (int x = 0; x < 20; ++x)
        for (int k = 0; k < 32; k += 8)
          worst = std::max(worst, std::abs(int((a[x] >> k) & 255) - int((b[x] >> k) & 255)));
    }
    EXPECT_LE(worst, 1) << c.x << "," << c.y << " alpha " << c.alpha;
    cairo_surface_destroy(ours);
    cairo_surface_destroy(ref);
  }
  }
  tdw::cad::detail::setSpriteSimdForTesting(true);
}

TEST(Sprite, SizesAndPixels) {
  Sprite s;
  EXPECT_TRUE(s.empty());
  EXPECT_FALSE(s.create(0, 5));
  EXPECT_FALSE(s.create(5, 2000));
  ASSERT_TRUE(s.create(15, 15));
  EXPECT_EQ(s.width(), 15);
  EXPECT_EQ(s.pixel(7, 7), 0u);
  EXPECT_EQ(s.pixel(-1, 0), 0u);
  Sprite moved = std::move(s);
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(moved.height(), 15);
  // nothing to blend: no harm
  std::uint32_t px = 0x12345678;
  tdw::cad::blendSprite(reinterpret_cast<std::uint8_t*>(&px), 4, 1, 1, s, 0, 0, 255);
  tdw::cad::blendSprite(nullptr, 4, 1, 1, moved, 0, 0, 255);
  EXPECT_EQ(px, 0x12345678u);
}

}  // namespace

namespace {

TEST(SpriteQueue, QueuedCopiesGiveTheSameFrameAsDirectOnes) {
  // many overlapping sprites across band edges, some clipped, some with a constant alpha: the
  // queue applies them band by band (streamed: in parts, on the helpers, while more is queued), yet
  // each pixel sees them in the order they were queued; a flush in the middle, a drawing straight
  // into the pixels after it and a sprite changed while queued change nothing either
  const Sprite s = testSprite();
  Sprite square(6, 6);
  const auto paintSquare = [&](double r, double g, double b) {
    cairo_t* cr = cairo_create(square.surface());
    cairo_set_source_rgba(cr, r, g, b, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    square.updated();
  };
  constexpr int kW = 300, kH = 700, kCopies = 60000;  // eleven bands, several parts of a stream
  struct Variant {
    const char* what;
    bool simd, threads, streamed;
  };
  const Variant variants[] = {{"simd, threads", true, true, false},
                              {"plain, threads", false, true, false},
                              {"simd, one thread", true, false, false},
                              {"simd, streamed", true, true, true},
                              {"plain, streamed", false, true, true},
                              {"simd, streamed asked for without helpers", true, false, true}};
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.what);
    tdw::cad::detail::setSpriteSimdForTesting(v.simd);
    tdw::cad::detail::setSpriteThreadsForTesting(v.threads);
    paintSquare(0.9, 0.8, 0.1);
    cairo_surface_t* direct = background(kW, kH, 5);
    cairo_surface_t* queued = background(kW, kH, 5);
    cairo_surface_flush(direct);
    cairo_surface_flush(queued);
    tdw::cad::SpriteQueue queue;
    CadDC dc;
    dc.pixels = cairo_image_surface_get_data(queued);
    dc.stride = cairo_image_surface_get_stride(queued);
    dc.width = kW;
    dc.height = kH;
    dc.sprites = &queue;
    queue.begin(dc.pixels, dc.stride, dc.width, dc.height, v.streamed);
    std::mt19937 rng(9);
    for (int i = 0; i < kCopies; ++i) {  // enough for the helper threads
      const int x = static_cast<int>(rng() % (kW + 20)) - 10, y = static_cast<int>(rng() % (kH + 20)) - 10;
      const auto alpha = static_cast<std::uint8_t>(i % 5 == 0 ? 128 : 255);
      const Sprite& which = i % 3 ? s : square;
      tdw::cad::blendSprite(cairo_image_surface_get_data(direct), cairo_image_surface_get_stride(direct), kW, kH,
                            which, x, y, alpha);
      tdw::cad::blendSprite(dc, which, x, y, alpha);
      if (i == 15000) tdw::cad::flushSprites(dc);  // an early flush
      if (i == 40000) {
        // straight into the pixels, over what was queued before and under what comes after
        tdw::cad::flushSprites(dc);
        for (cairo_surface_t* target : {direct, queued}) {
          unsigned char* data = cairo_image_surface_get_data(target);
          for (int row = 300; row < 420; ++row)  // across a band edge
            std::fill_n(reinterpret_cast<std::uint32_t*>(data + row * dc.stride) + 100, 50, 0xFF102030u);
        }
      }
      if (i == 50000) paintSquare(0.1, 0.2, 0.9);  // queued copies of it keep the old look
    }
    queue.end();
    EXPECT_EQ(std::memcmp(cairo_image_surface_get_data(direct), cairo_image_surface_get_data(queued),
                          static_cast<std::size_t>(kH * dc.stride)),
              0);
    cairo_surface_destroy(direct);
    cairo_surface_destroy(queued);
  }
  tdw::cad::detail::setSpriteSimdForTesting(true);
  tdw::cad::detail::setSpriteThreadsForTesting(true);
}

TEST(SpriteQueue, ChangingAQueuedSpriteAppliesTheQueueFirst) {
  std::uint32_t frame[16 * 16];
  std::fill(std::begin(frame), std::end(frame), 0xFFFFFFFFu);
  auto* px = reinterpret_cast<std::uint8_t*>(frame);
  tdw::cad::SpriteQueue queue;
  CadDC dc;
  dc.pixels = px;
  dc.stride = 64;
  dc.width = dc.height = 16;
  dc.sprites = &queue;
  queue.begin(px, 64, 16, 16);
  {
    Sprite temporary = testSprite();
    tdw::cad::blendSprite(dc, temporary, 2, 2, 255);
    EXPECT_EQ(frame[5 * 16 + 6], 0xFFFFFFFFu);  // still queued
  }  // destroyed here: drawn first, never read after
  EXPECT_NE(frame[5 * 16 + 6], 0xFFFFFFFFu);
  Sprite other = testSprite();
  tdw::cad::blendSprite(dc, other, 8, 8, 255);
  other = Sprite(3, 3);  // moved over while queued
  EXPECT_NE(frame[11 * 16 + 12], 0xFFFFFFFFu);
  queue.end();
}

}  // namespace

namespace {

TEST(Composite, OverMatchesCairoOverExactly) {
  // Rows of 37 pixels: whole groups of eight and a tail; a source with transparent, opaque and
  // translucent stretches, as a layer cache has them.
  constexpr int kW = 37, kH = 9;
  cairo_surface_t* src = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  cairo_surface_flush(src);
  std::mt19937 rng(5);
  for (int y = 0; y < kH; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(src) +
                                                 y * cairo_image_surface_get_stride(src));
    for (int x = 0; x < kW; ++x) {
      const int kind = (x / 8 + y) % 4;  // a group of each kind, then mixed pixels
      const std::uint32_t a = kind == 0 ? 0 : kind == 1 ? 255 : kind == 2 ? rng() % 256 : (rng() % 2) * 255;
      auto c = [&] { return static_cast<std::uint32_t>(rng() % (a + 1)); };
      row[x] = (a << 24) | (c() << 16) | (c() << 8) | c();
    }
  }
  cairo_surface_mark_dirty(src);
  for (bool simd : {true, false}) {
    SCOPED_TRACE(simd ? "eight pixels at a time" : "pixel by pixel");
    tdw::cad::detail::setSpriteSimdForTesting(simd);
    cairo_surface_t* ours = background(kW, kH, 2);
    cairo_surface_t* ref = background(kW, kH, 2);
    cairo_surface_flush(ours);
    tdw::cad::compositeOver(cairo_image_surface_get_data(ours), cairo_image_surface_get_stride(ours),
                            cairo_image_surface_get_data(src), cairo_image_surface_get_stride(src), kW, kH);
    cairo_surface_mark_dirty(ours);
    cairo_t* cr = cairo_create(ref);
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(ref);
    cairo_surface_flush(ours);
    int differing = 0;
    for (int y = 0; y < kH; ++y)
      differing += std::memcmp(cairo_image_surface_get_data(ours) + y * cairo_image_surface_get_stride(ours),
                               cairo_image_surface_get_data(ref) + y * cairo_image_surface_get_stride(ref),
                               kW * 4) != 0;
    EXPECT_EQ(differing, 0);
    cairo_surface_destroy(ours);
    cairo_surface_destroy(ref);
  }
  tdw::cad::detail::setSpriteSimdForTesting(true);
  cairo_surface_destroy(src);
}

}  // namespace

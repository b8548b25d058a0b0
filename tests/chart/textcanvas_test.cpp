// The chart's text canvas on a frame whose symbols the drawing kit queues: text keeps its place in
// the drawing order.
#include "chart/textcanvas.h"
#include "platform/cad/cad.h"
#include "platform/cad/sprite.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>

namespace {

tdw::cad::Sprite opaque(int w, int h, double r, double g, double b) {
  tdw::cad::Sprite s(w, h);
  cairo_t* cr = cairo_create(s.surface());
  cairo_set_source_rgb(cr, r, g, b);
  cairo_paint(cr);
  cairo_destroy(cr);
  s.updated();
  return s;
}

TEST(TextCanvas, TextOnAFrameLiesOverTheSymbolsQueuedBeforeItAndUnderTheLaterOnes) {
  constexpr int kW = 60, kH = 30;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_surface_flush(surface);
  const tdw::cad::Sprite red = opaque(30, kH, 1, 0, 0), green = opaque(30, kH, 0, 1, 0);
  tdw::cad::SpriteQueue queue;
  CadDC dc = tdw::cad::imageDC(cr, surface);
  dc.sprites = &queue;
  queue.begin(dc.pixels, dc.stride, kW, kH, true);
  tdw::cad::blendSprite(dc, red, 0, 0);  // left half, queued
  TCadCanvas canvas(QStringLiteral("Tahoma"), 12, 0x000000);
  canvas.Bind(dc);
  canvas.SetTextAlign(TCadCanvas::TextAlign::Top);
  canvas.TextOut(1, 4, QStringLiteral("WWWWWWWWWW"));  // black, across both halves
  tdw::cad::blendSprite(dc, green, 30, 0);  // right half, after the text
  queue.end();
  cairo_surface_flush(surface);
  int dark = 0, notGreen = 0;
  for (int y = 0; y < kH; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(dc.pixels + y * dc.stride);
    for (int x = 0; x < 30; ++x)
      if ((row[x] & 0xFF0000u) < 0x800000u) ++dark;  // text over the red symbol
    for (int x = 30; x < kW; ++x)
      if (row[x] != 0xFF00FF00u) ++notGreen;
  }
  EXPECT_GT(dark, 20);
  EXPECT_EQ(notGreen, 0);  // the later symbol covers the text
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

}  // namespace

// A drawing with an off-screen window, for the drawing-kit tests.
#pragma once

#include "platform/cad/cad.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdint>

class CadFixture : public ::testing::Test {
 protected:
  static constexpr int kWidth = 200;
  static constexpr int kHeight = 100;

  void SetUp() override {
    CadResetSettings();
    drawing = CadCreate();
    ASSERT_NE(drawing, 0u);
    window = CadWndCreate(drawing, nullptr, 4, 0, 0, kWidth, kHeight);
    ASSERT_NE(window, 0u);
    // model = pixels with y up: the window shows (0, 0) to (200, 100)
    ASSERT_TRUE(CadViewRect(drawing, window, 0, 0, kWidth, kHeight));
  }
  void TearDown() override {
    CadDelete(drawing);
    CadResetSettings();
  }

  QImage render() {
    EXPECT_TRUE(CadWndRender(window));
    return CadWndGetImage(window);
  }
  // 0x00RRGGBB of an opaque pixel (what the palette's 0x00BBGGRR is, reordered)
  static std::uint32_t rgbAt(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; }
  static std::uint32_t rgbOf(std::uint32_t winColor) {
    return ((winColor & 0xFF) << 16) | (winColor & 0xFF00) | ((winColor >> 16) & 0xFF);
  }
  void addRect(double x0, double y0, double x1, double y1) {
    CadClearVertices(drawing);
    CadAddVertex(drawing, x0, y0);
    CadAddVertex(drawing, x1, y0);
    CadAddVertex(drawing, x1, y1);
    CadAddVertex(drawing, x0, y1);
  }

  CadHandle drawing = 0;
  CadHandle window = 0;
};

// Vessel and mark symbols: sizes, directions, colours, transparency, the AtoN mark table and the
// white copies.
#include "chart/symbols.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

class Symbols : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RenderSymbolTables(); }
};

std::uint32_t alphaOf(std::uint32_t argb) { return argb >> 24; }
std::uint32_t rgbOf(std::uint32_t argb) { return argb & 0xFFFFFFu; }
std::uint32_t rgb(SymbolColor c) { return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b; }

// Direction (degrees, 0 up, clockwise) from a symbol's alpha-weighted centroid to its centre: an
// arrow's mass lies towards its base, so this points along the arrow.
double massDirection(const SymbolBitmap& s) {
  double sum = 0, gx = 0, gy = 0;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) {
      const double a = alphaOf(s.pixel(x, y));
      sum += a;
      gx += a * (x + 0.5);
      gy += a * (y + 0.5);
    }
  const double dx = s.width() / 2.0 - gx / sum, dy = s.height() / 2.0 - gy / sum;
  return std::atan2(dx, -dy) * 180.0 / M_PI;
}

double angleDiff(double a, double b) {
  double d = std::fmod(a - b, 360.0);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

TEST_F(Symbols, SizesOfEveryTable) {
  for (const auto& row : ShipSymbolTable) {
    for (int slot = 0; slot < kShipSymbolSlots; ++slot) {
      const int size = slot == kShipSquareSlot ? 5 : 15;
      EXPECT_EQ(row[static_cast<std::size_t>(slot)].width(), size) << slot;
      EXPECT_EQ(row[static_cast<std::size_t>(slot)].height(), size) << slot;
    }
  }
  struct Range {
    int first, last, size;
  };
  for (Range r : {Range{0, 128, 9}, Range{258, 260, 15}, Range{261, 262, 25}})
    for (int slot = r.first; slot <= r.last; ++slot) {
      EXPECT_EQ(MarkSymbolTable[static_cast<std::size_t>(slot)].width(), r.size) << slot;
      EXPECT_EQ(MarkSymbolTable[static_cast<std::size_t>(slot)].height(), r.size) << slot;
    }
}

TEST_F(Symbols, ArrowsTurnClockwiseFromUp) {
  // ship arrows: slot 8 points right, 16 down, 24 left
  const double up = massDirection(ShipSymbolTable[0][0]);
  EXPECT_LT(std::abs(up), 15.0);  // up, give or take the arrow's slight asymmetry
  for (int row = 0; row < kShipSymbolRows; ++row)
    for (int slot = 0; slot < 32; ++slot) {
      const double dir = massDirection(ShipSymbolTable[static_cast<std::size_t>(row)][static_cast<std::size_t>(slot)]);
      EXPECT_NEAR(angleDiff(angleDiff(dir, up), slot * 11.25), 0, 3.0) << "row " << row << " slot " << slot;
    }
  // mark arrows: slot 64 points down
  const double markUp = massDirection(MarkSymbolTable[0]);
  for (int slot : {1, 32, 64, 96, 127})
    EXPECT_NEAR(angleDiff(angleDiff(massDirection(MarkSymbolTable[static_cast<std::size_t>(slot)]), markUp),
                          slot * 2.8125),
                0, 4.0)
        << slot;
}

TEST_F(Symbols, AnglesAreExactMultiples) {
  struct Case {
    int slot;
    double ship, mark;
  };
  for (Case c : {Case{1, 11.25, 2.8125}, Case{3, 33.75, 8.4375}, Case{8, 90, 22.5}, Case{31, 348.75, 87.1875},
                 Case{127, 1428.75, 357.1875}}) {
    EXPECT_EQ(ShipArrowAngle(c.slot), c.ship);
    EXPECT_EQ(MarkArrowAngle(c.slot), c.mark);
  }
}

TEST_F(Symbols, RowsCarryTheirColours) {
  for (int row = 0; row < kShipSymbolRows; ++row) {
    const auto& r = ShipSymbolTable[static_cast<std::size_t>(row)];
    const std::uint32_t want = rgb(ShipSymbolColors[static_cast<std::size_t>(row)]);
    EXPECT_EQ(r[0].pixel(7, 8), 0xFF000000u | want) << row;       // inside the arrow
    EXPECT_EQ(r[kShipCircleSlot].pixel(7, 7), 0xFF000000u | want) << row;
    EXPECT_EQ(r[kShipSquareSlot].pixel(2, 2), 0xFF000000u | want) << row;  // the square's middle
    EXPECT_EQ(rgbOf(r[kShipSquareSlot].pixel(0, 0)), 0u) << row;  // its black edge
  }
  EXPECT_EQ(MarkSymbolTable[kMarkCircleSlot].pixel(4, 4), 0xFF2020C0u);
  EXPECT_EQ(MarkSymbolTable[kMarkAtonBase + 2].pixel(7, 4), 0xFFFFFF2Au);  // diamond, above its dot
  EXPECT_GE(alphaOf(MarkSymbolTable[kMarkSartActive].pixel(12, 12)), 250u);   // where the lines cross
}

TEST_F(Symbols, OnlyTheSquareIsOpaqueToItsCorners) {
  for (const auto& row : ShipSymbolTable) {
    const SymbolBitmap& square = row[kShipSquareSlot];
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(alphaOf(square.pixel(x, y)), 255u);
    for (int slot = 0; slot <= kShipCircleSlot; ++slot) {
      const SymbolBitmap& s = row[static_cast<std::size_t>(slot)];
      EXPECT_EQ(s.pixel(0, 0), 0u) << slot;
      EXPECT_EQ(s.pixel(14, 14), 0u) << slot;
    }
  }
  for (int slot : {0, 50, 128, 258, 259, 260, 261, 262}) {
    const SymbolBitmap& s = MarkSymbolTable[static_cast<std::size_t>(slot)];
    EXPECT_EQ(s.pixel(0, 0), 0u) << slot;
    EXPECT_EQ(s.pixel(s.width() - 1, 0), 0u) << slot;
    EXPECT_EQ(s.pixel(0, s.height() - 1), 0u) << slot;
  }
}

TEST_F(Symbols, AtonTypesPickTheirMarks) {
  for (int type = 0; type < 32; ++type) {
    int expected = 2;
    if (type == 13 || type == 15 || type == 24 || type == 26) expected = 0;
    if (type == 14 || type == 16 || type == 25 || type == 27) expected = 1;
    EXPECT_EQ(AtonMarkIndex[static_cast<std::size_t>(type)], expected) << type;
    EXPECT_EQ(AtonMarkSlot(type), 258 + expected) << type;
  }
  EXPECT_EQ(AtonMarkSlot(-1), 260);
  EXPECT_EQ(AtonMarkSlot(99), 260);
}

TEST_F(Symbols, WhiteCopiesAppearOnceWhenAskedFor) {
  RenderSymbolTables();
  EXPECT_FALSE(WhiteMarkCopiesRendered());
  for (int slot = 129; slot <= 257; ++slot) EXPECT_TRUE(MarkSymbolTable[static_cast<std::size_t>(slot)].empty());
  EXPECT_TRUE(RenderWhiteMarkCopies());
  EXPECT_TRUE(WhiteMarkCopiesRendered());
  EXPECT_FALSE(RenderWhiteMarkCopies());
  for (int slot = 129; slot <= 257; ++slot) EXPECT_EQ(MarkSymbolTable[static_cast<std::size_t>(slot)].width(), 9);
  EXPECT_EQ(MarkSymbolTable[257].pixel(4, 4), 0xFFFFFFFFu);
  EXPECT_EQ(MarkSymbolTable[129].pixel(4, 5), 0xFFFFFFFFu);
  // a white copy points like its blue original
  for (int slot : {0, 40, 64, 100})
    EXPECT_NEAR(angleDiff(massDirection(MarkSymbolTable[static_cast<std::size_t>(slot + 129)]),
                          massDirection(MarkSymbolTable[static_cast<std::size_t>(slot)])),
                0, 1.0)
        << slot;
}

TEST_F(Symbols, BlendedWithTheirOwnAlpha) {
  // onto a white frame: corners stay white, the middle takes the row's colour
  cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 15, 15);
  cairo_t* cr = cairo_create(frame);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(frame);
  auto* px = cairo_image_surface_get_data(frame);
  const int stride = cairo_image_surface_get_stride(frame);
  tdw::cad::blendSprite(px, stride, 15, 15, ShipSymbolTable[7][16], 0, 0, 255);
  auto at = [&](int x, int y) { return reinterpret_cast<std::uint32_t*>(px + y * stride)[x]; };
  EXPECT_EQ(at(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(at(7, 7), 0xFFFF2020u);
  // half the constant alpha: half way to white
  tdw::cad::blendSprite(px, stride, 15, 15, ShipSymbolTable[2][kShipCircleSlot], 0, 0, 128);
  const std::uint32_t mid = at(7, 7);
  EXPECT_NEAR(int((mid >> 8) & 255), (160 + 0x20) / 2 + 0, 3);  // green of (32,160,32) over red-ish 0x20
  cairo_surface_destroy(frame);
}

}  // namespace

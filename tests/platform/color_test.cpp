#include "platform/color.h"

#include <gtest/gtest.h>

namespace {

TEST(Color, WindowsOrderToQtAndCairo) {
  const struct {
    std::uint32_t win;
    int r, g, b;
  } cases[] = {
      {0x000000FF, 255, 0, 0},     {0x0000FF00, 0, 255, 0},    {0x00FF0000, 0, 0, 255},
      {0x00808000, 0, 128, 128},   {16751001, 0x99, 0x99, 0xFF}, {0x21FF2222, 0x22, 0x22, 0xFF},
      {0xD1FF2222, 0x22, 0x22, 0xFF}, {0x00C0C0C0, 192, 192, 192},
  };
  for (const auto& c : cases) {
    const QColor q = tdw::winColorToQColor(c.win);
    EXPECT_EQ(q.red(), c.r) << std::hex << c.win;
    EXPECT_EQ(q.green(), c.g) << std::hex << c.win;
    EXPECT_EQ(q.blue(), c.b) << std::hex << c.win;
    EXPECT_EQ(q.alpha(), 255);
    const tdw::RgbF f = tdw::winColorToCairo(c.win);
    EXPECT_DOUBLE_EQ(f.r, c.r / 255.0);
    EXPECT_DOUBLE_EQ(f.g, c.g / 255.0);
    EXPECT_DOUBLE_EQ(f.b, c.b / 255.0);
    // Back to the Windows order without the kit's flag byte.
    EXPECT_EQ(tdw::qColorToWin(q), c.win & 0x00FFFFFFu);
    EXPECT_EQ(tdw::winRGB(static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                          static_cast<std::uint8_t>(c.b)),
              c.win & 0x00FFFFFFu);
  }
  EXPECT_EQ(tdw::winColorFlag(0xD1FF2222), 0xD1);
  EXPECT_EQ(tdw::winColorToQColor(0x000000FF, 64).alpha(), 64);
  // A colour kept as a signed 32-bit setting keeps its bits.
  const std::int32_t stored = static_cast<std::int32_t>(0x80FF0000u);
  EXPECT_EQ(tdw::winColorToQColor(static_cast<std::uint32_t>(stored)).blue(), 255);
  static_assert(tdw::winRGB(1, 2, 3) == 0x030201);
}

}  // namespace

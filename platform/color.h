// Colour values as the settings, the palette and the data files hold them: 32 bits, red in the low
// byte, then green, then blue (0x00BBGGRR). The drawing kit keeps a flag in the top byte; it is no
// part of the colour and these helpers ignore it. Settings store colours as signed 32-bit numbers:
// pass them straight in, the conversion to uint32_t keeps the bits.
#pragma once

#include <QColor>

#include <cstdint>

namespace tdw {

struct RgbF {
  double r, g, b;  // 0 to 1, as cairo_set_source_rgb takes them
};

constexpr std::uint32_t winRGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return std::uint32_t{r} | (std::uint32_t{g} << 8) | (std::uint32_t{b} << 16);
}

constexpr std::uint8_t winRed(std::uint32_t c) { return static_cast<std::uint8_t>(c & 0xFF); }
constexpr std::uint8_t winGreen(std::uint32_t c) { return static_cast<std::uint8_t>((c >> 8) & 0xFF); }
constexpr std::uint8_t winBlue(std::uint32_t c) { return static_cast<std::uint8_t>((c >> 16) & 0xFF); }
// The drawing kit's flag byte.
constexpr std::uint8_t winColorFlag(std::uint32_t c) { return static_cast<std::uint8_t>(c >> 24); }

inline QColor winColorToQColor(std::uint32_t c, int alpha = 255) {
  return QColor(winRed(c), winGreen(c), winBlue(c), alpha);
}

inline std::uint32_t qColorToWin(const QColor& color) {
  const QColor rgb = color.toRgb();
  return winRGB(static_cast<std::uint8_t>(rgb.red()), static_cast<std::uint8_t>(rgb.green()),
                static_cast<std::uint8_t>(rgb.blue()));
}

constexpr RgbF winColorToCairo(std::uint32_t c) {
  return RgbF{winRed(c) / 255.0, winGreen(c) / 255.0, winBlue(c) / 255.0};
}

}  // namespace tdw

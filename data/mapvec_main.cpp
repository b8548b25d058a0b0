// tdw-mapvec: writes the chart file of the vector world chart "map".
//   tdw-mapvec OUTPUT.vec BORDERS.bin
// BORDERS.bin holds the country borders as records of int32 n and n pairs of int32 x, y (chart
// units, little-endian). The chart gets the layers the chart loader looks for, in drawing order:
// "world" and "coast" (filled from world.bin and the chart's coast file when it loads),
// "territorial_waters", "country_borders" (the borders, grey; the loader hides the layer) and
// "polygons" (the routeing polygons). Its extents are the Mercator world up to 85.0511 degrees.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "platform/cad/vecfile.h"

namespace {

constexpr double kEarthRadius = 6366707.0;
constexpr std::int32_t kBorderColor = 11;  // palette grey of the chart files

std::int32_t le32(const unsigned char* p) {
  return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                   std::uint32_t(p[3]) << 24);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tdw-mapvec OUTPUT.vec BORDERS.bin\n");
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "tdw-mapvec: cannot read %s\n", argv[2]);
    return 1;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  const double halfWidth = std::numbers::pi * kEarthRadius;
  const double halfHeight = kEarthRadius * std::log(std::tan(std::numbers::pi / 4 + 85.0511 * std::numbers::pi / 360));
  tdw::cad::VecWriter w(1.0);
  w.setExtents(-halfWidth, -halfHeight, halfWidth, halfHeight);
  w.layer("world");
  w.layer("coast");
  w.layer("territorial_waters");
  w.layer("country_borders");

  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t pos = 0;
  int lines = 0;
  while (pos + 4 <= bytes.size()) {
    const std::int32_t n = le32(p + pos);
    pos += 4;
    if (n < 2 || pos + std::size_t(n) * 8 > bytes.size()) {
      std::fprintf(stderr, "tdw-mapvec: %s: bad record at byte %zu\n", argv[2], pos - 4);
      return 1;
    }
    std::vector<tdw::cad::VecPoint> pts;
    pts.reserve(std::size_t(n));
    for (std::int32_t i = 0; i < n; ++i, pos += 8) pts.push_back({double(le32(p + pos)), double(le32(p + pos + 4))});
    w.polyline(pts, kBorderColor);
    ++lines;
  }
  if (pos != bytes.size()) {
    std::fprintf(stderr, "tdw-mapvec: %s: cut short\n", argv[2]);
    return 1;
  }
  w.layer("polygons");

  std::string error;
  if (!w.save(argv[1], &error)) {
    std::fprintf(stderr, "tdw-mapvec: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::printf("tdw-mapvec: %d border lines\n", lines);
  return 0;
}

// tdw-mapvec: writes the chart file of a vector chart.
//   tdw-mapvec OUTPUT.vec BORDERS.bin
//   tdw-mapvec OUTPUT.vec --extent WEST SOUTH EAST NORTH ITEM...
// The first form writes the world chart "map": the layers the chart loader looks for, in drawing order,
// "world" and "coast" (filled from world.bin and the chart's coast file when it loads),
// "territorial_waters", "country_borders" (the borders of BORDERS.bin, grey; the loader hides the layer)
// and "polygons" (the routeing polygons), over the Mercator world up to 85.0511 degrees.
// The second form writes a regional chart over the given extent (degrees); the items, in drawing order:
//   --layer NAME                  a new layer (its entities follow)
//   --hidden-layer NAME           a new layer the chart does not draw
//   --lines FILE COLOR            the records of FILE as polylines in palette colour COLOR
//   --polygons FILE FILL BORDER   the records of FILE as filled polygons with a border
// FILE holds records of int32 n and n pairs of int32 x, y (chart units, little-endian).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cad/vecfile.h"

namespace {

constexpr double kEarthRadius = 6366707.0;
constexpr std::int32_t kBorderColor = 11;  // palette grey of the chart files

std::int32_t le32(const unsigned char* p) {
  return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                   std::uint32_t(p[3]) << 24);
}

double lonToX(double lon) { return lon * std::numbers::pi / 180 * kEarthRadius; }
double latToY(double lat) { return kEarthRadius * std::log(std::tan(std::numbers::pi / 4 + lat * std::numbers::pi / 360)); }

// The records of a line file, or a message on stderr and false.
bool readRecords(const char* file, std::vector<std::vector<tdw::cad::VecPoint>>& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "tdw-mapvec: cannot read %s\n", file);
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t pos = 0;
  while (pos + 4 <= bytes.size()) {
    const std::int32_t n = le32(p + pos);
    pos += 4;
    if (n < 2 || pos + std::size_t(n) * 8 > bytes.size()) {
      std::fprintf(stderr, "tdw-mapvec: %s: bad record at byte %zu\n", file, pos - 4);
      return false;
    }
    std::vector<tdw::cad::VecPoint> pts;
    pts.reserve(std::size_t(n));
    for (std::int32_t i = 0; i < n; ++i, pos += 8) pts.push_back({double(le32(p + pos)), double(le32(p + pos + 4))});
    out.push_back(std::move(pts));
  }
  if (pos != bytes.size()) {
    std::fprintf(stderr, "tdw-mapvec: %s: cut short\n", file);
    return false;
  }
  return true;
}

bool save(const tdw::cad::VecWriter& w, const char* file) {
  std::string error;
  if (!w.save(file, &error)) {
    std::fprintf(stderr, "tdw-mapvec: %s: %s\n", file, error.c_str());
    return false;
  }
  return true;
}

int worldChart(const char* output, const char* borders) {
  std::vector<std::vector<tdw::cad::VecPoint>> lines;
  if (!readRecords(borders, lines)) return 1;
  const double halfWidth = lonToX(180);
  const double halfHeight = latToY(85.0511);
  tdw::cad::VecWriter w(1.0);
  w.setExtents(-halfWidth, -halfHeight, halfWidth, halfHeight);
  w.layer("world");
  w.layer("coast");
  w.layer("territorial_waters");
  w.layer("country_borders");
  for (const auto& line : lines) w.polyline(line, kBorderColor);
  w.layer("polygons");
  if (!save(w, output)) return 1;
  std::printf("tdw-mapvec: %zu border lines\n", lines.size());
  return 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: tdw-mapvec OUTPUT.vec BORDERS.bin\n"
               "       tdw-mapvec OUTPUT.vec --extent WEST SOUTH EAST NORTH "
               "[--layer NAME | --hidden-layer NAME | --lines FILE COLOR | --polygons FILE FILL BORDER]...\n");
  return 2;
}

int regionalChart(const char* output, int argc, char** argv) {
  // argv[0] is "--extent".
  if (argc < 5) return usage();
  tdw::cad::VecWriter w(1.0);
  w.setExtents(lonToX(std::atof(argv[1])), latToY(std::atof(argv[2])), lonToX(std::atof(argv[3])),
               latToY(std::atof(argv[4])));
  bool haveLayer = false;
  std::size_t entities = 0;
  for (int i = 5; i < argc;) {
    const std::string_view item = argv[i];
    if ((item == "--layer" || item == "--hidden-layer") && i + 1 < argc) {
      w.layer(argv[i + 1], item == "--layer");
      haveLayer = true;
      i += 2;
    } else if (item == "--lines" && i + 2 < argc && haveLayer) {
      std::vector<std::vector<tdw::cad::VecPoint>> lines;
      if (!readRecords(argv[i + 1], lines)) return 1;
      const auto color = static_cast<std::int32_t>(std::atoi(argv[i + 2]));
      for (const auto& line : lines) w.polyline(line, color);
      entities += lines.size();
      i += 3;
    } else if (item == "--polygons" && i + 3 < argc && haveLayer) {
      std::vector<std::vector<tdw::cad::VecPoint>> rings;
      if (!readRecords(argv[i + 1], rings)) return 1;
      const auto fill = static_cast<std::int32_t>(std::atoi(argv[i + 2]));
      const auto border = static_cast<std::int32_t>(std::atoi(argv[i + 3]));
      for (const auto& ring : rings) w.polygon(ring, fill, border);
      entities += rings.size();
      i += 4;
    } else {
      return usage();
    }
  }
  if (!save(w, output)) return 1;
  std::printf("tdw-mapvec: %s: %zu entities\n", output, entities);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) return worldChart(argv[1], argv[2]);
  if (argc >= 7 && std::string_view(argv[2]) == "--extent") return regionalChart(argv[1], argc - 2, argv + 2);
  return usage();
}

// A coarse land mask of the world (cells of 0.1 degree) rasterised from Natural Earth land polygons in
// TopoJSON form, so that simulated vessels stay at sea. Without a mask every cell counts as sea.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tdw {

class LandMask {
 public:
  static constexpr int CellsPerDegree = 10;
  static constexpr int Columns = 360 * CellsPerDegree;
  static constexpr int Rows = 180 * CellsPerDegree;

  // Reads a TopoJSON topology (world-atlas "land-50m.json" or "land-110m.json") and rasterises every
  // polygon of its first object. False (and the mask stays as it was) when the text is not such a file.
  bool loadTopoJson(std::string_view json);
  bool loadFile(const std::filesystem::path& file);

  bool loaded() const { return !bits_.empty(); }
  bool isLand(double lat, double lon) const;
  // Share of land cells, for diagnostics.
  double landFraction() const;

  // The world-atlas file found beside the build (the set-up script installs it), or an empty path.
  static std::filesystem::path defaultFile();

 private:
  std::vector<std::uint8_t> bits_;  // Rows x Columns bits, row 0 at 90 degrees south
};

}  // namespace tdw

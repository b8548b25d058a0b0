// A land mask of the world (cells of one minute of arc) rasterised from Natural Earth land polygons in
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
  static constexpr int CellsPerDegree = 60;
  static constexpr int Columns = 360 * CellsPerDegree;
  static constexpr int Rows = 180 * CellsPerDegree;
  static constexpr int BlockColumns = 360;  // blocks of one degree
  static constexpr int BlockRows = 180;

  // Reads a TopoJSON topology (world-atlas "land-10m.json", "land-50m.json" or "land-110m.json") and
  // rasterises every polygon of its first object. False (and the mask stays as it was) when the text is not
  // such a file.
  bool loadTopoJson(std::string_view json);
  bool loadFile(const std::filesystem::path& file);

  bool loaded() const { return !blocks_.empty(); }
  bool isLand(double lat, double lon) const;
  // True when neither the cell of the point nor any cell within `cells` of it is land: a vessel there is
  // clear of the coast as the chart draws it, not only on the right side of a cell boundary. `cells` is
  // taken up to 29.
  bool clearOfLand(double lat, double lon, int cells = 1) const;
  // Share of land cells, for diagnostics.
  double landFraction() const;

  // The land file the server reads when no option names one: beside the running program first (the data
  // build copies it into the program folder), then in the build's program folder and the build's npm
  // folder. An empty path when there is none.
  static std::filesystem::path defaultFile();

 private:
  bool cell(int row, int column) const;

  // A block of a degree is all sea (0), all land (1) or, along the coasts, a tile (2 + its index) of
  // CellsPerDegree rows of CellsPerDegree bits; block row 0 and tile row 0 lie south.
  std::vector<std::uint32_t> blocks_;
  std::vector<std::uint64_t> tiles_;
};

}  // namespace tdw

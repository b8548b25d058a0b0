// Map tiles of the stand-in server, drawn on request from the chart data the viewer ships: the coast
// polygons of world.dat ("world.bin", coarse, for the low zooms) and map.dat ("map.bin", detailed), in
// Mercator metres. Land, sea and coast lines are drawn with cairo in three styles, so that tile mode
// works without any outside network.
//
// Routes (the paths the viewer's three tile sources use):
//   GET /bright/<z>/<x>/<y>.png                          street-map style, PNG
//   GET /simple/<z>/<x>/<y>.png                          the second street-map style, PNG
//   GET /kh/v=170&src=app&x=<x>&y=<y>&z=<z>&s=<text>     satellite-like imagery, JPEG
//   GET /bright//update.txt, /simple//update.txt         the sources' update time: decimal Unix seconds
// A tile outside the tiling (or a zoom above 22) is 404.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace tdw {

enum class TileStyle { Bright, Simple, Satellite };

// The coast polygons and the drawing of tiles from them. After load() it is only read, so one object
// serves every request thread.
class CoastTiles {
 public:
  // Reads world.dat and map.dat of the folder; a missing or unreadable container leaves its polygons
  // out (tiles are then drawn from the other one, or as open sea). True when any polygon was read.
  bool load(const std::filesystem::path& chartFolder);
  // Adds the polygons of one coast file (records of int32 n, then n int32 x, y pairs); detailed ones serve
  // the higher zooms.
  void addCoastFile(const std::string& bytes, bool detailed);
  std::size_t polygonCount() const { return coarse_.size() + detailed_.size(); }

  // 256 x 256 pixels (0xAARRGGBB, opaque) of tile (z, x, y) in a style; false outside the tiling.
  bool drawPixels(TileStyle style, int z, int x, int y, std::vector<std::uint32_t>& pixels) const;
  // The tile as it is served: PNG for the two map styles, JPEG for satellite imagery; empty outside the tiling.
  std::string encode(TileStyle style, int z, int x, int y) const;

  struct Ring {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    std::vector<double> xy;           // x0, y0, x1, y1, ...
    std::vector<bool> coastEdge;      // edge k (vertex k to k + 1, the last one closing): a real coast
  };

 private:
  std::vector<Ring> coarse_;
  std::vector<Ring> detailed_;
};

struct TileRoutesOptions {
  std::filesystem::path chartFolder;  // world.dat and map.dat; empty = the build's program folder
  std::uint32_t updateTime = 0;       // served by update.txt; 0 = the later file time of the two containers
  std::size_t cacheTiles = 1024;      // encoded tiles kept in memory
};

// The folder of the world.dat that FindServerDataFile finds; empty when there is none.
std::filesystem::path DefaultChartFolder();

void registerTileRoutes(httplib::Server& server, TileRoutesOptions options);

}  // namespace tdw

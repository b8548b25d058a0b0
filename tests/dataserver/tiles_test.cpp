// The stand-in server's map tiles: drawn from coast polygons, in three styles, at the viewer's paths.
#include "dataserver/tiles.h"

#include "dataserver/dataserver.h"
#include "platform/imagecodec.h"
#include "support/standinserver.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cmath>
#include <cstring>
#include <array>
#include <set>

namespace {

using tdw::CoastTiles;
using tdw::TileStyle;

constexpr double kHalfWorld = 6366707.0 * M_PI;

// A coast file of rectangles in Mercator metres, each given by its corners, counter-clockwise.
std::string coastFile(const std::vector<std::array<std::int32_t, 8>>& quads) {
  std::string out;
  auto put = [&](std::int32_t v) {
    char b[4];
    std::memcpy(b, &v, 4);
    out.append(b, 4);
  };
  for (const auto& q : quads) {
    put(4);
    for (const std::int32_t v : q) put(v);
  }
  return out;
}

std::uint32_t pixel(const std::vector<std::uint32_t>& p, int x, int y) { return p[static_cast<std::size_t>(y) * 256 + x]; }

TEST(StandInTiles, LandSeaAndCoastLinesButNoLinesAlongCuts) {
  // Zoom 2, tile (2, 1): x and y both from 0 to q, a quarter of the world's width.
  const double q = kHalfWorld / 2;
  const auto m = [&](double f) { return static_cast<std::int32_t>(f * q); };
  // Two land squares side by side, cut apart along x = q / 2: that edge is no coast.
  CoastTiles tiles;
  tiles.addCoastFile(coastFile({{m(0.25), m(0.25), m(0.5), m(0.25), m(0.5), m(0.75), m(0.25), m(0.75)},
                                {m(0.5), m(0.25), m(0.75), m(0.25), m(0.75), m(0.75), m(0.5), m(0.75)}}),
                     false);
  ASSERT_EQ(tiles.polygonCount(), 2u);
  std::vector<std::uint32_t> px;
  ASSERT_TRUE(tiles.drawPixels(TileStyle::Bright, 2, 2, 1, px));
  // Pixels: x = f * 256, y = (1 - f) * 256 within the tile; land covers x 64..192, y 64..192.
  EXPECT_EQ(pixel(px, 10, 10), 0xFFAAD3DFu);   // sea
  EXPECT_EQ(pixel(px, 100, 100), 0xFFF2EFE9u); // land
  EXPECT_EQ(pixel(px, 128, 100), 0xFFF2EFE9u); // on the cut: still land
  EXPECT_NE(pixel(px, 64, 100), 0xFFF2EFE9u);  // on the outer edge: the coast line
  EXPECT_NE(pixel(px, 64, 100), 0xFFAAD3DFu);

  std::vector<std::uint32_t> simple, sat;
  ASSERT_TRUE(tiles.drawPixels(TileStyle::Simple, 2, 2, 1, simple));
  ASSERT_TRUE(tiles.drawPixels(TileStyle::Satellite, 2, 2, 1, sat));
  EXPECT_NE(pixel(simple, 10, 10), pixel(px, 10, 10));
  EXPECT_NE(pixel(simple, 100, 100), pixel(px, 100, 100));
  // Imagery is dark and grainy.
  std::set<std::uint32_t> seaGrain;
  for (int x = 0; x < 40; ++x) seaGrain.insert(pixel(sat, x, 10));
  EXPECT_GT(seaGrain.size(), 3u);
  EXPECT_LT((pixel(sat, 100, 100) >> 8) & 0xFF, 0x80u);

  // Zoomed far in, the coordinates of the big polygons leave no trace outside the land.
  ASSERT_TRUE(tiles.drawPixels(TileStyle::Bright, 18, 100000, 90000, px));
  EXPECT_FALSE(tiles.drawPixels(TileStyle::Bright, 2, 4, 0, px));
  EXPECT_FALSE(tiles.drawPixels(TileStyle::Bright, 23, 0, 0, px));
}

TEST(StandInTiles, ShippedChartDataGivesLandWhereLandIs) {
  CoastTiles tiles;
  ASSERT_TRUE(tiles.load(TDW_PROGRAM_DIR)) << "world.dat / map.dat in " << TDW_PROGRAM_DIR;
  const struct {
    const char* where;
    int z, x, y, px, py;
    bool land;
  } cases[] = {
      // zoom 4 from the coarse data, zoom 8 from the detailed
      {"Sahara", 4, 8, 6, 128, 200, true},
      {"mid Pacific", 4, 0, 7, 128, 128, false},
      {"Paris", 8, 129, 88, 168, 22, true},
      {"Bay of Biscay", 8, 125, 91, 128, 128, false},
  };
  for (const auto& c : cases) {
    std::vector<std::uint32_t> px;
    ASSERT_TRUE(tiles.drawPixels(TileStyle::Bright, c.z, c.x, c.y, px)) << c.where;
    EXPECT_EQ(pixel(px, c.px, c.py) == 0xFFF2EFE9u, c.land) << c.where << std::hex << " " << pixel(px, c.px, c.py);
  }
}

TEST(StandInTiles, RoutesServeTheViewersPaths) {
  tdw::DataServer server(tdw::test::standInOptions(10));
  ASSERT_TRUE(server.start()) << server.errorText();
  httplib::Client client("127.0.0.1", server.httpPort());
  client.set_url_encode(false);
  client.set_read_timeout(60, 0);  // the first tile loads the chart data: slow in a busy sanitizer build

  const struct {
    std::string path;
    int status;
    bool jpeg;
  } cases[] = {
      {"/bright/2/1/1.png", 200, false},
      {"/simple/2/1/1.png", 200, false},
      {"/kh/v=170&src=app&x=1&y=1&z=2&s=Galil", 200, true},
      {"/bright/2/4/0.png", 404, false},
      {"/bright/30/0/0.png", 404, false},
      {"/kh/v=170&src=app&x=1&y=1&s=G", 404, true},
  };
  std::string bright, simple;
  for (const auto& c : cases) {
    auto res = client.Get(c.path);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.path;
    if (c.status != 200) continue;
    EXPECT_EQ(res->get_header_value("Content-Type"), c.jpeg ? "image/jpeg" : "image/png") << c.path;
    tdw::Picture p;
    ASSERT_TRUE(c.jpeg ? tdw::decodeJpeg(res->body, p) : tdw::decodePng(res->body, p)) << c.path;
    EXPECT_EQ(p.width, 256);
    EXPECT_EQ(p.height, 256);
    if (c.path.rfind("/bright", 0) == 0) bright = res->body;
    if (c.path.rfind("/simple", 0) == 0) simple = res->body;
  }
  EXPECT_NE(bright, simple);

  for (const char* path : {"/bright//update.txt", "/simple//update.txt", "/bright/update.txt"}) {
    auto res = client.Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 200) << path;
    const long long v = std::stoll(res->body);
    EXPECT_GT(v, 1600000000) << path;  // the file time of the shipped chart data
  }
}

}  // namespace

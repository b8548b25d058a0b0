/*
 * Renders land-and-water map tiles from chart polygon files and serves them over HTTP.
 * addCoastFile reads rings of 32-bit Mercator points into a coarse set (world.bin) or a detailed
 * set (map.bin), and marks each edge as drawn coast or not. drawPixels chooses a set by zoom,
 * culls rings by their bounds, projects them into a 256-pixel tile and draws with cairo in a fixed
 * order: shallow band, land fill, coast line, then grain. registerTileRoutes shares one
 * TileService among its handlers; it loads the charts on the first tile request, caches encoded
 * tiles up to a count, and reports the charts' file time on update.txt.
 */
#include "dataserver/tiles.h"

#include "core/tgzcontainer.h"
#include "dataserver/serverfolders.h"
#include "platform/clip.h"
#include "platform/imagecodec.h"

#include <cairo.h>
#include <httplib.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_set>

namespace tdw {

namespace {

constexpr double kEarthRadius = 6366707.0;  // of the chart data's Mercator metres
// The x of longitude 180 degrees, so the world spans -kHalfWorld..kHalfWorld in both x and y.
constexpr double kHalfWorld = kEarthRadius * M_PI;
constexpr int kTile = 256;
constexpr int kMaxZoom = 22;
// Zooms 0 to 5 draw the coarse rings whenever any are loaded.
constexpr int kCoarseUpToZoom = 5;

struct Rgb {
  double r, g, b;
};
constexpr Rgb rgb(std::uint32_t v) {
  // Converts 0xRRGGBB to 0..1 components; for example, 0xAAD3DF gives r = 170/255.
  return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0};
}

struct Style {
  Rgb sea, land, coast;
  double coastWidth;  // 0: no coast line
  Rgb shallow;        // a wide band under the land along the coast
  double shallowWidth;
  double shallowAlpha;
  int noise;  // +- brightness of the grain
};

Style styleOf(TileStyle s) {
  switch (s) {
    case TileStyle::Bright:
      return {rgb(0xAAD3DF), rgb(0xF2EFE9), rgb(0x7FA8B8), 1.0, rgb(0), 0, 0, 0};
    case TileStyle::Simple:
      return {rgb(0xD5E5EE), rgb(0xFBFBF6), rgb(0x98A7B2), 0.8, rgb(0), 0, 0, 0};
    case TileStyle::Satellite:
      // Only Satellite has a shallow band and grain, and it has no coast line.
      return {rgb(0x0E2336), rgb(0x3C4A2E), rgb(0), 0, rgb(0x2A5C66), 5.0, 0.55, 7};
  }
  // Reached only for a value outside the enum's cases.
  return styleOf(TileStyle::Bright);
}

std::int32_t le32(const unsigned char* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                   (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}

struct EdgeKey {
  std::uint64_t a, b;
  bool operator==(const EdgeKey& o) const { return a == o.a && b == o.b; }
};
struct EdgeHash {
  std::size_t operator()(const EdgeKey& k) const { return std::hash<std::uint64_t>()(k.a * 0x9E3779B97F4A7C15ull ^ k.b); }
};
std::uint64_t packPoint(std::int32_t x, std::int32_t y) {
  // x fills the high 32 bits and y the low 32, so one integer identifies a point. An EdgeKey is
  // the ordered pair of its two ends.
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) | static_cast<std::uint32_t>(y);
}

// Where a tile lies: pixels = (metres + offset) * scale, y turned over.
struct TileFrame {
  double scale;   // pixels a metre
  double left;    // metres of the tile's left edge
  double top;     // metres of its top edge
  double px(double x) const { return (x - left) * scale; }
  double py(double y) const { return (top - y) * scale; }
};

TileFrame frameOf(int z, int x, int y) {
  // The world's width maps to 256·2^z pixels. At z = 0 the single tile has left = -kHalfWorld and
  // top = kHalfWorld; each step in x moves the left edge 256/scale metres east, and each step in y
  // moves the top edge that far south.
  const double scale = std::ldexp(kTile, z) / (2 * kHalfWorld);
  return {scale, x * kTile / scale - kHalfWorld, kHalfWorld - y * kTile / scale};
}

// Sutherland-Hodgman against one side of the clip square; coordinates in pixels.
template <class Inside, class Cross>
void clipSide(const std::vector<double>& in, std::vector<double>& out, Inside inside, Cross cross) {
  out.clear();
  const std::size_t n = in.size() / 2;
  if (n == 0) return;
  // The last vertex starts as the previous one, so the closing edge is clipped too.
  double px = in[2 * n - 2], py = in[2 * n - 1];
  bool pin = inside(px, py);
  for (std::size_t i = 0; i < n; ++i) {
    const double cx = in[2 * i], cy = in[2 * i + 1];
    const bool cin = inside(cx, cy);
    // One end is inside and the other outside, so the two ends differ along the clip axis and the
    // division in cross is never by zero.
    if (cin != pin) {
      double ix, iy;
      cross(px, py, cx, cy, ix, iy);
      out.push_back(ix);
      out.push_back(iy);
    }
    if (cin) {
      out.push_back(cx);
      out.push_back(cy);
    }
    px = cx;
    py = cy;
    pin = cin;
  }
}

// Clips a polygon (pixel coordinates) to [lo, hi] in both directions. The cut polygon may run along the
// square's sides, which fills the same area.
void clipPolygon(std::vector<double>& poly, double lo, double hi, std::vector<double>& scratch) {
  auto crossX = [](double edge) {
    return [edge](double ax, double ay, double bx, double by, double& ix, double& iy) {
      const double t = (edge - ax) / (bx - ax);
      ix = edge;
      iy = ay + t * (by - ay);
    };
  };
  auto crossY = [](double edge) {
    return [edge](double ax, double ay, double bx, double by, double& ix, double& iy) {
      const double t = (edge - ay) / (by - ay);
      ix = ax + t * (bx - ax);
      iy = edge;
    };
  };
  // The four passes alternate between poly and scratch, so the result ends up back in poly.
  clipSide(poly, scratch, [lo](double x, double) { return x >= lo; }, crossX(lo));
  clipSide(scratch, poly, [hi](double x, double) { return x <= hi; }, crossX(hi));
  clipSide(poly, scratch, [lo](double, double y) { return y >= lo; }, crossY(lo));
  clipSide(scratch, poly, [hi](double, double y) { return y <= hi; }, crossY(hi));
}

std::uint32_t hash3(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  // Gives the same value for the same three inputs, so each tile's grain is repeatable.
  std::uint32_t h = a * 0x8DA6B343u ^ b * 0xD8163841u ^ c * 0xCB1AB31Fu;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  h ^= h >> 15;
  return h;
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  // Always reports success, so the only failures come from cairo itself.
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// ---- data -------------------------------------------------------------------------------------------------

void CoastTiles::addCoastFile(const std::string& bytes, bool detailed) {
  std::vector<Ring>& rings = detailed ? detailed_ : coarse_;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t at = 0;
  std::vector<std::vector<std::int32_t>> raw;
  // Each ring is an int32 point count n, then n int32 x,y pairs. Reading stops at the first count
  // outside 3..20000 or one the remaining bytes cannot hold; rings read before it are kept.
  while (at + 4 <= size) {
    const std::int32_t n = le32(p + at);
    at += 4;
    // Dividing the remaining size by 8 avoids overflowing when n is multiplied.
    if (n < 3 || n > 20000 || (size - at) / 8 < static_cast<std::size_t>(n)) break;
    std::vector<std::int32_t> pts(static_cast<std::size_t>(n) * 2);
    for (std::int32_t i = 0; i < 2 * n; ++i) pts[i] = le32(p + at + 4 * static_cast<std::size_t>(i));
    at += 8 * static_cast<std::size_t>(n);
    raw.push_back(std::move(pts));
  }
  // Cuts made when the data was prepared (at the date line, through long rings, at the projection's
  // edge) are edges of two polygons in opposite directions, or lie on the world's edge: they are filled
  // but get no coast line.
  std::unordered_set<EdgeKey, EdgeHash> edges;
  // Every directed edge of every ring is collected first, so the second pass can look for each
  // edge's reverse in any ring.
  for (const auto& pts : raw) {
    const std::size_t n = pts.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t j = (i + 1) % n;
      edges.insert({packPoint(pts[2 * i], pts[2 * i + 1]), packPoint(pts[2 * j], pts[2 * j + 1])});
    }
  }
  // Points within 2 metres of the world's edge count as lying on it.
  const double edge = kHalfWorld - 2;
  for (const auto& pts : raw) {
    Ring r;
    const std::size_t n = pts.size() / 2;
    r.xy.resize(pts.size());
    r.coastEdge.resize(n);
    r.minX = r.minY = 1e300;
    r.maxX = r.maxY = -1e300;
    for (std::size_t i = 0; i < n; ++i) {
      const double x = pts[2 * i], y = pts[2 * i + 1];
      r.xy[2 * i] = x;
      r.xy[2 * i + 1] = y;
      r.minX = std::min(r.minX, x);
      r.maxX = std::max(r.maxX, x);
      r.minY = std::min(r.minY, y);
      r.maxY = std::max(r.maxY, y);
      const std::size_t j = (i + 1) % n;
      const double x2 = pts[2 * j], y2 = pts[2 * j + 1];
      const bool reversed = edges.count({packPoint(pts[2 * j], pts[2 * j + 1]), packPoint(pts[2 * i], pts[2 * i + 1])});
      // Both ends lie at or beyond the edge on the same side, for example both at x >= edge.
      const bool onEdge = (std::fabs(x) >= edge && std::fabs(x2) >= edge && (x > 0) == (x2 > 0)) ||
                          (std::fabs(y) >= edge && std::fabs(y2) >= edge && (y > 0) == (y2 > 0));
      r.coastEdge[i] = !reversed && !onEdge;
    }
    rings.push_back(std::move(r));
  }
}

bool CoastTiles::load(const std::filesystem::path& chartFolder) {
  const struct {
    const char* container;
    const char* member;
    bool detailed;
  } sources[] = {{"world.dat", "world.bin", false}, {"map.dat", "map.bin", true}};
  for (const auto& s : sources) {
    try {
      // Each container is tried separately; one that throws is skipped and the other is still
      // read.
      TTGZContainer container(chartFolder / s.container, true);
      auto [buffer, size] = container.ReadFileToBuffer(QString::fromLatin1(s.member));
      if (buffer && size > 0)
        addCoastFile(std::string(reinterpret_cast<const char*>(buffer.get()), static_cast<std::size_t>(size)),
                     s.detailed);
    } catch (const std::exception&) {
      // left out: the other container, or open sea
    }
  }
  // True when either container gave at least one ring.
  return polygonCount() > 0;
}

// ---- drawing ------------------------------------------------------------------------------------------------

bool CoastTiles::drawPixels(TileStyle styleKind, int z, int x, int y, std::vector<std::uint32_t>& pixels) const {
  if (z < 0 || z > kMaxZoom) return false;
  const std::int64_t n = std::int64_t(1) << z;
  // Valid tiles at zoom z have x and y in 0..2^z-1; anything else draws nothing, and the caller
  // returns a 404.
  if (x < 0 || y < 0 || x >= n || y >= n) return false;
  const Style style = styleOf(styleKind);
  const std::vector<Ring>& rings =
      (z <= kCoarseUpToZoom && !coarse_.empty()) || detailed_.empty() ? coarse_ : detailed_;

  pixels.assign(static_cast<std::size_t>(kTile) * kTile, 0);
  // cairo draws straight into pixels, one 32-bit word per pixel with a row stride of 1024 bytes.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                                 CAIRO_FORMAT_RGB24, kTile, kTile, kTile * 4);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, style.sea.r, style.sea.g, style.sea.b);
  cairo_paint(cr);

  const TileFrame f = frameOf(z, x, y);
  // Edges are clipped to 8 pixels beyond the tile, so the clipped ends of a stroke fall outside
  // the visible square.
  const double margin = 8;  // pixels: wide enough for every line that reaches in from outside
  const double lo = -margin, hi = kTile + margin;
  const double minX = f.left - margin / f.scale, maxX = f.left + (kTile + margin) / f.scale;
  // y grows northward in metres, so the top of the box is the tile's top plus the margin.
  const double maxY = f.top + margin / f.scale, minY = f.top - (kTile + margin) / f.scale;

  std::vector<const Ring*> visible;
  for (const auto& r : rings)
    if (r.maxX >= minX && r.minX <= maxX && r.maxY >= minY && r.minY <= maxY) visible.push_back(&r);

  // All coast edges are added to one path and stroked once. Each segment is first clipped to the
  // margin square, and segments entirely outside are skipped.
  auto strokeCoast = [&](double width, const Rgb& colour, double alpha) {
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, alpha);
    for (const Ring* r : visible) {
      const std::size_t count = r->coastEdge.size();
      for (std::size_t i = 0; i < count; ++i) {
        if (!r->coastEdge[i]) continue;
        const std::size_t j = (i + 1) % count;
        double x0 = f.px(r->xy[2 * i]), y0 = f.py(r->xy[2 * i + 1]);
        double x1 = f.px(r->xy[2 * j]), y1 = f.py(r->xy[2 * j + 1]);
        if (!tdw::clipSegment(x0, y0, x1, y1, lo, lo, hi, hi)) continue;
        cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, x1, y1);
      }
    }
    cairo_stroke(cr);
  };

  // The band is drawn before the land, so the land covers its inland half and only the seaward
  // side shows.
  if (style.shallowWidth > 0) strokeCoast(style.shallowWidth, style.shallow, style.shallowAlpha);

  std::vector<double> poly, scratch;
  // All rings are filled as one path with the non-zero winding rule.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_set_source_rgb(cr, style.land.r, style.land.g, style.land.b);
  for (const Ring* r : visible) {
    poly.resize(r->xy.size());
    for (std::size_t i = 0; i < r->xy.size(); i += 2) {
      poly[i] = f.px(r->xy[i]);
      poly[i + 1] = f.py(r->xy[i + 1]);
    }
    clipPolygon(poly, lo, hi, scratch);
    // A ring clipped to fewer than three points fills nothing.
    if (poly.size() < 6) continue;
    cairo_move_to(cr, poly[0], poly[1]);
    for (std::size_t i = 2; i < poly.size(); i += 2) cairo_line_to(cr, poly[i], poly[i + 1]);
    cairo_close_path(cr);
  }
  cairo_fill(cr);

  // The coast line is drawn over the land fill.
  if (style.coastWidth > 0) strokeCoast(style.coastWidth, style.coast, 1.0);

  cairo_destroy(cr);
  // The surface is flushed before its pixels are read and changed directly.
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);

  if (style.noise > 0) {
    // Grain in two sizes, fixed to the ground, so that imagery does not look flat.
    for (int j = 0; j < kTile; ++j) {
      for (int i = 0; i < kTile; ++i) {
        // gx and gy are pixel coordinates across the whole zoom level, so the grain runs on across
        // tile borders. The coarse grain is constant over 8×8-pixel blocks.
        const auto gx = static_cast<std::uint32_t>(x * kTile + i), gy = static_cast<std::uint32_t>(y * kTile + j);
        const int coarse = static_cast<int>(hash3(static_cast<std::uint32_t>(z), gx >> 3, gy >> 3) % 2001) - 1000;
        const int fine = static_cast<int>(hash3(static_cast<std::uint32_t>(z) + 77, gx, gy) % 2001) - 1000;
        // Both values lie in -1000..1000, so with noise 7 delta stays within ±7; for example,
        // coarse 500 and fine -250 give (3000 - 1000)·7/10000 = 1.
        const int delta = (coarse * 6 + fine * 4) * style.noise / 10000;
        std::uint32_t& px = pixels[static_cast<std::size_t>(j) * kTile + i];
        auto ch = [&](int shift) {
          const int v = std::clamp(static_cast<int>((px >> shift) & 0xFF) + delta, 0, 255);
          return static_cast<std::uint32_t>(v) << shift;
        };
        // Each channel is shifted and clamped to 0..255 on its own, and alpha is set opaque.
        px = 0xFF000000u | ch(16) | ch(8) | ch(0);
      }
    }
  } else {
    // Sets every pixel's alpha byte, which RGB24 drawing does not set.
    for (auto& px : pixels) px |= 0xFF000000u;
  }
  return true;
}

std::string CoastTiles::encode(TileStyle style, int z, int x, int y) const {
  std::vector<std::uint32_t> pixels;
  if (!drawPixels(style, z, x, y, pixels)) return {};
  // Satellite tiles are JPEG at quality 80. Other styles are PNG, and a failed PNG write returns
  // an empty string, which the route answers with a 404.
  if (style == TileStyle::Satellite) return encodeJpeg(pixels.data(), kTile, kTile, kTile * 4, 80);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                                 CAIRO_FORMAT_RGB24, kTile, kTile, kTile * 4);
  std::string png;
  if (cairo_surface_write_to_png_stream(surface, appendBytes, &png) != CAIRO_STATUS_SUCCESS) png.clear();
  cairo_surface_destroy(surface);
  return png;
}

// ---- routes -------------------------------------------------------------------------------------------------

std::filesystem::path DefaultChartFolder() {
  // Beside the running program first, so that a moved or copied program folder serves its own charts.
  const auto world = FindServerDataFile({"world.dat"});
  // Returns an empty path when no world.dat is found, and the charts are then left unloaded.
  return world.empty() ? std::filesystem::path() : world.parent_path();
}

namespace {

struct TileService {
  TileRoutesOptions options;
  std::once_flag loaded;
  // call_once makes the loading finish before any thread reads the tiles.
  CoastTiles tiles;  // written once under `loaded`, then only read
  std::uint32_t updateTime = 0;

  // Encoded tiles by source and number, oldest dropped first. The request threads share it.
  std::mutex cacheMutex;
  std::map<std::string, std::string> cache;
  std::deque<std::string> order;

  void load() {
    std::call_once(loaded, [this] {
      const auto folder = options.chartFolder.empty() ? DefaultChartFolder() : options.chartFolder;
      if (!folder.empty()) tiles.load(folder);
    });
  }

  std::string tile(TileStyle style, int z, int x, int y) {
    load();
    // A key names the style, zoom, x and y, so each tile is cached once per style.
    const std::string key = std::to_string(static_cast<int>(style)) + "/" + std::to_string(z) + "/" +
                            std::to_string(x) + "/" + std::to_string(y);
    {
      std::lock_guard lock(cacheMutex);
      // The lock is released while encoding, so two requests for one uncached tile may both encode
      // it. emplace keeps the first copy, and only a new key joins the order list, so order and
      // cache hold the same keys.
      if (const auto it = cache.find(key); it != cache.end()) return it->second;
    }
    std::string bytes = tiles.encode(style, z, x, y);
    // A cacheTiles of 0 turns caching off. Empty results are never cached.
    if (bytes.empty() || options.cacheTiles == 0) return bytes;
    std::lock_guard lock(cacheMutex);
    if (cache.emplace(key, bytes).second) {
      order.push_back(key);
      while (order.size() > options.cacheTiles) {
        cache.erase(order.front());
        order.pop_front();
      }
    }
    return bytes;
  }
};

std::uint32_t fileTime(const std::filesystem::path& file) {
  struct stat st {};
  // Returns 0 when stat fails or the time is not positive, so a missing file never wins the max
  // below.
  if (::stat(file.c_str(), &st) != 0 || st.st_mtim.tv_sec <= 0) return 0;
  return static_cast<std::uint32_t>(st.st_mtim.tv_sec);
}

bool number(const std::string& text, int& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The whole text must parse as one int. A sign is accepted, so "-1" reaches drawPixels, which
  // rejects it.
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

void serve(TileService& service, httplib::Response& res, TileStyle style, const std::string& zs, const std::string& xs,
           const std::string& ys) {
  int z = 0, x = 0, y = 0;
  if (!number(zs, z) || !number(xs, x) || !number(ys, y)) {
    res.status = 404;
    return;
  }
  std::string bytes = service.tile(style, z, x, y);
  if (bytes.empty()) {
    res.status = 404;
    return;
  }
  res.set_content(std::move(bytes), style == TileStyle::Satellite ? "image/jpeg" : "image/png");
}

}  // namespace

void registerTileRoutes(httplib::Server& server, TileRoutesOptions options) {
  auto service = std::make_shared<TileService>();
  service->options = std::move(options);
  // A nonzero updateTime from the options is used as given. Otherwise it is the later modification
  // time of world.dat and map.dat, or 0 when neither can be read.
  service->updateTime = service->options.updateTime;
  if (service->updateTime == 0) {
    const auto folder = service->options.chartFolder.empty() ? DefaultChartFolder() : service->options.chartFolder;
    if (!folder.empty())
      service->updateTime = std::max(fileTime(folder / "world.dat"), fileTime(folder / "map.dat"));
  }

  // "/+" accepts one or more slashes between the style and update.txt.
  server.Get(R"(/(bright|simple)/+update\.txt)", [service](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::to_string(service->updateTime) + "\n", "text/plain");
  });
  server.Get(R"(/(bright|simple)/(\d+)/(\d+)/(\d+)\.png)", [service](const httplib::Request& req, httplib::Response& res) {
    // Any match other than "simple" means the bright style.
    const TileStyle style = req.matches[1] == "simple" ? TileStyle::Simple : TileStyle::Bright;
    serve(*service, res, style, req.matches[2], req.matches[3], req.matches[4]);
  });
  // The satellite path carries its numbers as key=value pairs joined by "&" (no query part).
  server.Get(R"(/kh/(.*))", [service](const httplib::Request& req, httplib::Response& res) {
    const std::string rest = req.matches[1];
    std::map<std::string, std::string> values;
    std::size_t at = 0;
    // The loop runs once past the last "&", so the final pair is read. A piece without "=" is
    // ignored, and a repeated key keeps its last value. A missing z, x or y reads as an empty
    // string, which serve answers with a 404.
    while (at <= rest.size()) {
      const auto amp = std::min(rest.find('&', at), rest.size());
      const std::string pair = rest.substr(at, amp - at);
      const auto eq = pair.find('=');
      if (eq != std::string::npos) values[pair.substr(0, eq)] = pair.substr(eq + 1);
      at = amp + 1;
    }
    serve(*service, res, TileStyle::Satellite, values["z"], values["x"], values["y"]);
  });
}

}  // namespace tdw

// Information-script kind 4: the map of a notification zone, 640 x 480 pixels as the port image window
// shows it: the chart around the zone (street-map style, or satellite-like imagery when asked), the zone's
// outline, its name and a scale bar, as a PNG picture.
//
// The chart comes from the same coast polygons as the server's map tiles (dataserver/tiles.h), at the
// zoom that frames the zone; without chart data the fleet's land mask stands in.
#include <cairo.h>

#include <cmath>
#include <mutex>

#include "dataserver/dataserver.h"
#include "dataserver/infocontext.h"
#include "dataserver/tiles.h"

namespace tdw {
namespace {

using namespace info;

// Chart tiles are 256 pixels square.
constexpr int Width = 640, Height = 480, TileSize = 256;
constexpr double Pi = 3.14159265358979323846;

// The world is 256 · 2^z pixels wide. Example: lon 0 at z 0 gives x 128.
double worldX(double lon, int z) { return (lon + 180) / 360 * TileSize * std::ldexp(1.0, z); }
// Mercator y runs from 0 at the top to the world height at the bottom; the equator maps to half of
// it.
double worldY(double lat, int z) {
  const double s = std::sin(lat * Pi / 180);
  return (0.5 - std::log((1 + s) / (1 - s)) / (4 * Pi)) * TileSize * std::ldexp(1.0, z);
}
// The inverse of worldY.
double latOfWorldY(double y, int z) {
  const double n = Pi - 2 * Pi * y / (TileSize * std::ldexp(1.0, z));
  return 180 / Pi * std::atan(std::sinh(n));
}

// Shared by every request through the handler's shared_ptr. loaded stays false when no charts
// could be read, and then the land mask is used.
struct Charts {
  std::once_flag once;
  CoastTiles tiles;
  bool loaded = false;
};

// Appends each chunk cairo writes to the std::string in closure, always reporting success.
cairo_status_t appendPng(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

std::string drawZone(const Zone& zone, bool satellite, Charts& charts, DataServer& server) {
  // The zoom at which the zone's diameter takes about two fifths of the picture's height.
  const double metresPerPixel = 2 * zone.radiusKm * 1000 / (Height * 0.4);
  const double atEquator = 156543.03 * std::cos(zone.lat * Pi / 180);
  // Example: radius 5 km at the equator needs 52.08 m/px; 156543 / 52.08 ≈ 3006, log2 ≈ 11.55, so
  // z is 11. The floor picks the wider zoom, and the result is clamped to 2..16.
  const int z = std::clamp(static_cast<int>(std::floor(std::log2(atEquator / metresPerPixel))), 2, 16);
  const double cx = worldX(zone.lon, z), cy = worldY(zone.lat, z);
  // The picture's top-left in world pixels, floored so tile pixels land on whole pixels.
  const double x0 = std::floor(cx - Width / 2.0), y0 = std::floor(cy - Height / 2.0);
  const long tilesAcross = 1L << z;

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Width, Height);
  auto* data = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface));
  // Stride counted in 32-bit pixels, not bytes.
  const int stride = cairo_image_surface_get_stride(surface) / 4;
  const std::uint32_t sea = satellite ? 0xFF0B2A45u : 0xFFAAD3DFu;
  if (charts.loaded) {
    std::vector<std::uint32_t> tile;
    // Visits every tile overlapping the picture. tx may leave the world near the antimeridian and
    // is wrapped; ty is not, and tiles outside 0..2^z − 1 become sea.
    for (long ty = static_cast<long>(std::floor(y0 / TileSize)); ty * TileSize < y0 + Height; ++ty)
      for (long tx = static_cast<long>(std::floor(x0 / TileSize)); tx * TileSize < x0 + Width; ++tx) {
        // Example: z 2, tx −1 gives ((−1 % 4) + 4) % 4 = 3.
        const long wrapped = ((tx % tilesAcross) + tilesAcross) % tilesAcross;
        // When drawPixels fails, the whole tile is painted sea. The buffer is read row by row, 256
        // pixels per row.
        const bool inside = ty >= 0 && ty < tilesAcross &&
                            charts.tiles.drawPixels(satellite ? TileStyle::Satellite : TileStyle::Bright, z,
                                                    static_cast<int>(wrapped), static_cast<int>(ty), tile);
        for (int py = 0; py < TileSize; ++py) {
          const long y = ty * TileSize + py - static_cast<long>(y0);
          if (y < 0 || y >= Height) continue;
          for (int px = 0; px < TileSize; ++px) {
            const long x = tx * TileSize + px - static_cast<long>(x0);
            if (x < 0 || x >= Width) continue;
            data[y * stride + x] = inside ? tile[static_cast<std::size_t>(py) * TileSize + px] : sea;
          }
        }
      }
  } else {
    const std::uint32_t land = satellite ? 0xFF4A5A32u : 0xFFF2EFE9u;
    // Samples each of the 640 × 480 pixel centres through the inverse projection against
    // sim.atSea.
    server.withSimulation([&](Simulation& sim) {
      for (int y = 0; y < Height; ++y) {
        const double lat = latOfWorldY(y0 + y + 0.5, z);
        for (int x = 0; x < Width; ++x) {
          const double lon = NormalizeLon((x0 + x + 0.5) / (TileSize * std::ldexp(1.0, z)) * 360 - 180);
          data[y * stride + x] = sim.atSea(lat, lon) ? sea : land;
        }
      }
    });
  }
  // Cairo must be told about direct pixel writes before it draws on the surface.
  cairo_surface_mark_dirty(surface);

  cairo_t* cr = cairo_create(surface);
  // The zone: an outline about its radius, the same for every request.
  Rng r(Mix(0x20AE, static_cast<std::uint64_t>(zone.id)));
  // Pixels per kilometre at zoom z, from the ground size of a pixel at zoom 0 divided by 2^z.
  const double pixelsPerKm = 1000 / (atEquator / std::ldexp(1.0, z));
  const int corners = 9 + static_cast<int>(r.below(5));
  for (int k = 0; k < corners; ++k) {
    const double a = 2 * Pi * (k + r.uniform(-0.2, 0.2)) / corners;
    // Corners sit at 0.8 to 1.05 of the zone radius, with angles jittered by up to a fifth of a
    // step.
    const double rad = zone.radiusKm * r.uniform(0.8, 1.05) * pixelsPerKm;
    const double px = cx - x0 + rad * std::cos(a), py = cy - y0 - rad * std::sin(a);
    if (k == 0) cairo_move_to(cr, px, py);
    else cairo_line_to(cr, px, py);
  }
  cairo_close_path(cr);
  if (satellite) cairo_set_source_rgba(cr, 1, 0.85, 0.1, 0.22);
  else cairo_set_source_rgba(cr, 0.85, 0.1, 0.1, 0.18);
  // A translucent fill, then an opaque stroke of the same path, then a dot of radius 4 at the
  // centre in the stroke colour.
  cairo_fill_preserve(cr);
  if (satellite) cairo_set_source_rgb(cr, 1, 0.85, 0.1);
  else cairo_set_source_rgb(cr, 0.8, 0.05, 0.05);
  cairo_set_line_width(cr, 2.5);
  cairo_stroke(cr);
  cairo_arc(cr, cx - x0, cy - y0, 4, 0, 2 * Pi);
  cairo_fill(cr);

  // The name, and a scale bar of a round length.
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 15);
  cairo_text_extents_t e;
  cairo_text_extents(cr, zone.name.c_str(), &e);
  // The label box is the text advance plus 8 pixels of padding on each side.
  cairo_rectangle(cr, 8, 8, e.x_advance + 16, 26);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
  cairo_fill(cr);
  cairo_move_to(cr, 16, 27);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.15);
  cairo_show_text(cr, zone.name.c_str());
  double km = 1;
  // Keeps the largest step whose bar fits in 160 pixels. Example: 30 px/km gives 5 km (150 px). If
  // even 1 km is longer, km stays 1.
  for (double step : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0, 200.0, 500.0})
    if (step * pixelsPerKm <= 160) km = step;
  const double bar = km * pixelsPerKm;
  cairo_rectangle(cr, 8, Height - 30, bar + 16, 22);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.15);
  cairo_set_line_width(cr, 2);
  cairo_move_to(cr, 16, Height - 14);
  cairo_line_to(cr, 16 + bar, Height - 14);
  cairo_stroke(cr);
  cairo_set_font_size(cr, 10);
  cairo_move_to(cr, 16, Height - 18);
  cairo_show_text(cr, (std::to_string(static_cast<int>(km)) + " km").c_str());
  cairo_destroy(cr);

  std::string png;
  cairo_surface_write_to_png_stream(surface, appendPng, &png);
  cairo_surface_destroy(surface);
  return png;
}

}  // namespace

void RegisterPortImage(DataServer& server, std::shared_ptr<const info::InfoContext> ctx) {
  auto charts = std::make_shared<Charts>();
  server.registerInfoKind(4, [ctx, charts](DataServer& s, const InfoRequest& r) {
    // The ranges passed to IntMember bound the id, and type must also equal the zone's type.
    const auto id = IntMember(r.query, "id", 0, 0x7FFFFFFF);
    const auto type = IntMember(r.query, "type", 1, 2);
    const bool satGiven = cJSON_IsObject(r.query) && cJSON_GetObjectItemCaseSensitive(r.query, "sat");
    const auto sat = BoolMember(r.query, "sat");
    if (!id || !type || (satGiven && !sat)) return InfoReply::Error("id and type expected");
    const Zone* zone = ctx->findZone(static_cast<int>(*id));
    if (!zone || zone->type != *type) return InfoReply::Error("Unknown zone");
    // Only the first request loads the charts; concurrent ones wait for it. An empty folder or a
    // failed load leaves loaded false, and later requests never retry.
    std::call_once(charts->once, [&] {
      const auto folder = s.options().tileSource.empty() ? DefaultChartFolder() : s.options().tileSource;
      charts->loaded = !folder.empty() && charts->tiles.load(folder);
    });
    InfoReply reply;
    // The body is set to the PNG, without setting gzip here.
    reply.body = drawZone(*zone, sat.value_or(false), *charts, s);
    reply.contentType = "image/png";
    return reply;
  });
}

}  // namespace tdw

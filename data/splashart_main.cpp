// Draws the frames of the viewer's splash picture and writes them as JPEG files SPLASH_0.jpg to
// SPLASH_28.jpg: a container ship on an evening sea, rolling gently in a running swell, with a radar
// scope scanning its sector. The splash plays the frames forth and back, so every motion here runs
// from frame 0 to frame 28 and is eased at both ends.
// Usage: tdw-splashart OUTPUT_DIR
#include "platform/jpeg.h"

#include <cairo.h>

#include <QImage>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kWidth = 238;
constexpr int kHeight = 158;
constexpr int kFrames = 29;
constexpr double kPi = 3.14159265358979323846;
constexpr double kHorizon = 90;

void rgb(cairo_t* cr, int hex, double alpha = 1) {
  cairo_set_source_rgba(cr, ((hex >> 16) & 255) / 255.0, ((hex >> 8) & 255) / 255.0, (hex & 255) / 255.0, alpha);
}

void stop(cairo_pattern_t* p, double at, int hex, double alpha = 1) {
  cairo_pattern_add_color_stop_rgba(p, at, ((hex >> 16) & 255) / 255.0, ((hex >> 8) & 255) / 255.0,
                                    (hex & 255) / 255.0, alpha);
}

void sky(cairo_t* cr) {
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, kHorizon);
  stop(g, 0, 0x0a1a33);
  stop(g, 0.6, 0x2a4f7c);
  stop(g, 1, 0xd98f5a);
  cairo_set_source(cr, g);
  cairo_rectangle(cr, 0, 0, kWidth, kHorizon);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  // The low sun behind the haze.
  cairo_pattern_t* sun = cairo_pattern_create_radial(188, kHorizon - 4, 2, 188, kHorizon - 4, 46);
  stop(sun, 0, 0xffe6a8, 0.95);
  stop(sun, 0.25, 0xffb86b, 0.55);
  stop(sun, 1, 0xd98f5a, 0);
  cairo_set_source(cr, sun);
  cairo_rectangle(cr, 120, 30, 118, kHorizon - 30);
  cairo_fill(cr);
  cairo_pattern_destroy(sun);
  // A headland far off on the left.
  rgb(cr, 0x1d2a3d);
  cairo_move_to(cr, 0, kHorizon);
  cairo_line_to(cr, 0, kHorizon - 9);
  cairo_curve_to(cr, 14, kHorizon - 15, 26, kHorizon - 11, 36, kHorizon - 6);
  cairo_curve_to(cr, 44, kHorizon - 3, 54, kHorizon - 2, 64, kHorizon);
  cairo_close_path(cr);
  cairo_fill(cr);
}

void sea(cairo_t* cr, double s) {
  cairo_pattern_t* g = cairo_pattern_create_linear(0, kHorizon, 0, kHeight);
  stop(g, 0, 0x3d6a8a);
  stop(g, 0.35, 0x1a4766);
  stop(g, 1, 0x08213a);
  cairo_set_source(cr, g);
  cairo_rectangle(cr, 0, kHorizon, kWidth, kHeight - kHorizon);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  // The sun's path on the water: short glints that drift with the swell.
  for (int k = 0; k < 9; ++k) {
    const double y = kHorizon + 3 + k * 5.5 + k * k * 0.35;
    const double half = 3 + k * 1.6;
    const double shift = std::sin(2 * kPi * (s * 0.5 + k * 0.17)) * (1.5 + k * 0.4);
    rgb(cr, 0xffd59a, 0.55 - k * 0.05);
    cairo_rectangle(cr, 188 - half + shift, y, 2 * half, 1.2);
    cairo_fill(cr);
  }
}

// Rows of swell: sine lines that run to the right as the animation plays.
void swell(cairo_t* cr, double s, double minY, double maxY) {
  const double rows[][4] = {
      // y, amplitude, wavelength, alpha
      {96, 0.6, 18, 0.25}, {103, 0.9, 24, 0.3}, {112, 1.3, 32, 0.35},
      {124, 1.8, 42, 0.4}, {138, 2.4, 54, 0.45}, {152, 3.0, 66, 0.5}};
  for (const auto& row : rows) {
    if (row[0] < minY || row[0] >= maxY) continue;
    const double phase = 2 * kPi * s;
    cairo_set_line_width(cr, 0.8 + row[1] * 0.35);
    rgb(cr, 0xa9d3ea, row[3]);
    // Broken crests: each wave a short arc, not an endless line.
    for (double x0 = -row[2]; x0 < kWidth + row[2]; x0 += row[2]) {
      const double start = x0 + s * row[2];
      cairo_new_path(cr);
      for (double x = start; x <= start + row[2] * 0.55; x += 1) {
        const double y = row[0] - row[1] * std::sin(kPi * (x - start) / (row[2] * 0.55)) +
                         0.4 * std::sin(phase + x / 9);
        if (x == start) cairo_move_to(cr, x, y);
        else cairo_line_to(cr, x, y);
      }
      cairo_stroke(cr);
    }
  }
}

void ship(cairo_t* cr, double s) {
  const double bob = 1.6 * std::sin(2 * kPi * s);
  const double roll = 0.018 * std::sin(2 * kPi * s + 0.8);
  const double antenna = kPi * s;  // half a turn forth, half back
  cairo_save(cr);
  cairo_translate(cr, 120, 104 + bob);
  cairo_rotate(cr, roll);
  cairo_translate(cr, -120, -104);

  // Hull, bow to the right.
  cairo_move_to(cr, 52, 94);
  cairo_line_to(cr, 176, 94);
  cairo_line_to(cr, 190, 89);
  cairo_line_to(cr, 180, 106);
  cairo_line_to(cr, 60, 106);
  cairo_line_to(cr, 52, 99);
  cairo_close_path(cr);
  rgb(cr, 0x263244);
  cairo_fill_preserve(cr);
  rgb(cr, 0x0f1622);
  cairo_set_line_width(cr, 0.8);
  cairo_stroke(cr);
  // Boot-top at the waterline.
  cairo_move_to(cr, 58, 103);
  cairo_line_to(cr, 182, 103);
  cairo_line_to(cr, 180, 106);
  cairo_line_to(cr, 60, 106);
  cairo_close_path(cr);
  rgb(cr, 0xa8322d);
  cairo_fill(cr);
  // Sheer line.
  rgb(cr, 0xd9dee6, 0.8);
  cairo_set_line_width(cr, 0.7);
  cairo_move_to(cr, 53, 95.5);
  cairo_line_to(cr, 176, 95.5);
  cairo_line_to(cr, 188, 90.5);
  cairo_stroke(cr);

  // Containers in two tiers.
  const int colours[] = {0xc0392b, 0x2980b9, 0x27ae60, 0xe67e22, 0x8e44ad, 0x16a085, 0xd4ac0d};
  for (int tier = 0; tier < 2; ++tier) {
    for (int bay = 0; bay < 10; ++bay) {
      if (tier == 1 && (bay == 3 || bay == 8)) continue;
      const double x = 82 + bay * 8.6;
      const double y = 88 - tier * 6;
      rgb(cr, colours[(bay * 3 + tier * 5) % 7]);
      cairo_rectangle(cr, x, y, 8, 5.6);
      cairo_fill(cr);
      rgb(cr, 0x000000, 0.35);
      cairo_rectangle(cr, x + 0.5, y + 0.5, 7, 4.6);
      cairo_set_line_width(cr, 0.5);
      cairo_stroke(cr);
    }
  }

  // Bridge house aft, with its windows lit.
  rgb(cr, 0xe9ecef);
  cairo_rectangle(cr, 60, 74, 16, 20);
  cairo_fill(cr);
  rgb(cr, 0xe9ecef);
  cairo_rectangle(cr, 57, 73, 22, 3);
  cairo_fill(cr);
  for (int w = 0; w < 4; ++w) {
    rgb(cr, 0xffd27a);
    cairo_rectangle(cr, 61.5 + w * 3.6, 77.5, 2.4, 1.8);
    cairo_fill(cr);
    rgb(cr, 0x3b4a5e);
    cairo_rectangle(cr, 61.5 + w * 3.6, 82, 2.4, 1.6);
    cairo_rectangle(cr, 61.5 + w * 3.6, 86.5, 2.4, 1.6);
    cairo_fill(cr);
  }
  // Funnel.
  rgb(cr, 0x1c2533);
  cairo_move_to(cr, 64, 73);
  cairo_line_to(cr, 65.5, 64);
  cairo_line_to(cr, 71.5, 64);
  cairo_line_to(cr, 72, 73);
  cairo_close_path(cr);
  cairo_fill(cr);
  rgb(cr, 0x2e86c1);
  cairo_rectangle(cr, 65.2, 66.5, 6.5, 2);
  cairo_fill(cr);
  // Mast with the radar antenna turning on top.
  rgb(cr, 0xcfd6de);
  cairo_set_line_width(cr, 1);
  cairo_move_to(cr, 76, 73);
  cairo_line_to(cr, 76, 62);
  cairo_stroke(cr);
  const double half = 6 * std::fabs(std::cos(antenna)) + 0.6;
  cairo_set_line_width(cr, 1.6);
  cairo_move_to(cr, 76 - half, 62);
  cairo_line_to(cr, 76 + half, 62);
  cairo_stroke(cr);
  // Fore mast and navigation lights.
  cairo_set_line_width(cr, 0.8);
  cairo_move_to(cr, 178, 91);
  cairo_line_to(cr, 178, 80);
  cairo_stroke(cr);
  rgb(cr, 0xffffff);
  cairo_arc(cr, 178, 80, 1, 0, 2 * kPi);
  cairo_fill(cr);
  rgb(cr, 0x2ecc71);
  cairo_arc(cr, 79, 73.5, 1, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_restore(cr);

  // Bow wave and wake on the water (not rolling with the hull).
  rgb(cr, 0xf4fbff, 0.75);
  cairo_set_line_width(cr, 1.1);
  cairo_move_to(cr, 182, 106 + bob * 0.5);
  cairo_curve_to(cr, 188, 104, 194, 107, 200 + 2 * s, 108);
  cairo_stroke(cr);
  for (int k = 0; k < 4; ++k) {
    rgb(cr, 0xf4fbff, 0.5 - k * 0.1);
    const double y = 106 + k * 1.8;
    cairo_move_to(cr, 58 - k * 2, y);
    cairo_line_to(cr, 30 - k * 8 - 4 * s, y + 1 + k * 0.6);
    cairo_stroke(cr);
  }
}

// The scope in the top-left corner: a beam scanning a 120-degree sector and echoes that glow as it passes.
void radar(cairo_t* cr, double s) {
  const double cx = 26, cy = 26, r = 19;
  cairo_save(cr);
  rgb(cr, 0x03140f, 0.85);
  cairo_arc(cr, cx, cy, r + 1.5, 0, 2 * kPi);
  cairo_fill(cr);
  rgb(cr, 0x3ddc84, 0.45);
  cairo_set_line_width(cr, 0.6);
  for (double ring = r / 3; ring <= r + 0.1; ring += r / 3) {
    cairo_arc(cr, cx, cy, ring, 0, 2 * kPi);
    cairo_stroke(cr);
  }
  cairo_move_to(cr, cx - r, cy);
  cairo_line_to(cr, cx + r, cy);
  cairo_move_to(cr, cx, cy - r);
  cairo_line_to(cr, cx, cy + r);
  cairo_stroke(cr);
  // Beam: north is up; the scan runs from -60 to +60 degrees, eased at its ends.
  const double bearing = (-60 + 120 * (1 - std::cos(kPi * s)) / 2) * kPi / 180;
  const double angle = bearing - kPi / 2;
  for (int k = 6; k >= 0; --k) {
    const double width = (k + 1) * 2.2 * kPi / 180;
    rgb(cr, 0x3ddc84, 0.09);
    cairo_move_to(cr, cx, cy);
    cairo_arc(cr, cx, cy, r, angle - width, angle + width);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  rgb(cr, 0x9effc4, 0.95);
  cairo_set_line_width(cr, 1);
  cairo_move_to(cr, cx, cy);
  cairo_line_to(cr, cx + r * std::cos(angle), cy + r * std::sin(angle));
  cairo_stroke(cr);
  const double echoes[][2] = {{-42, 0.7}, {-15, 0.45}, {8, 0.85}, {33, 0.6}, {51, 0.3}};
  for (const auto& echo : echoes) {
    const double b = echo[0] * kPi / 180;
    const double near = std::exp(-std::pow((b - bearing) / (14 * kPi / 180), 2));
    const double a = b - kPi / 2;
    rgb(cr, 0xc8ffd9, 0.25 + 0.75 * near);
    cairo_arc(cr, cx + r * echo[1] * std::cos(a), cy + r * echo[1] * std::sin(a), 1 + near, 0, 2 * kPi);
    cairo_fill(cr);
  }
  rgb(cr, 0x9fb3c8, 0.9);
  cairo_set_line_width(cr, 1.2);
  cairo_arc(cr, cx, cy, r + 1.5, 0, 2 * kPi);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void drawFrame(cairo_t* cr, int index) {
  const double t = static_cast<double>(index) / (kFrames - 1);
  const double s = (1 - std::cos(kPi * t)) / 2;  // eased: still at both turning frames
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_BEST);
  sky(cr);
  sea(cr, s);
  swell(cr, s, 0, 107);  // the rows behind the ship
  ship(cr, s);
  swell(cr, s, 107, kHeight);  // and in front of it
  radar(cr, s);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tdw-splashart OUTPUT_DIR\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  for (int i = 0; i < kFrames; ++i) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    drawFrame(cr, i);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const QImage image(cairo_image_surface_get_data(surface), kWidth, kHeight,
                       cairo_image_surface_get_stride(surface), QImage::Format_RGB32);
    const std::string jpeg = tdw::encodeJpeg(image, 88);
    cairo_surface_destroy(surface);
    if (jpeg.empty()) {
      std::fprintf(stderr, "tdw-splashart: frame %d could not be encoded\n", i);
      return 1;
    }
    const auto path = out / ("SPLASH_" + std::to_string(i) + ".jpg");
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(jpeg.data(), static_cast<std::streamsize>(jpeg.size()));
    if (!file) {
      std::fprintf(stderr, "tdw-splashart: cannot write %s\n", path.string().c_str());
      return 1;
    }
  }
  return 0;
}

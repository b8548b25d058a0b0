// Draws the viewer's small pictures and writes them as PNG files into OUTPUT_DIR:
//   ICON_ANCHOR.png           16 x 16  the port symbol on the chart and in the search results: a navy anchor
//                                      with a white halo, so it reads on sea, land and satellite tiles alike
//   ICON_OBJECT_0..5.png       7 x 7   routeing marks by their COLOUR attribute 1 to 6, which follows the
//                                      colour codes of the IHO object catalogue: white, black, red, green,
//                                      blue, yellow; a round mark with a rim that sets it off the chart
//   ICON_ASC.png, ICON_DESC.png 9 x 9  the sort arrows on a grid's header (up: ascending, down: descending)
//   ICON_NOPHOTOTHUMB.png    200 x 130 the thumbnail shown for a vessel without a photograph
//   ICON_NOPHOTO.png         400 x 260 the same picture for the ship particulars window
//   ICON16_<n>.png            16 x 16  the main window's 16-pixel image list, by index: 31 add to My Ships
//                                      (hollow star with a plus), 45 in My Ships (gold star), 36 no note
//                                      (blank page with a plus), 37 a note (written yellow note), 38 vessel
//                                      not in the view (grey sight), 39 vessel in the view (green sight),
//                                      41 received by satellite
// With --skin-art it draws instead the arrows that the skins' style sheets use, into the skin folder:
//   arrow-down.png, arrow-up.png             9 x 9  the arrows of drop-down lists and number fields
//   arrow-down-off.png, arrow-up-off.png     9 x 9  the same for a disabled field
// Every picture is drawn here with cairo; nothing is taken from elsewhere.
// Usage: tdw-iconart OUTPUT_DIR
//        tdw-iconart --skin-art SKIN_DIR
//        tdw-iconart --app-icon SIZE OUTPUT_DIR   the programs' desktop icon, SIZE x SIZE, as tidewise.png:
//                                                  a vessel symbol of the chart under way on a blue sea
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

constexpr double kPi = 3.14159265358979323846;

void rgb(cairo_t* cr, int hex, double alpha = 1) {
  cairo_set_source_rgba(cr, ((hex >> 16) & 255) / 255.0, ((hex >> 8) & 255) / 255.0, (hex & 255) / 255.0, alpha);
}

// One picture: a cairo surface, written to a temporary name and renamed, so a broken run never leaves a
// half-written file for the packer.
class Picture {
 public:
  Picture(int width, int height, bool opaque)
      : surface_(cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, width, height)),
        cr_(cairo_create(surface_)) {}
  ~Picture() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  cairo_t* cr() const { return cr_; }

  bool save(const std::filesystem::path& folder, const std::string& name) {
    cairo_surface_flush(surface_);
    const std::filesystem::path target = folder / (name + ".png");
    const std::filesystem::path temp = folder / (name + ".png.tmp");
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_write_to_png(surface_, temp.c_str()) != CAIRO_STATUS_SUCCESS) {
      std::fprintf(stderr, "tdw-iconart: cannot write %s\n", temp.string().c_str());
      return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, target, ec);
    if (ec) {
      std::fprintf(stderr, "tdw-iconart: cannot rename to %s: %s\n", target.string().c_str(), ec.message().c_str());
      return false;
    }
    return true;
  }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// ---------------------------------------------------------------------------------------------------------------
// The anchor. The chart places it with its centre, the pixel corner (8, 8), on the port; the shank sits on
// that column so it stays sharp.

void anchorPath(cairo_t* cr) {
  cairo_new_path(cr);
  // Ring.
  cairo_new_sub_path(cr);
  cairo_arc(cr, 8, 2.9, 1.7, 0, 2 * kPi);
  // Shank.
  cairo_move_to(cr, 8, 4.6);
  cairo_line_to(cr, 8, 13.6);
  // Stock.
  cairo_move_to(cr, 4.6, 6.5);
  cairo_line_to(cr, 11.4, 6.5);
  // Arms: the crown's arc from one fluke to the other through the foot of the shank.
  cairo_new_sub_path(cr);
  cairo_arc(cr, 8, 8.4, 5.4, kPi * 0.10, kPi * 0.90);
}

void flukes(cairo_t* cr) {
  // Barbs at the arm ends, pointing up and out.
  cairo_new_path(cr);
  cairo_move_to(cr, 14.9, 8.0);
  cairo_line_to(cr, 14.6, 11.6);
  cairo_line_to(cr, 11.6, 10.4);
  cairo_close_path(cr);
  cairo_move_to(cr, 1.1, 8.0);
  cairo_line_to(cr, 1.4, 11.6);
  cairo_line_to(cr, 4.4, 10.4);
  cairo_close_path(cr);
}

bool drawAnchor(const std::filesystem::path& out) {
  Picture pic(16, 16, false);
  cairo_t* cr = pic.cr();
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // Halo first: the same shape, wider, in white.
  rgb(cr, 0xffffff, 0.9);
  anchorPath(cr);
  cairo_set_line_width(cr, 3.6);
  cairo_stroke(cr);
  flukes(cr);
  cairo_set_line_width(cr, 2.0);
  cairo_stroke_preserve(cr);
  cairo_fill(cr);
  // The anchor.
  rgb(cr, 0x14305c);
  anchorPath(cr);
  cairo_set_line_width(cr, 1.6);
  cairo_stroke(cr);
  flukes(cr);
  cairo_fill(cr);
  // The shank a full two pixels wide, crisp on its column.
  cairo_rectangle(cr, 7, 5, 2, 8);
  cairo_fill(cr);
  return pic.save(out, "ICON_ANCHOR");
}

// ---------------------------------------------------------------------------------------------------------------
// Routeing marks: COLOUR 1 to 6 -> ICON_OBJECT_0 to ICON_OBJECT_5.

bool drawObjectMarks(const std::filesystem::path& out) {
  struct Mark {
    int fill;
    int rim;
  };
  static constexpr Mark kMarks[6] = {
      {0xffffff, 0x30343a},  // 1 white
      {0x1a1a1a, 0xf0f0f0},  // 2 black
      {0xe0202a, 0x5a0a0e},  // 3 red
      {0x18a040, 0x063c16},  // 4 green
      {0x1e5ad8, 0x0a1f52},  // 5 blue
      {0xffd21a, 0x5e4a00},  // 6 yellow
  };
  for (int i = 0; i < 6; ++i) {
    Picture pic(7, 7, false);
    cairo_t* cr = pic.cr();
    cairo_arc(cr, 3.5, 3.5, 2.85, 0, 2 * kPi);
    rgb(cr, kMarks[i].fill);
    cairo_fill_preserve(cr);
    rgb(cr, kMarks[i].rim);
    cairo_set_line_width(cr, 1.1);
    cairo_stroke(cr);
    if (!pic.save(out, "ICON_OBJECT_" + std::to_string(i))) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Sort arrows.

// The descending arrow is the ascending one's rows in reverse order, pixel for pixel.
void flipRows(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const int height = cairo_image_surface_get_height(surface);
  for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(data + top * stride, data + (top + 1) * stride, data + bottom * stride);
  cairo_surface_mark_dirty(surface);
}

bool drawSortArrows(const std::filesystem::path& out) {
  Picture pic(9, 9, false);
  cairo_t* cr = pic.cr();
  cairo_move_to(cr, 0.5, 7);
  cairo_line_to(cr, 8.5, 7);
  cairo_line_to(cr, 4.5, 2);
  cairo_close_path(cr);
  rgb(cr, 0x4a5563);
  cairo_fill(cr);
  if (!pic.save(out, "ICON_ASC")) return false;
  flipRows(cairo_get_target(cr));
  return pic.save(out, "ICON_DESC");
}

// ---------------------------------------------------------------------------------------------------------------
// "No photo": a container ship in outline over a calm sea, with the words below, in quiet greys. Drawn on a
// 200 x 130 plan and scaled for the large picture.

void hullPath(cairo_t* cr) {
  cairo_new_path(cr);
  cairo_move_to(cr, 37, 60);            // stern, at the deck
  cairo_line_to(cr, 148, 60);           // main deck
  cairo_line_to(cr, 154, 55.5);         // up to the forecastle
  cairo_line_to(cr, 171, 54.5);         // forecastle deck to the stem head
  cairo_curve_to(cr, 168, 64, 164, 73, 157, 79);  // raked stem into the bulbous forefoot
  cairo_line_to(cr, 47, 79);            // keel
  cairo_curve_to(cr, 42, 77, 39, 72, 38.5, 67);   // stern below the transom
  cairo_close_path(cr);
}

void drawNoPhoto(cairo_t* cr, double scale) {
  cairo_scale(cr, scale, scale);
  // Background: a pale, neutral panel with a soft fall of light.
  cairo_pattern_t* bg = cairo_pattern_create_linear(0, 0, 0, 130);
  cairo_pattern_add_color_stop_rgb(bg, 0, 0xf1 / 255.0, 0xf3 / 255.0, 0xf5 / 255.0);
  cairo_pattern_add_color_stop_rgb(bg, 1, 0xdf / 255.0, 0xe3 / 255.0, 0xe8 / 255.0);
  cairo_set_source(cr, bg);
  cairo_paint(cr);
  cairo_pattern_destroy(bg);
  // A thin inner frame, as of an empty picture mount.
  cairo_rectangle(cr, 4.5, 4.5, 191, 121);
  rgb(cr, 0xc3c9d0);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);

  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  constexpr int kLine = 0x8a96a3;
  constexpr int kFill = 0xd3d9e0;
  const double width = 1.5;

  // Container stacks on the main deck, bay by bay.
  for (int bay = 0; bay < 6; ++bay) {
    const double x = 74 + bay * 12.2;
    const double top = bay == 5 ? 50 : 44;  // lower ahead, for the view from the bridge
    cairo_rectangle(cr, x, top, 11, 60 - top);
    rgb(cr, kFill);
    cairo_fill_preserve(cr);
    rgb(cr, kLine);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
    cairo_move_to(cr, x, top + (60 - top) / 2);
    cairo_line_to(cr, x + 11, top + (60 - top) / 2);
    cairo_set_line_width(cr, width * 0.6);
    cairo_stroke(cr);
  }
  // Deckhouse aft with the bridge on top and the funnel behind it.
  cairo_move_to(cr, 53, 33);
  cairo_line_to(cr, 61, 33);
  cairo_line_to(cr, 59.5, 42);
  cairo_line_to(cr, 51, 42);
  cairo_close_path(cr);
  rgb(cr, kFill);
  cairo_fill_preserve(cr);
  rgb(cr, kLine);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
  cairo_rectangle(cr, 44, 42, 24, 18);
  rgb(cr, kFill);
  cairo_fill_preserve(cr);
  rgb(cr, kLine);
  cairo_stroke(cr);
  cairo_move_to(cr, 41, 42);  // bridge wings
  cairo_line_to(cr, 71, 42);
  cairo_stroke(cr);
  for (int w = 0; w < 5; ++w) {  // bridge windows
    cairo_rectangle(cr, 46.5 + w * 4.2, 44.5, 2.6, 2.2);
  }
  rgb(cr, kLine);
  cairo_fill(cr);
  // Foremast.
  cairo_move_to(cr, 160, 55);
  cairo_line_to(cr, 160, 44);
  cairo_move_to(cr, 157, 47);
  cairo_line_to(cr, 163, 47);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
  // Hull over the lower edges of the cargo and the deckhouse.
  hullPath(cr);
  rgb(cr, 0xe8ecf0);
  cairo_fill_preserve(cr);
  rgb(cr, kLine);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
  // Boot-top line.
  cairo_move_to(cr, 41.5, 71);
  cairo_line_to(cr, 164.5, 71);
  cairo_set_line_width(cr, width * 0.6);
  cairo_stroke(cr);

  // The sea: a light band with two gentle swells.
  cairo_rectangle(cr, 5, 75, 190, 13);
  rgb(cr, 0xdfe4ea, 0.85);
  cairo_fill(cr);
  for (int row = 0; row < 2; ++row) {
    const double y = 77 + row * 6;
    const double x0 = 22 + row * 8;
    const double x1 = 178 - row * 8;
    cairo_move_to(cr, x0, y);
    for (double x = x0; x < x1; x += 12) {
      cairo_curve_to(cr, x + 3, y - 2, x + 6, y - 2, x + 6, y);
      cairo_curve_to(cr, x + 6, y + 2, x + 9, y + 2, std::fmin(x + 12, x1), y);
    }
    rgb(cr, 0xa6b0bb);
    cairo_set_line_width(cr, width * 0.8);
    cairo_stroke(cr);
  }

  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 14);
  const char* text = "No photo";
  cairo_text_extents_t ext;
  cairo_text_extents(cr, text, &ext);
  cairo_move_to(cr, 100 - ext.width / 2 - ext.x_bearing, 111);
  rgb(cr, 0x6c7886);
  cairo_show_text(cr, text);
}

bool drawNoPhotoPicture(const std::filesystem::path& out, int width, const std::string& name) {
  const int height = width * 13 / 20;
  Picture pic(width, height, true);
  drawNoPhoto(pic.cr(), width / 200.0);
  return pic.save(out, name);
}

// ---------------------------------------------------------------------------------------------------------------
// The 16-pixel image list. Each picture keeps a pixel of air at the edges and a dark rim, so it reads on
// light and dark skins and stays recognisable when a disabled button greys it.

void starPath(cairo_t* cr, double cx, double cy, double outer, double inner) {
  cairo_new_path(cr);
  for (int i = 0; i < 10; ++i) {
    const double r = i % 2 == 0 ? outer : inner;
    const double a = -kPi / 2 + i * kPi / 5;
    if (i == 0)
      cairo_move_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
    else
      cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
  }
  cairo_close_path(cr);
}

// A round green badge with a white plus, at the lower right; the plus sits on whole pixels.
void plusBadge(cairo_t* cr) {
  cairo_new_path(cr);
  cairo_arc(cr, 12, 12, 3.9, 0, 2 * kPi);
  rgb(cr, 0x1f8f3a);
  cairo_fill_preserve(cr);
  rgb(cr, 0x0d4d1c);
  cairo_set_line_width(cr, 0.8);
  cairo_stroke(cr);
  rgb(cr, 0xffffff);
  cairo_rectangle(cr, 11, 9, 2, 6);
  cairo_rectangle(cr, 9, 11, 6, 2);
  cairo_fill(cr);
}

bool drawStars(const std::filesystem::path& out) {
  {
    Picture pic(16, 16, false);
    cairo_t* cr = pic.cr();
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    starPath(cr, 7.5, 7.8, 7, 2.9);
    rgb(cr, 0xe9eef5);
    cairo_fill_preserve(cr);
    rgb(cr, 0x3c5f8c);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    plusBadge(cr);
    if (!pic.save(out, "ICON16_31")) return false;
  }
  Picture pic(16, 16, false);
  cairo_t* cr = pic.cr();
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  starPath(cr, 8, 8.4, 7.3, 3.0);
  cairo_pattern_t* gold = cairo_pattern_create_linear(0, 1, 0, 15);
  cairo_pattern_add_color_stop_rgb(gold, 0, 1.0, 0.88, 0.35);
  cairo_pattern_add_color_stop_rgb(gold, 1, 0.93, 0.62, 0.05);
  cairo_set_source(cr, gold);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(gold);
  rgb(cr, 0x8a5a00);
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
  return pic.save(out, "ICON16_45");
}

// A page with its upper right corner folded.
void pagePath(cairo_t* cr) {
  cairo_new_path(cr);
  cairo_move_to(cr, 2.5, 1.5);
  cairo_line_to(cr, 10, 1.5);
  cairo_line_to(cr, 13.5, 5);
  cairo_line_to(cr, 13.5, 14.5);
  cairo_line_to(cr, 2.5, 14.5);
  cairo_close_path(cr);
}

void pageFold(cairo_t* cr, int fill, int rim) {
  cairo_new_path(cr);
  cairo_move_to(cr, 10, 1.5);
  cairo_line_to(cr, 10, 5);
  cairo_line_to(cr, 13.5, 5);
  cairo_close_path(cr);
  rgb(cr, fill);
  cairo_fill_preserve(cr);
  rgb(cr, rim);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

bool drawNotes(const std::filesystem::path& out) {
  {
    Picture pic(16, 16, false);
    cairo_t* cr = pic.cr();
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    pagePath(cr);
    rgb(cr, 0xffffff);
    cairo_fill_preserve(cr);
    rgb(cr, 0x5f6b78);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    pageFold(cr, 0xdfe4ea, 0x5f6b78);
    plusBadge(cr);
    if (!pic.save(out, "ICON16_36")) return false;
  }
  Picture pic(16, 16, false);
  cairo_t* cr = pic.cr();
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  pagePath(cr);
  rgb(cr, 0xffe680);
  cairo_fill_preserve(cr);
  rgb(cr, 0x9c7a16);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  pageFold(cr, 0xf2c94c, 0x9c7a16);
  // Lines of writing, on whole pixel rows.
  rgb(cr, 0x6b5410);
  for (int row = 0; row < 4; ++row) {
    const double right = row == 0 ? 9 : (row == 3 ? 9.5 : 12);
    cairo_rectangle(cr, 4, 6 + row * 2, right - 4, 1);
  }
  cairo_fill(cr);
  return pic.save(out, "ICON16_37");
}

// A sight: a ring with four ticks pointing at the centre, and a dot when the vessel is in the view.
void drawSight(cairo_t* cr, int colour, bool dot) {
  cairo_new_path(cr);
  cairo_arc(cr, 8, 8, 5, 0, 2 * kPi);
  rgb(cr, colour);
  cairo_set_line_width(cr, 1.6);
  cairo_stroke(cr);
  cairo_rectangle(cr, 7.25, 0.5, 1.5, 4);
  cairo_rectangle(cr, 7.25, 11.5, 1.5, 4);
  cairo_rectangle(cr, 0.5, 7.25, 4, 1.5);
  cairo_rectangle(cr, 11.5, 7.25, 4, 1.5);
  cairo_fill(cr);
  if (dot) {
    cairo_arc(cr, 8, 8, 2.2, 0, 2 * kPi);
    cairo_fill(cr);
  }
}

bool drawSights(const std::filesystem::path& out) {
  {
    Picture pic(16, 16, false);
    drawSight(pic.cr(), 0x8a96a3, false);
    if (!pic.save(out, "ICON16_38")) return false;
  }
  Picture pic(16, 16, false);
  drawSight(pic.cr(), 0x16893a, true);
  return pic.save(out, "ICON16_39");
}

// A satellite: the body in the middle, a solar wing to each side, the antenna seen end-on.
bool drawSatellite(const std::filesystem::path& out) {
  Picture pic(16, 16, false);
  cairo_t* cr = pic.cr();
  cairo_translate(cr, 8, 8);
  cairo_rotate(cr, -kPi / 4);
  for (int side : {-1, 1}) {
    const double x = side < 0 ? -7.5 : 2.8;
    cairo_rectangle(cr, x, -2.4, 4.7, 4.8);
    rgb(cr, 0x2f6fd0);
    cairo_fill_preserve(cr);
    rgb(cr, 0x10264d);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
    cairo_move_to(cr, x + 2.35, -2.4);  // the cells
    cairo_line_to(cr, x + 2.35, 2.4);
    cairo_move_to(cr, x, 0);
    cairo_line_to(cr, x + 4.7, 0);
    rgb(cr, 0xa8c8f5);
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
  }
  cairo_rectangle(cr, -2.3, -2.3, 4.6, 4.6);
  rgb(cr, 0xd9dee5);
  cairo_fill_preserve(cr);
  rgb(cr, 0x3a4350);
  cairo_set_line_width(cr, 0.9);
  cairo_stroke(cr);
  cairo_arc(cr, 0, 0, 1.1, 0, 2 * kPi);  // the antenna, seen end-on
  cairo_fill(cr);
  return pic.save(out, "ICON16_41");
}

// ---------------------------------------------------------------------------------------------------------------
// The skins' arrows: a small solid triangle on whole pixels, dark slate or, disabled, light grey.

bool drawSkinArrows(const std::filesystem::path& out) {
  struct Arrow {
    const char* name;
    bool up;
    int colour;
  };
  static constexpr Arrow kArrows[] = {
      {"arrow-down", false, 0x34414f}, {"arrow-up", true, 0x34414f},
      {"arrow-down-off", false, 0xa3acb7}, {"arrow-up-off", true, 0xa3acb7},
  };
  for (const Arrow& a : kArrows) {
    Picture pic(9, 9, false);
    cairo_t* cr = pic.cr();
    if (a.up) {
      cairo_move_to(cr, 0.5, 6.5);
      cairo_line_to(cr, 8.5, 6.5);
      cairo_line_to(cr, 4.5, 2.5);
    } else {
      cairo_move_to(cr, 0.5, 2.5);
      cairo_line_to(cr, 8.5, 2.5);
      cairo_line_to(cr, 4.5, 6.5);
    }
    cairo_close_path(cr);
    rgb(cr, a.colour);
    cairo_fill(cr);
    if (!pic.save(out, a.name)) return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The desktop icon: a rounded tile of deep sea, a light chart grid, and the chart's vessel arrow in the
// colour of cargo ships with its speed line, heading north-east. Drawn on a 256 grid and scaled.

bool drawAppIcon(const std::filesystem::path& out, int size) {
  Picture pic(size, size, false);
  cairo_t* cr = pic.cr();
  cairo_scale(cr, size / 256.0, size / 256.0);
  // Tile with rounded corners.
  const double r = 44, x0 = 8, y0 = 8, x1 = 248, y1 = 248;
  cairo_new_path(cr);
  cairo_arc(cr, x1 - r, y0 + r, r, -kPi / 2, 0);
  cairo_arc(cr, x1 - r, y1 - r, r, 0, kPi / 2);
  cairo_arc(cr, x0 + r, y1 - r, r, kPi / 2, kPi);
  cairo_arc(cr, x0 + r, y0 + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
  cairo_pattern_t* sea = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgb(sea, 0, 0x1d / 255.0, 0x6f / 255.0, 0xb8 / 255.0);
  cairo_pattern_add_color_stop_rgb(sea, 1, 0x0b / 255.0, 0x2e / 255.0, 0x5c / 255.0);
  cairo_set_source(cr, sea);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(sea);
  cairo_clip(cr);
  // The chart grid.
  rgb(cr, 0xffffff, 0.14);
  cairo_set_line_width(cr, 3);
  for (double v = 48; v < 256; v += 64) {
    cairo_move_to(cr, v, 0);
    cairo_line_to(cr, v, 256);
    cairo_move_to(cr, 0, v);
    cairo_line_to(cr, 256, v);
  }
  cairo_stroke(cr);
  // Wake behind the vessel.
  rgb(cr, 0xffffff, 0.35);
  cairo_set_line_width(cr, 10);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, 52, 204);
  cairo_line_to(cr, 104, 152);
  cairo_stroke(cr);
  cairo_reset_clip(cr);
  // The vessel: the chart's arrow, pointing north-east, with its speed line ahead of the bow.
  cairo_save(cr);
  cairo_translate(cr, 128, 128);
  cairo_rotate(cr, kPi / 4);
  rgb(cr, 0xffffff);
  cairo_set_line_width(cr, 7);
  cairo_move_to(cr, 0, -62);
  cairo_line_to(cr, 0, -104);
  cairo_stroke(cr);
  cairo_new_path(cr);
  cairo_move_to(cr, 0, -62);
  cairo_line_to(cr, 34, 52);
  cairo_line_to(cr, 0, 34);
  cairo_line_to(cr, -34, 52);
  cairo_close_path(cr);
  rgb(cr, 0x20ff00);
  cairo_fill_preserve(cr);
  rgb(cr, 0x0b2e5c);
  cairo_set_line_width(cr, 6);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
  cairo_restore(cr);
  return pic.save(out, "tidewise");
}

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--app-icon") {
    const int size = std::atoi(argv[2]);
    std::error_code ec;
    std::filesystem::create_directories(argv[3], ec);
    const bool ok = size >= 16 && size <= 1024 && !ec && drawAppIcon(argv[3], size);
    cairo_debug_reset_static_data();
    FcFini();
    return ok ? 0 : 1;
  }
  const bool skinArt = argc == 3 && std::string(argv[1]) == "--skin-art";
  if (argc != 2 && !skinArt) {
    std::fprintf(stderr, "usage: tdw-iconart OUTPUT_DIR | tdw-iconart --skin-art SKIN_DIR | tdw-iconart --app-icon SIZE OUTPUT_DIR\n");
    return 2;
  }
  const std::filesystem::path out = argv[skinArt ? 2 : 1];
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  if (ec) {
    std::fprintf(stderr, "tdw-iconart: cannot create %s: %s\n", out.string().c_str(), ec.message().c_str());
    return 1;
  }
  if (skinArt) return drawSkinArrows(out) ? 0 : 1;
  const bool ok = drawAnchor(out) && drawObjectMarks(out) && drawSortArrows(out) &&
                  drawNoPhotoPicture(out, 200, "ICON_NOPHOTOTHUMB") &&
                  drawNoPhotoPicture(out, 400, "ICON_NOPHOTO") && drawStars(out) && drawNotes(out) &&
                  drawSights(out) && drawSatellite(out);
  // Let go of cairo's and fontconfig's font caches, so that a leak checker in a sanitizer build sees a
  // clean exit.
  cairo_debug_reset_static_data();
  FcFini();
  return ok ? 0 : 1;
}

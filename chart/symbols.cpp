#include "chart/symbols.h"

#include <cairo.h>

#include <cmath>
#include <cstring>

std::array<std::array<SymbolBitmap, kShipSymbolSlots>, kShipSymbolRows> ShipSymbolTable;
std::array<SymbolBitmap, kMarkSymbolCount> MarkSymbolTable;

const std::array<SymbolColor, kShipSymbolRows> ShipSymbolColors = {{
    {96, 96, 208},
    {192, 192, 192},
    {32, 160, 32},
    {32, 255, 0},
    {255, 255, 0},
    {255, 112, 255},
    {255, 160, 32},
    {255, 32, 32},
}};

const std::array<std::uint8_t, 32> AtonMarkIndex = [] {
  std::array<std::uint8_t, 32> t{};
  t.fill(2);
  for (int type : {13, 15, 24, 26}) t[static_cast<std::size_t>(type)] = 0;
  for (int type : {14, 16, 25, 27}) t[static_cast<std::size_t>(type)] = 1;
  return t;
}();

int AtonMarkSlot(int atonType) {
  if (atonType < 0 || atonType > 31) return kMarkAtonBase + 2;
  return kMarkAtonBase + AtonMarkIndex[static_cast<std::size_t>(atonType)];
}

double ShipArrowAngle(int slot) { return slot * 360.0 / 32.0; }
double MarkArrowAngle(int slot) { return slot * 360.0 / 128.0; }

namespace {

bool whiteCopiesRendered = false;

constexpr double kPi = 3.14159265358979323846;

// One painter's cairo surface: made at the bitmap's size (or a multiple), copied into the bitmap
// unchanged when done.
class Canvas {
 public:
  Canvas(const SymbolBitmap& bitmap, int factor = 1)
      : w_(bitmap.width()), h_(bitmap.height()),
        surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w_ * factor, h_ * factor)),
        cr_(cairo_create(surface_)) {
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  }
  ~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  cairo_t* cr() const { return cr_; }
  double w() const { return w_; }
  double h() const { return h_; }

  void clearTransparentWhite() {
    cairo_save(cr_);
    cairo_set_source_rgba(cr_, 1, 1, 1, 0);
    cairo_paint(cr_);
    cairo_restore(cr_);
  }

  // Copies the bitmap's size out of the surface, starting at surface pixel (sx, sy).
  void copyInto(SymbolBitmap& bitmap, int sx = 0, int sy = 0) {
    cairo_surface_flush(surface_);
    cairo_surface_t* dst = bitmap.surface();
    cairo_surface_flush(dst);
    const unsigned char* src = cairo_image_surface_get_data(surface_);
    const int srcStride = cairo_image_surface_get_stride(surface_);
    unsigned char* out = cairo_image_surface_get_data(dst);
    const int outStride = cairo_image_surface_get_stride(dst);
    for (int y = 0; y < bitmap.height(); ++y)
      std::memcpy(out + static_cast<std::ptrdiff_t>(y) * outStride,
                  src + static_cast<std::ptrdiff_t>(y + sy) * srcStride + static_cast<std::ptrdiff_t>(sx) * 4,
                  static_cast<std::size_t>(bitmap.width()) * 4);
    cairo_surface_mark_dirty(dst);
    bitmap.updated();
  }

 private:
  int w_, h_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

struct Rgb {
  double r, g, b;
  Rgb scaled(double f) const { return Rgb{r * f, g * f, b * f}; }
};

Rgb rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return Rgb{r / 255.0, g / 255.0, b / 255.0}; }

void source(cairo_t* cr, const Rgb& c, double alpha = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

void fillAndOutline(cairo_t* cr, const Rgb& fill, const Rgb& outline, double outlineAlpha, double width) {
  source(cr, fill);
  cairo_fill_preserve(cr);
  source(cr, outline, outlineAlpha);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
}

// The dark dot in the middle of the AtoN marks: a zero-length stroke with a round cap.
void centreDot(cairo_t* cr, double x, double y) {
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, 1);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
  cairo_move_to(cr, x, y);
  cairo_line_to(cr, x, y);
  cairo_stroke(cr);
}

void createAll(std::size_t first, std::size_t last, int size) {
  for (std::size_t i = first; i <= last; ++i) MarkSymbolTable[i].create(size, size);
}

}  // namespace

void PaintShipArrow(std::uint8_t r, std::uint8_t g, std::uint8_t b, double angle, SymbolBitmap& bitmap) {
  if (bitmap.empty()) return;
  Canvas c(bitmap);
  cairo_t* cr = c.cr();
  c.clearTransparentWhite();
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
  const double W = c.w(), H = c.h();
  cairo_translate(cr, W / 2, H / 2);
  cairo_rotate(cr, angle * kPi / 180.0);
  cairo_translate(cr, -W / 2, -H / 2);
  const double o = 0.085 * W;
  const double t = (H - 2 * o) * 5.0 / 9.0;
  cairo_move_to(cr, W / 2, o);
  cairo_line_to(cr, o + t / 2, H - o);
  cairo_line_to(cr, o + 3 * t / 2, H - o);
  cairo_close_path(cr);
  fillAndOutline(cr, rgb(r, g, b), Rgb{0, 0, 0}, 1.0, 0.7);
  c.copyInto(bitmap);
}

void PaintCircleSymbol(std::uint8_t r, std::uint8_t g, std::uint8_t b, SymbolBitmap& bitmap) {
  if (bitmap.empty()) return;
  Canvas c(bitmap);
  cairo_t* cr = c.cr();
  c.clearTransparentWhite();
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
  cairo_arc(cr, c.w() / 2, c.h() / 2, 3, 0, 2 * kPi);
  fillAndOutline(cr, rgb(r, g, b), Rgb{0, 0, 0}, 1.0, 0.7);
  c.copyInto(bitmap);
}

void PaintSquareSymbol(std::uint8_t r, std::uint8_t g, std::uint8_t b, SymbolBitmap& bitmap) {
  if (bitmap.empty()) return;
  Canvas c(bitmap);
  cairo_t* cr = c.cr();  // no transparent clear: the square covers its whole bitmap
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
  source(cr, rgb(r, g, b));
  cairo_rectangle(cr, 0, 0, c.w(), c.h());
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 2);
  cairo_rectangle(cr, 0, 0, c.w(), c.h());
  cairo_stroke(cr);
  c.copyInto(bitmap);
}

void PaintDiamondSymbol(std::uint8_t r, std::uint8_t g, std::uint8_t b, SymbolBitmap& bitmap) {
  if (bitmap.empty()) return;
  Canvas c(bitmap);
  cairo_t* cr = c.cr();
  c.clearTransparentWhite();
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
  const double W = c.w(), H = c.h();
  const double m = 0.27 * W, o = 0.6 * m;
  cairo_move_to(cr, W / 2, o);
  cairo_line_to(cr, W - m, H / 2);
  cairo_line_to(cr, W / 2, H - o);
  cairo_line_to(cr, m, H / 2);
  cairo_close_path(cr);
  const Rgb col = rgb(r, g, b);
  fillAndOutline(cr, col, col.scaled(0.5), 0.8, 0.75);
  centreDot(cr, W / 2, H / 2);
  c.copyInto(bitmap);
}

void PaintTrapezoidSymbol(std::uint8_t r, std::uint8_t g, std::uint8_t b, SymbolBitmap& bitmap) {
  if (bitmap.empty()) return;
  Canvas c(bitmap);
  cairo_t* cr = c.cr();
  c.clearTransparentWhite();
  const double W = c.w(), H = c.h();
  const double l = 0.22 * W, o = (W - 2 * l) / 4, rr = 1.2 * l;
  cairo_move_to(cr, l + o, rr);
  cairo_line_to(cr, W - l, rr);
  cairo_line_to(cr, W - l - o, H - rr);
  cairo_line_to(cr, l, H - rr);
  cairo_close_path(cr);
  const Rgb col = rgb(r, g, b);
  fillAndOutline(cr, col, col.scaled(0.35), 1.0, 0.85);
  centreDot(cr, W / 2, H / 2);
  c.copyInto(bitmap);
}

void PaintTriangleSymbol(std::uint8_t r, std::uint8_t g, std::uint8_t b, SymbolBitmap& bitmap) {
  if (bitmap.empty()) return;
  Canvas c(bitmap, 2);
  cairo_t* cr = c.cr();
  c.clearTransparentWhite();
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
  cairo_translate(cr, 10, 10);
  const double W = c.w(), H = c.h();
  const double gap = 0.22 * W, f = W - gap;
  cairo_move_to(cr, f, gap);
  cairo_line_to(cr, f, H - gap);
  cairo_line_to(cr, gap, H - gap);
  cairo_close_path(cr);
  const Rgb col = rgb(r, g, b);
  fillAndOutline(cr, col, col.scaled(0.65), 1.0, 0.85);
  centreDot(cr, (f + f + gap) / 3, (gap + 2 * (H - gap)) / 3);
  c.copyInto(bitmap, 12, 11);
}

void PaintCrossCircleSymbol(std::uint8_t r, std::uint8_t g, std::uint8_t b, SymbolBitmap& bitmap) {
  if (bitmap.empty()) return;
  Canvas c(bitmap);
  cairo_t* cr = c.cr();
  c.clearTransparentWhite();
  const double W = c.w(), H = c.h();
  source(cr, rgb(r, g, b));
  cairo_set_line_width(cr, 1.5);
  cairo_arc(cr, W / 2, H / 2, 0.375 * W, 0, 2 * kPi);
  cairo_stroke(cr);
  const double e = W * (std::sqrt(2.0) - 0.75) / (2 * std::sqrt(2.0));
  cairo_move_to(cr, e, e);
  cairo_line_to(cr, W - e, H - e);
  cairo_move_to(cr, W - e, e);
  cairo_line_to(cr, e, H - e);
  cairo_stroke(cr);
  c.copyInto(bitmap);
}

void RenderSymbolTables() {
  // 1. the blue track arrows and circle; the white copies start empty
  createAll(0, kMarkCircleSlot, 9);
  for (int slot = 0; slot < kMarkCircleSlot; ++slot)
    PaintShipArrow(32, 32, 192, MarkArrowAngle(slot), MarkSymbolTable[static_cast<std::size_t>(slot)]);
  PaintCircleSymbol(32, 32, 192, MarkSymbolTable[kMarkCircleSlot]);
  for (int slot = kMarkWhiteOffset; slot <= kMarkWhiteOffset + kMarkCircleSlot; ++slot)
    MarkSymbolTable[static_cast<std::size_t>(slot)].reset();
  whiteCopiesRendered = false;

  // 2. the vessel symbols
  for (auto& row : ShipSymbolTable) {
    for (int slot = 0; slot < kShipSymbolSlots; ++slot) {
      const int size = slot == kShipSquareSlot ? 5 : 15;
      row[static_cast<std::size_t>(slot)].create(size, size);
    }
  }
  for (int i = 0; i < 32; ++i) {
    for (int row = 0; row < kShipSymbolRows; ++row) {
      const SymbolColor c = ShipSymbolColors[static_cast<std::size_t>(row)];
      PaintShipArrow(c.r, c.g, c.b, ShipArrowAngle(i), ShipSymbolTable[static_cast<std::size_t>(row)][static_cast<std::size_t>(i)]);
    }
  }
  for (int row = 0; row < kShipSymbolRows; ++row) {
    const SymbolColor c = ShipSymbolColors[static_cast<std::size_t>(row)];
    auto& r = ShipSymbolTable[static_cast<std::size_t>(row)];
    PaintCircleSymbol(c.r, c.g, c.b, r[kShipCircleSlot]);
    PaintSquareSymbol(c.r, c.g, c.b, r[kShipSquareSlot]);
  }

  // 3. AtoN marks and SART circles
  createAll(kMarkAtonBase, kMarkAtonBase + 2, 15);
  PaintTrapezoidSymbol(234, 32, 32, MarkSymbolTable[kMarkAtonBase]);
  PaintTriangleSymbol(0, 255, 0, MarkSymbolTable[kMarkAtonBase + 1]);
  PaintDiamondSymbol(255, 255, 42, MarkSymbolTable[kMarkAtonBase + 2]);
  createAll(kMarkSartActive, kMarkSartTest, 25);
  PaintCrossCircleSymbol(234, 32, 32, MarkSymbolTable[kMarkSartActive]);
  PaintCrossCircleSymbol(6, 188, 6, MarkSymbolTable[kMarkSartTest]);
}

bool RenderWhiteMarkCopies() {
  if (whiteCopiesRendered) return false;
  whiteCopiesRendered = true;
  const std::size_t first = kMarkWhiteOffset, last = kMarkWhiteOffset + kMarkCircleSlot;
  createAll(first, last, 9);
  for (std::size_t slot = first; slot < last; ++slot)
    PaintShipArrow(255, 255, 255, MarkArrowAngle(static_cast<int>(slot - first)), MarkSymbolTable[slot]);
  PaintCircleSymbol(255, 255, 255, MarkSymbolTable[last]);
  return true;
}

bool WhiteMarkCopiesRendered() { return whiteCopiesRendered; }

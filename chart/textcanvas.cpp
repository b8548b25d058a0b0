#include "chart/textcanvas.h"

#include "platform/cad/sprite.h"
#include "platform/color.h"
#include "platform/fonts.h"

#include <QByteArray>

namespace {

class SavedState {
 public:
  explicit SavedState(cairo_t* cr) : cr_(cr) { cairo_save(cr_); }
  ~SavedState() { cairo_restore(cr_); }
  SavedState(const SavedState&) = delete;
  SavedState& operator=(const SavedState&) = delete;

 private:
  cairo_t* cr_;
};

void setColor(cairo_t* cr, std::uint32_t color) {
  const tdw::RgbF c = tdw::winColorToCairo(color);
  cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

}  // namespace

void SetCairoFont(cairo_t* cr, const QString& name, double pixelSize, bool bold) {
  const QByteArray family = tdw::fontFamily(name).toUtf8();
  cairo_select_font_face(cr, family.constData(), CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, pixelSize);
}

TCadCanvas::TCadCanvas(const QString& fontName, int fontSize, std::uint32_t fontColor) {
  Font.Name = fontName;
  Font.Size = fontSize;
  Font.Color = fontColor;
}

double TCadCanvas::PointsToPixels(int points) {
  // Rounded as the system's scaling of a point size to a 96-dpi screen.
  const long long p = points;
  const long long num = p * 96 + (p >= 0 ? 36 : -36);
  return static_cast<double>(num / 72);
}

void TCadCanvas::Bind(const CadDC& dc) {
  cr_ = dc.cr;
  afterQueued_ = dc.sprites != nullptr;
}

void TCadCanvas::beforeDrawing() const {
  if (afterQueued_) tdw::cad::flushQueuedSprites();
}

void TCadCanvas::applyFont(cairo_t* cr) const {
  SetCairoFont(cr, Font.Name, PointsToPixels(Font.Size), Font.Bold);
}

void TCadCanvas::TextOut(double x, double y, const QString& text) {
  if (!cr_ || text.isEmpty()) return;
  beforeDrawing();
  SavedState saved(cr_);
  cairo_identity_matrix(cr_);
  applyFont(cr_);
  double baseline = y;
  if (align_ == TextAlign::Top) {
    cairo_font_extents_t fe;
    cairo_font_extents(cr_, &fe);
    baseline = y + fe.ascent;
  }
  const QByteArray utf8 = text.toUtf8();
  setColor(cr_, Font.Color);
  cairo_new_path(cr_);
  cairo_move_to(cr_, x, baseline);
  cairo_show_text(cr_, utf8.constData());
  cairo_new_path(cr_);
}

double TCadCanvas::TextWidth(const QString& text) {
  if (!cr_ || text.isEmpty()) return 0;
  SavedState saved(cr_);
  cairo_identity_matrix(cr_);
  applyFont(cr_);
  const QByteArray utf8 = text.toUtf8();
  cairo_text_extents_t te;
  cairo_text_extents(cr_, utf8.constData(), &te);
  return te.x_advance;
}

double TCadCanvas::TextHeight(const QString& /*text*/) {
  if (!cr_) return 0;
  SavedState saved(cr_);
  cairo_identity_matrix(cr_);
  applyFont(cr_);
  cairo_font_extents_t fe;
  cairo_font_extents(cr_, &fe);
  return fe.ascent + fe.descent;
}

void TCadCanvas::MoveTo(double x, double y) {
  penX_ = x;
  penY_ = y;
}

void TCadCanvas::LineTo(double x, double y) {
  if (cr_) {
    beforeDrawing();
    SavedState saved(cr_);
    cairo_identity_matrix(cr_);
    cairo_new_path(cr_);
    cairo_set_line_width(cr_, Pen.Width);
    setColor(cr_, Pen.Color);
    cairo_move_to(cr_, penX_ + 0.5, penY_ + 0.5);
    cairo_line_to(cr_, x + 0.5, y + 0.5);
    cairo_stroke(cr_);
  }
  penX_ = x;
  penY_ = y;
}

void TCadCanvas::Rectangle(double x1, double y1, double x2, double y2) {
  if (!cr_ || x2 <= x1 || y2 <= y1) return;
  beforeDrawing();
  SavedState saved(cr_);
  cairo_identity_matrix(cr_);
  cairo_new_path(cr_);
  if (!Brush.Clear) {
    setColor(cr_, Brush.Color);
    cairo_rectangle(cr_, x1, y1, x2 - x1, y2 - y1);
    cairo_fill(cr_);
  }
  if (Pen.Width > 0) {
    setColor(cr_, Pen.Color);
    cairo_set_line_width(cr_, Pen.Width);
    cairo_rectangle(cr_, x1 + Pen.Width / 2, y1 + Pen.Width / 2, x2 - x1 - Pen.Width, y2 - y1 - Pen.Width);
    cairo_stroke(cr_);
  }
}

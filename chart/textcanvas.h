// A small text and line canvas on a cairo context, with the state the chart's text drawing needs:
// a font (name, size in points, bold, colour), a pen, a brush, and text placed either by the top
// of its line or by its baseline. Font names go through the one font mapping of the program, so
// "Tahoma" draws in its DejaVu stand-in. Every call leaves the cairo context's own state as it was.
#pragma once

#include <QString>

#include <cairo.h>

#include <cstdint>

struct CadDC;

class TCadCanvas {
 public:
  enum class TextAlign { Top, Baseline };

  struct TFont {
    QString Name = QStringLiteral("Tahoma");
    int Size = 8;               // points; pixels = size x 96 / 72, rounded
    bool Bold = false;
    std::uint32_t Color = 0;    // 0x00BBGGRR
  };
  struct TPen {
    std::uint32_t Color = 0;
    double Width = 1;
  };
  struct TBrush {
    std::uint32_t Color = 0xFFFFFF;
    bool Clear = false;         // no fill
  };

  TCadCanvas() = default;
  TCadCanvas(const QString& fontName, int fontSize, std::uint32_t fontColor);

  // The device context drawn on; null draws nothing.
  void Bind(cairo_t* cr) {
    cr_ = cr;
    afterQueued_ = false;
  }
  // A draw-image callback's frame: the symbols the kit has queued for it so far are applied before
  // each drawing, so that what is drawn here lies over the symbols drawn before it, and under those
  // drawn after.
  void Bind(const CadDC& dc);
  cairo_t* Handle() const { return cr_; }

  void SetTextAlign(TextAlign align) { align_ = align; }
  TextAlign GetTextAlign() const { return align_; }

  // Text without a background, its left end at x; y is the top of the line or its baseline.
  void TextOut(double x, double y, const QString& text);
  // Advance width and line height (ascent + descent) of the text in the current font, in pixels.
  double TextWidth(const QString& text);
  double TextHeight(const QString& text);

  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  // Filled with the brush (unless clear) and outlined with the pen; covers x1..x2-1, y1..y2-1.
  void Rectangle(double x1, double y1, double x2, double y2);

  // Pixel size of a font size in points.
  static double PointsToPixels(int points);

  TFont Font;
  TPen Pen;
  TBrush Brush;

 private:
  // Sets the font on cr_ (state saved by the caller).
  void applyFont(cairo_t* cr) const;
  void beforeDrawing() const;

  cairo_t* cr_ = nullptr;
  bool afterQueued_ = false;
  TextAlign align_ = TextAlign::Top;
  double penX_ = 0, penY_ = 0;
};

// Sets a cairo context's font from a font name (mapped like every font of the program), a pixel size
// and a weight.
void SetCairoFont(cairo_t* cr, const QString& name, double pixelSize, bool bold = false);

#include "chart/chartpaint.h"

#include "chart/chartengine.h"
#include "chart/chartframes.h"
#include "chart/chartglobals.h"
#include "chart/chartpictures.h"
#include "chart/mousetools.h"
#include "chart/osmrender.h"
#include "chart/symbols.h"
#include "chart/textcanvas.h"
#include "chart/tracks.h"
#include "core/datatables.h"
#include "core/globals.h"
#include "core/mercator.h"
#include "core/notifycodes.h"
#include "core/polltiming.h"
#include "core/tilecoords.h"
#include "core/vessels.h"
#include "chart/charthost.h"
#include "platform/guarded.h"
#include "platform/hub.h"
#include "platform/textformat.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstring>

cairo_surface_t* overlaySurface = nullptr;
cairo_t* overlayContext = nullptr;
CadDC overlayDC;
int overlayWidth = 0;
int overlayHeight = 0;
int vesselsDrawnCount = 0;

namespace {

constexpr double kOverlayFontSize = 9;
constexpr std::uint32_t kGreyText = 0x808080;
constexpr std::uint32_t kPortNameColor = 0x808000;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr int kMaxDim = 204;

int dimSetting() { return std::clamp(settings.dimScreen, 0, kMaxDim); }

// Through the frame's sprite queue while the kit draws image places, else straight into the pixels.
void blendOn(const CadDC& dc, const tdw::cad::Sprite* sprite, int x, int y, int alpha) {
  if (!sprite || sprite->empty() || !dc.surface || alpha <= 0) return;
  tdw::cad::blendSprite(dc, *sprite, x, y, static_cast<std::uint8_t>(std::min(alpha, 255)));
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// The label box look: a shadow 1.5 pixels down and right, then the box with a faint grey outline.
void labelBox(cairo_t* cr, double x, double y, double w, double h, double radius, double fr, double fg, double fb) {
  cairo_new_path(cr);
  if (radius > 0)
    roundedRect(cr, x + 1.5, y + 1.5, w, h, radius);
  else
    cairo_rectangle(cr, x + 1.5, y + 1.5, w, h);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.4);
  cairo_fill(cr);
  if (radius > 0)
    roundedRect(cr, x, y, w, h, radius);
  else
    cairo_rectangle(cr, x, y, w, h);
  cairo_set_source_rgb(cr, fr, fg, fb);
  cairo_fill_preserve(cr);
  cairo_set_source_rgba(cr, 0.4, 0.4, 0.4, 0.2);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
}

struct TextSize {
  double width = 0;
  double height = 0;
};

TextSize measure(cairo_t* cr, const QString& text) {
  if (text.isEmpty()) return {};
  const QByteArray utf8 = text.toUtf8();
  cairo_text_extents_t te;
  cairo_text_extents(cr, utf8.constData(), &te);
  return {te.x_advance, te.height};
}

void showText(cairo_t* cr, double x, double y, const QString& text) {
  if (text.isEmpty()) return;
  const QByteArray utf8 = text.toUtf8();
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, utf8.constData());
  cairo_new_path(cr);
}

void redDot(cairo_t* cr, double x, double y) {
  cairo_new_path(cr);
  cairo_arc(cr, x, y, 2, 0, 2 * M_PI);
  cairo_set_source_rgba(cr, 1, 0, 0, 0.7);
  cairo_fill(cr);
}

bool layerExists(CadHandle layer) { return layer != 0 && !CadLayerGetName(layer).empty(); }

void ensureOverlay(int width, int height) {
  if (overlaySurface && width == overlayWidth && height == overlayHeight) return;
  FreeChartOverlay();
  if (width <= 0 || height <= 0) return;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return;
  }
  overlaySurface = surface;
  overlayContext = cairo_create(surface);
  SetCairoFont(overlayContext, QStringLiteral("Tahoma"), kOverlayFontSize);
  overlayWidth = width;
  overlayHeight = height;
  overlayDC = tdw::cad::imageDC(overlayContext, overlaySurface);
}

// ---- paint -----------------------------------------------------------------------------------------

// The chart is drawn with the high-quality colours when it has settled close in: no pan, no range
// tool, and five ticks of the refresh timer since the last wheel step.
bool highQualityFrame() {
  return viewScale < kPortNameScale && panMoveCount == 0 && tickCounter >= 5 && !rangeActive;
}

// Decluttered vessels are left out above world scale unless the selection, My Ships or the ship
// types decide what is shown; the selected vessel is always drawn.
bool declutteredSkipped() {
  const TChartSwitches& sw = chartSwitches;
  return viewScale > kWorldScale && !sw.chkSelection && !sw.chkMyShips && !sw.chkFilter;
}

void setPlaceSkip(CadHandle drawing) {
  if (!declutteredSkipped()) {
    CadSetImageSkip(drawing, 0);
    return;
  }
  const CVessel* selected =
      vessels && selectedMmsi >= 0 ? vessels->Find(static_cast<std::uint32_t>(selectedMmsi)) : nullptr;
  CadSetImageSkip(drawing, kPlaceDecluttered, selected ? selected->chartEntity : 0);
}

void paintStage0(CadHandle drawing, CadDC& dc, int width, int height, double left, double bottom, double right,
                 double top, double scale) {
  viewScale = scale;
  viewUnitsPerPixelX = width > 0 ? (right - left) / width : 0.0;
  viewUnitsPerPixelY = height > 0 ? (top - bottom) / height : 0.0;
  viewRect = TChartRect{left, bottom, right, top};
  viewCorners[0] = CGeoPoint();
  viewCorners[0].SetX(left);
  viewCorners[0].SetY(bottom);
  viewCorners[1] = CGeoPoint();
  viewCorners[1].SetX(right);
  viewCorners[1].SetY(top);
  setPlaceSkip(drawing);

  if (tileMode) {
    const int zoom = TileZoomForScale(scale);
    if (zoom < MinTileZoom || zoom > MaxTileZoom) {
      CadSetReturnInt(1);
      return;
    }
    TileZoom = zoom;
    if (TileRenderer) {
      const TilePos pos = CanvasToTilePos(left, top, zoom);
      TileRenderer->DrawTiles(dc, width, height, zoom, pos.tileX, pos.tileY, pos.pixelX, pos.pixelY);
    }
  }

  ensureOverlay(width, height);
  if (overlayContext) {
    cairo_new_path(overlayContext);
    cairo_save(overlayContext);
    cairo_set_operator(overlayContext, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(overlayContext, 0, 0, 0, dimSetting() / 255.0);
    cairo_paint(overlayContext);
    cairo_restore(overlayContext);
  }

  if (params.worldChartLoaded && layerExists(coastLayer) && layerExists(worldLayer)) {
    const bool detailed = viewScale <= kWorldScale;
    CadLayerPutVisible(coastLayer, detailed);
    CadLayerPutVisible(countryBordersLayer, detailed);
    CadLayerPutVisible(worldLayer, !detailed);
    CadLayerPutVisible(territorialWatersLayer, detailed && chartSwitches.chkTWaters.on());
  }

  tdw::MessageHub::instance().post(scale < kLiveScale ? ncLiveOn : ncLiveOff, 0);

  ApplyChartColors(highQualityFrame());
  vesselsDrawnCount = 0;
}

void drawHistoryMarker(CadDC& dc) {
  const double px = std::trunc(ChartToPixelX(LonToX(historyLon / 600000.0, 0)));
  const double py = std::trunc(ChartToPixelY(LatToY(historyLat / 600000.0, 0)));
  TCadCanvas canvas(QStringLiteral("Tahoma"), 8, 0);
  canvas.Bind(dc.cr);
  canvas.Pen.Color = 0x0000FF;  // red
  canvas.Pen.Width = 1;
  canvas.MoveTo(px - 10, py);
  canvas.LineTo(px + 10, py);
  canvas.MoveTo(px, py - 10);
  canvas.LineTo(px, py + 10);
  canvas.Brush.Clear = true;
  canvas.Rectangle(px - 5, py - 5, px + 5, py + 5);
  canvas.Rectangle(px - 6, py - 6, px + 6, py + 6);
  const double w = std::max(canvas.TextWidth(historyDateText), canvas.TextWidth(historyNameText));
  const double h = canvas.TextHeight(historyDateText) + canvas.TextHeight(historyNameText);
  canvas.Brush.Clear = false;
  canvas.Brush.Color = kWhite;
  canvas.Rectangle(px + 8, py - 12, px + 16 + w, py - 8 + h);
  canvas.Font.Color = 0;
  canvas.TextOut(px + 12, py - 10, historyDateText);
  canvas.TextOut(px + 12, py + 2, historyNameText);
}

void drawRouteBox(CadDC& dc, int width, int height) {
  if (routeDistance < 0 || !vessels || !cadTextCanvas) return;
  const CVessel* v = selectedMmsi >= 0 ? vessels->Find(static_cast<std::uint32_t>(selectedMmsi)) : nullptr;
  if (!v || !(v->GetSpeed() >= 1)) return;
  const int port = FindPortByCode(v->DestPort());
  if (port < 0 || port >= static_cast<int>(portList.size())) return;
  const QString portName = portList[static_cast<std::size_t>(port)].name;

  TCadCanvas& c = *cadTextCanvas;
  const TCadCanvas::TFont savedFont = c.Font;
  const TCadCanvas::TPen savedPen = c.Pen;
  const TCadCanvas::TBrush savedBrush = c.Brush;
  const TCadCanvas::TextAlign savedAlign = c.GetTextAlign();
  c.Bind(dc.cr);
  c.SetTextAlign(TCadCanvas::TextAlign::Top);
  c.Brush.Clear = false;
  c.Brush.Color = kWhite;
  c.Pen.Color = 0;
  c.Pen.Width = 1;
  c.Font.Size = 10;
  c.Font.Color = 0;
  c.Font.Bold = false;

  const QString caption = QStringLiteral("Route calculation to ");
  const QString distanceLine = RouteDistanceSpeedText(routeDistance, v->GetSpeed());
  const QString lengthLine = QStringLiteral("Length: ") + FormatRouteDuration(routeDistance, v->GetSpeed());
  const double captionWidth = c.TextWidth(caption);
  c.Font.Bold = true;
  const double nameWidth = c.TextWidth(portName);
  c.Font.Bold = false;
  // The box grows to the left until its widest line fits: the font the system gives may be wider than
  // the box's usual width allows for a long duration or a speed in km/h.
  const double widest = std::max({captionWidth + nameWidth, c.TextWidth(distanceLine), c.TextWidth(lengthLine)});
  const TRouteBox box = RouteBoxFor(width, height, widest);
  c.Rectangle(box.left, box.top, box.right, box.bottom);
  c.TextOut(box.left + 5, box.top + 2, caption);
  c.Font.Bold = true;
  c.TextOut(box.left + 5 + captionWidth, box.top + 2, portName);
  c.Font.Bold = false;
  c.TextOut(box.left + 5, box.top + 19, distanceLine);
  c.TextOut(box.left + 5, box.top + 36, lengthLine);

  c.Font = savedFont;
  c.Pen = savedPen;
  c.Brush = savedBrush;
  c.SetTextAlign(savedAlign);
}

void paintStage1(CadDC& dc, int width, int height, double left, double bottom, double right, double top) {
  if (AtonDetailsFrameActive()) {
    if (chartSwitches.chkRouteing.checked)
      PlaceAtonDetailsFrame();
    else
      HideAtonDetailsFrame();
  }

  if (viewScale > kWorldScale && !chartSwitches.chkSelection && !chartSwitches.chkMyShips)
    SetVisibleShipsLabels(QString(), QString());
  else
    SetVisibleShipsLabels(QStringLiteral(" / "), QString::number(vesselsDrawnCount));

  if (overlaySurface) {
    cairo_surface_flush(overlaySurface);
    cairo_save(dc.cr);
    cairo_identity_matrix(dc.cr);
    cairo_set_operator(dc.cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_surface(dc.cr, overlaySurface, 0, 0);
    cairo_rectangle(dc.cr, 0, 0, width, height);
    cairo_fill(dc.cr);
    cairo_restore(dc.cr);
  }

  if (chartSwitches.chkGrid.checked) DrawGrid(dc, left, bottom, right, top, width, height);
  if (trackHistoryMode) drawHistoryMarker(dc);
  drawRouteBox(dc, width, height);
}

// ---- vessels ---------------------------------------------------------------------------------------

const tdw::cad::Sprite* shipSymbol(int row, int slot) {
  if (row < 0 || row >= kShipSymbolRows || slot < 0 || slot >= kShipSymbolSlots) return nullptr;
  return &ShipSymbolTable[static_cast<std::size_t>(row)][static_cast<std::size_t>(slot)];
}

const tdw::cad::Sprite* markSymbol(int slot) {
  if (slot < 0 || slot >= kMarkSymbolCount) return nullptr;
  return &MarkSymbolTable[static_cast<std::size_t>(slot)];
}

void drawSelectedLabel(const CVessel& v, int x, int y, const tdw::cad::Sprite* flag) {
  cairo_t* cr = overlayContext;
  if (!cr) return;
  const QString line1 = v.Name() + QLatin1Char(' ');
  QString line2;
  if (!v.sart) {
    line2 = VesselCourseText(v);
    if (const QString destination = v.Destination(); !destination.isEmpty()) line2 += QStringLiteral(" / ") + destination;
    line2 += QLatin1Char(' ');
  }
  const QString line3 = VesselSpeedText(v) + QLatin1Char(' ');
  const TextSize s1 = measure(cr, line1), s2 = measure(cr, line2);
  const bool withFlag = flag != nullptr;
  const double w = std::max({56.0, s1.width + 4, (withFlag ? 30.0 : 10.0) + s2.width});
  const double h = v.sart ? 13 : 36;
  cairo_save(cr);
  labelBox(cr, x + 12, y - 12, w, h, 3.6, 0.981, 1, 0.802);
  cairo_set_source_rgb(cr, 0, 0, 0);
  showText(cr, x + 14, y - 2, line1);
  if (!v.sart) {
    const double tx = x + 14 + (withFlag ? 25 : 10);
    cairo_set_source_rgb(cr, 0.4, 0.4, 0.4);
    showText(cr, tx, y + s1.height + 1, line2);
    showText(cr, tx, y + s1.height + s2.height + 3, line3);
  }
  cairo_restore(cr);
  if (withFlag) blendOn(overlayDC, flag, x + 14, y + 2, 255);
}

void drawVessel(CadDC& dc, const CVessel& v, int x, int y) {
  const TChartSwitches& sw = chartSwitches;
  const bool selected = static_cast<std::int64_t>(v.MMSI) == selectedMmsi;
  const bool sat = SatelliteTilesShown();
  const bool myShips = sw.chkMyShips;

  // Places made with their flags never get here (the kit passes them over); this covers the others.
  if (v.decluttered && !selected && declutteredSkipped()) return;

  if (viewScale < kHullScale) {
    const int length = v.dimA + v.dimB, beam = v.dimC + v.dimD;
    if (length > 5 && length < 500 && beam > 2 && beam < 100) DrawHullOutline(v);
  }
  ++vesselsDrawnCount;

  cairo_t* ov = overlayContext;
  if (selected && ov) {
    const double cx = v.sart ? x - 0.5 : x, cy = v.sart ? y - 0.5 : y;
    const double c = sat ? 1 : 0;
    cairo_save(ov);
    cairo_new_path(ov);
    cairo_arc(ov, cx, cy, 10, 0, 2 * M_PI);
    cairo_set_source_rgba(ov, c, c, 1, 0.1);
    cairo_fill_preserve(ov);
    cairo_set_source_rgba(ov, c, c, 1, 0.3);
    cairo_set_line_width(ov, 2);
    cairo_stroke(ov);
    cairo_restore(ov);
  }

  const int row = (sw.chkHazMat.checked && v.hazardous) ? 7 : std::min<int>(v.typeGroup, kShipSymbolRows - 1);
  const int alpha = VesselSymbolAlpha(v);
  const int squareAlpha = dimSetting() > 0 ? DimmedAlpha(255) : 255;
  const bool headingValid = v.heading <= 359;
  const bool oldReport = v.age > 60;

  const auto fullSymbol = [&] {
    // Without a course the symbol points nowhere, as for a vessel that does not move.
    const int slot = (v.stopped || !v.HasCourse()) ? kShipCircleSlot : v.courseSector % 32;
    blendOn(dc, shipSymbol(row, slot), x - 7, y - 7, alpha);
  };
  const auto square = [&] { blendOn(dc, shipSymbol(row, kShipSquareSlot), x - 2, y - 2, squareAlpha); };

  if (v.sart) {
    blendOn(dc, markSymbol(v.navStatus == 14 ? kMarkSartActive : kMarkSartTest), x - 13, y - 13, 255);
  } else if (settings.shipVis == 1) {
    if (!headingValid) {
      fullSymbol();
    } else {
      if (viewScale < kLabelScale && ov) {
        cairo_save(ov);
        cairo_new_path(ov);
        cairo_move_to(ov, x, y);
        cairo_line_to(ov, x + v.headingDx, y + v.headingDy);
        cairo_line_to(ov, x + v.turnDx, y + v.turnDy);
        cairo_set_source_rgba(ov, 0, 0, 0, 0.8);
        cairo_set_line_width(ov, 0.6);
        cairo_stroke(ov);
        cairo_restore(ov);
      }
      blendOn(dc, shipSymbol(row, v.headingSector % 32), x - 7, y - 7, alpha);
    }
    if (oldReport && ov) {
      cairo_save(ov);
      cairo_new_path(ov);
      cairo_move_to(ov, x - 7, y - 7);
      cairo_line_to(ov, x + 7, y + 7);
      cairo_move_to(ov, x - 7, y + 7);
      cairo_line_to(ov, x + 7, y - 7);
      cairo_set_source_rgba(ov, 0, 0, 0, 0.3);
      cairo_set_line_width(ov, 2);
      cairo_stroke(ov);
      cairo_restore(ov);
    }
  } else if (settings.shipVis == 2) {
    square();
  } else if (viewScale < kWorldScale || myShips) {
    fullSymbol();
  } else {
    square();
  }

  if (viewScale < kDetailScale && v.GetCourse() < 360 && v.GetSpeed() < 102.3 && !v.stopped && ov) {
    const int seconds = settings.speedVector * 60;
    const double ex = ChartToPixelX(v.VectorEndX(seconds));
    const double ey = ChartToPixelY(v.VectorEndY(seconds));
    cairo_save(ov);
    cairo_new_path(ov);
    cairo_move_to(ov, x, y);
    cairo_line_to(ov, ex, ey);
    cairo_set_line_width(ov, 0.7);
    if (sat)
      cairo_set_source_rgba(ov, 1, 1, 0.302, 0.5);
    else
      cairo_set_source_rgba(ov, 0.3, 0.3, 0.3, 0.5);
    if (settings.shipVis == 1) {
      const double dash[] = {5, 2};
      cairo_set_dash(ov, dash, 2, 0);
    }
    cairo_stroke(ov);
    cairo_restore(ov);
  }

  const bool near = viewScale < kLabelScale || myShips;
  const bool autoNear = viewScale < kLiveScale;
  const tdw::cad::Sprite* flag = FlagSymbol(v.flagPicture);
  TCadCanvas& canvas = *cadTextCanvas;

  if ((sw.chkCaptions.checked && near) || selected || (settings.autoCaptions && autoNear)) {
    if (selected) {
      drawSelectedLabel(v, x, y, flag);
    } else {
      if (sat) canvas.Font.Color = kWhite;
      canvas.TextOut(x + 14, y - 2, v.Name());
      canvas.Font.Color = labelTextColor;
    }
  }

  int column = 14;
  if ((sw.chkFlags.checked && !selected && near) || (settings.autoFlags && autoNear)) {
    blendOn(dc, flag, x + 14, y + 2, 255);
    column = 39;
  }

  if (!selected && near) {
    const std::uint32_t textColor = myShips ? canvas.Font.Color : kGreyText;
    int nextLine = y + 9;
    if (sw.chkCourse.checked || sw.chkDest.checked) {
      QString text;
      if (sw.chkCourse.checked) text = VesselCourseText(v);
      if (const QString destination = sw.chkDest.checked ? v.Destination() : QString(); !destination.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral(" / ")) + destination;
      canvas.Font.Color = textColor;
      canvas.TextOut(x + column, y + 9, text);
      nextLine = y + 20;
    }
    if (sw.chkSpeed.checked) {
      canvas.Font.Color = textColor;
      canvas.TextOut(x + column, nextLine, VesselSpeedText(v));
    }
    canvas.Font.Color = labelTextColor;
  }
}

// ---- other places ----------------------------------------------------------------------------------

void drawRangeEta(int x, int y) {
  cairo_t* cr = overlayContext;
  if (!cr) return;
  cairo_save(cr);
  redDot(cr, x, y);
  cairo_set_font_size(cr, 9);
  const TextSize eta = measure(cr, rangeEtaText), range = measure(cr, rangeText);
  const double h = eta.height + range.height, w = std::max(eta.width, range.width) + 9;
  cairo_rectangle(cr, x + 10.5, y + 1.5 - h, w, h + 9);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.4);
  cairo_fill(cr);
  cairo_rectangle(cr, x + 9, y - h, w, h + 9);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill_preserve(cr);
  cairo_set_source_rgba(cr, 0.4, 0.4, 0.4, 0.2);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  showText(cr, x + 11, y - 6, rangeEtaText);
  showText(cr, x + 11, y + 4, rangeText);
  cairo_restore(cr);
}

void drawTrackHint(int x, int y) {
  cairo_t* cr = overlayContext;
  if (!cr) return;
  const QString hint = GetTrackHint();
  cairo_save(cr);
  redDot(cr, x + 1, y + 1);
  cairo_set_font_size(cr, 11);
  const TextSize s = measure(cr, hint);
  const double w = s.width + 6, h = s.height + 6;
  labelBox(cr, x + 5, y, w, h, 3.6, 1, 1, 1);
  cairo_set_source_rgb(cr, 0, 0, 0);
  if (!hint.isEmpty()) {
    const QByteArray utf8 = hint.toUtf8();
    cairo_text_extents_t te;
    cairo_text_extents(cr, utf8.constData(), &te);
    showText(cr, x + 5 + (w - te.width) / 2 - te.x_bearing, y + (h - te.height) / 2 - te.y_bearing, hint);
  }
  cairo_restore(cr);
  cairo_set_font_size(cr, kOverlayFontSize);
}

void drawPort(CadDC& dc, int index, int x, int y) {
  if (index < 0 || index >= static_cast<int>(portList.size())) return;
  blendOn(dc, PortSymbol(), x - 8, y - 8, DimmedAlpha(255));
  if (viewScale < kPortNameScale) {
    TCadCanvas& c = *cadTextCanvas;
    const TCadCanvas::TFont saved = c.Font;
    c.Font.Bold = true;
    c.Font.Color = kPortNameColor;
    c.TextOut(x + 5, y - 2, portList[static_cast<std::size_t>(index)].name);
    c.Font = saved;
  }
}

void drawAton(CadDC& dc, int index, int x, int y) {
  if (!vessels || index < 0 || index >= static_cast<int>(vessels->atonCopy.size())) return;
  const aton_s& aton = vessels->atonCopy[static_cast<std::size_t>(index)];
  const tdw::cad::Sprite* mark = markSymbol(AtonMarkSlot(aton.atonType));
  if (!mark || mark->empty()) return;
  blendOn(dc, mark, x - mark->width() / 2, y - mark->height() / 2, DimmedAlpha(255));
}

void drawImage(CadDC& dc, int id, int x, int y) {
  const TChartSwitches& sw = chartSwitches;
  if (id >= 0 && id <= kVesselIdLast) {
    if (!vessels || id >= MaxVessels) return;
    const CVessel* v = vessels->slotTable[static_cast<std::size_t>(id)];
    if (v) drawVessel(dc, *v, x, y);
  } else if (id >= kTrackPointIdFirst && id <= kTrackPointIdLast) {
    if (viewScale >= kDetailScale) return;
    const int slot = id - kTrackPointIdFirst;
    if (SatelliteTilesShown())
      blendOn(dc, markSymbol(slot + kMarkWhiteOffset), x - 4, y - 4, 176);
    else
      blendOn(dc, markSymbol(slot), x - 4, y - 4, 80);
  } else if (id == kTrackHintId) {
    if (viewScale < kDetailScale) drawTrackHint(x, y);
  } else if (id >= kRouteingMarkIdFirst && id <= kRouteingMarkIdLast) {
    if (sw.chkRouteing.checked && viewScale < kDetailScale)
      blendOn(dc, ObjectSymbol(id - kRouteingMarkIdFirst), x - 4, y - 4, 176);
  } else if (id == kRangeCursorId) {
    if (overlayContext) redDot(overlayContext, x, y);
    TCadCanvas& c = *cadTextCanvas;
    if (SatelliteTilesShown()) c.Font.Color = kWhite;
    c.TextOut(x + 9, y - 6, rangeText);
    c.Font.Color = labelTextColor;
  } else if (id == kMeasureEndId) {
    if (overlayContext) redDot(overlayContext, x, y);
    DrawMeasureLabel(x, y);
  } else if (id == kRangeEtaId) {
    drawRangeEta(x, y);
  } else if (id >= kPortIdFirst && id <= kPortIdLast) {
    if (sw.chkPorts.checked && viewScale < kLabelScale) drawPort(dc, id - kPortIdFirst, x, y);
  } else if (id >= kAtonIdFirst && id <= kAtonIdLast) {
    if (sw.chkRouteing.checked && viewScale < kAtonScale) drawAton(dc, id - kAtonIdFirst, x, y);
  }
}

}  // namespace

// ---- public ----------------------------------------------------------------------------------------

void OnCadPaint(CadHandle drawing, CadDC& dc, int stage, int width, int height, double left, double bottom,
                double right, double top, double scale) {
  if (!dc.cr) return;
  // A failure leaves this frame's overlay as it is; the next repaint starts afresh.
  tdw::swallowed("chart paint", [&] {
    if (stage == 0)
      paintStage0(drawing, dc, width, height, left, bottom, right, top, scale);
    else
      paintStage1(dc, width, height, left, bottom, right, top);
  });
  if (stage != 0) tdw::polltiming::FramePainted();
}

void OnCadDrawImage(CadHandle /*drawing*/, CadDC& dc, CadHandle /*entity*/, int id, int x, int y) {
  CadSetReturnInt(1);
  if (!cadTextCanvas || !dc.cr) return;
  cadTextCanvas->Bind(dc);
  cadTextCanvas->SetTextAlign(TCadCanvas::TextAlign::Baseline);
  tdw::swallowed("chart: drawing a place", [&] { drawImage(dc, id, x, y); });  // that place is skipped
}

void OnCadPrefetchImages(CadHandle /*drawing*/, const int* ids, int count) {
  if (!vessels || !ids) return;
  for (int i = 0; i < count; ++i) {
    const int id = ids[i];
    if (id < 0 || id >= MaxVessels) continue;
    const auto* v = reinterpret_cast<const char*>(vessels->slotTable[static_cast<std::size_t>(id)]);
    if (!v) continue;
    for (std::size_t offset = 0; offset < sizeof(CVessel); offset += 64) __builtin_prefetch(v + offset);
  }
}

void FreeChartOverlay() {
  if (overlayContext) cairo_destroy(overlayContext);
  if (overlaySurface) cairo_surface_destroy(overlaySurface);
  overlayContext = nullptr;
  overlaySurface = nullptr;
  overlayDC = CadDC{};
  overlayWidth = 0;
  overlayHeight = 0;
}

int TileZoomForScale(double scale) {
  if (!(scale > 0) || !std::isfinite(scale)) return -1;
  double l = std::log2(scale);
  const double nearest = std::round(l);
  if (std::abs(l - nearest) < 1e-9) l = nearest;
  const double zoom = 18 - std::trunc(l);
  if (zoom < -1000) return -1000;
  if (zoom > 1000) return 1000;
  return static_cast<int>(zoom);
}

bool SatelliteTilesShown() { return TileRenderer != nullptr && TileRenderer->mode == 1; }

int DimmedAlpha(int alpha) {
  const int dim = dimSetting();
  if (dim <= 0) return alpha;
  return static_cast<int>(std::trunc((1.0 - dim * 0.8 / 255.0) * alpha));
}

bool HighQualityRedrawDue() {
  // A tile chart has nothing that these colours draw: its coast layers are empty.
  return settings.antialiasing && !tileMode && highQualityFrame() && !HighQualityColorsApplied();
}

int VesselPlaceFlags(const CVessel& vessel) { return vessel.decluttered ? kPlaceDecluttered : 0; }

int VesselSymbolAlpha(const CVessel& vessel) { return DimmedAlpha(vessel.age <= 60 ? 255 : 128); }

QString VesselCourseText(const CVessel& vessel) {
  const double course = vessel.GetCourse();
  if (!(course >= 0 && course < 360)) return QStringLiteral("?");
  return QString::number(static_cast<int>(std::trunc(course))) + QChar(0x00B0);
}

QString VesselSpeedText(const CVessel& vessel) {
  const double speed = vessel.GetSpeed();
  if (!(speed < 102.3)) return QStringLiteral("?");
  if (settings.speedKmh) return tdw::formatGeneral(std::trunc(speed * 18.52) / 10.0) + QStringLiteral(" km/h");
  return tdw::formatGeneral(speed) + QStringLiteral(" kn");
}

TRouteBox RouteBoxFor(int width, int height, double widestLine) {
  TRouteBox box{width - 250.0, height - 60.0, width - 5.0, height - 5.0};
  // 5 pixels before the text and 5 after it.
  const double needed = widestLine + 10;
  if (needed > box.right - box.left) box.left = box.right - needed;
  return box;
}

QString RouteDistanceSpeedText(double distanceMetres, double speedKnots) {
  const auto nm = static_cast<unsigned>(std::trunc(distanceMetres / 1852.0));
  const QString speed = settings.speedKmh
                            ? tdw::formatFixed(std::trunc(speedKnots * 18.52) / 10.0, 1, 15) + QStringLiteral(" km/h")
                            : tdw::formatFixed(speedKnots, 1, 15) + QStringLiteral(" kn");
  return QStringLiteral("Distance: %1 NM / Speed: ").arg(nm) + speed;
}

QString FormatRouteDuration(double distanceMetres, double speedKnots) {
  if (!(speedKnots > 0) || !(distanceMetres >= 0)) return QString();
  const double s = std::trunc(distanceMetres / (speedKnots * 1852.0 / 3600.0));
  if (!std::isfinite(s) || s > 4.0e15) return QString();
  const auto seconds = static_cast<long long>(s);
  const long long days = seconds / 86400;
  const long long hours = seconds % 86400 / 3600;
  const long long minutes = seconds % 3600 / 60;
  QString text;
  if (days > 0) text += QString::number(days) + (days == 1 ? QStringLiteral(" day") : QStringLiteral(" days"));
  if (days > 0 && hours > 0) text += QStringLiteral(", ");
  if (hours > 0) text += QString::number(hours) + (hours == 1 ? QStringLiteral(" hour") : QStringLiteral(" hours"));
  if (minutes > 0) {
    if (days > 0 || hours > 0) text += QStringLiteral(" and ");
    text += QString::number(minutes) + QStringLiteral(" min");
  }
  return text;
}

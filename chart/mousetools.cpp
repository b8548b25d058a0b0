#include "chart/mousetools.h"

#include "chart/chartframes.h"
#include "chart/chartglobals.h"
#include "chart/chartpaint.h"
#include "chart/osmrender.h"
#include "chart/textcanvas.h"
#include "chart/tracks.h"
#include "core/datatables.h"
#include "core/globals.h"
#include "core/tilecoords.h"
#include "core/vessels.h"
#include "platform/gcctime.h"
#include "platform/textformat.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

CGeoPoint mousePoint;
double pressPointX = 0;
double pressPointY = 0;
bool panning = false;
int panMoveCount = 0;
bool clickPending = false;
int tickCounter = 0;

bool measuring = false;
CadHandle measureLine = 0;
CadHandle measureMarker = 0;
int measureVertexIndex = 0;
std::int32_t measureVessel = -1;

bool rangeActive = false;
bool rangeFromVessel = false;
std::int32_t rangeVessel = -1;
CGeoPoint rangeOrigin;
CadHandle rangeCircle = 0;
CadHandle rangeLine = 0;
CadHandle rangeCourseLine = 0;
CadHandle rangeMarker = 0;
CadHandle rangeEtaMarker = 0;
QString rangeText;
QString rangeEtaText;

QString statusLatitudeText;
QString statusLongitudeText;
QString statusBearingText;
QString statusRangeText;

TChartMouseHost chartMouseHost;

namespace {

constexpr double kNauticalMilesPerMetre = 0.5399568;
constexpr int kVesselHitPixels = 7;
constexpr int kAtonHitPixels = 7;
constexpr int kDragPixels = 14;
constexpr int kMenuPixels = 5;
constexpr int kRangeStartPixels = 5;
constexpr double kMinWheelScale = 0.02;
constexpr double kMaxWheelScale = 50000;
constexpr int kMeasureColor = 64;
constexpr int kRangeCircleColor = 63;
constexpr int kRangeLineColor = 61;

// Window pixel of the last press: a press followed by a move of more than kDragPixels from there is a
// drag, not a click. (Chart points cannot tell: while the kit pans, the grabbed point stays under
// the cursor.)
int pressWinX = 0;
int pressWinY = 0;

QString unknownEta() { return QStringLiteral("ETA ?\?-?\?\?-?\?\?\? ?\?:?\? "); }

// "ETA dd-mmm-yyyy hh:nn" for a trip of that many metres at that speed from now, with " UTC" when
// times are shown in UTC; the unknown form when the speed gives no arrival.
QString etaText(double metres, double knots) {
  if (!(knots > 0) || !(metres >= 0)) return unknownEta();
  const double seconds = std::trunc(metres / geo::MetresPerNauticalMile / knots * 3600.0);
  if (!std::isfinite(seconds) || seconds > 1.0e11) return unknownEta();
  const QDateTime when = UnixToDateTime(tdw::gcc_time() + static_cast<std::int64_t>(seconds), settings.utcTime);
  QString text = QStringLiteral("ETA ") + tdw::FormatDateTime(QStringLiteral("dd-mmm-yyyy hh:nn"), when);
  if (settings.utcTime) text += QStringLiteral(" UTC");
  return text;
}

QString distanceText(double metres) {
  return FormatDistance(metres * kNauticalMilesPerMetre) + QStringLiteral(" NM (") + FormatDistance(metres) +
         QStringLiteral(" KM)");
}

// The view's chart units a pixel: the last paint's, or the kit's before the first paint.
double currentScale() {
  if (viewScale > 0) return viewScale;
  return CadGetViewScale(cadDrawing);
}

bool layerLive(CadHandle layer) { return layer != 0 && !CadLayerGetName(layer).empty(); }

bool entityLive(CadHandle entity) { return CadEntityGetType(entity) != 0; }

// Erases every entity of a layer through the selection; the layer stays current.
void eraseLayer(CadHandle layer) {
  if (!layerLive(layer)) return;
  CadSetCurLayer(cadDrawing, layer);
  CadSelClear(cadDrawing);
  CadSelectByLayer(cadDrawing, 1);
  CadSelErase(cadDrawing);
}

const CVessel* vesselByMmsi(std::int64_t mmsi) {
  if (!vessels || mmsi < 0 || mmsi > 0xFFFFFFFFll) return nullptr;
  return vessels->Find(static_cast<std::uint32_t>(mmsi));
}

CGeoPoint pointAt(double x, double y) {
  CGeoPoint p;
  p.SetX(x);
  p.SetY(y);
  return p;
}

void publishCursor() {
  statusLatitudeText = mousePoint.LatText(settings.coordinates);
  statusLongitudeText = mousePoint.LonText(settings.coordinates);
  if (chartMouseHost.cursorTexts) chartMouseHost.cursorTexts(statusLatitudeText, statusLongitudeText);
  if (currentRefPoint < 0 || currentRefPoint >= static_cast<std::int32_t>(refPoints.size())) return;
  // The reference point's chart coordinates may belong to another projection than the loaded
  // chart's; the bearing is taken between points of the same projection.
  const CGeoPoint ref = InCurrentProjection(refPoints[static_cast<std::size_t>(currentRefPoint)].point);
  statusBearingText = FormatDegrees(GeoBearing(ref, mousePoint));
  statusRangeText = FormatDistance(GeoDistance(ref, mousePoint) * kNauticalMilesPerMetre) + QStringLiteral(" NM");
  if (chartMouseHost.refPointTexts) chartMouseHost.refPointTexts(statusBearingText, statusRangeText);
}

// The AtoN under a left click, shown in its frame; no AtoN there hides a shown frame.
void atonClick(double x, double y) {
  bool hit = false;
  if (chartSwitches.chkRouteing.checked && viewScale < kAtonScale && vessels && layerLive(atonLayer)) {
    const double tolerance = PixelTolerance(kAtonHitPixels);
    for (CadHandle e = CadLayerGetFirstEntity(atonLayer); e != 0; e = CadLayerGetNextEntity(atonLayer, e)) {
      double ax = 0, ay = 0, az = 0;
      if (!CadPointGetCoord(e, &ax, &ay, &az)) continue;
      if (!(std::fabs(ax - x) < tolerance && std::fabs(ay - y) < tolerance)) continue;
      const std::int64_t index = CadEntityGetUserData(e);
      if (index >= 0 && index < static_cast<std::int64_t>(vessels->atonCopy.size())) {
        ShowAtonDetailsFrame(vessels->atonCopy[static_cast<std::size_t>(index)], ax, ay);
        CadUpdate(cadDrawing);
        hit = true;
      }
      break;
    }
  }
  if (!hit && AtonDetailsFrameVisible()) HideAtonDetailsFrame();
}

void placeImage(CadHandle& handle, int id, double x, double y) {
  if (entityLive(handle)) {
    CadImagePutPoint(handle, x, y);
    return;
  }
  if (!layerLive(rangeLayer)) return;
  CadSetCurLayer(cadDrawing, rangeLayer);
  handle = CadAddImagePlace(cadDrawing, id, x, y);
}

void setCairoColor(cairo_t* cr, double r, double g, double b, double a) { cairo_set_source_rgba(cr, r, g, b, a); }

}  // namespace

CGeoPoint InCurrentProjection(const CGeoPoint& point) {
  CGeoPoint p = point;
  p.SetLat(point.GetLat());
  p.SetLon(point.GetLon());
  return p;
}

double PixelTolerance(int pixels) {
  int width = 0, height = 0;
  if (CadGetWindowSize(cadWindow, &width, &height) && width > 0)
    return pixels * (CadGetWinRight(cadDrawing) - CadGetWinLeft(cadDrawing)) / width;
  return pixels * currentScale();
}

void ResetMouseTools() {
  mousePoint = CGeoPoint();
  pressPointX = pressPointY = 0;
  pressWinX = pressWinY = 0;
  panning = false;
  panMoveCount = 0;
  clickPending = false;
  tickCounter = 0;
  measuring = false;
  measureLine = measureMarker = 0;
  measureVertexIndex = 0;
  measureVessel = -1;
  rangeActive = false;
  rangeFromVessel = false;
  rangeVessel = -1;
  rangeOrigin = CGeoPoint();
  rangeCircle = rangeLine = rangeCourseLine = rangeMarker = rangeEtaMarker = 0;
  rangeText.clear();
  rangeEtaText.clear();
  statusLatitudeText.clear();
  statusLongitudeText.clear();
  statusBearingText.clear();
  statusRangeText.clear();
}

// ---- mouse callbacks --------------------------------------------------------------------------------

void OnCadMouseDown(CadHandle /*drawing*/, int button, int keyFlags, int winX, int winY, double x, double y,
                    double /*z*/) {
  CadSetReturnInt(1);
  pressPointX = x;
  pressPointY = y;
  pressWinX = winX;
  pressWinY = winY;

  if (!measuring) {
    const double tolerance = PixelTolerance(kVesselHitPixels);
    std::int64_t hitMmsi = -1;
    if (vessels) {
      const int slot = vessels->HitTest(x, y, tolerance);
      if (slot >= 0 && slot < MaxVessels && vessels->slotTable[static_cast<std::size_t>(slot)])
        hitMmsi = vessels->slotTable[static_cast<std::size_t>(slot)]->MMSI;
    }
    if (hitMmsi < 0) {
      measureVessel = -1;
      if (chartMouseHost.showVesselDetails) chartMouseHost.showVesselDetails(-1);
      if (button == CAD_BUTTON_LEFT) {
        TrackPointHitTest(std::trunc(x), std::trunc(y), std::trunc(tolerance));
        if (chartSwitches.chkPorts.checked && viewScale < kLabelScale) {
          const int port = FindPortNear(x, y, tolerance);
          if (port >= 0 && chartMouseHost.showPort) chartMouseHost.showPort(port);
        }
      }
    } else {
      const auto mmsi = static_cast<std::int32_t>(hitMmsi);
      measureVessel = mmsi;
      const bool trackGesture = button == CAD_BUTTON_MIDDLE || (keyFlags & CAD_KEY_SHIFT) != 0;
      if (!(trackGesture && TracksShown()) && chartMouseHost.showVesselDetails) chartMouseHost.showVesselDetails(mmsi);
      if (button == CAD_BUTTON_LEFT && (keyFlags & CAD_KEY_SHIFT) != 0) {
        RequestTrack(static_cast<std::uint32_t>(hitMmsi), 0, 0);
        const CVessel* v = vesselByMmsi(hitMmsi);
        if (v && selectedMmsi == mmsi) {
          const int port = FindPortByCode(v->DestPort());
          if (port >= 0 && port < static_cast<int>(portList.size())) {
            const TPortInfo& p = portList[static_cast<std::size_t>(port)];
            RequestRoute(v->GetLat(), v->GetLon(), p.lat, p.lon);
          }
        }
      }
      if (button == CAD_BUTTON_LEFT && (keyFlags & CAD_KEY_CTRL) != 0) measuring = true;
    }

    if (button == CAD_BUTTON_RIGHT && !panning) {
      rangeFromVessel = false;
      double ox = x, oy = y;
      rangeVessel = hitMmsi >= 0 ? static_cast<std::int32_t>(hitMmsi) : -1;
      if (const CVessel* v = vesselByMmsi(hitMmsi); v && !v->stopped && (keyFlags & CAD_KEY_CTRL) != 0) {
        rangeFromVessel = true;
        ox = v->GetX();
        oy = v->GetY();
      }
      StartRangeTool(ox, oy);
    }
  }

  if (button == CAD_BUTTON_LEFT) {
    CadExecute(cadDrawing, cadWindow, CAD_CMD_PAN_GRAB);
    panning = true;
    panMoveCount = 0;
    clickPending = true;
  }
}

void OnCadMouseMove(CadHandle /*drawing*/, int buttons, int /*keyFlags*/, int winX, int winY, double x, double y,
                    double /*z*/) {
  CadSetReturnInt(1);
  if (buttons != 0) {
    tickCounter = 0;
    if (entityLive(measureLine) && (std::abs(winX - pressWinX) > kDragPixels || std::abs(winY - pressWinY) > kDragPixels))
      clickPending = false;
  }
  if (measuring && entityLive(measureLine) && !panning) {
    CadPlinePutVer(measureLine, measureVertexIndex, x, y);
    CadImagePutPoint(measureMarker, x, y);
    chartRedrawPending = true;
  }

  mousePoint.SetX(x);
  mousePoint.SetY(y);
  publishCursor();

  if (panning) {
    ++panMoveCount;
    if (buttons == 0) EndPan();
  }
  if (rangeActive && buttons == 0) EndRangeTool();

  if (cadWindow != 0 && !CadWndHasFocus(cadWindow) &&
      !(chartMouseHost.keyboardElsewhere && chartMouseHost.keyboardElsewhere()))
    CadWndSetFocus(cadWindow);
}

void OnCadMouseUp(CadHandle /*drawing*/, int button, int /*keyFlags*/, int winX, int winY, double x, double y,
                  double /*z*/) {
  CadSetReturnInt(1);
  if (button == CAD_BUTTON_LEFT && !measuring && (!panning || panMoveCount < 2)) atonClick(x, y);

  if (rangeActive)
    EndRangeTool();
  else if (panning)
    EndPan();

  if (measuring && clickPending && button == CAD_BUTTON_LEFT) AddMeasureVertex(x, y);

  if (button == CAD_BUTTON_RIGHT) {
    if (measuring) {
      ClearMeasure();
      CadUpdate(cadDrawing);
    } else {
      const double scale = currentScale();
      if (scale > 0 && std::fabs(x - rangeOrigin.GetX()) / scale < kMenuPixels &&
          std::fabs(y - rangeOrigin.GetY()) / scale < kMenuPixels && chartMouseHost.openChartMenu)
        chartMouseHost.openChartMenu(winX, winY, statusLatitudeText + QStringLiteral("  ") + statusLongitudeText);
    }
  }
}

void OnCadMouseWheel(CadHandle /*drawing*/, int /*keyFlags*/, int /*winX*/, int /*winY*/, int delta) {
  bool refuse = false;
  if (tileMode) {
    const int zoom = TileZoom;
    refuse = (delta < 0 && zoom <= MinTileZoom) || (delta > 0 && zoom >= MaxTileZoom);
  } else {
    refuse = (delta > 0 && viewScale < kMinWheelScale) || (delta < 0 && viewScale > kMaxWheelScale);
  }
  if (refuse)
    CadSetReturnInt(1);
  else
    tickCounter = 0;
}

void EndPan() {
  CadExecute(cadDrawing, cadWindow, CAD_CMD_END);
  panMoveCount = 0;
  panning = false;
}

// ---- measuring line ---------------------------------------------------------------------------------

void AddMeasureVertex(double x, double y) {
  if (!layerLive(measureLayer)) return;
  CadSetCurLayer(cadDrawing, measureLayer);
  const int n = CadPlineGetNumVers(measureLine);
  if (n > 0) {
    // The moving end becomes fixed at (x, y) and a new end follows the mouse from there.
    measureVertexIndex = n;
    CadPlinePutVer(measureLine, n - 1, x, y);
    CadPlineInsertVer(measureLine, n - 1);
    CadPlinePutVer(measureLine, n, x, y);
    CadUpdate(cadDrawing);
    return;
  }
  double sx = pressPointX, sy = pressPointY;
  if (measureVessel >= 0) {
    const CVessel* v = vesselByMmsi(measureVessel);
    if (!v) return;
    sx = v->GetX();
    sy = v->GetY();
  }
  CadClearVertices(cadDrawing);
  CadAddVertex(cadDrawing, sx, sy);
  CadAddVertex(cadDrawing, sx, sy);
  measureLine = CadAddPolyline(cadDrawing, 0, 0);
  CadEntityPutColor(measureLine, kMeasureColor);
  measureMarker = CadAddImagePlace(cadDrawing, kMeasureEndId, sx, sy);
  measureVertexIndex = 1;
  measuring = true;
  CadUpdate(cadDrawing);
}

void ClearMeasure() {
  measuring = false;
  eraseLayer(measureLayer);
  measureMarker = 0;
  measureLine = 0;
  measureVertexIndex = 0;
}

bool MeasureLabelTexts(QString& eta, QString& distance) {
  const int n = CadPlineGetNumVers(measureLine);
  if (n <= 0) return false;
  const CVessel* start = nullptr;
  if (measureVessel >= 0) {
    start = vesselByMmsi(measureVessel);
    if (!start) return false;
  }
  double total = 0;
  double px = 0, py = 0, pz = 0;
  CadPlineGetVer(measureLine, 0, &px, &py, &pz);
  CGeoPoint previous = pointAt(px, py);
  for (int i = 1; i < n; ++i) {
    double vx = 0, vy = 0, vz = 0;
    CadPlineGetVer(measureLine, i, &vx, &vy, &vz);
    const CGeoPoint next = pointAt(vx, vy);
    total += GeoDistance(previous, next);
    previous = next;
  }
  eta = (start && !start->stopped) ? etaText(total, start->GetSpeed()) : unknownEta();
  distance = FormatDistance(total * kNauticalMilesPerMetre) + QStringLiteral(" NM (") + FormatDistance(total) +
             QStringLiteral(" KM) ");
  return true;
}

void DrawMeasureLabel(int x, int y) {
  cairo_t* cr = overlayContext;
  if (!cr) return;
  QString eta, distance;
  if (!MeasureLabelTexts(eta, distance)) return;

  cairo_save(cr);
  cairo_new_path(cr);
  cairo_arc(cr, x, y, 2, 0, 2 * M_PI);
  setCairoColor(cr, 1, 0, 0, 0.7);
  cairo_fill(cr);

  cairo_set_font_size(cr, 11);
  const QByteArray etaUtf8 = eta.toUtf8(), distanceUtf8 = distance.toUtf8();
  cairo_text_extents_t e1, e2;
  cairo_text_extents(cr, etaUtf8.constData(), &e1);
  cairo_text_extents(cr, distanceUtf8.constData(), &e2);
  const double h = e1.height + e2.height;
  const double w = std::max(e1.x_advance, e2.x_advance) + 9;
  cairo_rectangle(cr, x + 10.5, y + 1.5 - h, w, h + 9);
  setCairoColor(cr, 0, 0, 0, 0.4);
  cairo_fill(cr);
  cairo_rectangle(cr, x + 9, y - h, w, h + 9);
  setCairoColor(cr, 1, 1, 1, 1);
  cairo_fill_preserve(cr);
  setCairoColor(cr, 0.4, 0.4, 0.4, 0.2);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  setCairoColor(cr, 0, 0, 0, 1);
  cairo_move_to(cr, x + 13, y - 8);
  cairo_show_text(cr, etaUtf8.constData());
  cairo_move_to(cr, x + 12, y + 5);
  cairo_show_text(cr, distanceUtf8.constData());
  cairo_new_path(cr);
  cairo_restore(cr);
  cairo_set_font_size(cr, 9);
}

// ---- range and bearing tool -------------------------------------------------------------------------

void StartRangeTool(double x, double y) {
  rangeActive = true;
  rangeOrigin = pointAt(x, y);
  if (!layerLive(rangeLayer)) return;
  CadSetCurLayer(cadDrawing, rangeLayer);
  const double ox = rangeOrigin.GetX(), oy = rangeOrigin.GetY();
  if (!entityLive(rangeCircle)) {
    rangeCircle = CadAddCircle(cadDrawing, ox, oy, 0);
    CadEntityPutColor(rangeCircle, kRangeCircleColor);
  }
  if (!entityLive(rangeLine)) {
    rangeLine = CadAddLine(cadDrawing, ox, oy, ox, oy);
    CadEntityPutColor(rangeLine, kRangeLineColor);
  }
  if (rangeFromVessel && !entityLive(rangeCourseLine)) {
    rangeCourseLine = CadAddLine(cadDrawing, ox, oy, ox, oy);
    CadEntityPutColor(rangeCourseLine, kRangeLineColor);
  }
}

void UpdateRangeTool(double x, double y) {
  if (!rangeActive) return;
  const double scale = currentScale();
  const double ox = rangeOrigin.GetX(), oy = rangeOrigin.GetY();
  if (!(scale > 0)) return;
  if (!(std::fabs(x - ox) / scale >= kRangeStartPixels || std::fabs(y - oy) / scale >= kRangeStartPixels)) return;

  const double r = std::hypot(x - ox, y - oy);
  bool changed = CadArcGetRadius(rangeCircle) != r;
  CadArcPutRadius(rangeCircle, r);
  const CGeoPoint to = pointAt(x, y);
  const double d = GeoDistance(rangeOrigin, to);
  QString text, eta = rangeEtaText;

  if (rangeFromVessel) {
    const CVessel* v = vesselByMmsi(rangeVessel);
    const double course = v ? v->GetCourse() : 0;
    const double ex = ox + r * std::sin(course / geo::DegPerRad);
    const double ey = oy + r * std::cos(course / geo::DegPerRad);
    CadLinePutPoint2(rangeCourseLine, ex, ey);
    eta = (v && !v->stopped ? etaText(d, v->GetSpeed()) : unknownEta()) + QLatin1Char(' ');
    text = distanceText(d) + QLatin1Char(' ');
    double mx = 0, my = 0, mz = 0;
    changed = changed || !CadPointGetCoord(rangeEtaMarker, &mx, &my, &mz) || mx != ex || my != ey;
    placeImage(rangeEtaMarker, kRangeEtaId, ex, ey);
  } else {
    CadLinePutPoint2(rangeLine, x, y);
    text = FormatDegrees(GeoBearing(rangeOrigin, to)) + QStringLiteral(" / ") + distanceText(d);
    double mx = 0, my = 0, mz = 0;
    changed = changed || !CadPointGetCoord(rangeMarker, &mx, &my, &mz) || mx != x || my != y;
    placeImage(rangeMarker, kRangeCursorId, x, y);
  }
  changed = changed || text != rangeText || eta != rangeEtaText;
  rangeText = text;
  rangeEtaText = eta;
  // The timer calls this 50 times a second; the chart is drawn again only when something moved.
  if (changed) CadUpdate(cadDrawing);
}

void EndRangeTool() {
  rangeActive = false;
  eraseLayer(rangeLayer);
  rangeCircle = rangeLine = rangeCourseLine = rangeMarker = rangeEtaMarker = 0;
  CadUpdate(cadDrawing);
}

// ---- grid -------------------------------------------------------------------------------------------

double GridStep(double span, bool longitude) {
  static constexpr std::array<double, 14> steps = {
      0.1 / 60, 0.5 / 60, 1.0 / 60, 2.0 / 60, 5.0 / 60, 10.0 / 60, 20.0 / 60, 30.0 / 60, 1, 2, 5, 10, 20, 40};
  const std::size_t count = longitude ? steps.size() : steps.size() - 1;
  for (std::size_t i = 0; i < count; ++i)
    if (4 * steps[i] >= span) return steps[i];
  return steps[count - 1];
}

void DrawGrid(CadDC& dc, double left, double bottom, double right, double top, int width, int height) {
  if (!dc.cr || width <= 0 || height <= 0) return;
  const double upx = (right - left) / width;
  const double upy = (top - bottom) / height;
  if (!(upx > 0) || !(upy > 0)) return;

  const bool haveExtent = chartExtent.right > chartExtent.left && chartExtent.top > chartExtent.bottom;
  const double b = haveExtent ? std::max(chartExtent.bottom, bottom) : bottom;
  const double t = haveExtent ? std::min(chartExtent.top, top) : top;
  const double l = haveExtent ? std::max(chartExtent.left, left) : left;
  const double r = haveExtent ? std::min(chartExtent.right, right) : right;
  const double latMin = std::clamp(YToLat(b, 0), -80.0, 80.0);
  const double latMax = std::clamp(YToLat(t, 0), -80.0, 80.0);
  const double lonMin = std::clamp(XToLon(l, 0), -180.0, 180.0);
  const double lonMax = std::clamp(XToLon(r, 0), -180.0, 180.0);

  TCadCanvas canvas(QStringLiteral("Tahoma"), 8, 0x008000);
  canvas.Bind(dc.cr);
  canvas.Brush.Clear = true;
  canvas.Pen.Color = 0x808080;
  canvas.Pen.Width = 1;

  // Lines at whole multiples of the step (k × step, never a running sum, so labels stay exact).
  if (latMax > latMin) {
    const double step = GridStep(latMax - latMin, false);
    for (long long k = static_cast<long long>(std::trunc(latMin / step)); k * step < latMax; ++k) {
      const double lat = k * step;
      const double py = std::trunc((top - LatToY(lat, 0)) / upy);
      if (!(py > 10 && py < height - 10)) continue;
      canvas.MoveTo(0, py);
      canvas.LineTo(width, py);
      canvas.TextOut(2, py, LatToDMS(lat, settings.coordinates));
    }
  }
  if (lonMax > lonMin) {
    const double step = GridStep(lonMax - lonMin, true);
    for (long long k = static_cast<long long>(std::trunc(lonMin / step)); k * step < lonMax; ++k) {
      const double lon = k * step;
      const double px = std::trunc((LonToX(lon, 0) - left) / upx);
      if (!(px > 10 && px < width - 20)) continue;
      canvas.MoveTo(px, 0);
      canvas.LineTo(px, height);
      canvas.TextOut(px + 2, height - 12, LonToDMS(lon, settings.coordinates));
    }
  }
}

// ---- hull outline -----------------------------------------------------------------------------------

bool HullOutlineCorners(const CVessel& vessel, std::array<double, 5>& xs, std::array<double, 5>& ys) {
  double direction = 0;
  if (vessel.heading <= 359)
    direction = vessel.heading;
  else if (!vessel.stopped && vessel.GetCourse() < 360)
    direction = vessel.GetCourse();
  else
    return false;
  const double cosLat = std::cos(vessel.GetLat() / geo::DegPerRad);
  if (!(cosLat > 0)) return false;
  const double unit = tileMode ? 1.666666666 : 1.0;
  const double a = vessel.dimA * unit / cosLat, b = vessel.dimB * unit / cosLat;
  const double c = vessel.dimC * unit / cosLat, d = vessel.dimD * unit / cosLat;

  const double s = std::sin(direction / geo::DegPerRad), co = std::cos(direction / geo::DegPerRad);
  const double fx = s, fy = co;   // forward
  const double sx = co, sy = -s;  // starboard
  const double length = a + b;
  const double offset = (d - c) / 2;
  const double shoulder = a - length / 4;
  const double px = vessel.GetX(), py = vessel.GetY();
  const double along[5] = {a, shoulder, -b, -b, shoulder};
  const double across[5] = {offset, d, d, -c, -c};
  for (int i = 0; i < 5; ++i) {
    xs[static_cast<std::size_t>(i)] = px + along[i] * fx + across[i] * sx;
    ys[static_cast<std::size_t>(i)] = py + along[i] * fy + across[i] * sy;
  }
  return true;
}

void DrawHullOutline(const CVessel& vessel) {
  cairo_t* cr = overlayContext;
  if (!cr) return;
  std::array<double, 5> xs{}, ys{};
  if (!HullOutlineCorners(vessel, xs, ys)) return;
  for (std::size_t i = 0; i < 5; ++i) {
    xs[i] = ChartToPixelX(xs[i]);
    ys[i] = ChartToPixelY(ys[i]);
  }

  cairo_save(cr);
  cairo_new_path(cr);
  cairo_move_to(cr, xs[0], ys[0]);
  for (std::size_t i = 1; i < 5; ++i) cairo_line_to(cr, xs[i], ys[i]);
  cairo_close_path(cr);
  if (SatelliteTilesShown()) {
    setCairoColor(cr, 1, 1, 1, 0.9);
    cairo_fill_preserve(cr);
    setCairoColor(cr, 0.3, 0.3, 0.3, 0.9);
    cairo_set_line_width(cr, 1);
  } else {
    setCairoColor(cr, 0.4, 0.4, 0.4, 0.3);
    cairo_fill_preserve(cr);
    setCairoColor(cr, 0, 0, 0, 0.5);
    cairo_set_line_width(cr, 0.5);
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

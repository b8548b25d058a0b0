// Everything the viewer shows on top of the chart's entities, drawn from two callbacks of the drawing
// kit: the paint callback (stage 0 before the entities: the view, the tiles, the overlay reset,
// layer switching and live positions by scale; stage 1 after them: the overlay, the grid, the
// history marker and the route box) and the draw-image callback, which draws each visible image
// place by its identifier. UI thread only.
#pragma once

#include "platform/cad/cad.h"

#include <QString>

#include <cairo.h>

#include <cstdint>

class CVessel;

// ---- image-place identifiers -----------------------------------------------------------------------
inline constexpr int kVesselIdLast = 199999;        // 0..199999: a slot of the vessel store
inline constexpr int kTrackPointIdFirst = 300000;   // ..300128: MarkSymbolTable slot (id - 300000)
inline constexpr int kTrackPointIdLast = 300128;
inline constexpr int kTrackHintId = 300360;
inline constexpr int kRouteingMarkIdFirst = 310000; // ..310005: object symbol (id - 310000)
inline constexpr int kRouteingMarkIdLast = 310005;
inline constexpr int kRangeEtaId = 320000;          // range tool: end of the course line
inline constexpr int kRangeCursorId = 320001;       // range tool: cursor end
inline constexpr int kMeasureEndId = 320002;        // measuring line: moving end
inline constexpr int kPortIdFirst = 400000;         // ..499999: index in portList
inline constexpr int kPortIdLast = 499999;
inline constexpr int kAtonIdFirst = 500000;         // ..599999: index in the store's AtoN list for drawing
inline constexpr int kAtonIdLast = 599999;

// ---- scale thresholds (chart units a pixel) --------------------------------------------------------
inline constexpr double kLiveScale = 10;          // live positions, automatic captions and flags below
inline constexpr double kHullScale = 25;          // hull outlines below
inline constexpr double kDetailScale = 300;       // speed vectors, track points, routeing marks, track hint
inline constexpr double kPortNameScale = 500;     // port names below
inline constexpr double kLabelScale = 1000;       // labels, flags, ports and heading lines below
inline constexpr double kAtonScale = 3500;        // AtoNs below
inline constexpr double kWorldScale = 5000;       // above: world layer, decluttered vessels skipped

// ---- vessel places ---------------------------------------------------------------------------------
// Flags of a vessel's image place (CadImagePutFlags), set when the vessel is placed: the frames at
// world scale pass decluttered vessels over in the kit, before their draw-image call, instead of
// looking each one up in the store to skip it.
inline constexpr int kPlaceDecluttered = 1;
int VesselPlaceFlags(const CVessel& vessel);

// ---- the overlay -----------------------------------------------------------------------------------
// A surface of the window's size, drawn on between stage 0 and stage 1 and blended onto the window
// at stage 1: label boxes, speed vectors, heading lines, tool labels. Remade only when the window
// size changes.
extern cairo_surface_t* overlaySurface;
extern cairo_t* overlayContext;  // font "Tahoma" 9
extern CadDC overlayDC;          // the overlay's pixels, for blending pictures onto it
extern int overlayWidth;
extern int overlayHeight;
// Vessels drawn in the current repaint.
extern int vesselsDrawnCount;

// ---- callbacks -------------------------------------------------------------------------------------
void OnCadPaint(CadHandle drawing, CadDC& dc, int stage, int width, int height, double left, double bottom,
                double right, double top, double scale);
void OnCadDrawImage(CadHandle drawing, CadDC& dc, CadHandle entity, int id, int x, int y);
// The kit's hint before a run of draw-image calls: starts loading the vessels they will draw, which
// lie scattered over the store (drawn in MMSI order, kept in slot order).
void OnCadPrefetchImages(CadHandle drawing, const int* ids, int count);

// With antialiasing on, a frame after the view has settled draws the coast and the chart's own
// colours antialiased. True when a redraw now would do that, i.e. would look different from the last
// frame: the view is close in and settled, a vector chart shows, and the palette does not hold those
// colours yet. The refresh timer asks for that frame only then, so a wheel step at world scale or on
// a tile chart draws one frame, not two.
bool HighQualityRedrawDue();

// Frees the overlay (at exit, and in tests).
void FreeChartOverlay();

// ---- helpers ---------------------------------------------------------------------------------------
// 18 - trunc(log2(scale)); a scale within rounding of a power of two counts as that power.
int TileZoomForScale(double scale);
// Satellite tiles are shown (the tile renderer is in mode 1).
bool SatelliteTilesShown();
// A constant alpha after the screen dimming: trunc((1 - dimScreen x 0.8 / 255) x alpha); the dimming
// setting is taken as 0 to 204 whatever the file said.
int DimmedAlpha(int alpha);
// The constant alpha of a vessel symbol: 255 for a report at most 60 minutes old, else 128, dimmed.
int VesselSymbolAlpha(const CVessel& vessel);
// "123°" (whole degrees), or "?" without a course.
QString VesselCourseText(const CVessel& vessel);
// "12.3 kn" or "22.7 km/h" by the speed setting; "?" from 102.3 kn.
QString VesselSpeedText(const CVessel& vessel);
// The route box in the chart window's pixels: 250 by 55 in the lower right corner, 5 pixels from its
// edges, its left edge moved left when the widest of its lines (in pixels) and 5 pixels either side of
// it would not fit.
struct TRouteBox {
  double left, top, right, bottom;
};
TRouteBox RouteBoxFor(int width, int height, double widestLine);
// Days, hours and minutes of a route at a speed: "1 day and 5 min", "2 days, 3 hours".
QString FormatRouteDuration(double distanceMetres, double speedKnots);
// The route box's second line: the whole nautical miles, and the speed in the unit the settings choose
// (one decimal; km/h truncated as the details panel truncates it).
QString RouteDistanceSpeedText(double distanceMetres, double speedKnots);

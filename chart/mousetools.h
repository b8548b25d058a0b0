// The chart's mouse: selection by click, panning, the range and bearing tool, the measuring line,
// wheel limits and the status texts; and two drawings of its own, the latitude and longitude grid
// and a vessel's hull to scale. UI thread only.
#pragma once

#include "core/mercator.h"
#include "platform/cad/cad.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

class CVessel;

// Mouse callbacks of the drawing kit (button 1 left, 2 right; key flags: 1 Shift, 2 Ctrl).
void OnCadMouseDown(CadHandle drawing, int button, int keyFlags, int winX, int winY, double x, double y, double z);
void OnCadMouseMove(CadHandle drawing, int buttons, int keyFlags, int winX, int winY, double x, double y, double z);
void OnCadMouseUp(CadHandle drawing, int button, int keyFlags, int winX, int winY, double x, double y, double z);
void OnCadMouseWheel(CadHandle drawing, int keyFlags, int winX, int winY, int delta);

// Starts the measuring line at the last press (or at the vessel pressed last) or adds a vertex at
// (x, y); the "Route Calculator" item calls it with (0, 0).
void AddMeasureVertex(double x, double y);
// Erases the measuring line and ends measuring.
void ClearMeasure();
// The label at the measuring line's moving end, on the overlay.
void DrawMeasureLabel(int x, int y);
void StartRangeTool(double x, double y);
// Follows the cursor (the refresh timer calls it every 20 ms with mousePoint).
void UpdateRangeTool(double x, double y);
void EndRangeTool();
void EndPan();
// Latitude and longitude grid on the device context, after the entities.
void DrawGrid(CadDC& dc, double left, double bottom, double right, double top, int width, int height);
// The vessel's hull to scale, on the overlay.
void DrawHullOutline(const CVessel& vessel);

// The two lines of the measuring label: "ETA ..." and "n NM (n KM) "; false without a line or
// when the vessel it starts from is gone.
bool MeasureLabelTexts(QString& eta, QString& distance);
// Corners of a vessel's hull outline in chart units (bow first); false when it has no direction.
bool HullOutlineCorners(const CVessel& vessel, std::array<double, 5>& xs, std::array<double, 5>& ys);
// The grid step in degrees for a span of latitude or longitude (degrees).
double GridStep(double span, bool longitude);
// The distance of n screen pixels in chart units, by the kit's view and the chart window's width.
double PixelTolerance(int pixels);
// The point with its chart x and y computed from its latitude and longitude for the chart now
// loaded (a stored point may carry the coordinates of another projection).
CGeoPoint InCurrentProjection(const CGeoPoint& point);

// ---- state ------------------------------------------------------------------------------------------
extern CGeoPoint mousePoint;        // the chart point under the cursor
extern double pressPointX;          // chart point of the last button press
extern double pressPointY;
extern bool panning;                // the kit's pan command runs
extern int panMoveCount;            // mouse moves while panning
extern bool clickPending;           // the left press still counts as a click
extern int tickCounter;             // 20 ms ticks since the view last moved

extern bool measuring;
extern CadHandle measureLine;       // polyline on measureLayer
extern CadHandle measureMarker;     // image place at the moving end
extern int measureVertexIndex;      // the vertex that follows the mouse; 0 without a line
extern std::int32_t measureVessel;  // MMSI of the vessel under the last press outside measuring, -1 none

extern bool rangeActive;            // the range and bearing tool is shown
extern bool rangeFromVessel;
extern std::int32_t rangeVessel;    // MMSI of the vessel under the right press, -1 none
extern CGeoPoint rangeOrigin;
extern CadHandle rangeCircle;
extern CadHandle rangeLine;
extern CadHandle rangeCourseLine;
extern CadHandle rangeMarker;
extern CadHandle rangeEtaMarker;
extern QString rangeText;
extern QString rangeEtaText;

// The status texts as last published (the captions of the status labels).
extern QString statusLatitudeText;
extern QString statusLongitudeText;
extern QString statusBearingText;
extern QString statusRangeText;

// What the mouse asks of the main window. The main window sets these; unset ones do nothing.
struct TChartMouseHost {
  // Fill the details panel for a vessel (-1: none under the press).
  std::function<void(std::int32_t mmsi)> showVesselDetails;
  // Open the traffic analysis of a port of portList.
  std::function<void(int portIndex)> showPort;
  // lblLatitude and lblLongitude.
  std::function<void(const QString& latitude, const QString& longitude)> cursorTexts;
  // lblBearing and lblRange (bearing and distance from the active reference point).
  std::function<void(const QString& bearing, const QString& range)> refPointTexts;
  // The chart's pop-up menu for a right click at a chart-window pixel; coordinates is the text its
  // copy command copies.
  std::function<void(int winX, int winY, const QString& coordinates)> openChartMenu;
  // True while the keyboard belongs elsewhere (the search box has it, the search result or the
  // notes frame is shown): the chart then does not take the focus when the mouse moves over it.
  std::function<bool()> keyboardElsewhere;
};
extern TChartMouseHost chartMouseHost;

// Back to the state at start (no tool, no pan); the host functions stay.
void ResetMouseTools();

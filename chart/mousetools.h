// The chart's mouse: selection by click, panning, the range and bearing tool, the measuring line,
// wheel limits and the status texts; and two drawings of its own, the latitude and longitude grid
// and a vessel's hull to scale.
#pragma once

#include "platform/cad/cad.h"

#include <QString>

class CVessel;

// Mouse callbacks of the drawing kit (button 1 left, 2 right).
void OnCadMouseDown(CadHandle drawing, int button, int keyFlags, int winX, int winY, double x, double y, double z);
void OnCadMouseMove(CadHandle drawing, int buttons, int keyFlags, int winX, int winY, double x, double y, double z);
void OnCadMouseUp(CadHandle drawing, int button, int keyFlags, int winX, int winY, double x, double y, double z);
void OnCadMouseWheel(CadHandle drawing, int keyFlags, int winX, int winY, int delta);

void AddMeasureVertex(double x, double y);
void ClearMeasure();
// The label at the measuring line's moving end, on the overlay.
void DrawMeasureLabel(int x, int y);
void StartRangeTool(double x, double y);
void UpdateRangeTool(double x, double y);
void EndRangeTool();
void EndPan();
// Latitude and longitude grid on the device context, after the entities.
void DrawGrid(CadDC& dc, double left, double bottom, double right, double top, int width, int height);
// The vessel's hull to scale, on the overlay.
void DrawHullOutline(const CVessel& vessel);

extern int panMoveCount;   // mouse moves while panning
extern int tickCounter;    // 20 ms ticks since the view last moved
extern bool rangeActive;   // the range and bearing tool is shown
extern QString rangeText;
extern QString rangeEtaText;

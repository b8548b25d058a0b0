// Stand-in of the chart's mouse handling and tool drawings until they are built: the kit gets its
// answer 1 from the button callbacks, the wheel is never refused, nothing is drawn.
#include "chart/mousetools.h"

#include "core/vessels.h"

int panMoveCount = 0;
int tickCounter = 0;
bool rangeActive = false;
QString rangeText;
QString rangeEtaText;

void OnCadMouseDown(CadHandle, int, int, int, int, double, double, double) { CadSetReturnInt(1); }
void OnCadMouseMove(CadHandle, int, int, int, int, double, double, double) { CadSetReturnInt(1); }
void OnCadMouseUp(CadHandle, int, int, int, int, double, double, double) { CadSetReturnInt(1); }
void OnCadMouseWheel(CadHandle, int, int, int, int) {}

void AddMeasureVertex(double, double) {}
void ClearMeasure() {}
void DrawMeasureLabel(int, int) {}
void StartRangeTool(double, double) {}
void UpdateRangeTool(double, double) {}
void EndRangeTool() {}
void EndPan() {}
void DrawGrid(CadDC&, double, double, double, double, int, int) {}
void DrawHullOutline(const CVessel&) {}

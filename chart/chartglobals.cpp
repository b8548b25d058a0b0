#include "chart/chartglobals.h"

CadHandle cadDrawing = 0;
CadHandle cadWindow = 0;
TCadCanvas* cadTextCanvas = nullptr;

CadHandle coastLayer = 0;
CadHandle worldLayer = 0;
CadHandle countryBordersLayer = 0;
CadHandle polygonsLayer = 0;
CadHandle territorialWatersLayer = 0;
CadHandle portsLayer = 0;
CadHandle objectsLayer = 0;
CadHandle atonLayer = 0;
CadHandle shipsLayer = 0;
CadHandle rangeLayer = 0;
CadHandle trackLayer = 0;
CadHandle measureLayer = 0;

CadHandle trackDashLinetype = 0;
CadHandle solidLinetype = 0;
TBlendFunction symbolBlend;

double viewScale = 0;
double viewUnitsPerPixelX = 0;
double viewUnitsPerPixelY = 0;
TChartRect viewRect;
TChartRect chartExtent;

std::int32_t selectedMmsi = -1;
std::int32_t currentRefPoint = -1;

TChartSwitches chartSwitches;

bool trackHistoryMode = false;
std::int32_t historyLat = 0;
std::int32_t historyLon = 0;
std::uint32_t historyTime = 0;
QString historyDateText;
QString historyNameText;
std::uint32_t historyMmsi = 0;
std::uint32_t historyMarkTime = 0;

bool chartRedrawPending = false;

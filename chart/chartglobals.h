// State of the chart shared by the chart code, the main window and the tool windows: the drawing
// kit's drawing and window, the layer handles, the view as the last paint reported it, the
// selection, the menu switches that decide what is drawn, and the history position that the ship
// particulars window publishes. Everything here belongs to the UI thread.
#pragma once

#include "platform/cad/cad.h"

#include <QString>

#include <cstdint>

class TCadCanvas;

// ---- the kit's drawing and window ----------------------------------------------------------------
extern CadHandle cadDrawing;
extern CadHandle cadWindow;
// Canvas for the texts drawn on the chart ("Tahoma" 7, labelTextColor); bound to the device context
// of each callback.
extern TCadCanvas* cadTextCanvas;
inline constexpr std::uint32_t labelTextColor = 0x010101;

// ---- layers (0 while a layer does not exist; a handle of a replaced drawing is stale, which the
// kit treats as a harmless no-op) -------------------------------------------------------------------
extern CadHandle coastLayer;               // "coast"
extern CadHandle worldLayer;               // "world"
extern CadHandle countryBordersLayer;      // "country_borders"
extern CadHandle polygonsLayer;            // "polygons"
extern CadHandle territorialWatersLayer;   // "territorial_waters"
extern CadHandle portsLayer;               // "tdw_ports"
extern CadHandle objectsLayer;             // "tdw_objects"
extern CadHandle atonLayer;                // "tdw_aton"
extern CadHandle shipsLayer;               // "tdw_ships", made by the chart switch
extern CadHandle rangeLayer;               // "tdw_distance", made by the chart switch
extern CadHandle trackLayer;               // "tdw_track", made by the chart switch
extern CadHandle measureLayer;             // "tdw_pline_distance", made by the chart switch

// Kit layer names, for the code that creates the layers.
inline constexpr const char* kShipsLayerName = "tdw_ships";
inline constexpr const char* kRangeLayerName = "tdw_distance";
inline constexpr const char* kTrackLayerName = "tdw_track";
inline constexpr const char* kMeasureLayerName = "tdw_pline_distance";

// Line types of the tracks and routes: "TrackDash" ("DASH 5,5") and the line type that was current
// before it was made.
extern CadHandle trackDashLinetype;
extern CadHandle solidLinetype;

// How a pre-rendered symbol is copied: source over, with its per-pixel alpha, times one constant
// alpha. The chart window's creation sets the constant alpha to 255.
struct TBlendFunction {
  std::uint8_t BlendOp = 0;               // source over
  std::uint8_t BlendFlags = 0;
  std::uint8_t SourceConstantAlpha = 255;
  std::uint8_t AlphaFormat = 1;           // per-pixel alpha
};
extern TBlendFunction symbolBlend;

// ---- the view as the last paint reported it -------------------------------------------------------
// Chart units a screen pixel (the kit's scale argument) and the units a pixel along each axis. The
// visible corners are viewCorners[0] and [1] (core/mercator.h); the chart extent [2] and [3].
extern double viewScale;
extern double viewUnitsPerPixelX;
extern double viewUnitsPerPixelY;

// The view and the chart extent exactly as the kit reports them. viewCorners keeps the same values
// as geographic points, whose x is held inside the Mercator world on a vector chart; drawing code
// converts through these instead, so that a view reaching past the world still places right.
struct TChartRect {
  double left = 0, bottom = 0, right = 0, top = 0;
};
extern TChartRect viewRect;
extern TChartRect chartExtent;

// Chart point to window pixel by the last view: ((X - left) / units a pixel, (top - Y) / units a pixel).
inline double ChartToPixelX(double x) {
  return viewUnitsPerPixelX != 0 ? (x - viewRect.left) / viewUnitsPerPixelX : 0.0;
}
inline double ChartToPixelY(double y) {
  return viewUnitsPerPixelY != 0 ? (viewRect.top - y) / viewUnitsPerPixelY : 0.0;
}

// ---- selection ------------------------------------------------------------------------------------
extern std::int32_t selectedMmsi;     // MMSI of the selected vessel, -1 for none
extern std::int32_t currentRefPoint;  // index into refPoints, -1 for none

// ---- what the chart shows -------------------------------------------------------------------------
// The main window's menu switches and Show radios as the chart reads them while it draws. The main
// window keeps this record in step with its actions (checked and enabled states).
struct TMenuSwitch {
  bool checked = false;
  bool enabled = true;
  bool on() const { return checked && enabled; }
};
struct TChartSwitches {
  TMenuSwitch chkPorts;
  TMenuSwitch chkRouteing;
  TMenuSwitch chkCaptions;
  TMenuSwitch chkFlags;
  TMenuSwitch chkCourse;
  TMenuSwitch chkDest;
  TMenuSwitch chkSpeed;
  TMenuSwitch chkHazMat;
  TMenuSwitch chkGrid;
  TMenuSwitch chkTWaters;
  // Show radios: at most one of these is chosen; none means "All Ships".
  bool chkSelection = false;  // "Selected"
  bool chkMyShips = false;    // "My Ships"
  bool chkFilter = false;     // "AIS Type"
};
extern TChartSwitches chartSwitches;

// ---- the history position of the ship particulars window -----------------------------------------
extern bool trackHistoryMode;
extern std::int32_t historyLat;  // 1/600000 degree
extern std::int32_t historyLon;  // 1/600000 degree
extern std::uint32_t historyTime;
extern QString historyDateText;
extern QString historyNameText;
// The vessel and report time of the position the marker shows, kept apart from the particulars
// window's historyTime, which the next vessel shown there replaces.
extern std::uint32_t historyMmsi;
extern std::uint32_t historyMarkTime;

// Set when the view moved or the chart must be drawn again; the refresh timer repaints.
extern bool chartRedrawPending;

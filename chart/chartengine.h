// Set-up of the drawing kit for the chart and the loading of a chart into it: the engine and its
// window, the palette, a vector chart with its coast data or one of the three tile sources, then
// the ports, the routeing marks and the AtoN layer; and the two ways of setting the view (whole
// chart, a point at a tile zoom). UI thread only.
#pragma once

#include "platform/cad/cad.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class QWidget;
class TTGZContainer;
class TOSMRender;
namespace tdw::cad {
struct VecDocument;
}

// Configures the kit and creates the drawing into cadDrawing. Always true: a drawing that could not
// be made is reported by CreateCadWindow.
bool CreateCadEngine();
// Creates the chart window as a child of parent (the main window's chart panel; null makes an
// off-screen window), registers the callbacks and renders the symbol tables.
bool CreateCadWindow(QWidget* parent, int left, int top, int width, int height);
// Sets the kit's palette; highQuality asks for antialiased coast and chart colours (with the
// antialiasing setting on).
void ApplyChartColors(bool highQuality);
// The palette holds the high-quality colours (ApplyChartColors(true) with antialiasing on).
bool HighQualityColorsApplied();
// A chart read and checked before anything of the loaded chart changes: a switch to a chart that
// cannot be loaded then leaves the current one, its mode, its ports and its renderer as they are.
struct TChartSource {
  QString name;
  bool tiles = false;  // one of the tile sources: nothing to read
  std::shared_ptr<const tdw::cad::VecDocument> document;  // a vector chart's file, read and checked
  std::shared_ptr<TTGZContainer> container;                // and its container (none for a loose file)
};
// Reads and checks a chart by name: "map", "danube" (vector charts; the loose file map_data/NAME.vec,
// else the entry NAME.vec of the container NAME.dat) or "OSM", "OSMSIMPLE", "GOOGLESAT" (tile sources).
// False, with the reason in plain words, when it cannot be loaded.
bool OpenChart(const QString& name, TChartSource& source, QString* reason = nullptr);
// Whether a chart's data is in the program folder (the tile charts fetch theirs and always are); the
// chart menu shows only these.
bool ChartShipped(const QString& name);
// Loads an opened chart (the caller sets tileMode to its kind first): empties the vessel store, the
// tracks and the measuring line, then replaces the drawing. True when it loaded.
bool InitChart(const TChartSource& source, bool worldChart);
// Opens and loads a chart by name. A chart that cannot be loaded, or whose kind is not tileMode,
// gives false and changes nothing.
bool InitChart(const QString& name, bool worldChart);
// Adds the coast polygons of a vector chart (from its container, or the loose file without one),
// and with withWorld the coarse world polygons of "world.dat".
void LoadCoastData(const QString& name, TTGZContainer* container, bool withWorld);
// Adds the routeing marks of "objects.dat" that lie inside the chart rectangle.
void LoadObjects(double left, double bottom, double right, double top);
struct TPortInfo;

// Shows the whole chart.
void ZoomToWorld();
// Centres the view on a point at a tile zoom (tile charts): the view's scale is then exactly
// 2^(18 - zoom) canvas units a pixel and its corners fall on whole pixels of that zoom.
void ZoomToTileRect(double latitude, double longitude, int zoom);
// Shows a port close up: at tile zoom 13 on a tile chart, else 15 km of the vector chart on every side of it.
void ZoomToPort(const TPortInfo& port);

// The three tile sources by chart name; false for any other name.
struct TTileSource {
  QString cacheFolder;  // under the program folder
  QString baseAddress;  // empty for satellite tiles
  int mode = 0;         // 0 map tiles, 1 satellite tiles
};
bool TileSourceFor(const QString& chartName, TTileSource& source);
bool IsTileChartName(const QString& chartName);
// Replaces the tile renderer by one for the named source, its update event redrawing the chart.
// Null (and no renderer) for a name that is no tile source.
TOSMRender* CreateTileRenderer(const QString& chartName);

// ---- the file readers behind LoadCoastData and LoadObjects -----------------------------------------
// Adds one polygon (fill 41, border 42) a record of a coast polygon file to the current layer and
// returns how many it added. Reading stops at the first record that is not sound (a count below 0
// or above 20000, or points running past the end), keeping what was read before it.
int AddCoastPolygons(const std::uint8_t* data, std::size_t size);
inline constexpr int kMaxCoastVertices = 20000;

// A point mark of the object file.
struct TObjectMark {
  QString name;
  double latitude = 0;
  double longitude = 0;
  int colour = 1;  // 1 to 6
};
// The point marks of one entry of the object file, in file order; records of other shapes are read
// past. A record cut short at the end of the text ends the list.
std::vector<TObjectMark> ReadObjectMarks(std::string_view text);

// Image-place identifiers that the chart loader places.
inline constexpr int kPortIdBase = 400000;
inline constexpr int kMaxPorts = 100000;
inline constexpr int kObjectIdBase = 309999;  // + colour 1..6

// How the two kit failures are shown (a message box by default; tests record them). Returns the
// previous function; an empty one restores the default.
using ChartMessageFn = std::function<void(const QString& message)>;
ChartMessageFn SetChartMessageBox(ChartMessageFn fn);

/*
 * Turns a chart name into a loaded chart on the kit's drawing, and sets up the engine, window,
 * palette and views around it. OpenChart resolves the name into a TChartSource: a tile chart needs
 * no file, while a vector chart comes from a loose map_data .vec or from a .dat container, which
 * the source keeps open. InitChart(source) clears tracks and vessels, then loads through a new
 * tile renderer or by opening the document. It then adds the coast, world, ports and objects,
 * applies the palette and zooms to the world. Everything works on shared globals (cadDrawing,
 * cadWindow, tileMode, TileRenderer and the layer handles), so CreateCadEngine must run before
 * CreateCadWindow, and both before InitChart.
 */
#include "chart/chartengine.h"
#include "chart/tracks.h"

#include "chart/chartglobals.h"
#include "chart/chartpaint.h"
#include "chart/mousetools.h"
#include "chart/osmrender.h"
#include "chart/symbols.h"
#include "chart/textcanvas.h"
#include "core/datatables.h"
#include "core/globals.h"
#include "core/mercator.h"
#include "core/polltiming.h"
#include "core/tgzcontainer.h"
#include "core/tilecoords.h"
#include "core/translator.h"
#include "core/vessels.h"
#include "chart/charthost.h"
#include "platform/guarded.h"
#include "platform/cad/vecfile.h"
#include "platform/lereader.h"
#include "platform/safepath.h"
#include "tdw_build_settings.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

namespace {

ChartMessageFn& messageBoxFn() {
  // A function-local static, so the hook exists on first use; it stays empty until
  // SetChartMessageBox installs one.
  static ChartMessageFn fn;
  return fn;
}

void showChartMessage(const QString& text) {
  // When a hook is installed, the text goes only to it; otherwise a critical message box appears,
  // titled with the application's name.
  if (messageBoxFn()) {
    messageBoxFn()(text);
    return;
  }
  QMessageBox::critical(nullptr, QCoreApplication::applicationName(), text);
}

// The vessel store asks the kit whether a vessel's image place is shown (for its hit test).
class KitVisibility final : public IChartVisibility {
 public:
  bool IsImagePlaceVisible(ChartEntityHandle entity) const override {
    // A null handle counts as hidden; otherwise both the entity and its layer must be visible.
    return entity != 0 && CadEntityGetVisible(entity) && CadLayerGetVisible(CadEntityGetLayer(entity));
  }
};
// One instance for the whole run, so the address InitChart hands to the vessel store stays valid.
const KitVisibility kitVisibility;

std::filesystem::path programPath(const QString& relative) {
  // The relative name is appended to the program folder's text as it stands, with no separator
  // added in between.
  return std::filesystem::path((params.exeFolder + relative).toStdString());
}

// Progress in the start-up splash, then one turn of the message loop (without user input, so no
// command runs on the half-loaded chart).
void splashProgress(const char* percent, bool pump) {
  ShowSplashProgress(translateText(QStringLiteral("tSplashChartLoad")) + QLatin1String(percent));
  // With no application object there is no loop to turn, so only the splash text changes.
  if (pump && QCoreApplication::instance())
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool readWholeFile(const std::filesystem::path& path, std::string& out) {
  // Reads the file as raw bytes. It is false when the file cannot be opened or a read error (not
  // end of file) occurs, and then out may hold part of the file.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool readContainerEntry(TTGZContainer& container, const QString& name, std::string& out) {
  auto [buffer, size] = container.ReadFileToBuffer(name);
  // An entry that is missing or empty counts as unreadable; otherwise its bytes are copied into
  // out.
  if (!buffer || size <= 0) return false;
  out.assign(reinterpret_cast<const char*>(buffer.get()), static_cast<std::size_t>(size));
  return true;
}

void addCoastBytes(const std::string& bytes) {
  AddCoastPolygons(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// ---- object file text ------------------------------------------------------------------------------

class LineReader {
 public:
  // Lines are views into the given text, never copies, so the text must outlive every line taken
  // from it.
  explicit LineReader(std::string_view text) : text_(text) {}
  bool atEnd() const { return pos_ >= text_.size(); }
  // The next line without its line break; false at the end of the text.
  bool next(std::string_view& line) {
    if (atEnd()) return false;
    const std::size_t end = text_.find('\n', pos_);
    const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
    line = text_.substr(pos_, stop - pos_);
    // Handles CRLF files by dropping one trailing carriage return; for "a\r\nb" the lines are "a",
    // then "b".
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A final line without a break is still returned once, and text ending in "\n" yields no extra
    // empty line.
    pos_ = end == std::string_view::npos ? text_.size() : end + 1;
    return true;
  }
  // Skips count lines; false when the text ended first.
  bool skip(std::int64_t count) {
    std::string_view line;
    for (std::int64_t i = 0; i < count; ++i)
      if (!next(line)) return false;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

std::string_view trimmed(std::string_view s) {
  // The same six characters the C locale counts as blank.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// A whole decimal integer, or 0 when the line is none.
std::int64_t intOr0(std::string_view line) {
  line = trimmed(line);
  // from_chars takes no leading '+', so it is dropped here. For example "+12 " gives 12, while
  // "12a", an empty line or a value out of the 64-bit range gives 0.
  if (!line.empty() && line.front() == '+') line.remove_prefix(1);
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), v);
  if (ec != std::errc() || end != line.data() + line.size()) return 0;
  return v;
}

// A decimal number with "." as its separator (never the locale's), or 0 when the line is none.
double numberOr0(std::string_view line) {
  line = trimmed(line);
  if (!line.empty() && line.front() == '+') line.remove_prefix(1);
  double v = 0;
  // from_chars ignores the locale. "1e400" (out of range) and "inf" or "nan" (parsed but not
  // finite) all end as 0.
  const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), v);
  if (ec != std::errc() || end != line.data() + line.size() || !std::isfinite(v)) return 0;
  return v;
}

}  // namespace

ChartMessageFn SetChartMessageBox(ChartMessageFn fn) {
  // Returns the hook it replaces so a caller can put it back; installing an empty function brings
  // back the message box.
  ChartMessageFn previous = std::move(messageBoxFn());
  messageBoxFn() = std::move(fn);
  return previous;
}

// ---- engine and window -----------------------------------------------------------------------------

bool CreateCadEngine() {
  // Sets the kit's global options before the drawing is created. It reports true even if CadCreate
  // yields a null handle, which CreateCadWindow then refuses.
  CadEnableHIFI(1);
  CadSetShowCross(0);
  CadSetShowSysCursor(1);
  CadMenuClear(3);
  CadSetCharQuality(7);
  CadSetMinCharSize(1);
  CadSetMinCharFSize(2);
  // In tile mode the view coefficient is fixed at 2.0; otherwise it is the user's zoom speed
  // scaled by a tenth.
  CadSetViewCoefs(tileMode ? 2.0 : settings.zoomSpeed * 0.1, 0.1, 0.1);
  CadSetParam(8, 5);
  CadSetParam(9, 8000);
  cadDrawing = CadCreate();
  return true;
}

bool CreateCadWindow(QWidget* parent, int left, int top, int width, int height) {
  // The drawing from CreateCadEngine must exist first.
  if (cadDrawing == 0) {
    showChartMessage(QStringLiteral("ERROR: Can not create VEC object!"));
    return false;
  }
  const CadHandle window = CadWndCreate(cadDrawing, parent, 4, left, top, width, height);
  if (window == 0) {
    showChartMessage(QStringLiteral("ERROR: Can not create VEC window!"));
    return false;
  }
  // cadWindow changes only once the window exists, so a failure leaves the previous handle in
  // place.
  cadWindow = window;
  CadPutPaintMark(cadDrawing, 0);
  // Any text canvas from an earlier call is freed before the new one is made.
  delete cadTextCanvas;
  cadTextCanvas = new TCadCanvas(QStringLiteral("Tahoma"), 7, labelTextColor);
  CadSetColor(0, 0xA0A0A0);

  // Any font the kit cannot find is answered with the same stroke font.
  CadOnEventFontReplace(cadDrawing, [](CadHandle, const std::string&) { CadSetReturnStr("simplex.vcf"); });
  CadOnEventMouseMove(cadDrawing, OnCadMouseMove);
  CadOnEventMouseDown(cadDrawing, OnCadMouseDown);
  CadOnEventMouseUp(cadDrawing, OnCadMouseUp);
  CadOnEventMouseWheel(cadDrawing, OnCadMouseWheel);
  CadOnEventFrameDone(cadDrawing, [](CadHandle, double ms) { tdw::polltiming::FrameTime(ms, tileMode ? TileZoom.load() : 0); });
  CadOnEventDrawImage(cadDrawing, OnCadDrawImage);
  // The chart's callbacks put symbols on the frame only through the sprite queue and flush it before any
  // other drawing on the frame (the text canvas does), so the kit may blend them while later places are read.
  CadSetDrawImageQueued(cadDrawing, true);
  CadOnEventPrefetchImages(cadDrawing, OnCadPrefetchImages);
  CadOnEventPaint(cadDrawing, OnCadPaint);

  // The symbol tables are rendered once the callbacks are in place, and the blend is reset to full
  // constant alpha.
  RenderSymbolTables();
  symbolBlend = TBlendFunction{};
  symbolBlend.SourceConstantAlpha = 255;
  return true;
}

// ---- palette ---------------------------------------------------------------------------------------

namespace {
// Keeps the low 24 bits; the top byte is where this palette puts its flags, and 0x01000000 marks
// an entry drawn in high quality.
std::uint32_t settingColour(std::int32_t setting) { return static_cast<std::uint32_t>(setting) & 0x00FFFFFFu; }

// The entries that high quality draws antialiased (the chart file's colours and the coast's), with
// their colours without the flag.
struct QualityColour {
  int index;
  std::uint32_t colour;
};
// Built on each call from the current settings, so a changed coast colour is seen at once.
std::array<QualityColour, 7> qualityColours() {
  return {{{42, settingColour(settings.coastLineColor)},
           {41, settingColour(settings.coastFillColor)},
           {30, 0x409DB6},
           {34, 0x606A5F},
           {15, 0x60F060},
           {16, 0xC0A0C0},
           {17, 0xCCCCCC}}};
}
}  // namespace

bool HighQualityColorsApplied() {
  // True only when all seven entries hold their colour plus the flag. For example, a coast line
  // setting of 0x123456 needs entry 42 to hold 0x01123456.
  for (const QualityColour& c : qualityColours())
    if (CadGetColor(c.index) != c.colour + 0x01000000u) return false;
  return true;
}

void ApplyChartColors(bool highQuality) {
  // Mode 1 is the one TileSourceFor gives the satellite chart.
  const bool sat = TileRenderer != nullptr && TileRenderer->mode == 1;
  // The white copies of the marks are rendered only the first time they are needed.
  if (sat && !WhiteMarkCopiesRendered()) RenderWhiteMarkCopies();

  const bool aa = settings.antialiasing;
  // High quality needs the antialiasing setting as well; with it off, highQuality alone sets no
  // flags.
  const bool hq = aa && highQuality;
  const std::uint32_t hqFlag = hq ? 0x01000000u : 0u;

  CadSetColor(131, settingColour(settings.seaColor));
  CadSetColor(10, 0x5F5F5F);
  CadSetColor(11, 0x7F7F7F);
  CadSetColor(12, 0x00007F);
  CadSetColor(13, 0x9F0000);
  CadSetColor(14, 0x00007F);
  for (const QualityColour& c : qualityColours()) CadSetColor(c.index, c.colour + hqFlag);

  if (aa)
    CadSetColor(61, sat ? 0x01FFFFFF : 0x014F4F4F);
  else
    CadSetColor(61, 0x4F4F4F);

  struct Four {
    std::uint32_t c63, c64, c65, c70;
  };
  // The four tool colours are picked by the two switches, antialiasing and satellite.
  const Four tools = aa ? (sat ? Four{0x404DFFFF, 0x014DFFFF, 0x01FFFFFF, 0x010000FF}
                               : Four{0x40FF8888, 0x01FF3333, 0x40FF0000, 0x400000FF})
                        : (sat ? Four{0x4DFFFF, 0x4DFFFF, 0xFFFFFF, 0x010000FF}
                               : Four{0xFF8888, 0xFF3333, 0xFF0000, 0x010000FF});
  CadSetColor(63, tools.c63);
  CadSetColor(64, tools.c64);
  CadSetColor(65, tools.c65);
  CadSetColor(70, tools.c70);

  // In satellite mode entries 66 to 69 are not touched and keep whatever they held before.
  if (!sat) {
    CadSetColor(66, aa ? 0x40FF00CC : 0xFF00CC);
    CadSetColor(67, aa ? 0x4020B020 : 0x20B020);
    CadSetColor(68, aa ? 0x400055FF : 0x0055FF);
    CadSetColor(69, aa ? 0x408A8D69 : 0x8A8D69);
  }
}

// ---- tile sources ----------------------------------------------------------------------------------

bool TileSourceFor(const QString& chartName, TTileSource& source) {
  // Both street styles use the build's tile server. The satellite source has no address and mode
  // 1.
  const QString server = QString::fromUtf8(tdw::build::TileServer);
  if (chartName == QLatin1String("OSM")) {
    source = {QStringLiteral("cache/bright_new"), QStringLiteral("http://") + server + QStringLiteral("/bright/"), 0};
    return true;
  }
  if (chartName == QLatin1String("OSMSIMPLE")) {
    source = {QStringLiteral("cache/simple01"), QStringLiteral("http://") + server + QStringLiteral("/simple/"), 0};
    return true;
  }
  if (chartName == QLatin1String("GOOGLESAT")) {
    source = {QStringLiteral("cache/gmap_sat"), QString(), 1};
    return true;
  }
  return false;
}

bool IsTileChartName(const QString& chartName) {
  TTileSource unused;
  return TileSourceFor(chartName, unused);
}

TOSMRender* CreateTileRenderer(const QString& chartName) {
  // Any earlier renderer is freed first, so after a name that is not a tile chart TileRenderer
  // stays null.
  delete TileRenderer;
  TileRenderer = nullptr;
  TTileSource source;
  if (!TileSourceFor(chartName, source)) return nullptr;
  auto* renderer = new TOSMRender(params.exeFolder + source.cacheFolder, source.baseAddress, source.mode, &proxy);
  TileRenderer = renderer;
  // Every update from the renderer asks the kit to redraw the drawing.
  renderer->OnUpdate = [] { CadUpdate(cadDrawing); };
  return renderer;
}

// ---- chart loading ---------------------------------------------------------------------------------

bool ChartShipped(const QString& name) {
  // Tile names always count. Otherwise the chart needs a loose map_data .vec or a .dat container
  // in the program folder, and a file-system error counts as absent.
  if (IsTileChartName(name)) return true;
  if (!tdw::isPlainFileName(name)) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(programPath(QStringLiteral("map_data/") + name + QStringLiteral(".vec")), ec) ||
         std::filesystem::is_regular_file(programPath(name + QStringLiteral(".dat")), ec);
}

bool OpenChart(const QString& name, TChartSource& source, QString* reason) {
  const auto fail = [&](const QString& why) {
    if (reason) *reason = why;
    return false;
  };
  // The source is reset first, so on failure it holds only the name.
  source = TChartSource{};
  source.name = name;
  if (IsTileChartName(name)) {
    source.tiles = true;
    return true;
  }
  // Only a plain name may become part of a path.
  if (name.isEmpty() || !tdw::isPlainFileName(name)) return fail(QStringLiteral("There is no chart \"%1\".").arg(name));
  const QString looseName = QStringLiteral("map_data/") + name + QStringLiteral(".vec");
  const std::filesystem::path loose = programPath(looseName);
  std::error_code ec;
  std::string error;
  std::optional<tdw::cad::VecDocument> document;
  // A loose .vec file is preferred; the container is read only when that file is absent.
  if (std::filesystem::is_regular_file(loose, ec)) {
    document = tdw::cad::readVecFile(loose, &error);
    if (!document) return fail(QStringLiteral("The chart file %1 cannot be read (%2).").arg(looseName, QString::fromStdString(error)));
  } else {
    const QString containerName = name + QStringLiteral(".dat");
    if (!std::filesystem::is_regular_file(programPath(containerName), ec))
      return fail(QStringLiteral("The chart's data file %1 is missing from the program folder.").arg(containerName));
    try {
      // The container is stored in the source only once its chart has been read, so InitChart can
      // later take the coast's .bin entry from it.
      auto container = std::make_shared<TTGZContainer>(programPath(containerName), true);
      std::string bytes;
      if (!readContainerEntry(*container, name + QStringLiteral(".vec"), bytes))
        return fail(QStringLiteral("The data file %1 holds no chart.").arg(containerName));
      document = tdw::cad::readVec(bytes, &error);
      if (!document) return fail(QStringLiteral("The chart in %1 is damaged (%2).").arg(containerName, QString::fromStdString(error)));
      source.container = std::move(container);
    } catch (const std::exception& e) {
      return fail(QStringLiteral("The data file %1 cannot be opened (%2).").arg(containerName, QString::fromUtf8(e.what())));
    }
  }
  // The document is moved into a shared, read-only copy that the source carries to InitChart.
  source.document = std::make_shared<const tdw::cad::VecDocument>(std::move(*document));
  return true;
}

bool InitChart(const QString& name, bool worldChart) {
  TChartSource source;
  // A chart of the other kind than the current tileMode is refused; this call never switches
  // modes.
  if (!OpenChart(name, source) || source.tiles != tileMode.load()) return false;
  return InitChart(source, worldChart);
}

bool InitChart(const TChartSource& source, bool worldChart) {
  const QString& name = source.name;
  // Track points and the route are chart coordinates of the chart they were made on.
  ClearTracks();
  if (vessels) {
    vessels->Clear();
    // The visibility check is handed over again on every load.
    vessels->SetChartVisibility(&kitVisibility);
  }
  if (measureLayer != 0) ClearMeasure();

  TTGZContainer* container = source.container.get();
  bool loaded = false;
  if (tileMode) {
    CadPurge(cadDrawing, 0);
    // ±85.0511 is the latitude where the Web Mercator square ends, so the extent is the whole
    // square at zoom 0.
    chartExtent = TChartRect{LonToX(-180, 0), LatToY(-85.0511, 0), LonToX(180, 0), LatToY(85.0511, 0)};
    SetChartExtent(-85.0511, -180, 85.0511, 180);
    loaded = CreateTileRenderer(name) != nullptr;
  } else {
    delete TileRenderer;
    TileRenderer = nullptr;
    loaded = source.document && CadFileOpenDocument(cadDrawing, cadWindow, *source.document) != 0;
  }
  // On failure the tracks, vessels and measure have already been cleared.
  if (!loaded) return false;

  if (tileMode) {
    // In tile mode these layers are added new. A vector chart brings its own, found by name, and a
    // name it lacks gives a zero handle that later steps test for.
    coastLayer = CadAddLayer(cadDrawing, "coast", 1, 0, 1);
    worldLayer = CadAddLayer(cadDrawing, "world", 1, 0, 1);
    countryBordersLayer = CadAddLayer(cadDrawing, "country_borders", 1, 0, 1);
    polygonsLayer = CadAddLayer(cadDrawing, "polygons", 1, 0, 1);
    territorialWatersLayer = CadAddLayer(cadDrawing, "territorial_waters", 1, 0, 1);
  } else {
    countryBordersLayer = CadGetLayerByName(cadDrawing, "country_borders");
    // Country borders are hidden whenever a vector chart loads.
    if (countryBordersLayer != 0) CadLayerPutVisible(countryBordersLayer, false);
    LoadCoastData(name, container, worldChart);
    // The extent is read after the coast polygons have been added.
    chartExtent = TChartRect{CadGetExtentLeft(cadDrawing), CadGetExtentBottom(cadDrawing),
                             CadGetExtentRight(cadDrawing), CadGetExtentTop(cadDrawing)};
    // Corners 2 and 3 hold the chart's bottom-left and top-right.
    viewCorners[2] = CGeoPoint();
    viewCorners[2].SetX(chartExtent.left);
    viewCorners[2].SetY(chartExtent.bottom);
    viewCorners[3] = CGeoPoint();
    viewCorners[3].SetX(chartExtent.right);
    viewCorners[3].SetY(chartExtent.top);
    polygonsLayer = CadGetLayerByName(cadDrawing, "polygons");
    territorialWatersLayer = CadGetLayerByName(cadDrawing, "territorial_waters");
  }

  // However far the user pans or zooms, some of the chart stays in the window.
  CadSetViewLimits(cadDrawing, chartExtent.left, chartExtent.bottom, chartExtent.right, chartExtent.top);

  splashProgress(" 80%", true);

  portsLayer = CadAddLayer(cadDrawing, "tdw_ports", 1, 0, 1);
  objectsLayer = CadAddLayer(cadDrawing, "tdw_objects", 1, 0, 1);
  atonLayer = CadAddLayer(cadDrawing, "tdw_aton", 1, 0, 1);
  CadSetCurLayer(cadDrawing, portsLayer);
  LoadPortsInBox(chartExtent.left, chartExtent.bottom, chartExtent.right, chartExtent.top);
  // At most kMaxPorts ports get a place, each with the ID kPortIdBase plus its index in portList.
  const std::size_t portCount = std::min<std::size_t>(portList.size(), kMaxPorts);
  for (std::size_t i = 0; i < portCount; ++i)
    CadAddImagePlace(cadDrawing, kPortIdBase + static_cast<int>(i), portList[i].x, portList[i].y);
  // Made current so that the places LoadObjects adds land on the objects layer.
  CadSetCurLayer(cadDrawing, objectsLayer);
  LoadObjects(chartExtent.left, chartExtent.bottom, chartExtent.right, chartExtent.top);

  CadPutLwScale(cadDrawing, 3);
  CadPutLwDefault(cadDrawing, 2);
  // Read before the dash linetype is added, so it is the linetype that was current until then.
  solidLinetype = CadGetCurLinetype(cadDrawing);
  trackDashLinetype = CadAddLinetype(cadDrawing, "TrackDash", "DASH 5,5");
  // A fresh chart always starts with the low-quality palette.
  ApplyChartColors(false);

  if (polygonsLayer != 0) CadLayerPutVisible(polygonsLayer, chartSwitches.chkRouteing.on());
  if (territorialWatersLayer != 0) CadLayerPutVisible(territorialWatersLayer, chartSwitches.chkTWaters.on());

  splashProgress(" 100%", true);
  CadUpdate(cadDrawing);
  ZoomToWorld();
  // -1 means nothing is selected and there is no reference point.
  selectedMmsi = -1;
  currentRefPoint = -1;
  params.worldChartLoaded = worldChart;
  params.chartType = name;
  return true;
}

void LoadCoastData(const QString& name, TTGZContainer* container, bool withWorld) {
  // Either handle is zero when the chart has no such layer, and then that part adds nothing.
  coastLayer = CadGetLayerByName(cadDrawing, "coast");
  worldLayer = CadGetLayerByName(cadDrawing, "world");
  splashProgress(" 40%", false);

  // A coast file that is missing or cannot be read adds nothing.
  tdw::swallowed("chart: the coast data", [&] {
    std::string bytes;
    // A name that is not a plain file name reads no loose file, so the coast layer stays empty.
    if (container)
      readContainerEntry(*container, name + QStringLiteral(".bin"), bytes);
    else if (tdw::isPlainFileName(name))
      readWholeFile(programPath(QStringLiteral("map_data/") + name + QStringLiteral(".bin")), bytes);
    if (!bytes.empty() && coastLayer != 0) {
      CadSetCurLayer(cadDrawing, coastLayer);
      addCoastBytes(bytes);
      splashProgress(" 60%", false);
    }
  });

  // Without "world.dat" (a program folder that ships none) there is nothing to add; a damaged one is a
  // failure let go.
  std::error_code ec;
  // The world outline is added only when it is asked for, a world layer exists and world.dat is
  // present.
  if (!withWorld || worldLayer == 0 || !std::filesystem::exists(programPath(QStringLiteral("world.dat")), ec)) return;
  tdw::swallowed("chart: world.dat", [&] {
    TTGZContainer world(programPath(QStringLiteral("world.dat")), true);
    std::string bytes;
    if (readContainerEntry(world, QStringLiteral("world.bin"), bytes)) {
      CadSetCurLayer(cadDrawing, worldLayer);
      addCoastBytes(bytes);
    }
  });
}

int AddCoastPolygons(const std::uint8_t* data, std::size_t size) {
  // The data is a run of records, each a little-endian s32 count n followed by n pairs of s32 x
  // and y. A record of n = 3 therefore needs 24 bytes after its count.
  if (!data) return 0;
  tdw::LEReader reader(data, size);
  int added = 0;
  try {
    while (reader.remaining() >= 4) {
      const std::int32_t n = reader.s32();
      // A negative or too large count, or fewer bytes left than the vertices need, ends the
      // reading; the polygons added so far stay.
      if (n < 0 || n > kMaxCoastVertices || reader.remaining() < static_cast<std::size_t>(n) * 8) break;
      // A record with a count of zero adds nothing, and reading goes on with the next count.
      if (n == 0) continue;
      CadClearVertices(cadDrawing);
      for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t x = reader.s32();
        const std::int32_t y = reader.s32();
        CadAddVertex(cadDrawing, x, y);
      }
      // Fill entry 41 and border entry 42 are the coast fill and coast line colours of the
      // palette.
      const CadHandle polygon = CadAddPolygon(cadDrawing, 41, 1);
      if (polygon != 0) {
        CadEntityPutBordColor(polygon, 42);
        ++added;
      }
    }
  } catch (const tdw::ReadOverrun&) {
  }
  // Cleared here as well, so no vertex of a broken record is carried into later drawing.
  CadClearVertices(cadDrawing);
  return added;
}

std::vector<TObjectMark> ReadObjectMarks(std::string_view text) {
  // Each record is a name line, a group count and a value count, then the group lines, then an
  // attribute count and three lines for each attribute (name, a line not used, value).
  std::vector<TObjectMark> marks;
  LineReader lines(text);
  std::string_view line;
  while (lines.next(line)) {
    TObjectMark mark;
    mark.name = QString::fromUtf8(trimmed(line).data(), static_cast<qsizetype>(trimmed(line).size()));
    // A record cut short ends the list, keeping the marks already read.
    if (!lines.next(line)) break;
    // Negative counts are treated as 0.
    const std::int64_t groups = std::max<std::int64_t>(0, intOr0(line));
    if (!lines.next(line)) break;
    const std::int64_t values = std::max<std::int64_t>(0, intOr0(line));
    bool point = false;
    if (values == 2) {
      for (std::int64_t g = 0; g < groups; ++g) {
        std::string_view lat, lon;
        if (!lines.next(lat) || !lines.next(lon)) return marks;
        if (g == 0) {
          mark.latitude = numberOr0(lat);
          mark.longitude = numberOr0(lon);
        }
      }
      // Only a record of exactly one latitude and longitude pair becomes a mark; records with
      // several pairs are read through and dropped.
      point = groups == 1;
    } else if (groups > 0 && values > 0) {
      // Counts from the file are not trusted with a multiplication: skip group by group.
      for (std::int64_t g = 0; g < groups; ++g)
        if (!lines.skip(values)) return marks;
    }
    if (!lines.next(line)) break;
    const std::int64_t attributes = std::max<std::int64_t>(0, intOr0(line));
    int colour = 1;
    for (std::int64_t a = 0; a < attributes; ++a) {
      std::string_view attrName, unused, value;
      if (!lines.next(attrName) || !lines.next(unused) || !lines.next(value)) return marks;
      if (trimmed(attrName) == "COLOUR") {
        const std::string_view v = trimmed(value);
        std::int64_t c = 0;
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), c);
        const bool number = ec == std::errc() && end == v.data() + v.size();
        // "3" gives 3, "9" gives 0 (which later draws as 1), and text that is not a number gives
        // 1.
        colour = !number ? 1 : (c >= 1 && c <= 6 ? static_cast<int>(c) : 0);
      }
    }
    if (!point) continue;
    // Only colours 1 to 6 have a mark; any other draws as colour 1.
    mark.colour = (colour >= 1 && colour <= 6) ? colour : 1;
    marks.push_back(std::move(mark));
  }
  return marks;
}

void LoadObjects(double left, double bottom, double right, double top) {
  // A missing or damaged "objects.dat" adds nothing (only the damaged one counts as a failure).
  std::error_code ec;
  // With no objects.dat present, nothing is opened and no failure is reported.
  if (!std::filesystem::exists(programPath(QStringLiteral("objects.dat")), ec)) return;
  tdw::swallowed("chart: objects.dat", [&] {
    TTGZContainer objects(programPath(QStringLiteral("objects.dat")), true);
    // Every entry of the container is read as object text; an entry that cannot be read is
    // skipped.
    for (const STarFile& entry : objects.Files) {
      std::string bytes;
      if (!readContainerEntry(objects, entry.name, bytes)) continue;
      for (const TObjectMark& mark : ReadObjectMarks(bytes)) {
        const double x = LonToX(mark.longitude, 0);
        const double y = LatToY(mark.latitude, 0);
        // Only marks inside the given box get a place, with the ID kObjectIdBase plus their
        // colour, 1 to 6.
        if (x >= left && x <= right && y >= bottom && y <= top)
          CadAddImagePlace(cadDrawing, kObjectIdBase + mark.colour, x, y);
      }
    }
  });
}

// ---- views -----------------------------------------------------------------------------------------

void ZoomToWorld() {
  if (tileMode)
    ZoomToTileRect(9.8978, 0, MinTileZoom);
  else
    CadExecute(cadDrawing, cadWindow, CAD_CMD_ZOOM_EXTENTS);
}

void ZoomToTileRect(double latitude, double longitude, int zoom) {
  int width = 0, height = 0;
  // With no usable window size, the view does not change.
  if (!CadGetWindowSize(cadWindow, &width, &height) || width <= 0 || height <= 0) return;
  zoom = std::clamp(zoom, MinTileZoom, MaxTileZoom);
  const TilePos pos = GeoToTilePos(latitude, longitude, zoom);
  // A view exactly width x height pixels of this zoom, its corners on whole pixels of the zoom, so
  // that the scale is exactly 2^(18 - zoom) and the tiles line up with everything placed by chart
  // coordinates. Multiples of a power of two below 2^27 are exact in a double, and so are their
  // differences.
  const double f = std::ldexp(1.0, 18 - zoom);
  // For example, at zoom 17 (f = 2) in a 100 x 80 window with canvasX 1001 and canvasY 500, left
  // is 2*round(450.5) = 902 and top is 2*round(290) = 580. That makes right 1102 and bottom 420.
  const double left = f * std::round(pos.canvasX / f - width / 2.0);
  const double top = f * std::round(pos.canvasY / f + height / 2.0);
  const double right = left + f * width;
  const double bottom = top - f * height;
  CadViewRect(cadDrawing, cadWindow, left, bottom, right, top);
}

void ZoomToPort(const TPortInfo& port) {
  constexpr int kPortTileZoom = 13;
  constexpr double kPortViewHalf = 15000;  // chart metres
  // Tile mode zooms to the port at zoom 13; a vector chart shows a square 30,000 chart metres
  // across, centred on the port.
  if (tileMode)
    ZoomToTileRect(port.lat, port.lon, kPortTileZoom);
  else
    CadViewRect(cadDrawing, cadWindow, port.x - kPortViewHalf, port.y - kPortViewHalf, port.x + kPortViewHalf,
                port.y + kPortViewHalf);
}

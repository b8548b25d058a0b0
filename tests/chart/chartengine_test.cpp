// Set-up of the chart on the drawing kit and the loading of charts from a program folder.
#include "chart_fixture.h"

#include "chart/symbols.h"
#include "chart/textcanvas.h"
#include "platform/cad/vecfile.h"
#include "support/containers.h"

#include <QStringList>

#include <climits>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using tdw::test::ChartFixture;
using Points = std::vector<std::pair<std::int32_t, std::int32_t>>;

constexpr std::int32_t kCountOfPoints = INT32_MIN;

// One record of a coast polygon file; its count is the number of points unless given.
std::string coastRecord(const Points& points, std::int32_t count = kCountOfPoints) {
  std::string out;
  const auto put = [&out](std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
  };
  put(count != kCountOfPoints ? count : static_cast<std::int32_t>(points.size()));
  for (const auto& [x, y] : points) {
    put(x);
    put(y);
  }
  return out;
}

const Points kTriangle = {{0, 0}, {1000, 0}, {500, 800}};

// A chart file with the five layers of a vector chart (the borders with one line) and its extent.
std::string chartFile(double left, double bottom, double right, double top) {
  tdw::cad::VecWriter w(1.0);
  w.setExtents(left, bottom, right, top);
  w.layer("coast");
  w.layer("world");
  w.layer("country_borders");
  const tdw::cad::VecPoint line[] = {{left, bottom}, {right, top}};
  w.polyline(line, 10);
  w.layer("polygons");
  w.layer("territorial_waters");
  return w.bytes();
}

std::vector<int> imageIds(CadHandle layer) {
  std::vector<int> ids;
  for (CadHandle e = CadLayerGetFirstEntity(layer); e != 0; e = CadLayerGetNextEntity(layer, e))
    ids.push_back(CadImageGetId(e));
  return ids;
}

QStringList layerNames() {
  QStringList names;
  for (int i = 0; i < CadGetLayerCount(cadDrawing); ++i)
    names << QString::fromStdString(CadLayerGetName(CadGetLayer(cadDrawing, i)));
  return names;
}

// The marks of the object file fixture: what each record tests is in its name.
const char* kObjectsA =
    "inside colour 3\n1\n2\n50.0\n10.0\n2\nNAME\nx\nbuoy\nCOLOUR\nx\n3\n"
    "on the left edge colour 9\n1\n2\n50\n0\n1\nCOLOUR\n \n 9 \n"
    "outside\n1\n2\n50\n-5\n0\n"
    "two groups\n2\n2\n50\n10\n51\n11\n1\nCOLOUR\nx\n2\n"
    "three values\n1\n3\n50\n10\n0\n0\n"
    "colour not a number\n1\n2\n50.5\n10.5\n1\nCOLOUR\nx\nred\n"
    "colour zero\n1\n2\n51\n11\n1\nCOLOUR\nx\n0\n";
const char* kObjectsB = "second entry colour 6\r\n1\r\n2\r\n52.25\r\n12.5\r\n1\r\nCOLOUR\r\nx\r\n6\r\ncut short\n1\n2\n53\n";

class ChartLoad : public ChartFixture {
 protected:
  void SetUp() override {
    ChartFixture::SetUp();
    extentRight = std::round(LonToX(30, 1));
    extentBottom = std::round(LatToY(30, 1));
    extentTop = std::round(LatToY(70, 1));
  }
  void writeWorldChart() {
    tdw::test::writeContainer(programDir() / "map.dat",
                              {{"map.vec", chartFile(0, extentBottom, extentRight, extentTop)},
                               {"map.bin", coastRecord(kTriangle) + coastRecord(kTriangle)}});
    tdw::test::writeContainer(programDir() / "world.dat",
                              {{"world.bin", coastRecord(kTriangle) + coastRecord(kTriangle) + coastRecord(kTriangle)}});
    tdw::test::writeContainer(programDir() / "objects.dat", {{"b", kObjectsB}, {"a", kObjectsA}});
  }

  double extentRight = 0, extentBottom = 0, extentTop = 0;
};

TEST_F(ChartLoad, WorldChartFromItsContainerWithCoastWorldAndMarks) {
  writeWorldChart();
  chartSwitches.chkRouteing.checked = true;
  chartSwitches.chkTWaters.checked = false;
  ASSERT_NE(addVessel(211000001, 54, 10, 90, 10), nullptr);
  selectedMmsi = 211000001;
  currentRefPoint = 2;

  ASSERT_TRUE(InitChart(QStringLiteral("map"), true));

  EXPECT_EQ(vessels->GetCount(), 0);
  EXPECT_EQ(TileRenderer, nullptr);
  EXPECT_EQ(layerNames(), (QStringList{"coast", "world", "country_borders", "polygons", "territorial_waters",
                                       "tdw_ports", "tdw_objects", "tdw_aton"}));
  EXPECT_EQ(CadLayerGetEntityCount(coastLayer), 2);
  EXPECT_EQ(CadLayerGetEntityCount(worldLayer), 3);
  const CadHandle polygon = CadLayerGetFirstEntity(coastLayer);
  EXPECT_EQ(CadEntityGetColor(polygon), 41);
  EXPECT_EQ(CadEntityGetBordColor(polygon), 42);
  EXPECT_EQ(CadPlineGetNumVers(polygon), 3);
  EXPECT_FALSE(CadLayerGetVisible(countryBordersLayer));
  EXPECT_TRUE(CadLayerGetVisible(polygonsLayer));
  EXPECT_FALSE(CadLayerGetVisible(territorialWatersLayer));
  EXPECT_EQ(CadLayerGetName(portsLayer), "tdw_ports");
  EXPECT_EQ(CadLayerGetName(atonLayer), "tdw_aton");

  // Marks of both entries, in the order of the entry table (sorted by name): "a" before "b".
  EXPECT_EQ(imageIds(objectsLayer), (std::vector<int>{310002, 310000, 310000, 310000, 310005}));

  EXPECT_DOUBLE_EQ(chartExtent.left, 0);
  EXPECT_DOUBLE_EQ(chartExtent.right, extentRight);
  EXPECT_DOUBLE_EQ(chartExtent.bottom, extentBottom);
  EXPECT_DOUBLE_EQ(chartExtent.top, extentTop);
  EXPECT_DOUBLE_EQ(viewCorners[2].GetX(), 0);
  EXPECT_DOUBLE_EQ(viewCorners[3].GetY(), extentTop);
  EXPECT_NEAR(viewCorners[3].GetLon(), 30, 1e-4);

  EXPECT_EQ(CadGetLinetypeByName(cadDrawing, "TrackDash"), trackDashLinetype);
  EXPECT_NE(trackDashLinetype, solidLinetype);
  EXPECT_EQ(CadGetCurLinetype(cadDrawing), solidLinetype);
  EXPECT_EQ(CadGetColor(131), kSea);

  EXPECT_TRUE(params.worldChartLoaded);
  EXPECT_EQ(params.chartType.get(), QStringLiteral("map"));
  EXPECT_EQ(selectedMmsi, -1);
  EXPECT_EQ(currentRefPoint, -1);
  // The whole chart is in view.
  EXPECT_LE(CadGetWinLeft(cadDrawing), 0);
  EXPECT_GE(CadGetWinRight(cadDrawing), extentRight);
}

TEST_F(ChartLoad, WithoutWorldTheWorldLayerStaysEmpty) {
  writeWorldChart();
  ASSERT_TRUE(InitChart(QStringLiteral("map"), false));
  EXPECT_EQ(CadLayerGetEntityCount(coastLayer), 2);
  EXPECT_EQ(CadLayerGetEntityCount(worldLayer), 0);
  EXPECT_FALSE(params.worldChartLoaded);
  EXPECT_FALSE(CadLayerGetVisible(polygonsLayer)) << "Routeing switch off";
}

TEST_F(ChartLoad, LooseChartFilesComeFirst) {
  writeWorldChart();
  tdw::test::writeFileBytes(programDir() / "map_data" / "map.vec", chartFile(-500, -500, 500, 500));
  tdw::test::writeFileBytes(programDir() / "map_data" / "map.bin", coastRecord(kTriangle));
  ASSERT_TRUE(InitChart(QStringLiteral("map"), false));
  EXPECT_DOUBLE_EQ(chartExtent.left, -500);
  EXPECT_DOUBLE_EQ(chartExtent.top, 500);
  EXPECT_EQ(CadLayerGetEntityCount(coastLayer), 1);
}

TEST_F(ChartLoad, MissingOrBadChartIsRefusedBeforeAnythingChanges) {
  // A chart file that is not one, loose and in a container, and a container without the chart.
  tdw::test::writeFileBytes(programDir() / "map_data" / "broken.vec", "no chart");
  tdw::test::writeContainer(programDir() / "danube.dat", {{"danube.vec", "no chart"}});
  tdw::test::writeContainer(programDir() / "empty.dat", {{"other.vec", "x"}});
  for (const char* name : {"missing", "danube", "broken", "empty", "../map", "map_data/map", ""}) {
    SCOPED_TRACE(name);
    vessels->Clear();
    ASSERT_NE(addVessel(211000001, 54, 10, 90, 10), nullptr);
    params.chartType = QStringLiteral("before");
    TChartSource source;
    QString reason;
    EXPECT_FALSE(OpenChart(QString::fromUtf8(name), source, &reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_FALSE(InitChart(QString::fromUtf8(name), true));
    EXPECT_EQ(vessels->GetCount(), 1);  // the store of the chart that stays is kept
    EXPECT_EQ(params.chartType.get(), QStringLiteral("before"));
  }
  EXPECT_FALSE(ChartShipped(QStringLiteral("missing")));
  EXPECT_TRUE(ChartShipped(QStringLiteral("danube")));
  EXPECT_TRUE(ChartShipped(QStringLiteral("broken")));
  EXPECT_FALSE(ChartShipped(QStringLiteral("../map")));
  EXPECT_TRUE(ChartShipped(QStringLiteral("OSM")));
}

TEST_F(ChartLoad, TileSourcesWithTheirExtentRendererAndEmptyLayers) {
  struct Case {
    const char* name;
    const char* cache;
    const char* path;  // of the base address; empty: none
    int mode;
  };
  const Case cases[] = {{"OSM", "cache/bright_new", "/bright/", 0},
                        {"OSMSIMPLE", "cache/simple01", "/simple/", 0},
                        {"GOOGLESAT", "cache/gmap_sat", "", 1}};
  tileMode = true;
  chartSwitches.chkRouteing.checked = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(InitChart(QString::fromUtf8(c.name), false));
    ASSERT_NE(TileRenderer, nullptr);
    EXPECT_EQ(TileRenderer->mode, c.mode);
    EXPECT_EQ(TileRenderer->cacheFolder, params.exeFolder + QString::fromUtf8(c.cache));
    if (*c.path)
      EXPECT_TRUE(TileRenderer->baseAddress.startsWith(QStringLiteral("http://")) &&
                  TileRenderer->baseAddress.endsWith(QString::fromUtf8(c.path)))
          << TileRenderer->baseAddress.toStdString();
    else
      EXPECT_TRUE(TileRenderer->baseAddress.isEmpty());
    EXPECT_EQ(TileRenderer->proxyRecord, &proxy);
    EXPECT_EQ(layerNames(), (QStringList{"coast", "world", "country_borders", "polygons", "territorial_waters",
                                         "tdw_ports", "tdw_objects", "tdw_aton"}));
    EXPECT_EQ(CadLayerGetEntityCount(coastLayer), 0);
    EXPECT_TRUE(CadLayerGetVisible(polygonsLayer));
    EXPECT_NEAR(viewCorners[2].GetLon(), -180, 1e-9);
    EXPECT_NEAR(viewCorners[2].GetLat(), -85.0511, 1e-9);
    EXPECT_NEAR(viewCorners[3].GetLon(), 180, 1e-9);
    EXPECT_NEAR(viewCorners[3].GetLat(), 85.0511, 1e-9);
    EXPECT_NEAR(chartExtent.left, 0, 2);  // the canvas conversion keeps a hair inside the date line
    EXPECT_NEAR(chartExtent.right, CanvasWorldSize, 2);
    EXPECT_EQ(params.chartType.get(), QString::fromUtf8(c.name));
    EXPECT_FALSE(params.worldChartLoaded);
  }
  // Any other name is no tile source: refused, and the tile chart stays.
  const TOSMRender* renderer = TileRenderer;
  EXPECT_FALSE(InitChart(QStringLiteral("map"), false));
  EXPECT_EQ(TileRenderer, renderer);
}

TEST_F(ChartLoad, TileRendererUpdateRedrawsTheChart) {
  tileMode = true;
  ASSERT_TRUE(InitChart(QStringLiteral("OSM"), false));
  ASSERT_TRUE(CadWndRender(cadWindow));
  ASSERT_FALSE(CadWndRenderPending(cadWindow));
  ASSERT_TRUE(TileRenderer->OnUpdate);
  TileRenderer->OnUpdate();
  EXPECT_TRUE(CadWndRenderPending(cadWindow));
}

TEST(ChartCoast, PolygonRecordsUntilTheFirstUnsoundOne) {
  struct Case {
    const char* what;
    std::string bytes;
    int polygons;
  };
  const Points big(kMaxCoastVertices + 1, {1, 2});
  const Points most(kMaxCoastVertices, {1, 2});
  const Case cases[] = {
      {"two records", coastRecord(kTriangle) + coastRecord({{5, 5}, {9, 9}, {5, 9}, {1, 1}}), 2},
      {"an empty record is skipped", coastRecord({}) + coastRecord(kTriangle), 1},
      {"cut short", coastRecord(kTriangle) + coastRecord(kTriangle).substr(0, 20), 1},
      {"a few stray bytes at the end", coastRecord(kTriangle) + std::string("\x01\x02", 2), 1},
      {"20000 vertices", coastRecord(most), 1},
      {"20001 vertices", coastRecord(big) + coastRecord(kTriangle), 0},
      {"negative count", coastRecord(kTriangle) + coastRecord(kTriangle, -3) + coastRecord(kTriangle), 1},
      {"count far past the end", coastRecord(kTriangle, 0x7FFFFFFF), 0},
      {"nothing", std::string(), 0},
  };
  CadResetSettings();
  cadDrawing = CadCreate();
  ASSERT_NE(cadDrawing, 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CadPurge(cadDrawing, 0);
    const CadHandle layer = CadAddLayer(cadDrawing, "coast", 1, 0, 1);
    CadSetCurLayer(cadDrawing, layer);
    EXPECT_EQ(AddCoastPolygons(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()), c.polygons);
    EXPECT_EQ(CadLayerGetEntityCount(layer), c.polygons);
  }
  const std::string two = coastRecord({{-7, 8}, {100000, -2000000}});
  CadPurge(cadDrawing, 0);
  CadSetCurLayer(cadDrawing, CadAddLayer(cadDrawing, "coast", 1, 0, 1));
  ASSERT_EQ(AddCoastPolygons(reinterpret_cast<const std::uint8_t*>(two.data()), two.size()), 1);
  const CadHandle poly = CadLayerGetFirstEntity(CadGetCurLayer(cadDrawing));
  double x = 0, y = 0, z = 0;
  ASSERT_TRUE(CadPlineGetVer(poly, 1, &x, &y, &z));
  EXPECT_EQ(x, 100000);
  EXPECT_EQ(y, -2000000);
  CadDelete(cadDrawing);
  cadDrawing = 0;
}

TEST(ChartObjects, PointMarksAreReadAndOtherShapesReadPast) {
  const std::vector<TObjectMark> a = ReadObjectMarks(kObjectsA);
  struct Expected {
    const char* name;
    double lat, lon;
    int colour;
  };
  const Expected expected[] = {{"inside colour 3", 50, 10, 3},
                               {"on the left edge colour 9", 50, 0, 1},
                               {"outside", 50, -5, 1},
                               {"colour not a number", 50.5, 10.5, 1},
                               {"colour zero", 51, 11, 1}};
  ASSERT_EQ(a.size(), std::size(expected));
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(a[i].name, QString::fromUtf8(expected[i].name));
    EXPECT_EQ(a[i].latitude, expected[i].lat);
    EXPECT_EQ(a[i].longitude, expected[i].lon);
    EXPECT_EQ(a[i].colour, expected[i].colour);
  }
  // Windows line ends, then a record cut short.
  const std::vector<TObjectMark> b = ReadObjectMarks(kObjectsB);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].latitude, 52.25);
  EXPECT_EQ(b[0].colour, 6);

  // Numbers that do not parse count 0; the decimal point is always ".".
  const std::vector<TObjectMark> c = ReadObjectMarks("bad numbers\n1\n2\n12,5\nxyz\n0\n");
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].latitude, 0);
  EXPECT_EQ(c[0].longitude, 0);
  // Counts from the file never make the reader allocate or loop past the text.
  EXPECT_TRUE(ReadObjectMarks("huge\n2000000000\n2000000000\n1\n2\n").empty());
  EXPECT_TRUE(ReadObjectMarks("huge\n1\n2\n50\n10\n2000000000\nA\nB\n").empty());
}

TEST_F(ChartFixture, PaletteByAntialiasingQualityAndSatelliteTiles) {
  struct Case {
    bool aa, hq, sat;
    std::uint32_t c41, c30, c61, c63, c64, c65, c70, c66, c67, c68, c69;
  };
  constexpr std::uint32_t kept = 0x00123456;  // 66 to 69 as they were
  const Case cases[] = {
      {true, true, false, 0x01A0C0A0, 0x01409DB6, 0x014F4F4F, 0x40FF8888, 0x01FF3333, 0x40FF0000, 0x400000FF,
       0x40FF00CC, 0x4020B020, 0x400055FF, 0x408A8D69},
      {true, false, false, 0x00A0C0A0, 0x409DB6, 0x014F4F4F, 0x40FF8888, 0x01FF3333, 0x40FF0000, 0x400000FF,
       0x40FF00CC, 0x4020B020, 0x400055FF, 0x408A8D69},
      {false, true, false, 0x00A0C0A0, 0x409DB6, 0x4F4F4F, 0xFF8888, 0xFF3333, 0xFF0000, 0x010000FF, 0xFF00CC,
       0x20B020, 0x0055FF, 0x8A8D69},
      {true, true, true, 0x01A0C0A0, 0x01409DB6, 0x01FFFFFF, 0x404DFFFF, 0x014DFFFF, 0x01FFFFFF, 0x010000FF, kept,
       kept, kept, kept},
      {false, false, true, 0x00A0C0A0, 0x409DB6, 0x4F4F4F, 0x4DFFFF, 0x4DFFFF, 0xFFFFFF, 0x010000FF, kept, kept,
       kept, kept},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "aa " << c.aa << " hq " << c.hq << " sat " << c.sat);
    settings.antialiasing = c.aa;
    for (int i = 66; i <= 69; ++i) CadSetColor(i, kept);
    TOSMRender* renderer = c.sat ? new TOSMRender(QString(), QString(), 1, &proxy) : nullptr;
    ApplyChartColors(c.hq);
    EXPECT_EQ(CadGetColor(131), kSea);
    EXPECT_EQ(CadGetColor(41), c.c41);
    EXPECT_EQ(CadGetColor(42), (c.c41 & 0xFF000000u) | 0x406040u);
    EXPECT_EQ(CadGetColor(30), c.c30);
    EXPECT_EQ(CadGetColor(17), (c.c30 & 0xFF000000u) | 0xCCCCCCu);
    EXPECT_EQ(CadGetColor(10), 0x5F5F5Fu);
    EXPECT_EQ(CadGetColor(13), 0x9F0000u);
    EXPECT_EQ(CadGetColor(61), c.c61);
    EXPECT_EQ(CadGetColor(63), c.c63);
    EXPECT_EQ(CadGetColor(64), c.c64);
    EXPECT_EQ(CadGetColor(65), c.c65);
    EXPECT_EQ(CadGetColor(70), c.c70);
    EXPECT_EQ(CadGetColor(66), c.c66);
    EXPECT_EQ(CadGetColor(67), c.c67);
    EXPECT_EQ(CadGetColor(68), c.c68);
    EXPECT_EQ(CadGetColor(69), c.c69);
    if (c.sat) {
      EXPECT_TRUE(WhiteMarkCopiesRendered());
      EXPECT_FALSE(MarkSymbolTable[kMarkWhiteOffset].empty());
    }
    delete renderer;
  }
}

TEST_F(ChartFixture, EngineAndWindowSetUp) {
  double zoom = 0, panX = 0, panY = 0;
  CadGetViewCoefs(&zoom, &panX, &panY);
  EXPECT_DOUBLE_EQ(zoom, 1.5);  // zoomSpeed 15
  EXPECT_DOUBLE_EQ(panX, 0.1);
  EXPECT_EQ(CadGetColor(0), 0xA0A0A0u);
  EXPECT_EQ(symbolBlend.SourceConstantAlpha, 255);
  ASSERT_NE(cadTextCanvas, nullptr);
  EXPECT_EQ(cadTextCanvas->Font.Size, 7);
  EXPECT_EQ(cadTextCanvas->Font.Color, labelTextColor);
  EXPECT_FALSE(ShipSymbolTable[0][0].empty());
  EXPECT_FALSE(MarkSymbolTable[kMarkSartTest].empty());

  tileMode = true;
  const CadHandle saved = cadDrawing;
  ASSERT_TRUE(CreateCadEngine());
  CadGetViewCoefs(&zoom, &panX, &panY);
  EXPECT_DOUBLE_EQ(zoom, 2.0);
  CadDelete(cadDrawing);
  cadDrawing = saved;
}

TEST_F(ChartFixture, WindowFailuresAreReportedAndFalse) {
  QStringList shown;
  const ChartMessageFn previous = SetChartMessageBox([&](const QString& m) { shown << m; });
  // The drawing has its window already: a second one is refused.
  EXPECT_FALSE(CreateCadWindow(nullptr, 0, 0, 10, 10));
  const CadHandle saved = cadDrawing;
  cadDrawing = 0;
  EXPECT_FALSE(CreateCadWindow(nullptr, 0, 0, 10, 10));
  cadDrawing = saved;
  SetChartMessageBox(previous);
  EXPECT_EQ(shown, (QStringList{"ERROR: Can not create VEC window!", "ERROR: Can not create VEC object!"}));
}

TEST_F(ChartFixture, ZoomToTileRectGivesExactTileScales) {
  struct Case {
    double lat, lon;
    int zoom;
  };
  const Case cases[] = {{9.8978, 0, 2},     {53.5503, 9.9930, 11}, {-33.9249, 18.4241, 18}, {0.1234, -179.9, 5},
                        {60.1699, 24.9384, 13}, {-54.8, -68.3, 7},  {70.5, 179.9, 17},      {85.0, 0.0001, 3}};
  tileMode = true;
  ASSERT_TRUE(InitChart(QStringLiteral("OSMSIMPLE"), false));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lat << ", " << c.lon << " at " << c.zoom);
    ZoomToTileRect(c.lat, c.lon, c.zoom);
    render();
    const double f = std::ldexp(1.0, 18 - c.zoom);
    EXPECT_EQ(viewScale, f);
    EXPECT_EQ(TileZoom, c.zoom);
    // The corners fall on whole pixels of the zoom, so the tiles are copied without a fraction.
    EXPECT_EQ(std::fmod(viewRect.left, f), 0.0);
    EXPECT_EQ(std::fmod(viewRect.top, f), 0.0);
    EXPECT_EQ(viewRect.right - viewRect.left, kWidth * f);
    // The point is at the centre, within one pixel of the zoom.
    const TilePos pos = GeoToTilePos(c.lat, c.lon, c.zoom);
    EXPECT_LE(std::abs((viewRect.left + viewRect.right) / 2 - pos.canvasX), f / 2);
    EXPECT_LE(std::abs((viewRect.bottom + viewRect.top) / 2 - pos.canvasY), f / 2);
  }
  ZoomToWorld();
  render();
  EXPECT_EQ(TileZoom, MinTileZoom);
  const TilePos world = GeoToTilePos(9.8978, 0, MinTileZoom);
  EXPECT_LE(std::abs((viewRect.left + viewRect.right) / 2 - world.canvasX), 65536.0 / 2);
  // A zoom outside the range is held at its limit.
  ZoomToTileRect(10, 10, 25);
  render();
  EXPECT_EQ(TileZoom, MaxTileZoom);
}

}  // namespace

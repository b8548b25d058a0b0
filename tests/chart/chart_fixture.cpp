#include "chart_fixture.h"

#include "chart/tracks.h"
#include "platform/hub.h"

#include <cmath>

namespace tdw::test {

void ChartFixture::SetUp() {
  ASSERT_TRUE(dir_.isValid());
  CadResetSettings();
  tdw::MessageHub::instance().resetForTesting();
  params.exeFolder = dir_.path() + QLatin1Char('/');
  params.worldChartLoaded = false;
  params.chartType = QString();
  params.lastUpdate = 0;
  settings = TSETTINGS{};
  settings.seaColor = static_cast<std::int32_t>(kSea);
  settings.coastFillColor = 0x00A0C0A0;
  settings.coastLineColor = 0x00406040;
  settings.zoomSpeed = 15;
  tileMode = false;
  TileZoom = MinTileZoom;
  chartSwitches = TChartSwitches{};
  selectedMmsi = -1;
  currentRefPoint = -1;
  trackHistoryMode = false;
  routeDistance = -1;
  panMoveCount = 0;
  tickCounter = 0;
  rangeActive = false;
  static CVessels* store = new CVessels();  // one store for the program, as the viewer has
  vessels = store;
  vessels->Clear();
  vessels->atons.clear();
  vessels->atonCopy.clear();
  vessels->atonCopyValid = true;

  ASSERT_TRUE(CreateCadEngine());
  ASSERT_TRUE(CreateCadWindow(nullptr, 0, 0, kWidth, kHeight));
  // The layers of a loaded chart and of the chart switch, in the order they come.
  portsLayer = CadAddLayer(cadDrawing, "tdw_ports", 1, 0, 1);
  objectsLayer = CadAddLayer(cadDrawing, "tdw_objects", 1, 0, 1);
  atonLayer = CadAddLayer(cadDrawing, "tdw_aton", 1, 0, 1);
  shipsLayer = CadAddLayer(cadDrawing, kShipsLayerName, 1, 0, 1);
  ApplyChartColors(false);
}

void ChartFixture::TearDown() {
  CadDelete(cadDrawing);
  cadDrawing = 0;
  cadWindow = 0;
  coastLayer = worldLayer = countryBordersLayer = polygonsLayer = territorialWatersLayer = 0;
  portsLayer = objectsLayer = atonLayer = shipsLayer = rangeLayer = trackLayer = measureLayer = 0;
  FreeChartOverlay();
  delete TileRenderer;
  TileRenderer = nullptr;
  tileMode = false;
  if (vessels) vessels->Clear();
  settings = TSETTINGS{};
  CadResetSettings();
  tdw::MessageHub::instance().resetForTesting();
}

void ChartFixture::setView(double cx, double cy, double scale) {
  // A whole-numbered centre keeps the corners exact, so the kit reports the scale as given.
  cx = std::round(cx);
  cy = std::round(cy);
  const double hw = kWidth * scale / 2, hh = kHeight * scale / 2;
  ASSERT_TRUE(CadViewRect(cadDrawing, cadWindow, cx - hw, cy - hh, cx + hw, cy + hh));
}

QImage ChartFixture::render() {
  EXPECT_TRUE(CadWndRender(cadWindow));
  return CadWndGetImage(cadWindow).copy();
}

CVessel* ChartFixture::addVessel(std::uint32_t mmsi, double lat, double lon, double course, double speed,
                                 int shipType, bool place) {
  CVessel record = CVessel::MakeRecord();
  record.SetLat(lat);
  record.SetLon(lon);
  record.SetCourse(course);
  record.SetSpeed(speed);
  record.heading = 511;
  record.shipType = static_cast<std::uint8_t>(shipType);
  record.SetName(QStringLiteral("VESSEL %1").arg(mmsi));
  EXPECT_TRUE(vessels->AddOrUpdate(mmsi, record, true));
  CVessel* v = vessels->Find(mmsi);
  if (v && place) {
    CadSetCurLayer(cadDrawing, shipsLayer);
    v->chartEntity = CadAddImagePlace(cadDrawing, v->slot, v->GetX(), v->GetY());
  }
  return v;
}

void ChartFixture::clearShips() {
  vessels->Clear();
  CadLayerEraseEntities(shipsLayer);
  CadSetCurLayer(cadDrawing, shipsLayer);
}

void ChartFixture::pixelOf(double x, double y, int& px, int& py) {
  double wx = 0, wy = 0;
  CadCoordModelToWin(cadDrawing, x, y, &wx, &wy);
  px = static_cast<int>(std::floor(wx));
  py = static_cast<int>(std::floor(wy));
}

std::uint32_t ChartFixture::seaArgb() {
  return 0xFF000000u | ((kSea & 0xFF) << 16) | (kSea & 0xFF00) | ((kSea >> 16) & 0xFF);
}

QImage ChartFixture::seaWithSprite(const tdw::cad::Sprite* sprite, int x, int y, int alpha) {
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  image.fill(seaArgb());
  if (sprite)
    tdw::cad::blendSprite(image.bits(), static_cast<int>(image.bytesPerLine()), kWidth, kHeight, *sprite, x, y,
                          static_cast<std::uint8_t>(alpha));
  const int dim = std::clamp(settings.dimScreen, 0, 204);
  if (dim > 0) {
    // The same two steps as the chart's overlay: a surface filled with the dimming black, painted over.
    cairo_surface_t* target = cairo_image_surface_create_for_data(image.bits(), CAIRO_FORMAT_ARGB32, kWidth,
                                                                  kHeight, static_cast<int>(image.bytesPerLine()));
    cairo_surface_t* overlay = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* oc = cairo_create(overlay);
    cairo_set_operator(oc, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(oc, 0, 0, 0, dim / 255.0);
    cairo_paint(oc);
    cairo_destroy(oc);
    cairo_surface_flush(overlay);
    cairo_t* cr = cairo_create(target);
    cairo_set_source_surface(cr, overlay, 0, 0);
    cairo_rectangle(cr, 0, 0, kWidth, kHeight);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(overlay);
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
  }
  return image;
}

int ChartFixture::differingPixels(const QImage& a, const QImage& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = std::max(0, y0); y <= std::min(y1, a.height() - 1); ++y)
    for (int x = std::max(0, x0); x <= std::min(x1, a.width() - 1); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) ++n;
  return n;
}

int ChartFixture::nonSeaPixels(const QImage& image, int x0, int y0, int x1, int y1) {
  const QRgb sea = seaArgb();
  int n = 0;
  for (int y = std::max(0, y0); y <= std::min(y1, image.height() - 1); ++y)
    for (int x = std::max(0, x0); x <= std::min(x1, image.width() - 1); ++x)
      if (image.pixel(x, y) != sea) ++n;
  return n;
}

}  // namespace tdw::test

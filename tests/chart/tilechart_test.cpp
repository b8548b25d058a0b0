// A tile chart on the kit: the paint callback draws the cached tiles under everything else, queues the
// missing ones, and the chart is drawn again when they have arrived.
#include "chart_fixture.h"
#include "tile_helpers.h"

#include "platform/hub.h"
#include "support/eventwait.h"

namespace {

using namespace tdw::test;

class TileChart : public ChartFixture {};

TEST_F(TileChart, PaintDrawsTheViewsTilesOnceTheyHaveArrived) {
  FakeTileServer server;
  settings.dimScreen = 0;
  tileMode = true;
  ASSERT_TRUE(InitChart(QStringLiteral("OSM"), false));
  // The source as the chart makes it, on the fake server instead of the build's.
  const QString cacheFolder = TileRenderer->cacheFolder;
  delete TileRenderer;
  auto* renderer = new TOSMRender(cacheFolder, QString::fromStdString(server.base()), 0, &proxy);
  int updates = 0;
  renderer->OnUpdate = [&updates] {
    ++updates;
    CadUpdate(cadDrawing);
  };
  tdw::MessageHub::instance().setHandler([](const tdw::HubMessage& m) { HandleTileMessage(m); });

  // Zoom 3 centred on (0, 0): the four tiles around the centre of the world fill the window.
  ZoomToTileRect(0, 0, 3);
  const QImage before = render();
  EXPECT_EQ(TileZoom.load(), 3);
  EXPECT_EQ(before.pixel(50, 40), seaArgb());
  ASSERT_TRUE(waitUntil([&] { return updates > 0 && renderer->downloader->QueuedRequests().empty(); }));
  EXPECT_EQ(renderer->downloader->TilesSaved(), 4u);

  const QImage after = render();
  const struct {
    int px, py, x, y;
  } cases[] = {{50, 40, 3, 3}, {150, 40, 4, 3}, {50, 100, 3, 4}, {150, 100, 4, 4}};
  for (const auto& c : cases)
    EXPECT_EQ(after.pixel(c.px, c.py), tileColour(3, c.x, c.y)) << c.px << "," << c.py;
  EXPECT_EQ(server.paths().size(), 1u + 4u);  // update.txt and the four tiles, each once
  delete TileRenderer;
  EXPECT_EQ(TileRenderer, nullptr);
}

// "All", then the chart dragged far to one side: part of the world stays in the window, and the cursor
// beside it reads a longitude of at most 180 degrees.
TEST_F(TileChart, DragsKeepTheWorldInTheWindow) {
  FakeTileServer server;
  tileMode = true;
  ASSERT_TRUE(InitChart(QStringLiteral("OSM"), false));
  struct Case {
    const char* what;
    int dx, dy;  // each of two drags, in pixels
    const char* hemisphere;
  } cases[] = {{"to the left", -700, 0, "E"}, {"to the right", 700, 0, "W"}, {"up and to the left", -700, -700, "E"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZoomToWorld();
    for (int drag = 0; drag < 2; ++drag) {
      const int x0 = 100, y0 = 75;
      CadWndFeedMouseMove(cadWindow, 0, 0, x0, y0);
      CadWndFeedMouseDown(cadWindow, CAD_BUTTON_LEFT, 0, x0, y0);
      for (int i = 1; i <= 20; ++i) CadWndFeedMouseMove(cadWindow, CAD_BUTTON_LEFT, 0, x0 + c.dx * i / 20, y0 + c.dy * i / 20);
      CadWndFeedMouseUp(cadWindow, CAD_BUTTON_LEFT, 0, x0 + c.dx, y0 + c.dy);
    }
    double l = 0, b = 0, r = 0, t = 0;
    ASSERT_TRUE(CadGetWinRect(cadDrawing, &l, &b, &r, &t));
    const double scale = CadGetViewScale(cadDrawing);
    EXPECT_GE(std::min(r, chartExtent.right) - std::max(l, chartExtent.left), kWidth / 4.0 * scale - 1e-6);
    EXPECT_GE(std::min(t, chartExtent.top) - std::max(b, chartExtent.bottom), kHeight / 4.0 * scale - 1e-6);
    // The cursor over the empty side of the window.
    CadWndFeedMouseMove(cadWindow, 0, 0, c.dx < 0 ? kWidth - 1 : 0, kHeight / 2);
    const QString lon = statusLongitudeText;
    const double degrees = lon.left(lon.indexOf(QChar(0x00B0))).toDouble();
    EXPECT_LE(degrees, 180.0) << lon.toStdString();
    EXPECT_TRUE(lon.endsWith(QLatin1String(c.hemisphere))) << lon.toStdString();
  }
}

}  // namespace

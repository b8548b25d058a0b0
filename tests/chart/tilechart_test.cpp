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

}  // namespace

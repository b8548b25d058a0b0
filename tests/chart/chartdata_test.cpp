// The chart loaders on the data files the build ships: the routeing marks of "objects.dat" and the
// coarse world of "world.dat".
#include "chart_fixture.h"

#include <QString>

#include <fstream>
#include <regex>
#include <set>
#include <string>

namespace {

using tdw::test::ChartFixture;

class ShippedChartData : public ChartFixture {
 protected:
  void SetUp() override {
    ChartFixture::SetUp();
    params.exeFolder = QString::fromUtf8(TDW_PROGRAM_DIR) + QLatin1Char('/');
  }
};

// Every numbered position of the routeing source is one mark.
int numberedPositions() {
  std::ifstream in(std::string(TDW_SOURCE_DIR) + "/data/charts/routeing.txt");
  const std::regex numbered(R"(^\s+\d+ [\d.]+ [NS] \d+ [\d.]+ [EW] \(\d+\))");
  int n = 0;
  for (std::string line; std::getline(in, line);)
    if (std::regex_search(line, numbered)) ++n;
  return n;
}

TEST_F(ShippedChartData, RouteingMarksOfTheShippedObjects) {
  const int expected = numberedPositions();
  ASSERT_GT(expected, 0);
  CadSetCurLayer(cadDrawing, objectsLayer);
  LoadObjects(LonToX(-180, 0), LatToY(-85, 0), LonToX(180, 0), LatToY(85, 0));
  int count = 0;
  std::set<int> ids;
  for (CadHandle e = CadLayerGetFirstEntity(objectsLayer); e != 0; e = CadLayerGetNextEntity(objectsLayer, e)) {
    ++count;
    ids.insert(CadImageGetId(e));
    double x = 0, y = 0, z = 0;
    ASSERT_TRUE(CadPointGetCoord(e, &x, &y, &z));
    // Between Tenerife and Gran Canaria.
    EXPECT_NEAR(XToLon(x, 0), -16, 0.5);
    EXPECT_NEAR(YToLat(y, 0), 28.2, 0.5);
  }
  EXPECT_EQ(count, expected);
  EXPECT_EQ(ids, (std::set<int>{310000, 310001}));

  // A rectangle that leaves the scheme out places none.
  CadLayerEraseEntities(objectsLayer);
  LoadObjects(LonToX(0, 0), LatToY(40, 0), LonToX(10, 0), LatToY(50, 0));
  EXPECT_EQ(CadLayerGetEntityCount(objectsLayer), 0);
}

TEST_F(ShippedChartData, WorldPolygonsOfTheShippedWorld) {
  coastLayer = CadAddLayer(cadDrawing, "coast", 1, 0, 1);
  worldLayer = CadAddLayer(cadDrawing, "world", 1, 0, 1);
  // No loose coast file of that name: the coast layer stays empty, the world comes from world.dat.
  LoadCoastData(QStringLiteral("no_such_chart"), nullptr, true);
  EXPECT_EQ(CadLayerGetEntityCount(coastLayer), 0);
  EXPECT_GT(CadLayerGetEntityCount(worldLayer), 1000);
}

}  // namespace

// Speed of a chart frame: vessels blended from their pre-rendered symbols (a crowded sea at a scale
// with symbols and no texts), and a closer view where every vessel carries its caption and lines.
#include "chart/chartengine.h"
#include "chart/chartglobals.h"
#include "chart/chartpaint.h"
#include "core/globals.h"
#include "core/mercator.h"
#include "core/vessels.h"
#include "platform/cad/cad.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 1000;

CVessels& store() {
  static CVessels* s = new CVessels();
  return *s;
}

// A chart window over 0..12 E, 50..56 N with n vessels placed at random in it.
void setUpChart(int n, double lonSpan) {
  CadResetSettings();
  settings = TSETTINGS{};
  settings.seaColor = 0xF0E0D0;
  vessels = &store();
  vessels->Clear();
  CreateCadEngine();
  CreateCadWindow(nullptr, 0, 0, kWidth, kHeight);
  shipsLayer = CadAddLayer(cadDrawing, kShipsLayerName, 1, 0, 1);
  CadSetCurLayer(cadDrawing, shipsLayer);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> lat(53 - lonSpan / 4, 53 + lonSpan / 4), lon(6 - lonSpan / 2, 6 + lonSpan / 2),
      course(0, 359.9), speed(0, 25);
  for (int i = 0; i < n; ++i) {
    CVessel r = CVessel::MakeRecord();
    r.SetLat(lat(rng));
    r.SetLon(lon(rng));
    r.SetCourse(course(rng));
    r.SetSpeed(speed(rng));
    r.heading = 511;
    r.shipType = static_cast<std::uint8_t>(60 + i % 40);
    r.name = QStringLiteral("VESSEL %1").arg(i);
    r.destination = QStringLiteral("ROTTERDAM");
    const auto mmsi = 211000000u + static_cast<std::uint32_t>(i);
    vessels->AddOrUpdate(mmsi, r, true);
    if (CVessel* v = vessels->Find(mmsi)) v->chartEntity = CadAddImagePlace(cadDrawing, v->slot, v->GetX(), v->GetY());
  }
  const double x0 = LonToX(6 - lonSpan / 2, 1), x1 = LonToX(6 + lonSpan / 2, 1);
  const double y0 = LatToY(53 - lonSpan / 4, 1), y1 = LatToY(53 + lonSpan / 4, 1);
  CadViewRect(cadDrawing, cadWindow, x0, y0, x1, y1);
}

void tearDownChart() {
  CadDelete(cadDrawing);
  cadDrawing = cadWindow = 0;
  FreeChartOverlay();
  vessels->Clear();
}

void BM_FrameOfSymbols(benchmark::State& state) {
  setUpChart(static_cast<int>(state.range(0)), 12);
  for (auto _ : state) benchmark::DoNotOptimize(CadWndRender(cadWindow));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  tearDownChart();
}
BENCHMARK(BM_FrameOfSymbols)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_FrameOfLabelledVessels(benchmark::State& state) {
  setUpChart(static_cast<int>(state.range(0)), 1.5);
  chartSwitches.chkCaptions.checked = true;
  chartSwitches.chkCourse.checked = true;
  chartSwitches.chkDest.checked = true;
  chartSwitches.chkSpeed.checked = true;
  settings.speedVector = 6;
  for (auto _ : state) benchmark::DoNotOptimize(CadWndRender(cadWindow));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  chartSwitches = TChartSwitches{};
  tearDownChart();
}
BENCHMARK(BM_FrameOfLabelledVessels)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

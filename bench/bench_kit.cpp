// Frames of the drawing kit with many vessel symbols: N image places spread over a 1920 x 1080
// view, each drawn by the draw-image callback as one pre-rendered ship symbol, over a few thousand
// antialiased coast polygons.
#include "chart/symbols.h"
#include "platform/cad/cad.h"
#include "platform/cad/sprite.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kPolygons = 3000;

void BM_KitFrame(benchmark::State& state) {
  static const bool symbols = [] {
    RenderSymbolTables();
    return true;
  }();
  (void)symbols;
  const int places = static_cast<int>(state.range(0));
  CadResetSettings();
  CadSetColor(131, 0xF0E0C0);
  CadSetColor(41, 0x0180C0A0);
  CadSetColor(42, 0x01406050);
  const CadHandle d = CadCreate();
  const CadHandle w = CadWndCreate(d, nullptr, 4, 0, 0, kWidth, kHeight);
  CadViewRect(d, w, 0, 0, kWidth, kHeight);  // one model unit a pixel
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> X(0, kWidth), Y(0, kHeight), R(4, 20), U(0, 1);

  CadSetCurLayer(d, CadAddLayer(d, "coast", 1, 0, 1));
  for (int i = 0; i < kPolygons; ++i) {
    const double cx = X(rng), cy = Y(rng), r = R(rng);
    CadClearVertices(d);
    for (int k = 0; k < 12; ++k) {
      const double a = k * M_PI / 6, rr = r * (0.7 + 0.3 * U(rng));
      CadAddVertex(d, cx + rr * std::cos(a), cy + rr * std::sin(a));
    }
    CadEntityPutBordColor(CadAddPolygon(d, 41, 1), 42);
  }
  CadSetCurLayer(d, CadAddLayer(d, "tdw_ships", 1, 0, 1));
  for (int i = 0; i < places; ++i) CadAddImagePlace(d, i, X(rng), Y(rng));

  CadOnEventDrawImage(d, [](CadHandle, CadDC& dc, CadHandle, int id, int x, int y) {
    CadSetReturnInt(1);
    const SymbolBitmap& s = ShipSymbolTable[static_cast<std::size_t>(id % kShipSymbolRows)]
                                           [static_cast<std::size_t>(id % 32)];
    tdw::cad::blendSprite(dc, s, x - 7, y - 7, 255);
  });
  for (auto _ : state) {
    CadWndRender(w);
  }
  state.counters["places"] = places;
  CadDelete(d);
}

BENCHMARK(BM_KitFrame)->Arg(1000)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace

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

enum class Motion { None, Pan, Zoom };

// slot: the ship symbol slot each place draws (-1: the arrow of its heading sector). Motion: the
// view stays, pans by 3 pixels a frame (the cached coast moves and only a strip is drawn), or
// zooms in and out (the coast is drawn anew every frame).
void kitFrame(benchmark::State& state, int slot, Motion motion = Motion::None) {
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

  CadOnEventDrawImage(d, [slot](CadHandle, CadDC& dc, CadHandle, int id, int x, int y) {
    CadSetReturnInt(1);
    const int s = slot >= 0 ? slot : id % 32;
    const SymbolBitmap& symbol = ShipSymbolTable[static_cast<std::size_t>(id % kShipSymbolRows)][static_cast<std::size_t>(s)];
    const int half = symbol.width() / 2;
    tdw::cad::blendSprite(dc, symbol, x - half, y - half, 255);
  });
  int frame = 0;
  for (auto _ : state) {
    if (motion == Motion::Pan) {
      CadWndFeedMouseMove(w, 0, 0, 500, 500);
      CadExecute(d, w, 111);
      CadWndFeedMouseMove(w, CAD_BUTTON_LEFT, 0, 500 + (frame % 20 < 10 ? 3 : -3), 500);
      CadExecute(d, w, 911);
    } else if (motion == Motion::Zoom) {
      CadExecute(d, w, frame % 2 ? 104 : 103);
    }
    ++frame;
    CadWndRender(w);
  }
  state.counters["places"] = places;
  CadDelete(d);
}

void BM_KitFrame(benchmark::State& state) { kitFrame(state, -1); }
// What the chart draws at world scale (above 5000 chart units a pixel): the 5 x 5 squares.
void BM_KitFrameSquares(benchmark::State& state) { kitFrame(state, kShipSquareSlot); }

void BM_KitFramePan(benchmark::State& state) { kitFrame(state, -1, Motion::Pan); }
void BM_KitFrameZoom(benchmark::State& state) { kitFrame(state, -1, Motion::Zoom); }

BENCHMARK(BM_KitFrame)->Arg(1000)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitFrameSquares)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitFramePan)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitFrameZoom)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

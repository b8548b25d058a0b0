// Frames of the drawing kit with many vessel symbols: N image places spread over a 1920 x 1080
// view, each drawn by the draw-image callback as one pre-rendered ship symbol, over a few thousand
// antialiased coast polygons. Beside them the floor: the same symbols at the same pixels pushed
// through the sprite queue alone, without a frame, a place or a callback.
#include "chart/symbols.h"
#include "platform/cad/cad.h"
#include "platform/cad/sprite.h"

#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kPolygons = 3000;

enum class Motion { None, Pan, Zoom };

void renderSymbolsOnce() {
  static const bool symbols = [] {
    RenderSymbolTables();
    return true;
  }();
  (void)symbols;
}

// The scene of every benchmark here, the same for the same count: coast polygons of 12 vertices,
// then the places, in model units that are window pixels (the view is 0..kWidth x 0..kHeight).
struct Scene {
  std::vector<std::vector<std::pair<double, double>>> polygons;
  std::vector<std::pair<double, double>> places;
  explicit Scene(int count) {
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> X(0, kWidth), Y(0, kHeight), R(4, 20), U(0, 1);
    polygons.resize(kPolygons);
    for (auto& polygon : polygons) {
      const double cx = X(rng), cy = Y(rng), r = R(rng);
      for (int k = 0; k < 12; ++k) {
        const double a = k * M_PI / 6, rr = r * (0.7 + 0.3 * U(rng));
        polygon.emplace_back(cx + rr * std::cos(a), cy + rr * std::sin(a));
      }
    }
    places.resize(static_cast<std::size_t>(count));
    for (auto& p : places) {
      const double x = X(rng);
      p = {x, Y(rng)};
    }
  }
};

// What place `id` draws: slot -1 is the arrow of its heading sector.
const SymbolBitmap& symbolOf(int id, int slot) {
  const int s = slot >= 0 ? slot : id % 32;
  return ShipSymbolTable[static_cast<std::size_t>(id % kShipSymbolRows)][static_cast<std::size_t>(s)];
}

// slot: the ship symbol slot each place draws (-1: the arrow of its heading sector). Motion: the
// view stays, pans by 3 pixels a frame (the cached coast moves and only a strip is drawn), or
// zooms in and out (the coast is drawn anew every frame). streamed: the kit blends the queued symbols on
// its helper threads while the pass goes on, as the chart lets it.
void kitFrame(benchmark::State& state, int slot, Motion motion = Motion::None, bool streamed = true) {
  renderSymbolsOnce();
  const int places = static_cast<int>(state.range(0));
  const Scene scene(places);
  CadResetSettings();
  CadSetColor(131, 0xF0E0C0);
  CadSetColor(41, 0x0180C0A0);
  CadSetColor(42, 0x01406050);
  const CadHandle d = CadCreate();
  const CadHandle w = CadWndCreate(d, nullptr, 4, 0, 0, kWidth, kHeight);
  CadViewRect(d, w, 0, 0, kWidth, kHeight);  // one model unit a pixel

  CadSetCurLayer(d, CadAddLayer(d, "coast", 1, 0, 1));
  for (const auto& polygon : scene.polygons) {
    CadClearVertices(d);
    for (const auto& [x, y] : polygon) CadAddVertex(d, x, y);
    CadEntityPutBordColor(CadAddPolygon(d, 41, 1), 42);
  }
  CadSetCurLayer(d, CadAddLayer(d, "tdw_ships", 1, 0, 1));
  for (int i = 0; i < places; ++i) CadAddImagePlace(d, i, scene.places[static_cast<std::size_t>(i)].first,
                                                    scene.places[static_cast<std::size_t>(i)].second);

  CadOnEventDrawImage(d, [slot](CadHandle, CadDC& dc, CadHandle, int id, int x, int y) {
    CadSetReturnInt(1);
    const SymbolBitmap& symbol = symbolOf(id, slot);
    const int half = symbol.width() / 2;
    tdw::cad::blendSprite(dc, symbol, x - half, y - half, 255);
  });
  CadSetDrawImageQueued(d, streamed);  // as the chart sets it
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
// The same with the blending left until the pass over the places is done.
void BM_KitFrameUnstreamed(benchmark::State& state) { kitFrame(state, -1, Motion::None, false); }
// What the chart draws at world scale (above 5000 chart units a pixel): the 5 x 5 squares.
void BM_KitFrameSquares(benchmark::State& state) { kitFrame(state, kShipSquareSlot); }

void BM_KitFramePan(benchmark::State& state) { kitFrame(state, -1, Motion::Pan); }
void BM_KitFrameZoom(benchmark::State& state) { kitFrame(state, -1, Motion::Zoom); }

// The floor under BM_KitFrame: the symbols of its places at the pixels the kit gives them, pushed
// through the sprite queue onto a surface of the window's size, with every sprite and pixel worked
// out beforehand. Only the queue and the blending are measured.
void BM_FloorSprites200k(benchmark::State& state) {
  renderSymbolsOnce();
  constexpr int kPlaces = 200000;
  const Scene scene(kPlaces);
  struct Item {
    const SymbolBitmap* sprite;
    int x, y;
  };
  std::vector<Item> items;
  items.reserve(scene.places.size());
  for (std::size_t i = 0; i < scene.places.size(); ++i) {
    const SymbolBitmap& symbol = symbolOf(static_cast<int>(i), -1);
    const int half = symbol.width() / 2;
    // the kit's pixel of a place: model unit = pixel, y up from the window's bottom edge
    const int x = static_cast<int>(std::floor(scene.places[i].first));
    const int y = static_cast<int>(std::floor(kHeight - scene.places[i].second));
    items.push_back(Item{&symbol, x - half, y - half});
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  std::uint8_t* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  tdw::cad::SpriteQueue queue;
  for (auto _ : state) {
    queue.begin(pixels, stride, kWidth, kHeight);
    for (const Item& it : items) queue.push(*it.sprite, it.x, it.y, 255);
    queue.end();
    benchmark::DoNotOptimize(pixels[static_cast<std::size_t>(stride) * (kHeight / 2)]);
  }
  state.counters["places"] = kPlaces;
  cairo_surface_destroy(surface);
}

BENCHMARK(BM_KitFrame)->Arg(1000)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitFrameUnstreamed)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorSprites200k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitFrameSquares)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitFramePan)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitFrameZoom)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

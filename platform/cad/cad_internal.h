// The drawing kit's inner state, shared by its units (not for use outside platform/cad).
#pragma once

#include "platform/cad/cad.h"
#include "platform/cad/sprite.h"
#include "platform/guarded.h"
#include "platform/hugepages.h"

#include <QPointer>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QObject;
class QImage;

namespace tdw::cad {
class CadWidget;
}

namespace tdw::cad::detail {

// Handle layout: kind (4 bits) | drawing slot (8) | serial (28) | index (24).
enum class Kind : std::uint8_t { Drawing = 1, Window = 2, Layer = 3, Entity = 4, Linetype = 5 };

constexpr int kMaxDrawings = 256;
constexpr std::uint32_t kMaxIndex = (1u << 24) - 1;
constexpr std::uint32_t kNoIndex = 0xFFFFFFFFu;

constexpr CadHandle makeHandle(Kind kind, std::uint32_t slot, std::uint32_t serial, std::uint32_t index) {
  return (static_cast<CadHandle>(kind) << 60) | (static_cast<CadHandle>(slot & 0xFF) << 52) |
         (static_cast<CadHandle>(serial & 0x0FFFFFFF) << 24) | (index & kMaxIndex);
}
struct HandleParts {
  Kind kind;
  std::uint32_t slot;
  std::uint32_t serial;
  std::uint32_t index;
};
constexpr HandleParts splitHandle(CadHandle h) {
  return HandleParts{static_cast<Kind>(h >> 60), static_cast<std::uint32_t>((h >> 52) & 0xFF),
                     static_cast<std::uint32_t>((h >> 24) & 0x0FFFFFFF), static_cast<std::uint32_t>(h & kMaxIndex)};
}
// Serial numbers run from 1 to 2^28 - 1 and then wrap; 0 marks a free slot.
std::uint32_t nextSerial();

// The tables that hold one record a place (200,000 vessels on the chart): in memory that fills in huge
// pages, so a first placing of a fleet takes a few page faults instead of thousands.
template <class T>
using PlaceTable = std::vector<T, tdw::HugePageAllocator<T>>;

enum EntityType : std::uint8_t { kNone = 0, kPolyline = 1, kPolygon = 2, kLine = 3, kCircle = 4, kImagePlace = 5 };

struct Point {
  double x, y;
};

// What every entity has. An image place keeps the rest of what it is in its layer's place record,
// a shape (line, area, circle) in the drawing's shape table, so 200000 vessels on the chart cost no
// shape fields.
struct Entity {
  std::uint32_t serial = 0;  // 0: free or purged slot
  EntityType type = kNone;
  bool visible = true;
  bool erased = false;
  bool selected = false;
  std::uint32_t layer = 0;
  std::uint32_t orderPos = 0;  // position in the layer's order list
  // image places: position in the layer's place records (kNoIndex once erased); shapes: index in
  // the drawing's shape table
  std::uint32_t aux = kNoIndex;
  std::int32_t color = 0;
  std::int64_t userData = 0;
};
static_assert(sizeof(Entity) == 32);

struct Shape {
  bool closed = false;
  bool filled = true;
  std::int32_t border = -1;
  std::uint32_t linetype = 0;
  double x = 0, y = 0;    // circle centre, line start
  double x2 = 0, y2 = 0;  // line end
  double radius = 0;
  std::vector<Point> verts;
  double minX = 0, minY = 0, maxX = 0, maxY = 0;  // cached bounds
};

// What a frame reads of an image place, and all the place is beyond its entity, kept in the layer's
// list of places in the order they are drawn (by order key, equal keys in the order they got them):
// a pass over 200000 places walks a few megabytes instead of the whole entity table.
struct PlaceRec {
  double x = 0, y = 0;
  std::uint32_t entity = kNoIndex;  // kNoIndex: erased (a hole until the list is compacted)
  std::uint32_t serial = 0;
  std::int32_t imageId = 0;
  std::uint32_t key = 0;  // CadImagePutOrder
  // Position in its grid cell while the layer's grid is built; the cell is the one its point falls in.
  std::uint32_t cellPos = 0;
  std::uint8_t flags = 0;
  bool visible = true;
  bool unordered = false;  // listed in the layer's `unordered`: not yet where its key puts it
};
static_assert(sizeof(PlaceRec) == 40);

// A place a frame draws, as the walk over the records lists it: its record's position and the pixel.
// The entity and the image are read back from the record when the place is drawn; the list is kept from
// frame to frame for the whole layer, so it holds no more than it must.
struct PlaceHit {
  std::uint32_t pos;
  std::int32_t x, y;
};
static_assert(sizeof(PlaceHit) == 12);

// Uniform grid over the image places of one layer, so that a zoomed-in frame visits only the
// cells it sees. Places outside the grid's bounds sit in the nearest edge cell. A cell holds
// positions in the layer's place records; while the grid is built, every live place is in the cell
// its point falls in.
struct PlaceGrid {
  bool built = false;
  bool stale = false;      // rebuild before the next use
  double x0 = 0, y0 = 0;   // lower-left corner
  double cellW = 1, cellH = 1;
  int nx = 0, ny = 0;
  std::size_t builtFor = 0;  // places when built
  std::size_t outside = 0;   // places added or moved outside the bounds since
  std::vector<std::vector<std::uint32_t>> cells;
  int cellOf(double x, double y, bool* isOutside) const;
};

struct Layer {
  std::uint32_t serial = 0;
  std::string name;
  bool visible = true;
  PlaceTable<std::uint32_t> order;  // entity indexes in insertion order; kNoIndex = erased
  std::size_t holes = 0;
  PlaceTable<PlaceRec> placeRecs;  // its image places in drawing order, with holes
  std::size_t placeHoles = 0;
  std::size_t firstPlaceHole = 0;  // no hole before it
  // Positions of records whose key does not fit where they lie (added with a key below the last one,
  // or given a new key); every other live record is in key order. orderPlaces merges them in.
  std::vector<std::uint32_t> unordered;
  std::uint32_t tailKey = 0;  // the key of the last record in order
  std::size_t shapes = 0;  // live entities other than image places
  std::size_t places = 0;  // live image places
  std::uint64_t shapeVersion = 0;  // counts changes to what the layer's shapes look like
  PlaceGrid grid;
};

struct Linetype {
  std::uint32_t serial = 0;
  std::string name;
  std::string definition;
  std::vector<double> dashes;  // empty: continuous
};

struct Window;

struct Drawing {
  std::uint32_t slot = 0;
  std::uint32_t serial = 0;
  PlaceTable<Entity> entities;
  std::vector<std::uint32_t> freeSlots;  // purged entity slots
  std::vector<Shape> shapes;              // indexed by the shapes' Entity::aux
  std::vector<std::uint32_t> freeShapes;  // shape slots of erased shapes
  std::size_t liveCount = 0;
  std::size_t erasedCount = 0;
  std::vector<Layer> layers;
  std::int32_t curLayer = -1;
  std::vector<Linetype> linetypes;  // [0]: CONTINUOUS
  std::uint32_t curLinetype = 0;
  std::vector<Point> vertexList;
  std::vector<std::uint32_t> selection;
  double lwScale = 4.0;
  double lwDefault = 1.0;
  std::uint64_t styleVersion = 0;  // line widths
  bool hasExtents = false;
  double ext[4] = {0, 0, 0, 0};
  bool hasViewLimits = false;  // CadSetViewLimits: left, bottom, right, top
  double viewLimits[4] = {0, 0, 0, 0};
  std::vector<std::string> fonts;
  int paintMark = 0;
  // CadSetImageSkip: places whose flags share a bit with skipMask get no draw-image call, except
  // the place skipKeep.
  int skipMask = 0;
  CadHandle skipKeep = 0;
  int busy = 0;  // > 0 while a frame renders or a file loads: deferred housekeeping
  std::uint64_t edits = 0;  // counts invalidate(): a frame sees what its callbacks changed
  CadPaintFn onPaint;
  CadDrawImageFn onDrawImage;
  bool drawImageQueued = false;  // CadSetDrawImageQueued
  CadPrefetchImagesFn onPrefetchImages;
  CadMouseFn onMouseDown, onMouseUp, onMouseMove;
  CadWheelFn onWheel;
  CadFontReplaceFn onFontReplace;
  CadFrameDoneFn onFrameDone;
  std::unique_ptr<Window> window;

  CadHandle handle() const { return makeHandle(Kind::Drawing, slot, serial, 0); }
  Shape& shapeOf(const Entity& e) { return shapes[e.aux]; }
  const Shape& shapeOf(const Entity& e) const { return shapes[e.aux]; }
  CadHandle entityHandle(std::uint32_t i) const { return makeHandle(Kind::Entity, slot, entities[i].serial, i); }
  CadHandle layerHandle(std::uint32_t i) const { return makeHandle(Kind::Layer, slot, layers[i].serial, i); }
  CadHandle linetypeHandle(std::uint32_t i) const {
    return makeHandle(Kind::Linetype, slot, linetypes[i].serial, i);
  }
};

struct View {
  double left = 0, top = 1, scale = 1;  // right = left + width * scale, bottom = top - height * scale
};

// A run of consecutive layers without image places, drawn once into its own surface and reused
// while nothing it shows has changed (the coast and world layers under moving vessels).
struct ShapeCache {
  cairo_surface_t* surface = nullptr;
  bool valid = false;
  std::size_t first = 0, last = 0;  // layers [first, last)
  View view;
  std::uint64_t paletteVersion = 0, styleVersion = 0;
  struct LayerKey {
    std::uint32_t serial;
    bool visible;
    std::uint64_t version;
    bool operator==(const LayerKey&) const = default;
  };
  std::vector<LayerKey> layers;
  ShapeCache() = default;
  ShapeCache(const ShapeCache&) = delete;
  ShapeCache& operator=(const ShapeCache&) = delete;
  ~ShapeCache() {
    if (surface) cairo_surface_destroy(surface);
  }
};

struct Window {
  std::uint32_t serial = 0;
  Drawing* drawing = nullptr;
  int width = 0, height = 0;
  View view;
  bool viewSet = false;
  bool pendingRect = false;  // a rectangle arrived before the window had a size
  double pending[4] = {0, 0, 0, 0};
  View accepted;  // the last view that paint stage 0 accepted
  bool hasAccepted = false;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  std::uint64_t frames = 0;
  bool dirty = true;
  bool scheduled = false;
  bool rendering = false;
  std::unique_ptr<QObject> scheduler;  // context of the queued frame
  std::vector<std::unique_ptr<ShapeCache>> caches;
  SpriteQueue sprites;
  // the places a frame's pass draws, in pieces, and the number found in each (kept for the next)
  PlaceTable<PlaceHit> placeHits;
  std::vector<std::uint32_t> pieceHits;
  std::uint64_t cacheHits = 0, cacheShifts = 0, cacheRenders = 0;
  QPointer<CadWidget> widget;
  bool focus = false;  // off-screen focus
  // input and commands
  int buttons = 0;
  int mouseX = 0, mouseY = 0;
  int command = 0;
  double panAnchorX = 0, panAnchorY = 0;  // model point held under the cursor
  bool zoomDragging = false;
  int zoomX0 = 0, zoomY0 = 0;
  int wheelRest = 0;
  bool powerOfTwo = false;  // every scale is rounded to a power of two (tile charts)

  CadHandle handle() const { return makeHandle(Kind::Window, drawing->slot, serial, 0); }
  ~Window();
};

struct Kit {
  std::array<std::unique_ptr<Drawing>, kMaxDrawings> drawings;
  std::array<std::uint32_t, 256> palette{};
  double zoomCoef = 2.0, panX = 0.1, panY = 0.1;
  std::array<int, 64> params{};
  std::uint64_t paletteVersion = 0;
  std::vector<int> intAnswers;  // one a running callback
  std::vector<std::string> strAnswers;
};
Kit& kit();
void resetPalette();

Drawing* drawingOf(CadHandle h);
Window* windowOf(CadHandle h);
Layer* layerOf(CadHandle h, Drawing** drawing = nullptr);
Entity* entityOf(CadHandle h, Drawing** drawing = nullptr, std::uint32_t* index = nullptr);

// Shared between units.
// The window needs a new frame (no scheduling). Every change to what a frame draws comes through
// here (changed() included): a frame that renders notices its callbacks' changes by d.edits.
void invalidate(Drawing& d);
void changed(Drawing& d, const Entity& e);  // invalidate, and the entity's layer looks different
void clearContent(Drawing& d);
void detachFromGrid(Layer& layer, PlaceRec& r);
void placeInGrid(Layer& layer, std::uint32_t pos);
void buildGrid(Drawing& d, Layer& layer);
void compactLayer(Drawing& d, Layer& layer);
// Puts the layer's place records in key order and closes their holes, keeping the entities' and the
// grid's positions right. Not while anything walks the records (the frame calls it before its pass).
void orderPlaces(Drawing& d, Layer& layer);
// The place record of image place `index` (entity e on layer): made when it is added, dropped when
// it is erased.
void addPlaceRec(Layer& layer, std::uint32_t index, Entity& e, std::int32_t imageId, double x, double y);
void removePlaceRec(Layer& layer, Entity& e);
PlaceRec* placeRecOf(Drawing& d, const Entity& e);
// CadImagePutOrder on a live image place of `layer`.
bool putPlaceKey(Drawing& d, Layer& layer, Entity& e, std::uint32_t key);
void updateBounds(Shape& s, EntityType type);
// Room for `more` elements, grown by a quarter rather than doubled: the tables of 200000 places keep
// little slack.
template <class V>
void reserveMore(V& v, std::size_t more) {
  const std::size_t need = v.size() + more;
  if (need <= v.capacity()) return;
  v.reserve(std::max(need, v.capacity() + v.capacity() / 4 + 16));
}
template <class V, class T>
void pushBack(V& v, T&& value) {
  reserveMore(v, 1);
  v.push_back(std::forward<T>(value));
}
bool drawingBounds(const Drawing& d, double out[4]);
std::vector<double> parseLinetype(std::string_view definition, bool* ok);
void renderFrame(Window& w);
void scheduleFrame(Window& w);
void ensureSurface(Window& w);
void fitRect(Window& w, double l, double b, double r, double t);
// From the widget.
void windowResized(CadHandle window, int width, int height);
QImage windowImage(CadHandle window);  // wraps the surface, no copy
void windowFocusChanged(CadHandle window, bool focus);

// Runs a callback with an answer slot and returns the answer. What a callback throws stops at the
// kit: that call counts as unanswered (0) and the kit goes on.
template <class F>
int withIntAnswer(F&& f) {
  Kit& k = kit();
  k.intAnswers.push_back(0);
  struct Pop {
    Kit& k;
    ~Pop() { k.intAnswers.pop_back(); }
  } pop{k};
  if (!tdw::swallowed("drawing kit: a callback", std::forward<F>(f))) return 0;
  return k.intAnswers.back();
}

}  // namespace tdw::cad::detail

// Drawings, layers, entities, selection, palette and line types of the drawing kit.
#include "platform/cad/cad_internal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace tdw::cad::detail {

namespace {
std::uint32_t serialCounter = 0;

}  // namespace

// Counts 1, 2, … up to 0x0FFFFFFF and then wraps back to 1. Serial 0 is never handed out because
// an entity slot with serial 0 marks a slot freed by the purge. Example: at 0x0FFFFFFF, adding 1
// and masking gives 0, which is then replaced by 1.
std::uint32_t nextSerial() {
  serialCounter = (serialCounter + 1) & 0x0FFFFFFF;
  if (serialCounter == 0) serialCounter = 1;
  return serialCounter;
}

namespace {
void fillDefaultPalette(std::array<std::uint32_t, 256>& palette) {
  // A small default palette: 0 black, 1 to 7 the primary and secondary colours, 8 and 9 greys,
  // everything else black; 131 (the background) white.
  palette.fill(0x000000);
  const std::uint32_t base[] = {0x000000, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00,
                                0xFF0000, 0xFF00FF, 0xFFFFFF, 0x808080, 0xC0C0C0};
  // Only the first ten entries come from `base`. Indices 10 to 255 keep the black that fill() put
  // there, except 131, which is set below.
  std::copy(std::begin(base), std::end(base), palette.begin());
  // Set after the copy and the fill, so the background entry is white whatever the earlier steps
  // wrote.
  palette[131] = 0xFFFFFF;
}
}  // namespace

Kit& kit() {
  // Never destroyed: windows hold Qt objects that must not outlive the application object.
  static Kit* instance = [] {
    // Built on the first call only. The palette is filled here once; every other field of the kit
    // starts from its default member values.
    auto* k = new Kit;
    fillDefaultPalette(k->palette);
    return k;
  }();
  return *instance;
}

void resetPalette() {
  // Also bumps paletteVersion, so anything that compares versions sees a change even when the
  // colours come out the same as before.
  fillDefaultPalette(kit().palette);
  ++kit().paletteVersion;
}

Drawing* drawingOf(CadHandle h) {
  const HandleParts p = splitHandle(h);
  // Rejects the null handle, other kinds and slots past the table. The serial comparison below
  // rejects a handle to a deleted drawing whose slot CadCreate has since given to a new drawing
  // with a new serial.
  if (h == 0 || p.kind != Kind::Drawing || p.slot >= kMaxDrawings) return nullptr;
  Drawing* d = kit().drawings[p.slot].get();
  return (d && d->serial == p.serial) ? d : nullptr;
}

static Drawing* ownerOf(const HandleParts& p) {
  // Looks the drawing up by slot alone. The callers compare the serial of the layer, entity, line
  // type or window itself, because that is the serial the handle carries.
  if (p.slot >= kMaxDrawings) return nullptr;
  return kit().drawings[p.slot].get();
}

Window* windowOf(CadHandle h) {
  const HandleParts p = splitHandle(h);
  if (h == 0 || p.kind != Kind::Window) return nullptr;
  Drawing* d = ownerOf(p);
  // A drawing without a window, or whose window was replaced and so has a new serial, yields null.
  if (!d || !d->window || d->window->serial != p.serial) return nullptr;
  return d->window.get();
}

Layer* layerOf(CadHandle h, Drawing** drawing) {
  const HandleParts p = splitHandle(h);
  if (h == 0 || p.kind != Kind::Layer) return nullptr;
  Drawing* d = ownerOf(p);
  // The drawing out-parameter is written only on success, so callers must check the returned
  // pointer before using it.
  if (!d || p.index >= d->layers.size() || d->layers[p.index].serial != p.serial) return nullptr;
  if (drawing) *drawing = d;
  return &d->layers[p.index];
}

Entity* entityOf(CadHandle h, Drawing** drawing, std::uint32_t* index) {
  const HandleParts p = splitHandle(h);
  if (h == 0 || p.kind != Kind::Entity) return nullptr;
  Drawing* d = ownerOf(p);
  if (!d || p.index >= d->entities.size()) return nullptr;
  Entity& e = d->entities[p.index];
  // An erased entity keeps its serial until the purge, so the erased flag must be checked here as
  // well. Otherwise a handle to an erased entity would still resolve.
  if (e.serial != p.serial || e.erased) return nullptr;
  if (drawing) *drawing = d;
  if (index) *index = p.index;
  return &e;
}

static Linetype* linetypeOf(CadHandle h, Drawing** drawing, std::uint32_t* index) {
  const HandleParts p = splitHandle(h);
  if (h == 0 || p.kind != Kind::Linetype) return nullptr;
  Drawing* d = ownerOf(p);
  // Line types are never removed from the table, so an index within range plus a matching serial
  // is enough.
  if (!d || p.index >= d->linetypes.size() || d->linetypes[p.index].serial != p.serial) return nullptr;
  if (drawing) *drawing = d;
  if (index) *index = p.index;
  return &d->linetypes[p.index];
}

void invalidate(Drawing& d) {
  // Every content change goes through here: `edits` counts them, and an open window is marked for
  // repainting.
  ++d.edits;
  if (d.window) d.window->dirty = true;
}

void changed(Drawing& d, const Entity& e) {
  // Image places do not bump the layer's shapeVersion; only shapes on a layer within range do. A
  // redraw of image places therefore relies on `edits` and the dirty flag alone.
  if (e.type != kImagePlace && e.layer < d.layers.size()) ++d.layers[e.layer].shapeVersion;
  invalidate(d);
}

void updateBounds(Shape& e, EntityType type) {
  // Caches the shape's bounding box in minX..maxY. Example: a circle at (5, 5) with radius 2 gets
  // 3..7 on both axes. A polyline with no vertices gets the box 0,0 to 0,0.
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  switch (type) {
    case kPolyline:
    case kPolygon:
      if (!e.verts.empty()) {
        x0 = x1 = e.verts[0].x;
        y0 = y1 = e.verts[0].y;
        for (const Point& v : e.verts) {
          x0 = std::min(x0, v.x);
          x1 = std::max(x1, v.x);
          y0 = std::min(y0, v.y);
          y1 = std::max(y1, v.y);
        }
      }
      break;
    case kLine:
      x0 = std::min(e.x, e.x2);
      x1 = std::max(e.x, e.x2);
      y0 = std::min(e.y, e.y2);
      y1 = std::max(e.y, e.y2);
      break;
    case kCircle:
      x0 = e.x - e.radius;
      x1 = e.x + e.radius;
      y0 = e.y - e.radius;
      y1 = e.y + e.radius;
      break;
    default:
      // Every other type is treated as a single point at (x, y).
      x0 = x1 = e.x;
      y0 = y1 = e.y;
  }
  e.minX = x0;
  e.minY = y0;
  e.maxX = x1;
  e.maxY = y1;
}

bool drawingBounds(const Drawing& d, double out[4]) {
  // Stays false until the first live entity is taken. On an empty drawing `out` is left unwritten
  // and false is returned.
  bool any = false;
  auto take = [&](double x0, double y0, double x1, double y1) {
    if (!any) {
      out[0] = x0;
      out[1] = y0;
      out[2] = x1;
      out[3] = y1;
      any = true;
    } else {
      out[0] = std::min(out[0], x0);
      out[1] = std::min(out[1], y0);
      out[2] = std::max(out[2], x1);
      out[3] = std::max(out[3], y1);
    }
  };
  for (const Layer& layer : d.layers) {
    // Walks every layer and every live entity regardless of visibility, skipping only the holes
    // left by erasing.
    for (std::uint32_t i : layer.order) {
      if (i == kNoIndex) continue;
      const Entity& e = d.entities[i];
      if (e.type == kImagePlace) {
        // For an image place, `aux` is its position in its own layer's place records, and only the
        // point counts, not the image's size.
        const PlaceRec& r = layer.placeRecs[e.aux];
        take(r.x, r.y, r.x, r.y);
      } else {
        const Shape& sh = d.shapeOf(e);
        take(sh.minX, sh.minY, sh.maxX, sh.maxY);
      }
    }
  }
  return any;
}

std::vector<double> parseLinetype(std::string_view def, bool* ok) {
  *ok = false;
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
  };
  def = trim(def);
  auto upper = [](std::string_view s) {
    std::string u(s);
    // Upper-cases ASCII letters only, so the keyword test below is case-insensitive: "dash" and
    // "Solid" both match.
    for (char& c : u) c = static_cast<char>((c >= 'a' && c <= 'z') ? c - 32 : c);
    return u;
  };
  // An empty, blank, CONTINUOUS or SOLID definition is a solid line: no dashes, and ok.
  if (def.empty() || upper(def) == "CONTINUOUS" || upper(def) == "SOLID") {
    *ok = true;
    return {};
  }
  // Anything else must start with DASH. What follows is a list of numbers split by commas or
  // spaces, for example "dash 5, 2 1".
  if (def.size() < 4 || upper(def.substr(0, 4)) != "DASH") return {};
  std::string_view rest = trim(def.substr(4));
  std::vector<double> dashes;
  bool positive = false;
  while (!rest.empty()) {
    const std::size_t comma = rest.find_first_of(", ");
    std::string_view item = trim(rest.substr(0, comma));
    // The separator is dropped and the rest trimmed. Runs such as ", " produce empty items, which
    // the next line skips.
    rest = comma == std::string_view::npos ? std::string_view{} : trim(rest.substr(comma + 1));
    if (item.empty()) continue;
    double v = 0;
    const auto [ptr, ec] = std::from_chars(item.data(), item.data() + item.size(), v);
    // Each item must parse completely as a finite number between 0 and 10000. A trailing letter, a
    // NaN or a negative number rejects the whole definition.
    if (ec != std::errc{} || ptr != item.data() + item.size() || !std::isfinite(v) || v < 0 || v > 10000) return {};
    if (v > 0) positive = true;
    dashes.push_back(v);
    // At most 16 numbers are accepted. The count is checked before the padding below, so 15
    // numbers become 16 and 16 stay 16.
    if (dashes.size() > 16) return {};
  }
  // A pattern of only zeros would never draw anything, so at least one positive length is
  // required.
  if (dashes.empty() || !positive) return {};
  if (dashes.size() % 2 == 1) dashes.push_back(dashes.back());  // "DASH 4" = 4 on, 4 off
  *ok = true;
  return dashes;
}

static Linetype makeContinuous() {
  // Pushed first by CadCreate, so the solid line type is index 0 of every new drawing's table.
  Linetype lt;
  lt.serial = nextSerial();
  lt.name = "CONTINUOUS";
  lt.definition = "CONTINUOUS";
  return lt;
}

void clearContent(Drawing& d) {
  // Empties entities, shapes, layers, selection, pending vertices, explicit extents and fonts.
  // Line types, the window, callbacks and styles stay. Every old entity and layer handle then
  // fails its index check.
  d.entities.clear();
  d.entities.shrink_to_fit();
  d.freeSlots.clear();
  d.shapes.clear();
  d.shapes.shrink_to_fit();
  d.freeShapes.clear();
  d.liveCount = 0;
  d.erasedCount = 0;
  d.layers.clear();
  // With no current layer, the next added entity creates layer "0" again through currentLayer.
  d.curLayer = -1;
  d.selection.clear();
  d.vertexList.clear();
  d.hasExtents = false;
  d.fonts.clear();
  invalidate(d);
}

// ---- grid ---------------------------------------------------------------------------------------

int PlaceGrid::cellOf(double x, double y, bool* isOutside) const {
  // The cell index is the floor of the offset divided by the cell size. Example: x0 = 0, cellW =
  // 10, nx = 4. Then x = 37 gives column 3, and x = 55 gives 5, which lies outside and is clamped
  // to 3.
  double fx = std::floor((x - x0) / cellW);
  double fy = std::floor((y - y0) / cellH);
  // A point outside the grid, or with a NaN coordinate, is still given a cell (the nearest border
  // cell, or cell 0 for NaN) and is reported as outside.
  const bool out = !(fx >= 0 && fx < nx && fy >= 0 && fy < ny);  // also NaN
  fx = std::isnan(fx) ? 0 : std::clamp(fx, 0.0, nx - 1.0);
  fy = std::isnan(fy) ? 0 : std::clamp(fy, 0.0, ny - 1.0);
  if (isOutside) *isOutside = out;
  return static_cast<int>(fy) * nx + static_cast<int>(fx);
}

void detachFromGrid(Layer& layer, PlaceRec& r) {
  if (!layer.grid.built) return;
  // The cell is found from the record's current x and y. This must run before the record's point
  // changes, or the wrong cell is searched.
  auto& cell = layer.grid.cells[static_cast<std::size_t>(layer.grid.cellOf(r.x, r.y, nullptr))];
  const std::uint32_t pos = r.cellPos;
  // Swap-remove: the cell's last entry moves into this record's position and learns its new
  // cellPos. When the record is itself the last entry, it is simply popped.
  if (pos < cell.size()) {
    const std::uint32_t last = cell.back();
    cell[pos] = last;
    layer.placeRecs[last].cellPos = pos;
    cell.pop_back();
  }
}

void placeInGrid(Layer& layer, std::uint32_t at) {
  PlaceGrid& g = layer.grid;
  // Before the first buildGrid, the grid takes no records at all.
  if (!g.built) return;
  PlaceRec& r = layer.placeRecs[at];
  bool out = false;
  auto& cell = g.cells[static_cast<std::size_t>(g.cellOf(r.x, r.y, &out))];
  if (out) ++g.outside;
  r.cellPos = static_cast<std::uint32_t>(cell.size());
  cell.push_back(at);
  // The grid is flagged stale once more than max(256, builtFor / 4) points landed outside it, or
  // the layer grew past max(1024, 4 × builtFor) places. Example: built for 2000 places, it goes
  // stale at 501 outside or 8001 places.
  if (g.outside > std::max<std::size_t>(256, g.builtFor / 4)) g.stale = true;
  if (layer.places > std::max<std::size_t>(1024, g.builtFor * 4)) g.stale = true;
}

void buildGrid(Drawing& /*d*/, Layer& layer) {
  PlaceGrid& g = layer.grid;
  // Starts from an empty grid, so no earlier cell list or counter survives a rebuild.
  g = PlaceGrid{};
  double b[4] = {0, 0, 0, 0};
  bool any = false;
  for (const PlaceRec& r : layer.placeRecs) {
    // The bounds cover only live records with finite points. With none of them, the grid is a
    // single tiny cell at the origin.
    if (r.entity == kNoIndex || !std::isfinite(r.x) || !std::isfinite(r.y)) continue;
    if (!any) {
      b[0] = b[2] = r.x;
      b[1] = b[3] = r.y;
      any = true;
    } else {
      b[0] = std::min(b[0], r.x);
      b[2] = std::max(b[2], r.x);
      b[1] = std::min(b[1], r.y);
      b[3] = std::max(b[3], r.y);
    }
  }
  // The width and height are kept above zero so that the divisions below stay finite when all
  // places share one x or one y.
  const double w = std::max(b[2] - b[0], 1e-9);
  const double h = std::max(b[3] - b[1], 1e-9);
  // About 8 places a cell, square-ish cells, at most 2048 x 2048 cells.
  const double cells = std::clamp(static_cast<double>(layer.places) / 8.0, 1.0, 4.0 * 1024 * 1024);
  // Example: 800 places, width 200 and height 50 give 100 cells. nx = sqrt(100 × 4) = 20 and ny =
  // 100 / 20 = 5, so the cells are 10 by 10.
  int nx = static_cast<int>(std::clamp(std::sqrt(cells * w / h), 1.0, 2048.0));
  int ny = static_cast<int>(std::clamp(cells / nx, 1.0, 2048.0));
  g.x0 = b[0];
  g.y0 = b[1];
  g.nx = nx;
  g.ny = ny;
  // The cells are stretched by a hair so that the largest coordinate floors into the last column
  // or row rather than one past it.
  g.cellW = w / nx * (1 + 1e-12);
  g.cellH = h / ny * (1 + 1e-12);
  g.cells.assign(static_cast<std::size_t>(nx) * ny, {});
  g.built = true;
  // builtFor records the place count the stale thresholds in placeInGrid compare against.
  g.builtFor = layer.places;
  for (std::size_t i = 0; i < layer.placeRecs.size(); ++i)
    if (layer.placeRecs[i].entity != kNoIndex) placeInGrid(layer, static_cast<std::uint32_t>(i));
  // Records placed during the build do not count as outside: the counter and the stale flag are
  // reset after the loop.
  g.outside = 0;
  g.stale = false;
}

namespace {

// Every record from `from` on may have moved: its entity and its grid cell learn where it is now.
void placesMovedFrom(Drawing& d, Layer& layer, std::size_t from) {
  PlaceGrid& g = layer.grid;
  // Requires every record from `from` on to be live and its cellPos to still name its slot in the
  // cell of its point. The entity's aux and that cell slot are both rewritten to the new position.
  for (std::size_t pos = from; pos < layer.placeRecs.size(); ++pos) {
    const PlaceRec& r = layer.placeRecs[pos];
    d.entities[r.entity].aux = static_cast<std::uint32_t>(pos);
    if (g.built) g.cells[static_cast<std::size_t>(g.cellOf(r.x, r.y, nullptr))][r.cellPos] = static_cast<std::uint32_t>(pos);
  }
}

// The shape a placing of a fleet in key order leaves behind a higher key (the selected vessel's, drawn
// last): the records out of order are the whole tail of the list, themselves in key order, and the few
// records in order whose keys lie above all of them are rotated behind them in place, with nothing copied
// out. False, and nothing changes, for any other shape.
bool rotateOrderedTail(Drawing& d, Layer& layer) {
  PlaceTable<PlaceRec>& recs = layer.placeRecs;
  // Holes in the records, an empty out-of-order list, or a list longer than the records all rule
  // out this shortcut.
  if (layer.placeHoles != 0 || layer.unordered.empty() || layer.unordered.size() > recs.size()) return false;
  const std::size_t tail = recs.size() - layer.unordered.size();
  // (a record is listed once while it is flagged: listed, flagged and at or after `tail` means the list
  // is exactly the tail)
  for (const std::uint32_t pos : layer.unordered)
    if (pos < tail || pos >= recs.size() || !recs[pos].unordered) return false;
  const auto byKey = [](const PlaceRec& a, const PlaceRec& b) { return a.key < b.key; };
  const auto first = recs.begin() + static_cast<std::ptrdiff_t>(tail);
  // The tail must already be in key order among itself; no sorting is done here.
  if (!std::is_sorted(first, recs.end(), byKey)) return false;
  // Equal keys go after the records that had the key already: those before the tail stay before it.
  const auto above = std::upper_bound(recs.begin(), first, first->key,
                                      [](std::uint32_t key, const PlaceRec& r) { return key < r.key; });
  // Example: keys [1, 3, 9 | 4, 5] give above = 9, and 9 > 5, so rotating yields [1, 3, 4, 5, 9].
  // With [1, 3, 9 | 4, 10], 9 ≤ 10, so false is returned and orderPlaces does the general merge.
  if (above != first && above->key <= recs.back().key) return false;
  for (auto it = first; it != recs.end(); ++it) it->unordered = false;
  layer.unordered.clear();
  const std::size_t from = static_cast<std::size_t>(above - recs.begin());
  // Moves the records in place, with no copy. Only positions from `above` on change, which is why
  // `from` is taken before the rotate.
  std::rotate(above, first, recs.end());
  // A firstPlaceHole equal to the size is how "no holes" is written.
  layer.firstPlaceHole = recs.size();
  layer.tailKey = recs.back().key;
  placesMovedFrom(d, layer, from);
  return true;
}

}  // namespace

void orderPlaces(Drawing& d, Layer& layer) {
  PlaceTable<PlaceRec>& recs = layer.placeRecs;
  // Already in order with no holes: nothing to do.
  if (layer.unordered.empty() && layer.placeHoles == 0) return;
  if (rotateOrderedTail(d, layer)) return;
  // The records out of order are taken out (leaving holes) and sorted; equal keys keep the order
  // in which they got them, after the records already in order with that key.
  std::size_t firstHole = layer.placeHoles > 0 ? layer.firstPlaceHole : recs.size();
  // (a first placing can move tens of thousands: their copy in huge pages too)
  PlaceTable<PlaceRec> moved;
  moved.reserve(layer.unordered.size());
  // (the records stay in their grid cells: only the positions the cells hold change, below)
  for (const std::uint32_t pos : layer.unordered) {
    PlaceRec& r = recs[pos];
    // A listed record whose flag was since cleared, for example by putPlaceKey's fast path, is
    // skipped, so nothing is moved twice.
    if (!r.unordered) continue;
    r.unordered = false;
    // An erased place already left a hole that placeHoles counts, so it is not copied.
    if (r.entity == kNoIndex) continue;
    moved.push_back(r);
    // The copy carries the record's cellPos, so placesMovedFrom can later point its grid slot at
    // the new position.
    r.entity = kNoIndex;
    firstHole = std::min<std::size_t>(firstHole, pos);
  }
  layer.unordered.clear();
  // Places added in key order behind a higher key (the selected vessel's, drawn last) are in order already.
  const auto byKey = [](const PlaceRec& a, const PlaceRec& b) { return a.key < b.key; };
  // The sort is skipped when the moved records already come in key order, the common case for a
  // fleet given rising keys.
  if (!std::is_sorted(moved.begin(), moved.end(), byKey)) std::stable_sort(moved.begin(), moved.end(), byKey);
  // Close the holes from the first one on: the records in order then lie in [0, inOrder).
  std::size_t inOrder = firstHole;
  for (std::size_t i = firstHole; i < recs.size(); ++i)
    if (recs[i].entity != kNoIndex) recs[inOrder++] = recs[i];
  // Merge from the back, so that no record is overwritten before it is read; nothing before the place
  // of the smallest moved key changes.
  std::size_t from = firstHole;
  if (!moved.empty()) {
    // Finds the first in-order record whose key is greater than the smallest moved key. Records
    // before it, and those with equal keys, never move.
    const auto at = std::upper_bound(recs.begin(), recs.begin() + static_cast<std::ptrdiff_t>(inOrder), moved.front().key,
                                     [](std::uint32_t key, const PlaceRec& r) { return key < r.key; });
    from = std::min(from, static_cast<std::size_t>(at - recs.begin()));
  }
  // Grows the table's capacity only by the part of the new size that exceeds the current size.
  reserveMore(recs, inOrder + moved.size() - std::min(recs.size(), inOrder + moved.size()));
  recs.resize(inOrder + moved.size());
  std::size_t a = inOrder, b = moved.size(), out = recs.size();
  while (b > 0) {
    // The comparison is strict, so on equal keys the moved record goes after the in-order one.
    // Example: in-order [2, 5] and moved [5] give [2, 5, 5(moved)].
    if (a > from && recs[a - 1].key > moved[b - 1].key)
      recs[--out] = recs[--a];
    else
      recs[--out] = moved[--b];
  }
  layer.placeHoles = 0;
  layer.firstPlaceHole = recs.size();
  // tailKey is the highest key, the one putPlaceKey compares a new key against. An empty table
  // resets it to 0.
  layer.tailKey = recs.empty() ? 0 : recs.back().key;
  placesMovedFrom(d, layer, from);
}

namespace {
void markUnordered(Layer& layer, std::uint32_t pos) {
  PlaceRec& r = layer.placeRecs[pos];
  // The flag keeps a record from being listed twice.
  if (r.unordered) return;
  r.unordered = true;
  layer.unordered.push_back(pos);
}
}  // namespace

void addPlaceRec(Layer& layer, std::uint32_t index, Entity& e, std::int32_t imageId, double x, double y) {
  PlaceRec r;
  r.x = x;
  r.y = y;
  r.entity = index;
  r.serial = e.serial;
  r.imageId = imageId;
  r.visible = e.visible;
  // aux is set before the push because it is the index the record is about to get.
  e.aux = static_cast<std::uint32_t>(layer.placeRecs.size());
  pushBack(layer.placeRecs, r);
  // A new place has key 0: in a layer of keyed places it waits for its key to be put in order.
  if (layer.tailKey > 0) markUnordered(layer, e.aux);
  placeInGrid(layer, e.aux);
}

void removePlaceRec(Layer& layer, Entity& e) {
  if (e.aux >= layer.placeRecs.size()) return;
  PlaceRec& r = layer.placeRecs[e.aux];
  detachFromGrid(layer, r);
  r.entity = kNoIndex;
  // firstPlaceHole follows the lowest hole, so orderPlaces only compacts from there. The record
  // stays in the table as a hole until orderPlaces runs.
  if (layer.placeHoles == 0 || e.aux < layer.firstPlaceHole) layer.firstPlaceHole = e.aux;
  e.aux = kNoIndex;
  ++layer.placeHoles;
}

// Returns false only when the entity has no place record. Setting the same key is a no-op.
bool putPlaceKey(Drawing& d, Layer& layer, Entity& e, std::uint32_t key) {
  if (e.aux >= layer.placeRecs.size()) return false;
  PlaceRec& r = layer.placeRecs[e.aux];
  if (r.key == key) return true;
  r.key = key;
  invalidate(d);
  // The usual case, a place just added and given a key no lower than the last: it is in order already.
  const bool last = e.aux + 1 == layer.placeRecs.size();
  // Fast path: the record is the last one, its key is not below tailKey, and it is either unlisted
  // or the last one listed, so popping removes exactly its own listing. Example: tailKey 7, a new
  // place at the end set to 9 stays where it is, and tailKey becomes 9.
  if (last && key >= layer.tailKey && (!r.unordered || layer.unordered.back() == e.aux)) {
    if (r.unordered) {
      layer.unordered.pop_back();
      r.unordered = false;
    }
    layer.tailKey = key;
    return true;
  }
  // Any other change waits for orderPlaces to put the record in place.
  markUnordered(layer, e.aux);
  return true;
}

PlaceRec* placeRecOf(Drawing& d, const Entity& e) {
  // Null for shapes, for a layer index past the table, and for a place whose record was removed
  // (aux kNoIndex).
  if (e.type != kImagePlace || e.layer >= d.layers.size()) return nullptr;
  Layer& layer = d.layers[e.layer];
  return e.aux < layer.placeRecs.size() ? &layer.placeRecs[e.aux] : nullptr;
}

void compactLayer(Drawing& d, Layer& layer) {
  if (d.busy > 0) return;  // a frame or a walk may be going through the order list
  // Squeezes the holes out of the layer's drawing order and rewrites each entity's orderPos, then
  // puts the layer's place records in key order too.
  std::size_t out = 0;
  for (std::size_t i = 0; i < layer.order.size(); ++i) {
    const std::uint32_t idx = layer.order[i];
    if (idx == kNoIndex) continue;
    d.entities[idx].orderPos = static_cast<std::uint32_t>(out);
    layer.order[out++] = idx;
  }
  layer.order.resize(out);
  layer.holes = 0;
  orderPlaces(d, layer);
}

}  // namespace tdw::cad::detail

using namespace tdw::cad::detail;

// ---- kit-wide settings --------------------------------------------------------------------------

void CadEnableHIFI(int) {}
// These kit-wide settings are accepted and have no effect here.
void CadSetShowCross(int) {}
void CadSetShowSysCursor(int) {}
void CadMenuClear(int) {}
void CadSetCharQuality(int) {}
void CadSetMinCharSize(int) {}
void CadSetMinCharFSize(int) {}

void CadSetParam(int id, int value) {
  // An id outside the parameter table is ignored. CadGetParam answers 0 for it.
  if (id >= 0 && id < static_cast<int>(kit().params.size())) kit().params[static_cast<std::size_t>(id)] = value;
}
int CadGetParam(int id) {
  if (id >= 0 && id < static_cast<int>(kit().params.size())) return kit().params[static_cast<std::size_t>(id)];
  return 0;
}

void CadSetViewCoefs(double zoom, double panX, double panY) {
  Kit& k = kit();
  // Non-finite values leave the setting as it is. Others are clamped, for example a zoom of 0.5
  // becomes 1.1 and a pan of 2 becomes 1.
  if (std::isfinite(zoom)) k.zoomCoef = std::clamp(zoom, 1.1, 100.0);
  if (std::isfinite(panX)) k.panX = std::clamp(panX, 0.0, 1.0);
  if (std::isfinite(panY)) k.panY = std::clamp(panY, 0.0, 1.0);
}
void CadGetViewCoefs(double* zoom, double* panX, double* panY) {
  const Kit& k = kit();
  if (zoom) *zoom = k.zoomCoef;
  if (panX) *panX = k.panX;
  if (panY) *panY = k.panY;
}

bool CadSetColor(int index, std::uint32_t color) {
  if (index < 0 || index > 255) return false;
  // the chart sets its whole palette on every repaint: only a real change counts
  if (kit().palette[static_cast<std::size_t>(index)] == color) return true;
  // A real change bumps paletteVersion and marks every existing drawing for repainting, since any
  // of them may use the entry.
  kit().palette[static_cast<std::size_t>(index)] = color;
  ++kit().paletteVersion;
  for (auto& d : kit().drawings)
    if (d) invalidate(*d);
  return true;
}
std::uint32_t CadGetColor(int index) {
  // Out-of-range indices read as black (0) rather than failing.
  if (index < 0 || index > 255) return 0;
  return kit().palette[static_cast<std::size_t>(index)];
}

void CadResetSettings() {
  Kit& k = kit();
  // Restores the default palette and view coefficients and zeroes every parameter. Open drawings
  // are not invalidated here; only paletteVersion changes.
  resetPalette();
  k.zoomCoef = 2.0;
  k.panX = 0.1;
  k.panY = 0.1;
  k.params.fill(0);
}

void CadSetReturnInt(int value) {
  Kit& k = kit();
  // Writes into the last waiting answer slot. With no answer pending, the value is dropped.
  if (!k.intAnswers.empty()) k.intAnswers.back() = value;
}
void CadSetReturnStr(std::string_view value) {
  Kit& k = kit();
  if (!k.strAnswers.empty()) k.strAnswers.back() = std::string(value);
}

// ---- drawings -----------------------------------------------------------------------------------

CadHandle CadCreate() {
  Kit& k = kit();
  // Takes the first empty slot. With all kMaxDrawings slots in use, 0 is returned.
  for (std::uint32_t slot = 0; slot < kMaxDrawings; ++slot) {
    if (k.drawings[slot]) continue;
    auto d = std::make_unique<Drawing>();
    d->slot = slot;
    // A fresh serial makes handles to a drawing deleted from this slot fail drawingOf.
    d->serial = nextSerial();
    d->linetypes.push_back(makeContinuous());
    k.drawings[slot] = std::move(d);
    return k.drawings[slot]->handle();
  }
  return 0;
}

bool CadDelete(CadHandle drawing) {
  Drawing* d = drawingOf(drawing);
  // Refused while a frame or a walk is running through the drawing, since destroying it would pull
  // the data from under them.
  if (!d || d->busy > 0) return false;
  kit().drawings[d->slot].reset();
  return true;
}

void CadPutPaintMark(CadHandle drawing, int mark) {
  if (Drawing* d = drawingOf(drawing)) d->paintMark = mark;
}

void CadOnEventPaint(CadHandle drawing, CadPaintFn fn) {
  // Each event setter replaces the earlier callback. A stale drawing handle is ignored without
  // error.
  if (Drawing* d = drawingOf(drawing)) d->onPaint = std::move(fn);
}
void CadOnEventDrawImage(CadHandle drawing, CadDrawImageFn fn) {
  if (Drawing* d = drawingOf(drawing)) d->onDrawImage = std::move(fn);
}
void CadSetDrawImageQueued(CadHandle drawing, bool on) {
  if (Drawing* d = drawingOf(drawing)) d->drawImageQueued = on;
}
void CadOnEventPrefetchImages(CadHandle drawing, CadPrefetchImagesFn fn) {
  if (Drawing* d = drawingOf(drawing)) d->onPrefetchImages = std::move(fn);
}
void CadOnEventMouseDown(CadHandle drawing, CadMouseFn fn) {
  if (Drawing* d = drawingOf(drawing)) d->onMouseDown = std::move(fn);
}
void CadOnEventMouseUp(CadHandle drawing, CadMouseFn fn) {
  if (Drawing* d = drawingOf(drawing)) d->onMouseUp = std::move(fn);
}
void CadOnEventMouseMove(CadHandle drawing, CadMouseFn fn) {
  if (Drawing* d = drawingOf(drawing)) d->onMouseMove = std::move(fn);
}
void CadOnEventMouseWheel(CadHandle drawing, CadWheelFn fn) {
  if (Drawing* d = drawingOf(drawing)) d->onWheel = std::move(fn);
}
void CadOnEventFontReplace(CadHandle drawing, CadFontReplaceFn fn) {
  if (Drawing* d = drawingOf(drawing)) d->onFontReplace = std::move(fn);
}
void CadOnEventFrameDone(CadHandle drawing, CadFrameDoneFn fn) {
  if (Drawing* d = drawingOf(drawing)) d->onFrameDone = std::move(fn);
}

static double extentValue(CadHandle drawing, int i) {
  Drawing* d = drawingOf(drawing);
  if (!d) return 0;
  // Extents set explicitly take precedence. Otherwise they are computed from the live entities,
  // and an empty or stale drawing gives 0. Index 0 to 3 is left, bottom, right, top.
  if (d->hasExtents) return d->ext[i];
  double b[4];
  return drawingBounds(*d, b) ? b[i] : 0;
}
double CadGetExtentLeft(CadHandle drawing) { return extentValue(drawing, 0); }
double CadGetExtentBottom(CadHandle drawing) { return extentValue(drawing, 1); }
double CadGetExtentRight(CadHandle drawing) { return extentValue(drawing, 2); }
double CadGetExtentTop(CadHandle drawing) { return extentValue(drawing, 3); }

int CadGetFontCount(CadHandle drawing) {
  Drawing* d = drawingOf(drawing);
  // A stale handle counts as no fonts.
  return d ? static_cast<int>(d->fonts.size()) : 0;
}
std::string CadGetFontName(CadHandle drawing, int index) {
  Drawing* d = drawingOf(drawing);
  if (!d || index < 0 || index >= static_cast<int>(d->fonts.size())) return {};
  return d->fonts[static_cast<std::size_t>(index)];
}

// ---- layers -------------------------------------------------------------------------------------

CadHandle CadAddLayer(CadHandle drawing, std::string_view name, int visible, int /*locked*/, int /*printable*/) {
  Drawing* d = drawingOf(drawing);
  if (!d) return 0;
  // An existing layer of the same name is returned as it is; the `visible` argument is not applied
  // to it.
  for (std::uint32_t i = 0; i < d->layers.size(); ++i)
    if (d->layers[i].name == name) return d->layerHandle(i);
  // The layer table is capped at kMaxIndex, so every index fits in a handle.
  if (d->layers.size() >= kMaxIndex) return 0;
  Layer layer;
  layer.serial = nextSerial();
  layer.name = std::string(name);
  layer.visible = visible != 0;
  d->layers.push_back(std::move(layer));
  invalidate(*d);
  return d->layerHandle(static_cast<std::uint32_t>(d->layers.size() - 1));
}

CadHandle CadGetLayerByName(CadHandle drawing, std::string_view name) {
  Drawing* d = drawingOf(drawing);
  if (!d) return 0;
  for (std::uint32_t i = 0; i < d->layers.size(); ++i)
    if (d->layers[i].name == name) return d->layerHandle(i);
  return 0;
}

bool CadSetCurLayer(CadHandle drawing, CadHandle layer) {
  Drawing* d = drawingOf(drawing);
  Drawing* owner = nullptr;
  // The layer handle must be live and belong to this same drawing.
  if (!d || !layerOf(layer, &owner) || owner != d) return false;
  d->curLayer = static_cast<std::int32_t>(splitHandle(layer).index);
  return true;
}

CadHandle CadGetCurLayer(CadHandle drawing) {
  Drawing* d = drawingOf(drawing);
  // No current layer yet, for example right after creation or clearContent, gives 0.
  if (!d || d->curLayer < 0) return 0;
  return d->layerHandle(static_cast<std::uint32_t>(d->curLayer));
}

int CadGetLayerCount(CadHandle drawing) {
  Drawing* d = drawingOf(drawing);
  return d ? static_cast<int>(d->layers.size()) : 0;
}

CadHandle CadGetLayer(CadHandle drawing, int index) {
  Drawing* d = drawingOf(drawing);
  if (!d || index < 0 || index >= static_cast<int>(d->layers.size())) return 0;
  return d->layerHandle(static_cast<std::uint32_t>(index));
}

bool CadLayerPutVisible(CadHandle layer, bool visible) {
  Drawing* d = nullptr;
  Layer* l = layerOf(layer, &d);
  if (!l) return false;
  if (l->visible != visible) {
    l->visible = visible;
    // Only a real change marks the drawing for repainting.
    invalidate(*d);
  }
  return true;
}

bool CadLayerGetVisible(CadHandle layer) {
  Layer* l = layerOf(layer);
  return l && l->visible;
}

std::string CadLayerGetName(CadHandle layer) {
  Layer* l = layerOf(layer);
  return l ? l->name : std::string{};
}

int CadLayerGetEntityCount(CadHandle layer) {
  Layer* l = layerOf(layer);
  // Counts only live entities: shapes and places are decremented on erase, not on purge.
  return l ? static_cast<int>(l->shapes + l->places) : 0;
}

static CadHandle nextInLayer(Drawing& d, const Layer& l, std::size_t from) {
  // Skips the holes erased entities leave in the order list.
  for (std::size_t i = from; i < l.order.size(); ++i)
    if (l.order[i] != kNoIndex) return d.entityHandle(l.order[i]);
  return 0;
}

CadHandle CadLayerGetFirstEntity(CadHandle layer) {
  Drawing* d = nullptr;
  Layer* l = layerOf(layer, &d);
  return l ? nextInLayer(*d, *l, 0) : 0;
}

CadHandle CadLayerGetNextEntity(CadHandle layer, CadHandle entity) {
  Drawing* d = nullptr;
  Layer* l = layerOf(layer, &d);
  Drawing* ed = nullptr;
  std::uint32_t idx = 0;
  Entity* e = entityOf(entity, &ed, &idx);
  // The entity must be live, in the same drawing and on this layer. An erased entity ends the walk
  // with 0.
  if (!l || !e || ed != d || &d->layers[e->layer] != l) return 0;
  // Continues after the entity's own position. Compaction keeps orderPos up to date and is held
  // off while `busy` is set.
  return nextInLayer(*d, *l, e->orderPos + 1);
}

static void eraseEntity(Drawing& d, std::uint32_t idx) {
  Entity& e = d.entities[idx];
  Layer& layer = d.layers[e.layer];
  // Called before the shape slot is freed, while the entity still has its type and layer.
  changed(d, e);
  if (e.type == kImagePlace) {
    // The place record becomes a hole that orderPlaces later closes.
    removePlaceRec(layer, e);
    --layer.places;
  } else {
    // The shape's slot is free at once; its entity stays, erased, until the purge.
    d.shapes[e.aux] = Shape{};
    pushBack(d.freeShapes, e.aux);
    e.aux = kNoIndex;
    --layer.shapes;
  }
  // The order entry becomes a hole. The entity's slot is only reused after CadPurge.
  layer.order[e.orderPos] = kNoIndex;
  ++layer.holes;
  e.erased = true;
  e.selected = false;
  --d.liveCount;
  ++d.erasedCount;
  // The order list is compacted once holes exceed 1024 and make up more than half of it. Example:
  // 1500 holes in 2500 entries. Otherwise place holes alone may trigger a reordering, but only
  // when nothing is walking the drawing.
  if (layer.holes > 1024 && layer.holes * 2 > layer.order.size()) {
    compactLayer(d, layer);
  } else if (layer.placeHoles > 1024 && layer.placeHoles * 2 > layer.placeRecs.size() && d.busy == 0) {
    orderPlaces(d, layer);
  }
}

int CadLayerEraseEntities(CadHandle layer) {
  Drawing* d = nullptr;
  Layer* l = layerOf(layer, &d);
  if (!l) return 0;
  std::vector<std::uint32_t> live;
  // Indexes are copied first because eraseEntity may compact the order list mid-loop, which would
  // shift the entries being read.
  for (std::uint32_t idx : l->order)
    if (idx != kNoIndex) live.push_back(idx);
  for (std::uint32_t idx : live) eraseEntity(*d, idx);
  return static_cast<int>(live.size());
}

// ---- entities -----------------------------------------------------------------------------------

void CadClearVertices(CadHandle drawing) {
  // Vertices gather in the drawing until cleared; the polyline and polygon calls copy them without
  // clearing.
  if (Drawing* d = drawingOf(drawing)) d->vertexList.clear();
}

void CadAddVertex(CadHandle drawing, double x, double y, double /*z*/) {
  Drawing* d = drawingOf(drawing);
  // z is ignored. Non-finite points and points past kMaxIndex are dropped without a signal.
  if (!d || !std::isfinite(x) || !std::isfinite(y) || d->vertexList.size() >= kMaxIndex) return;
  d->vertexList.push_back(Point{x, y});
}

static std::uint32_t currentLayer(Drawing& d) {
  // With no usable current layer, one is made, or found, under the name "0". If that fails,
  // curLayer stays -1, and callers check it after this call.
  if (d.curLayer < 0 || static_cast<std::size_t>(d.curLayer) >= d.layers.size()) {
    const CadHandle h = CadAddLayer(d.handle(), "0", 1, 0, 1);
    d.curLayer = h ? static_cast<std::int32_t>(splitHandle(h).index) : -1;
  }
  return static_cast<std::uint32_t>(d.curLayer);
}

// A new entity of `type` on layer `layerIndex`; the caller fills in what it is.
static std::uint32_t newEntity(Drawing& d, EntityType type, std::uint32_t layerIndex) {
  std::uint32_t idx;
  // Freed slots are reused from the back. CadPurge sorts them in descending order, so the lowest
  // slot is reused first.
  if (!d.freeSlots.empty()) {
    idx = d.freeSlots.back();
    d.freeSlots.pop_back();
  } else {
    // The entity table is capped at kMaxIndex, so every index fits in a handle.
    if (d.entities.size() >= kMaxIndex) return kNoIndex;
    idx = static_cast<std::uint32_t>(d.entities.size());
    pushBack(d.entities, Entity{});
  }
  Layer& layer = d.layers[layerIndex];
  Entity& e = d.entities[idx];
  // A reused slot is reset in full and gets a new serial, so handles to the slot's earlier entity
  // stay invalid.
  e = Entity{};
  e.serial = nextSerial();
  e.type = type;
  e.layer = layerIndex;
  // The entity goes to the end of its layer's drawing order. The layer's shape and place counters
  // are the caller's to update.
  e.orderPos = static_cast<std::uint32_t>(layer.order.size());
  pushBack(layer.order, idx);
  ++d.liveCount;
  return idx;
}

// A new entity of `type` on the current layer.
static std::uint32_t newEntity(Drawing& d, EntityType type) {
  const std::uint32_t layerIndex = currentLayer(d);
  // Covers the case where currentLayer could not make a layer.
  if (d.curLayer < 0) return kNoIndex;
  return newEntity(d, type, layerIndex);
}

static CadHandle addShape(Drawing& d, EntityType type, Shape&& sh) {
  // a free shape slot first, so that a failed entity leaves nothing behind
  if (d.freeShapes.empty() && d.shapes.size() >= kMaxIndex) return 0;
  const std::uint32_t idx = newEntity(d, type);
  if (idx == kNoIndex) return 0;
  Entity& e = d.entities[idx];
  // Every new shape takes the drawing's current line type.
  sh.linetype = d.curLinetype;
  updateBounds(sh, type);
  if (!d.freeShapes.empty()) {
    e.aux = d.freeShapes.back();
    d.freeShapes.pop_back();
    // A reused shape slot is overwritten whole.
    d.shapes[e.aux] = std::move(sh);
  } else {
    e.aux = static_cast<std::uint32_t>(d.shapes.size());
    pushBack(d.shapes, std::move(sh));
  }
  // Only now does the layer count the shape, after the entity and the shape slot both exist.
  ++d.layers[e.layer].shapes;
  changed(d, e);
  return d.entityHandle(idx);
}

CadHandle CadAddPolyline(CadHandle drawing, int closed, int /*reserved*/) {
  Drawing* d = drawingOf(drawing);
  if (!d || d->vertexList.empty()) return 0;
  Shape sh;
  sh.closed = closed != 0;
  // Copied, so the same vertex list can build several shapes. An empty list adds nothing and
  // returns 0.
  sh.verts = d->vertexList;
  return addShape(*d, kPolyline, std::move(sh));
}

CadHandle CadAddPolygon(CadHandle drawing, int fillColor, int filled) {
  Drawing* d = drawingOf(drawing);
  if (!d || d->vertexList.empty()) return 0;
  Shape sh;
  sh.closed = true;
  sh.filled = filled != 0;
  sh.verts = d->vertexList;
  const CadHandle h = addShape(*d, kPolygon, std::move(sh));
  // The fill colour goes into the entity's colour, the field CadEntityGetColor reads.
  if (h) d->entities[splitHandle(h).index].color = fillColor;
  return h;
}

CadHandle CadAddLine(CadHandle drawing, double x1, double y1, double x2, double y2) {
  Drawing* d = drawingOf(drawing);
  // Non-finite end points are refused.
  if (!d || !std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return 0;
  Shape sh;
  sh.x = x1;
  sh.y = y1;
  sh.x2 = x2;
  sh.y2 = y2;
  return addShape(*d, kLine, std::move(sh));
}

CadHandle CadAddCircle(CadHandle drawing, double x, double y, double radius) {
  Drawing* d = drawingOf(drawing);
  // A radius of 0 is accepted; negative and non-finite ones are not.
  if (!d || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(radius) || radius < 0) return 0;
  Shape sh;
  sh.x = x;
  sh.y = y;
  sh.radius = radius;
  return addShape(*d, kCircle, std::move(sh));
}

// A new image place at a finite point of layer `layerIndex` (kNoIndex when the table is full).
static std::uint32_t addImagePlace(Drawing& d, std::uint32_t layerIndex, int imageId, double x, double y) {
  // The entity is appended to the layer's order first. The place count, the record and the grid
  // entry then follow.
  const std::uint32_t idx = newEntity(d, kImagePlace, layerIndex);
  if (idx == kNoIndex) return kNoIndex;
  Layer& layer = d.layers[layerIndex];
  ++layer.places;
  addPlaceRec(layer, idx, d.entities[idx], imageId, x, y);
  invalidate(d);
  return idx;
}

CadHandle CadAddImagePlace(CadHandle drawing, int imageId, double x, double y) {
  Drawing* d = drawingOf(drawing);
  if (!d || !std::isfinite(x) || !std::isfinite(y)) return 0;
  // Places go on the current layer, which is created as "0" when missing.
  const std::uint32_t layerIndex = currentLayer(*d);
  if (d->curLayer < 0) return 0;
  const std::uint32_t idx = addImagePlace(*d, layerIndex, imageId, x, y);
  return idx == kNoIndex ? 0 : d->entityHandle(idx);
}

bool CadReserveImagePlaces(CadHandle layer, int count) {
  Drawing* d = nullptr;
  Layer* l = layerOf(layer, &d);
  if (!l || count < 0) return false;
  const std::size_t n = static_cast<std::size_t>(count);
  // Free slots cover part of the count. Example: 100 places with 30 free slots reserve room for 70
  // more entities.
  const std::size_t fromFree = std::min(n, d->freeSlots.size());
  // Entity room is reserved only when the total stays within kMaxIndex. The order and records are
  // reserved regardless.
  if (d->entities.size() + (n - fromFree) <= kMaxIndex) reserveMore(d->entities, n - fromFree);
  reserveMore(l->order, n);
  reserveMore(l->placeRecs, n);
  return true;
}

int CadEntityGetType(CadHandle entity) {
  Entity* e = entityOf(entity);
  // A stale handle reads as type 0.
  return e ? e->type : 0;
}

CadHandle CadEntityGetLayer(CadHandle entity) {
  Drawing* d = nullptr;
  Entity* e = entityOf(entity, &d);
  return e ? d->layerHandle(e->layer) : 0;
}

bool CadEntityPutColor(CadHandle entity, int colorIndex) {
  Drawing* d = nullptr;
  Entity* e = entityOf(entity, &d);
  if (!e) return false;
  // The index is not range-checked here; it is stored as given.
  e->color = colorIndex;
  changed(*d, *e);
  return true;
}
int CadEntityGetColor(CadHandle entity) {
  Entity* e = entityOf(entity);
  return e ? e->color : -1;
}

// The shape of a live line, area or circle; null for image places and stale handles.
static Shape* shapeOf(CadHandle entity, Drawing** d, Entity** entry = nullptr) {
  Entity* e = entityOf(entity, d);
  // Image places have no Shape (their aux points into the place records), so they are rejected
  // before aux is used as a shape index.
  if (!e || e->type == kImagePlace || e->aux >= (*d)->shapes.size()) return nullptr;
  if (entry) *entry = e;
  return &(*d)->shapeOf(*e);
}

// Image places have no border.
bool CadEntityPutBordColor(CadHandle entity, int colorIndex) {
  Drawing* d = nullptr;
  Entity* e = nullptr;
  Shape* sh = shapeOf(entity, &d, &e);
  if (!sh) return false;
  sh->border = colorIndex;
  changed(*d, *e);
  return true;
}
int CadEntityGetBordColor(CadHandle entity) {
  Drawing* d = nullptr;
  const Shape* sh = shapeOf(entity, &d);
  // -1 means "no shape": a stale handle or an image place.
  return sh ? sh->border : -1;
}

bool CadEntityPutVisible(CadHandle entity, bool visible) {
  Drawing* d = nullptr;
  Entity* e = entityOf(entity, &d);
  if (!e) return false;
  if (e->visible != visible) {
    e->visible = visible;
    // The place record keeps its own copy of the flag, kept equal here.
    if (PlaceRec* r = placeRecOf(*d, *e)) r->visible = visible;
    changed(*d, *e);
  }
  return true;
}
bool CadEntityGetVisible(CadHandle entity) {
  Entity* e = entityOf(entity);
  return e && e->visible;
}

bool CadEntityPutUserData(CadHandle entity, std::int64_t value) {
  Entity* e = entityOf(entity);
  if (!e) return false;
  // User data does not change the picture, so nothing is invalidated.
  e->userData = value;
  return true;
}
std::int64_t CadEntityGetUserData(CadHandle entity) {
  Entity* e = entityOf(entity);
  return e ? e->userData : 0;
}

static void movePlace(Drawing& d, Entity& e, PlaceRec& r, double x, double y) {
  Layer& layer = d.layers[e.layer];
  // When the grid is built and the cell changes, the record must leave its old cell while x and y
  // still name it, and only then join the new one.
  if (layer.grid.built) {
    bool out = false;
    const int before = layer.grid.cellOf(r.x, r.y, nullptr);
    const int after = layer.grid.cellOf(x, y, &out);
    if (after != before) {
      detachFromGrid(layer, r);
      r.x = x;
      r.y = y;
      placeInGrid(layer, e.aux);
    } else if (out) {
      // A move within the same clamped border cell but beyond the grid still counts toward the
      // stale threshold.
      ++layer.grid.outside;
    }
  }
  // Set again in every case, so a move that kept its cell, or a layer without a grid, also gets
  // the new point.
  r.x = x;
  r.y = y;
  invalidate(d);
}

bool CadEntityMove(CadHandle entity, double dx, double dy, double /*dz*/) {
  Drawing* d = nullptr;
  Entity* e = entityOf(entity, &d);
  if (!e || !std::isfinite(dx) || !std::isfinite(dy)) return false;
  if (e->type == kImagePlace) {
    // An image place moves only its point; its record is found through the entity's layer.
    if (PlaceRec* r = placeRecOf(*d, *e)) movePlace(*d, *e, *r, r->x + dx, r->y + dy);
    return true;
  }
  Shape& sh = d->shapeOf(*e);
  switch (e->type) {
    case kPolyline:
    case kPolygon:
      for (Point& v : sh.verts) {
        v.x += dx;
        v.y += dy;
      }
      break;
    case kLine:
      sh.x2 += dx;
      sh.y2 += dy;
      // A line moves its second end here, then shares the first-point move below with circles and
      // other types.
      [[fallthrough]];
    default:
      sh.x += dx;
      sh.y += dy;
  }
  // The cached box is recomputed from the moved geometry.
  updateBounds(sh, e->type);
  changed(*d, *e);
  return true;
}

bool CadEntityErase(CadHandle entity) {
  Drawing* d = nullptr;
  std::uint32_t idx = 0;
  if (!entityOf(entity, &d, &idx)) return false;
  // Only live entities get here: entityOf refuses erased ones.
  eraseEntity(*d, idx);
  return true;
}

// The record of the live image place `entity` names, with its drawing and entity; null for a stale
// handle and for other entity types.
static PlaceRec* placeOf(CadHandle entity, Drawing** d, Entity** e = nullptr) {
  Entity* found = entityOf(entity, d);
  if (!found) return nullptr;
  if (e) *e = found;
  return placeRecOf(**d, *found);
}

int CadImageGetId(CadHandle entity) {
  Drawing* d = nullptr;
  const PlaceRec* r = placeOf(entity, &d);
  // 0 for a stale handle or for an entity that is not an image place.
  return r ? r->imageId : 0;
}

bool CadImagePutFlags(CadHandle entity, int flags) {
  Drawing* d = nullptr;
  PlaceRec* r = placeOf(entity, &d);
  // Flags are kept in one byte. Values outside 0 to 255 are refused rather than cut.
  if (!r || flags < 0 || flags > 255) return false;
  if (r->flags != flags) {
    r->flags = static_cast<std::uint8_t>(flags);
    invalidate(*d);
  }
  return true;
}

int CadImageGetFlags(CadHandle entity) {
  Drawing* d = nullptr;
  const PlaceRec* r = placeOf(entity, &d);
  return r ? r->flags : 0;
}

void CadSetImageSkip(CadHandle drawing, int mask, CadHandle keep) {
  Drawing* d = drawingOf(drawing);
  if (!d) return;
  // The raw mask is compared before the low byte of it is stored; only a difference marks the
  // drawing for repainting.
  if (d->skipMask != mask || d->skipKeep != keep) invalidate(*d);
  d->skipMask = mask & 0xFF;
  d->skipKeep = keep;
}

bool CadImagePutPoint(CadHandle entity, double x, double y, double /*z*/) {
  Drawing* d = nullptr;
  Entity* e = nullptr;
  PlaceRec* r = placeOf(entity, &d, &e);
  // A non-finite point is refused and the place stays where it was.
  if (!r || !std::isfinite(x) || !std::isfinite(y)) return false;
  movePlace(*d, *e, *r, x, y);
  return true;
}

// The record of image place `entity` when it is a live place of layer `layerIndex` of `d` showing image
// `imageId`, with its entity; null otherwise. Placing a fleet asks it for every vessel at every poll, so it
// makes its checks in one pass, without the general look-ups.
__attribute__((always_inline)) static inline PlaceRec* placeOnLayer(Drawing& d, std::uint32_t layerIndex, CadHandle entity,
                                                                   int imageId, Entity** e) {
  const HandleParts ep = splitHandle(entity);
  // The entity handle must belong to this drawing's slot and index within its table.
  if (entity == 0 || ep.kind != Kind::Entity || ep.slot != d.slot || ep.index >= d.entities.size()) return nullptr;
  Entity& found = d.entities[ep.index];
  // All checks are made in one pass: live, not erased, an image place, on the expected layer.
  if (found.serial != ep.serial || found.erased || found.type != kImagePlace || found.layer != layerIndex) return nullptr;
  PlaceTable<PlaceRec>& recs = d.layers[layerIndex].placeRecs;
  // The image id must match too, so a place reused for another image is not updated as if it were
  // the same one.
  if (found.aux >= recs.size() || recs[found.aux].imageId != imageId) return nullptr;
  *e = &found;
  return &recs[found.aux];
}

// The same for handles of a place and a layer: the layer is checked against the place's own, without a
// second look-up of the drawing.
__attribute__((always_inline)) static inline PlaceRec* placeOnLayer(CadHandle entity, CadHandle layer, int imageId,
                                                                   Drawing** d, Entity** e) {
  const HandleParts ep = splitHandle(entity);
  const HandleParts lp = splitHandle(layer);
  // The layer handle must be a layer of the same slot. The kind of the entity handle is checked in
  // the overload above.
  if (entity == 0 || lp.kind != Kind::Layer || lp.slot != ep.slot) return nullptr;
  Drawing* owner = ownerOf(ep);
  if (!owner || lp.index >= owner->layers.size() || owner->layers[lp.index].serial != lp.serial) return nullptr;
  PlaceRec* r = placeOnLayer(*owner, lp.index, entity, imageId, e);
  // The drawing is written only when the place is found.
  if (r) *d = owner;
  return r;
}

static void putPlaceVisible(Drawing& d, Entity& e, PlaceRec& r, bool visible) {
  // Unchanged visibility costs nothing and does not invalidate.
  if (e.visible == visible) return;
  e.visible = visible;
  r.visible = visible;
  invalidate(d);
}

static bool placeValuesValid(double x, double y, int flags) {
  // The same check for every place setter: a finite point and flags that fit in a byte.
  return std::isfinite(x) && std::isfinite(y) && flags >= 0 && flags <= 255;
}

// What CadImagePlaceSet sets, on a live place with valid values.
static void setPlace(Drawing& d, Entity& e, PlaceRec& r, double x, double y, bool visible, std::uint32_t key,
                     int flags) {
  // Most places of a poll change in nothing, or only in their point: one comparison each before any work.
  if (r.x != x || r.y != y) movePlace(d, e, r, x, y);
  putPlaceVisible(d, e, r, visible);
  if (r.flags != flags) {
    r.flags = static_cast<std::uint8_t>(flags);
    invalidate(d);
  }
  // A changed key may flag the record for reordering. It is put in place later, by orderPlaces.
  if (r.key != key) putPlaceKey(d, d.layers[e.layer], e, key);
}

bool CadImagePlaceUpdate(CadHandle entity, CadHandle layer, int imageId, double x, double y, bool visible) {
  Drawing* d = nullptr;
  Entity* e = nullptr;
  PlaceRec* r = placeOnLayer(entity, layer, imageId, &d, &e);
  if (!r || !std::isfinite(x) || !std::isfinite(y)) return false;
  // Sets only the point and visibility; key and flags stay as they are.
  if (r->x != x || r->y != y) movePlace(*d, *e, *r, x, y);
  putPlaceVisible(*d, *e, *r, visible);
  return true;
}

bool CadImagePlaceSet(CadHandle entity, CadHandle layer, int imageId, double x, double y, bool visible,
                      std::uint32_t key, int flags) {
  Drawing* d = nullptr;
  Entity* e = nullptr;
  PlaceRec* r = placeOnLayer(entity, layer, imageId, &d, &e);
  // A place that is missing, on another layer, or showing another image is not created here; false
  // is returned.
  if (!r || !placeValuesValid(x, y, flags)) return false;
  setPlace(*d, *e, *r, x, y, visible, key, flags);
  return true;
}

CadHandle CadImagePlacePut(CadHandle entity, CadHandle layer, int imageId, double x, double y, bool visible,
                           std::uint32_t key, int flags) {
  // Values are checked before anything is looked up or created.
  if (!placeValuesValid(x, y, flags)) return 0;
  Drawing* d = nullptr;
  Entity* e = nullptr;
  if (PlaceRec* r = placeOnLayer(entity, layer, imageId, &d, &e)) {
    setPlace(*d, *e, *r, x, y, visible, key, flags);
    // The live place keeps its handle.
    return entity;
  }
  // Otherwise a new place is added on the given layer, which must itself be live.
  if (!layerOf(layer, &d)) return 0;
  const std::uint32_t layerIndex = splitHandle(layer).index;
  const std::uint32_t idx = addImagePlace(*d, layerIndex, imageId, x, y);
  if (idx == kNoIndex) return 0;
  Entity& added = d->entities[idx];
  // The point already matches, so only visibility, flags and key take effect. Example: key 12 on a
  // layer with tailKey 10 is the last record and the last listed, so the fast path keeps it in
  // order with no sort.
  setPlace(*d, added, d->layers[layerIndex].placeRecs[added.aux], x, y, visible, key, flags);
  return d->entityHandle(idx);
}

bool CadImagePutOrder(CadHandle entity, std::uint32_t key) {
  Drawing* d = nullptr;
  Entity* e = nullptr;
  // Only live image places take a key.
  if (!placeOf(entity, &d, &e)) return false;
  return putPlaceKey(*d, d->layers[e->layer], *e, key);
}

std::uint32_t CadImageGetOrder(CadHandle entity) {
  Drawing* d = nullptr;
  const PlaceRec* r = placeOf(entity, &d);
  // 0 is also the key of a place never given one.
  return r ? r->key : 0;
}

bool CadLayerSortPlaces(CadHandle layer) {
  Drawing* d = nullptr;
  Layer* l = layerOf(layer, &d);
  // Refused while a frame or walk runs, because reordering moves records under it.
  if (!l || d->busy > 0) return false;
  orderPlaces(*d, *l);
  return true;
}

bool CadLinePutPoint2(CadHandle entity, double x, double y, double /*z*/) {
  Drawing* d = nullptr;
  Entity* e = nullptr;
  Shape* sh = shapeOf(entity, &d, &e);
  // Only a live line has a second point.
  if (!sh || e->type != kLine || !std::isfinite(x) || !std::isfinite(y)) return false;
  sh->x2 = x;
  sh->y2 = y;
  // The cached box follows the new end.
  updateBounds(*sh, e->type);
  changed(*d, *e);
  return true;
}

bool CadArcPutRadius(CadHandle entity, double radius) {
  Drawing* d = nullptr;
  Entity* e = nullptr;
  Shape* sh = shapeOf(entity, &d, &e);
  // Radius rules as in CadAddCircle: finite and not negative.
  if (!sh || e->type != kCircle || !std::isfinite(radius) || radius < 0) return false;
  sh->radius = radius;
  updateBounds(*sh, e->type);
  changed(*d, *e);
  return true;
}

double CadArcGetRadius(CadHandle entity) {
  Drawing* d = nullptr;
  Entity* e = nullptr;
  const Shape* sh = shapeOf(entity, &d, &e);
  // 0 for anything but a live circle.
  return (sh && e->type == kCircle) ? sh->radius : 0;
}

bool CadPointGetCoord(CadHandle entity, double* x, double* y, double* z) {
  Drawing* d = nullptr;
  Entity* e = entityOf(entity, &d);
  if (!e) return false;
  double px = 0, py = 0;
  // An image place reports its point. A line or circle reports its first point or centre, a
  // polyline or polygon its first vertex, and z is always 0.
  if (e->type == kImagePlace) {
    const PlaceRec* r = placeRecOf(*d, *e);
    if (!r) return false;
    px = r->x;
    py = r->y;
  } else {
    const Shape& sh = d->shapeOf(*e);
    px = sh.x;
    py = sh.y;
    if (e->type == kPolyline || e->type == kPolygon) {
      // A polyline without vertices has no point to report.
      if (sh.verts.empty()) return false;
      px = sh.verts[0].x;
      py = sh.verts[0].y;
    }
  }
  if (x) *x = px;
  if (y) *y = py;
  if (z) *z = 0;
  return true;
}

// The shape of a live polyline or polygon.
static Shape* plineOf(CadHandle entity, Drawing** d, Entity** entry) {
  Shape* sh = shapeOf(entity, d, entry);
  // Only polylines and polygons have a vertex list to work on.
  return (sh && ((*entry)->type == kPolyline || (*entry)->type == kPolygon)) ? sh : nullptr;
}

int CadPlineGetNumVers(CadHandle entity) {
  Drawing* d = nullptr;
  Entity* e = nullptr;
  const Shape* sh = plineOf(entity, &d, &e);
  // 0 for stale handles and other types.
  return sh ? static_cast<int>(sh->verts.size()) : 0;
}

bool CadPlineGetVer(CadHandle entity, int index, double* x, double* y, double* z) {
  Drawing* d = nullptr;
  Entity* e = nullptr;
  const Shape* sh = plineOf(entity, &d, &e);
  // Index checked against the current vertex count; z is always 0.
  if (!sh || index < 0 || index >= static_cast<int>(sh->verts.size())) return false;
  if (x) *x = sh->verts[static_cast<std::size_t>(index)].x;
  if (y) *y = sh->verts[static_cast<std::size_t>(index)].y;
  if (z) *z = 0;
  return true;
}

bool CadPlinePutVer(CadHandle entity, int index, double x, double y, double /*z*/) {
  Drawing* d = nullptr;
  Entity* e = nullptr;
  Shape* sh = plineOf(entity, &d, &e);
  // The vertex must exist and the new point must be finite.
  if (!sh || index < 0 || index >= static_cast<int>(sh->verts.size()) || !std::isfinite(x) || !std::isfinite(y)) return false;
  sh->verts[static_cast<std::size_t>(index)] = Point{x, y};
  updateBounds(*sh, e->type);
  changed(*d, *e);
  return true;
}

bool CadPlineInsertVer(CadHandle entity, int index) {
  Drawing* d = nullptr;
  Entity* e = nullptr;
  Shape* sh = plineOf(entity, &d, &e);
  // Inserts a copy of vertex `index` right after it. The box cannot change, so updateBounds is not
  // called.
  if (!sh || index < 0 || index >= static_cast<int>(sh->verts.size()) || sh->verts.size() >= kMaxIndex) return false;
  const Point copy = sh->verts[static_cast<std::size_t>(index)];
  sh->verts.insert(sh->verts.begin() + index + 1, copy);
  changed(*d, *e);
  return true;
}

bool CadPlineDeleteVer(CadHandle entity, int index) {
  Drawing* d = nullptr;
  Entity* e = nullptr;
  Shape* sh = plineOf(entity, &d, &e);
  // The last remaining vertex is never removed.
  if (!sh || index < 0 || index >= static_cast<int>(sh->verts.size()) || sh->verts.size() <= 1) return false;
  sh->verts.erase(sh->verts.begin() + index);
  updateBounds(*sh, e->type);
  changed(*d, *e);
  return true;
}

// ---- selection and purge ------------------------------------------------------------------------

void CadSelClear(CadHandle drawing) {
  Drawing* d = drawingOf(drawing);
  if (!d) return;
  // Only in-range indexes are cleared. Purged slots may still be listed.
  for (std::uint32_t idx : d->selection)
    if (idx < d->entities.size()) d->entities[idx].selected = false;
  d->selection.clear();
}

int CadSelectByLayer(CadHandle drawing, int mode) {
  Drawing* d = drawingOf(drawing);
  // Only mode 1 is known: it selects every live entity of the current layer.
  if (!d || mode != 1 || d->curLayer < 0 || static_cast<std::size_t>(d->curLayer) >= d->layers.size()) return 0;
  int n = 0;
  for (std::uint32_t idx : d->layers[static_cast<std::size_t>(d->curLayer)].order) {
    if (idx == kNoIndex) continue;
    Entity& e = d->entities[idx];
    // The selected flag keeps an entity from being listed twice.
    if (e.selected) continue;
    e.selected = true;
    d->selection.push_back(idx);
    ++n;
  }
  return n;
}

int CadSelCount(CadHandle drawing) {
  Drawing* d = drawingOf(drawing);
  if (!d) return 0;
  int n = 0;
  for (std::uint32_t idx : d->selection)
    if (idx < d->entities.size() && d->entities[idx].selected && !d->entities[idx].erased) ++n;
  return n;
}

int CadSelErase(CadHandle drawing) {
  Drawing* d = drawingOf(drawing);
  if (!d) return 0;
  int n = 0;
  std::vector<std::uint32_t> sel;
  // The selection is taken out first, so it is left empty and eraseEntity's compaction cannot
  // disturb the loop.
  sel.swap(d->selection);
  for (std::uint32_t idx : sel) {
    if (idx >= d->entities.size()) continue;
    Entity& e = d->entities[idx];
    // Skips entries that were deselected, erased or purged (serial 0).
    if (!e.selected || e.erased || e.serial == 0) continue;
    eraseEntity(*d, idx);
    ++n;
  }
  return n;
}

bool CadPurge(CadHandle drawing, int mode) {
  Drawing* d = drawingOf(drawing);
  // Refused while a frame or walk runs. Mode 0 empties the drawing.
  if (!d || d->busy > 0) return false;
  if (mode == 0) {
    clearContent(*d);
    return true;
  }
  // Mode 3 frees the slots of erased entities and compacts every layer. Any other mode is refused.
  if (mode != 3) return false;
  for (std::uint32_t i = 0; i < d->entities.size(); ++i) {
    Entity& e = d->entities[i];
    if (e.erased && e.serial != 0) {
      // A handle to the purged entity cannot resolve any more: serial 0 is never issued.
      e = Entity{};  // serial 0: free
      d->freeSlots.push_back(i);
    }
  }
  // reuse low slots first, so the entity table stays dense
  std::sort(d->freeSlots.begin(), d->freeSlots.end(), std::greater<>());
  // Erased entities are now gone; liveCount is unchanged.
  d->erasedCount = 0;
  for (Layer& layer : d->layers) compactLayer(*d, layer);
  return true;
}

int CadGetEntityCount(CadHandle drawing) {
  Drawing* d = drawingOf(drawing);
  // Counts live entities only, not erased ones awaiting the purge.
  return d ? static_cast<int>(d->liveCount) : 0;
}
int CadGetErasedCount(CadHandle drawing) {
  Drawing* d = drawingOf(drawing);
  return d ? static_cast<int>(d->erasedCount) : 0;
}

// ---- line types ---------------------------------------------------------------------------------

CadHandle CadAddLinetype(CadHandle drawing, std::string_view name, std::string_view definition) {
  Drawing* d = drawingOf(drawing);
  // An empty name is refused. An existing name returns its line type without parsing or replacing
  // the definition.
  if (!d || name.empty()) return 0;
  for (std::uint32_t i = 0; i < d->linetypes.size(); ++i)
    if (d->linetypes[i].name == name) return d->linetypeHandle(i);
  bool ok = false;
  std::vector<double> dashes = parseLinetype(definition, &ok);
  // A definition parseLinetype refuses, or a table of 4096 types, adds nothing.
  if (!ok || d->linetypes.size() >= 4096) return 0;
  Linetype lt;
  lt.serial = nextSerial();
  lt.name = std::string(name);
  lt.definition = std::string(definition);
  lt.dashes = std::move(dashes);
  d->linetypes.push_back(std::move(lt));
  return d->linetypeHandle(static_cast<std::uint32_t>(d->linetypes.size() - 1));
}

CadHandle CadGetLinetypeByName(CadHandle drawing, std::string_view name) {
  Drawing* d = drawingOf(drawing);
  if (!d) return 0;
  for (std::uint32_t i = 0; i < d->linetypes.size(); ++i)
    if (d->linetypes[i].name == name) return d->linetypeHandle(i);
  return 0;
}

CadHandle CadGetCurLinetype(CadHandle drawing) {
  Drawing* d = drawingOf(drawing);
  // Index 0, the solid line, unless another type was made current.
  return d ? d->linetypeHandle(d->curLinetype) : 0;
}

bool CadSetCurLinetype(CadHandle drawing, CadHandle linetype) {
  Drawing* d = drawingOf(drawing);
  Drawing* owner = nullptr;
  std::uint32_t idx = 0;
  // The line type must be live and belong to this drawing.
  if (!d || !linetypeOf(linetype, &owner, &idx) || owner != d) return false;
  d->curLinetype = idx;
  return true;
}

bool CadPutLwScale(CadHandle drawing, double scale) {
  Drawing* d = drawingOf(drawing);
  // The scale must be finite and within (0, 1000]. styleVersion tells anything that caches line
  // styles that they changed.
  if (!d || !std::isfinite(scale) || scale <= 0 || scale > 1000) return false;
  d->lwScale = scale;
  ++d->styleVersion;
  invalidate(*d);
  return true;
}

bool CadPutLwDefault(CadHandle drawing, double weight) {
  Drawing* d = drawingOf(drawing);
  // Same range as the scale: finite and within (0, 1000].
  if (!d || !std::isfinite(weight) || weight <= 0 || weight > 1000) return false;
  d->lwDefault = weight;
  ++d->styleVersion;
  invalidate(*d);
  return true;
}

// Chart files in and out of a drawing.
#include "platform/cad/cad_internal.h"
#include "platform/cad/vecfile.h"

#include <algorithm>

namespace tdw::cad::detail {
namespace {

// Builds the drawing's new content aside, so that a failure leaves the drawing as it was.
bool load(Drawing& d, const VecDocument& doc) {
  // The table starts with the built-in CONTINUOUS entry at index 0, so the file's k-th linetype
  // lands at index k + 1. save skips index 0 when it writes, so a reload rebuilds the same indices
  // that Shape::linetype refers to.
  std::vector<Linetype> linetypes(1);
  linetypes[0].serial = nextSerial();
  linetypes[0].name = "CONTINUOUS";
  linetypes[0].definition = "CONTINUOUS";
  for (const VecLinetype& vl : doc.linetypes) {
    bool ok = false;
    Linetype lt;
    lt.dashes = parseLinetype(vl.definition, &ok);  // a definition we can not read draws solid
    lt.serial = nextSerial();
    lt.name = vl.name;
    lt.definition = vl.definition;
    linetypes.push_back(std::move(lt));
  }
  std::vector<Layer> layers;
  PlaceTable<Entity> entities;
  std::size_t total = 0;
  // All entities are counted before anything is built. A file holding more than kMaxIndex
  // (16,777,215) entities or layers would overflow the 24-bit index field of a handle, so it is
  // rejected while the drawing is still untouched.
  for (const VecLayer& vl : doc.layers) total += vl.entities.size();
  if (total > kMaxIndex || doc.layers.size() > kMaxIndex) return false;
  entities.reserve(total);
  std::vector<Shape> shapes;
  struct Place {
    std::int32_t imageId;
    double x, y;
  };
  std::vector<Place> places;
  for (const VecLayer& vl : doc.layers) {
    // layer names are unique in a drawing: a repeated name adds to the first layer of that name
    auto it = std::find_if(layers.begin(), layers.end(), [&](const Layer& l) { return l.name == vl.name; });
    if (it == layers.end()) {
      Layer l;
      l.serial = nextSerial();
      l.name = vl.name;
      l.visible = vl.visible;
      layers.push_back(std::move(l));
      // This makes `it` point at the layer that was just appended.
      it = layers.end() - 1;
    }
    // li is the layer's position in the new table. Entities store it as their layer, and later
    // code indexes layers[li] with it.
    const auto li = static_cast<std::uint32_t>(it - layers.begin());
    for (const VecEntity& ve : vl.entities) {
      Entity e;
      e.serial = nextSerial();
      e.visible = ve.visible;
      e.layer = li;
      e.color = ve.color;
      e.userData = ve.userData;
      Shape sh;
      sh.border = ve.border;
      sh.linetype = ve.linetype;
      switch (ve.type) {
        case VecType::Polyline:
        case VecType::Polygon:
          e.type = ve.type == VecType::Polyline ? kPolyline : kPolygon;
          sh.closed = ve.closed;
          sh.filled = ve.filled;
          sh.verts.reserve(ve.points.size());
          for (const VecPoint& p : ve.points) sh.verts.push_back(Point{p.x, p.y});
          break;
        case VecType::Line:
          e.type = kLine;
          sh.x = ve.points[0].x;
          sh.y = ve.points[0].y;
          sh.x2 = ve.points[1].x;
          sh.y2 = ve.points[1].y;
          break;
        case VecType::Circle:
          e.type = kCircle;
          sh.x = ve.points[0].x;
          sh.y = ve.points[0].y;
          sh.radius = ve.radius;
          break;
        case VecType::ImagePlace:
          e.type = kImagePlace;
          break;
      }
      // layer is taken by position only now, because push_back above may have moved the vector.
      Layer& layer = layers[li];
      // orderPos is this entity's slot in the layer's order list. The list stores entities.size(),
      // which is the index the entity receives at the push_back below.
      e.orderPos = static_cast<std::uint32_t>(layer.order.size());
      layer.order.push_back(static_cast<std::uint32_t>(entities.size()));
      if (e.type == kImagePlace) {
        ++layer.places;
        e.aux = static_cast<std::uint32_t>(places.size());  // until its place record is made, below
        places.push_back(Place{ve.imageId, ve.points[0].x, ve.points[0].y});
      } else {
        ++layer.shapes;
        // The shape's cached min/max bounds are filled in before it is stored.
        updateBounds(sh, e.type);
        e.aux = static_cast<std::uint32_t>(shapes.size());
        shapes.push_back(std::move(sh));
      }
      entities.push_back(e);
    }
  }
  // Up to this point only local tables were built, so an early return leaves the drawing as it
  // was. From here the old content is dropped and replaced.
  clearContent(d);
  d.entities = std::move(entities);
  d.shapes = std::move(shapes);
  // A fresh load has no erased entities, so every entity counts as live.
  d.liveCount = d.entities.size();
  d.layers = std::move(layers);
  // Place records are made only after the entities sit in the drawing, because addPlaceRec takes
  // an Entity& that must belong to d.entities. Walking the layer's order keeps the records in file
  // order.
  for (Layer& layer : d.layers) {
    // The reserve is exact: layer.places counted every image place of this layer during the build
    // loop.
    layer.placeRecs.reserve(layer.places);
    for (std::uint32_t idx : layer.order) {
      Entity& e = d.entities[idx];
      if (e.type != kImagePlace) continue;
      // Here e.aux still indexes the local places vector, as set during the build loop.
      const Place& p = places[e.aux];
      addPlaceRec(layer, idx, e, p.imageId, p.x, p.y);
    }
  }
  // The first layer becomes the current one, or none (-1) when the file has no layers.
  d.curLayer = d.layers.empty() ? -1 : 0;
  d.linetypes = std::move(linetypes);
  d.curLinetype = 0;
  // The extents are taken from the document as they stand, so a later save writes them back
  // unchanged.
  d.hasExtents = true;
  d.ext[0] = doc.left;
  d.ext[1] = doc.bottom;
  d.ext[2] = doc.right;
  d.ext[3] = doc.top;
  d.fonts = doc.fonts;
  return true;
}

// Each font name is offered to the replace callback. An empty string slot is pushed for the
// callback to fill; a non-empty answer replaces the name, and an empty one keeps it.
void askFonts(Drawing& d) {
  if (!d.onFontReplace) return;
  const CadFontReplaceFn fn = d.onFontReplace;
  const CadHandle dh = d.handle();
  Kit& k = kit();
  for (std::size_t i = 0; i < d.fonts.size(); ++i) {
    // The name is copied because the callback may change d.fonts.
    const std::string name = d.fonts[i];
    k.strAnswers.emplace_back();
    withIntAnswer([&] { fn(dh, name); });
    std::string answer = std::move(k.strAnswers.back());
    k.strAnswers.pop_back();
    // The callback may have closed the drawing or shrunk its font list. The drawing is looked up
    // again by handle, and the loop stops if either happened.
    Drawing* again = drawingOf(dh);
    if (!again || i >= again->fonts.size()) return;
    if (!answer.empty()) again->fonts[i] = std::move(answer);
  }
}

int open(CadHandle drawing, CadHandle window, const VecDocument* doc) {
  Drawing* d = drawingOf(drawing);
  // Opening is refused while a frame renders or another load runs (busy > 0).
  if (!d || !doc || d->busy > 0) return 0;
  // A nonzero window must be this drawing's own window.
  if (window != 0 && (!d->window || windowOf(window) != d->window.get())) return 0;
  ++d->busy;
  const bool ok = load(*d, *doc);
  --d->busy;
  if (!ok) return 0;
  askFonts(*d);
  // drawingOf is checked again because a font callback may have closed the drawing.
  if (window != 0 && drawingOf(drawing)) CadExecute(drawing, window, CAD_CMD_ZOOM_EXTENTS);
  CadUpdate(drawing);
  return 1;
}

VecDocument save(const Drawing& d, double unit) {
  VecDocument doc;
  doc.unit = unit;
  double b[4] = {0, 0, 0, 0};
  // Stored extents come from a loaded file; otherwise they are computed from the content.
  if (d.hasExtents)
    std::copy(std::begin(d.ext), std::end(d.ext), b);
  else
    drawingBounds(d, b);
  doc.hasExtents = true;
  doc.left = b[0];
  doc.bottom = b[1];
  doc.right = b[2];
  doc.top = b[3];
  doc.fonts = d.fonts;
  // The loop starts at 1 so the built-in CONTINUOUS entry is not written; load recreates it.
  for (std::size_t i = 1; i < d.linetypes.size(); ++i)
    doc.linetypes.push_back(VecLinetype{d.linetypes[i].name, d.linetypes[i].definition});
  for (const Layer& l : d.layers) {
    VecLayer vl;
    vl.name = l.name;
    vl.visible = l.visible;
    for (std::uint32_t idx : l.order) {
      // Erased entities leave kNoIndex in the order list and are not written.
      if (idx == kNoIndex) continue;
      const Entity& e = d.entities[idx];
      VecEntity ve;
      ve.visible = e.visible;
      ve.color = e.color;
      ve.userData = e.userData;
      if (e.type == kImagePlace) {
        // An image place's position and image are read from its layer's place record, found
        // through e.aux.
        const PlaceRec& r = l.placeRecs[e.aux];
        ve.type = VecType::ImagePlace;
        ve.imageId = r.imageId;
        ve.points = {VecPoint{r.x, r.y}};
        vl.entities.push_back(std::move(ve));
        continue;
      }
      const Shape& sh = d.shapeOf(e);
      ve.closed = sh.closed;
      ve.filled = sh.filled;
      ve.border = sh.border;
      ve.linetype = sh.linetype;
      switch (e.type) {
        case kPolyline:
        case kPolygon:
          ve.type = e.type == kPolyline ? VecType::Polyline : VecType::Polygon;
          for (const Point& p : sh.verts) ve.points.push_back(VecPoint{p.x, p.y});
          break;
        case kLine:
          ve.type = VecType::Line;
          ve.points = {VecPoint{sh.x, sh.y}, VecPoint{sh.x2, sh.y2}};
          break;
        case kCircle:
          ve.type = VecType::Circle;
          ve.points = {VecPoint{sh.x, sh.y}};
          ve.radius = sh.radius;
          break;
        // Entities of any other type, such as kNone, are left out of the file.
        default:
          continue;
      }
      vl.entities.push_back(std::move(ve));
    }
    doc.layers.push_back(std::move(vl));
  }
  return doc;
}

}  // namespace
}  // namespace tdw::cad::detail

using namespace tdw::cad::detail;

int CadFileOpen(CadHandle drawing, CadHandle window, const std::filesystem::path& path) {
  if (!drawingOf(drawing)) return 0;
  const auto doc = tdw::cad::readVecFile(path);
  // A file that cannot be read gives a null document, and open then returns 0.
  return open(drawing, window, doc ? &*doc : nullptr);
}

int CadFileOpenMem(CadHandle drawing, CadHandle window, const void* data, std::size_t size) {
  // Null data is accepted only with size 0, which reads as an empty buffer.
  if (!drawingOf(drawing) || (!data && size)) return 0;
  const auto doc = tdw::cad::readVec(std::string_view(static_cast<const char*>(data), size));
  return open(drawing, window, doc ? &*doc : nullptr);
}

int CadFileOpenMem(CadHandle drawing, CadHandle window, std::string_view bytes) {
  return CadFileOpenMem(drawing, window, bytes.data(), bytes.size());
}

int CadFileOpenDocument(CadHandle drawing, CadHandle window, const tdw::cad::VecDocument& document) {
  if (!drawingOf(drawing)) return 0;
  return open(drawing, window, &document);
}

std::string CadFileSaveMem(CadHandle drawing, double unit) {
  Drawing* d = drawingOf(drawing);
  if (!d) return {};
  // If writeVec throws std::invalid_argument, the caller gets an empty string.
  try {
    return tdw::cad::writeVec(save(*d, unit));
  } catch (const std::invalid_argument&) {
    return {};
  }
}

bool CadFileSave(CadHandle drawing, const std::filesystem::path& path, double unit) {
  Drawing* d = drawingOf(drawing);
  if (!d) return false;
  return tdw::cad::writeVecFile(save(*d, unit), path);
}

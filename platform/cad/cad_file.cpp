// Chart files in and out of a drawing.
#include "platform/cad/cad_internal.h"
#include "platform/cad/vecfile.h"

#include <algorithm>

namespace tdw::cad::detail {
namespace {

// Builds the drawing's new content aside, so that a failure leaves the drawing as it was.
bool load(Drawing& d, const VecDocument& doc) {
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
  std::vector<Entity> entities;
  std::size_t total = 0;
  for (const VecLayer& vl : doc.layers) total += vl.entities.size();
  if (total > kMaxIndex || doc.layers.size() > kMaxIndex) return false;
  entities.reserve(total);
  for (const VecLayer& vl : doc.layers) {
    // layer names are unique in a drawing: a repeated name adds to the first layer of that name
    auto it = std::find_if(layers.begin(), layers.end(), [&](const Layer& l) { return l.name == vl.name; });
    if (it == layers.end()) {
      Layer l;
      l.serial = nextSerial();
      l.name = vl.name;
      l.visible = vl.visible;
      layers.push_back(std::move(l));
      it = layers.end() - 1;
    }
    const auto li = static_cast<std::uint32_t>(it - layers.begin());
    for (const VecEntity& ve : vl.entities) {
      Entity e;
      e.serial = nextSerial();
      e.visible = ve.visible;
      e.layer = li;
      e.color = ve.color;
      e.border = ve.border;
      e.linetype = ve.linetype;
      e.userData = ve.userData;
      switch (ve.type) {
        case VecType::Polyline:
        case VecType::Polygon:
          e.type = ve.type == VecType::Polyline ? kPolyline : kPolygon;
          e.closed = ve.closed;
          e.filled = ve.filled;
          e.verts.reserve(ve.points.size());
          for (const VecPoint& p : ve.points) e.verts.push_back(Point{p.x, p.y});
          break;
        case VecType::Line:
          e.type = kLine;
          e.x = ve.points[0].x;
          e.y = ve.points[0].y;
          e.x2 = ve.points[1].x;
          e.y2 = ve.points[1].y;
          break;
        case VecType::Circle:
          e.type = kCircle;
          e.x = ve.points[0].x;
          e.y = ve.points[0].y;
          e.radius = ve.radius;
          break;
        case VecType::ImagePlace:
          e.type = kImagePlace;
          e.imageId = ve.imageId;
          e.x = ve.points[0].x;
          e.y = ve.points[0].y;
          break;
      }
      updateBounds(e);
      Layer& layer = layers[li];
      e.orderPos = static_cast<std::uint32_t>(layer.order.size());
      layer.order.push_back(static_cast<std::uint32_t>(entities.size()));
      if (e.type == kImagePlace)
        ++layer.places;
      else
        ++layer.shapes;
      entities.push_back(std::move(e));
    }
  }
  clearContent(d);
  d.entities = std::move(entities);
  d.liveCount = d.entities.size();
  d.layers = std::move(layers);
  for (Layer& layer : d.layers)
    for (std::uint32_t idx : layer.order)
      if (d.entities[idx].type == kImagePlace) addPlaceRec(layer, idx, d.entities[idx]);
  d.curLayer = d.layers.empty() ? -1 : 0;
  d.linetypes = std::move(linetypes);
  d.curLinetype = 0;
  d.hasExtents = true;
  d.ext[0] = doc.left;
  d.ext[1] = doc.bottom;
  d.ext[2] = doc.right;
  d.ext[3] = doc.top;
  d.fonts = doc.fonts;
  return true;
}

void askFonts(Drawing& d) {
  if (!d.onFontReplace) return;
  const CadFontReplaceFn fn = d.onFontReplace;
  const CadHandle dh = d.handle();
  Kit& k = kit();
  for (std::size_t i = 0; i < d.fonts.size(); ++i) {
    const std::string name = d.fonts[i];
    k.strAnswers.emplace_back();
    withIntAnswer([&] { fn(dh, name); });
    std::string answer = std::move(k.strAnswers.back());
    k.strAnswers.pop_back();
    Drawing* again = drawingOf(dh);
    if (!again || i >= again->fonts.size()) return;
    if (!answer.empty()) again->fonts[i] = std::move(answer);
  }
}

int open(CadHandle drawing, CadHandle window, const VecDocument* doc) {
  Drawing* d = drawingOf(drawing);
  if (!d || !doc || d->busy > 0) return 0;
  if (window != 0 && (!d->window || windowOf(window) != d->window.get())) return 0;
  ++d->busy;
  const bool ok = load(*d, *doc);
  --d->busy;
  if (!ok) return 0;
  askFonts(*d);
  if (window != 0 && drawingOf(drawing)) CadExecute(drawing, window, CAD_CMD_ZOOM_EXTENTS);
  CadUpdate(drawing);
  return 1;
}

VecDocument save(const Drawing& d, double unit) {
  VecDocument doc;
  doc.unit = unit;
  double b[4] = {0, 0, 0, 0};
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
  for (std::size_t i = 1; i < d.linetypes.size(); ++i)
    doc.linetypes.push_back(VecLinetype{d.linetypes[i].name, d.linetypes[i].definition});
  for (const Layer& l : d.layers) {
    VecLayer vl;
    vl.name = l.name;
    vl.visible = l.visible;
    for (std::uint32_t idx : l.order) {
      if (idx == kNoIndex) continue;
      const Entity& e = d.entities[idx];
      VecEntity ve;
      ve.visible = e.visible;
      ve.closed = e.closed;
      ve.filled = e.filled;
      ve.color = e.color;
      ve.border = e.border;
      ve.linetype = e.linetype;
      ve.userData = e.userData;
      switch (e.type) {
        case kPolyline:
        case kPolygon:
          ve.type = e.type == kPolyline ? VecType::Polyline : VecType::Polygon;
          for (const Point& p : e.verts) ve.points.push_back(VecPoint{p.x, p.y});
          break;
        case kLine:
          ve.type = VecType::Line;
          ve.points = {VecPoint{e.x, e.y}, VecPoint{e.x2, e.y2}};
          break;
        case kCircle:
          ve.type = VecType::Circle;
          ve.points = {VecPoint{e.x, e.y}};
          ve.radius = e.radius;
          break;
        case kImagePlace:
          ve.type = VecType::ImagePlace;
          ve.imageId = e.imageId;
          ve.points = {VecPoint{e.x, e.y}};
          break;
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
  return open(drawing, window, doc ? &*doc : nullptr);
}

int CadFileOpenMem(CadHandle drawing, CadHandle window, const void* data, std::size_t size) {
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

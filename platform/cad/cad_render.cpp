// One frame of the drawing kit: background, paint stage 0, each visible layer in creation order
// (its lines and areas in insertion order, then its image places in their order keys' order through the
// draw-image callback), paint stage 1, the zoom rectangle while one is dragged.
#include "platform/cad/cad_internal.h"
#include "platform/clip.h"
#include "platform/cad/cad_widget.h"
#include "platform/color.h"
#include "platform/guarded.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>

namespace tdw::cad::detail {

namespace {

// Image places this far outside the window still get their callback: their symbols reach in.
constexpr double kPlaceMargin = 32;
// Paths whose pixels stay within this range go to cairo as they are; larger ones (deep zoom on a
// big polygon) are clipped first, cairo's fixed-point coordinates would overflow.
constexpr double kSafePixels = 1 << 20;
// Layers with fewer image places are walked in full; the grid would not pay.
constexpr std::size_t kGridMinPlaces = 512;
// The drawable places of a layer are looked for in pieces of this many record positions (a
// multiple of 64, the bitmap's words), side by side on the helper threads when there are several.
constexpr std::size_t kPiecePlaces = 16384;
constexpr int kCacheBandRows = 32;
constexpr int kFillBandRows = 64;  // the background of a big frame is filled in bands of rows
// Runs of shape-only layers with at least this many shapes get a cache surface (at most two).
constexpr std::size_t kCacheMinShapes = 64;
constexpr std::size_t kMaxCaches = 2;

struct PaletteColor {
  double r, g, b, a;
  bool antialias;
};

PaletteColor paletteColor(int index) {
  const std::uint32_t c = CadGetColor(index);
  const RgbF rgb = winColorToCairo(c);
  const std::uint8_t flag = winColorFlag(c);
  return PaletteColor{rgb.r, rgb.g, rgb.b, (128 - (flag >> 1)) / 128.0, (flag & 1) != 0};
}

void setSource(cairo_t* cr, const PaletteColor& c) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
  // GRAY rather than DEFAULT: the same look for lines and areas, and many times faster for the
  // thousands of small coast polygons of a chart
  cairo_set_antialias(cr, c.antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
}

// floor() for a place's pixel: places lie within the margin of the window, far inside int's range
// (the bounds test comes first).
inline int floorToInt(double v) {
  const int i = static_cast<int>(v);
  return v < i ? i - 1 : i;
}

struct Frame {
  double left, top, scale, inv;
  int width, height;
  double px(double x) const { return (x - left) * inv; }
  double py(double y) const { return (top - y) * inv; }
};

// Sutherland-Hodgman against one edge of the clip rectangle.
template <class Inside, class Cut>
void clipEdge(const std::vector<Point>& in, std::vector<Point>& out, Inside inside, Cut cut) {
  out.clear();
  if (in.empty()) return;
  Point prev = in.back();
  bool prevIn = inside(prev);
  for (const Point& cur : in) {
    const bool curIn = inside(cur);
    if (curIn != prevIn) out.push_back(cut(prev, cur));
    if (curIn) out.push_back(cur);
    prev = cur;
    prevIn = curIn;
  }
}

void clipPolygon(std::vector<Point>& pts, double x0, double y0, double x1, double y1) {
  std::vector<Point> tmp;
  auto cutX = [](double x) {
    return [x](const Point& a, const Point& b) {
      const double t = (x - a.x) / (b.x - a.x);
      return Point{x, a.y + t * (b.y - a.y)};
    };
  };
  auto cutY = [](double y) {
    return [y](const Point& a, const Point& b) {
      const double t = (y - a.y) / (b.y - a.y);
      return Point{a.x + t * (b.x - a.x), y};
    };
  };
  clipEdge(pts, tmp, [x0](const Point& p) { return p.x >= x0; }, cutX(x0));
  clipEdge(tmp, pts, [x1](const Point& p) { return p.x <= x1; }, cutX(x1));
  clipEdge(pts, tmp, [y0](const Point& p) { return p.y >= y0; }, cutY(y0));
  clipEdge(tmp, pts, [y1](const Point& p) { return p.y <= y1; }, cutY(y1));
}

void pathPolyline(cairo_t* cr, const std::vector<Point>& pix, bool closed, bool needClip, double lineWidth,
                  const Frame& f) {
  if (pix.empty()) return;
  if (!needClip) {
    cairo_move_to(cr, pix[0].x, pix[0].y);
    for (std::size_t i = 1; i < pix.size(); ++i) cairo_line_to(cr, pix[i].x, pix[i].y);
    if (closed) cairo_close_path(cr);
    if (pix.size() == 1) cairo_line_to(cr, pix[0].x, pix[0].y);
    return;
  }
  const double m = 8 + lineWidth;
  const double x0 = -m, y0 = -m, x1 = f.width + m, y1 = f.height + m;
  const std::size_t n = pix.size();
  const std::size_t segments = closed ? n : n - 1;
  bool penDown = false;
  Point last{0, 0};
  for (std::size_t i = 0; i < segments; ++i) {
    Point a = pix[i], b = pix[(i + 1) % n];
    if (!tdw::clipSegment(a.x, a.y, b.x, b.y, x0, y0, x1, y1)) {
      penDown = false;
      continue;
    }
    if (!penDown || a.x != last.x || a.y != last.y) cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    last = b;
    penDown = true;
  }
}

class Renderer {
 public:
  Renderer(Window& w, CadDC& dc) : w_(w), d_(*w.drawing), dc_(dc) {
    f_.left = w.view.left;
    f_.top = w.view.top;
    f_.scale = w.view.scale;
    f_.inv = 1.0 / w.view.scale;
    f_.width = w.width;
    f_.height = w.height;
  }

  void layers() {
    std::size_t runs = 0;
    std::size_t li = 0;
    while (li < d_.layers.size()) {
      if (d_.layers[li].places == 0) {
        std::size_t end = li, shapes = 0;
        for (; end < d_.layers.size() && d_.layers[end].places == 0; ++end)
          if (d_.layers[end].visible) shapes += d_.layers[end].shapes;
        if (shapes >= kCacheMinShapes && runs < kMaxCaches) {
          cachedRun(runs++, li, end);
          li = end;
          continue;
        }
      }
      if (d_.layers[li].visible) {
        if (d_.layers[li].shapes > 0) {
          applyCache();
          shapes(li, dc_.cr, 0, 0, f_.width, f_.height);
        }
        if (d_.layers[li].places > 0 && d_.onDrawImage) places(li);
      }
      ++li;
    }
    applyCache();
  }

 private:
  double lineWidth() const { return std::max(d_.lwDefault * d_.lwScale / 4.0, 0.1); }

  void toPixels(const std::vector<Point>& verts, std::vector<Point>& out) const {
    out.resize(verts.size());
    for (std::size_t i = 0; i < verts.size(); ++i) out[i] = Point{f_.px(verts[i].x), f_.py(verts[i].y)};
  }

  void applyLinetype(cairo_t* cr, std::uint32_t linetype) {
    if (linetype < d_.linetypes.size() && !d_.linetypes[linetype].dashes.empty()) {
      const auto& dashes = d_.linetypes[linetype].dashes;
      cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0);
    } else {
      cairo_set_dash(cr, nullptr, 0, 0);
    }
  }

  ShapeCache::LayerKey keyOf(std::size_t li) const {
    const Layer& l = d_.layers[li];
    return ShapeCache::LayerKey{l.serial, l.visible, l.shapeVersion};
  }

  // Layers [first, last) have no image places: draw them into the cache surface, or reuse it.
  void cachedRun(std::size_t slot, std::size_t first, std::size_t last) {
    if (w_.caches.size() <= slot) w_.caches.push_back(std::make_unique<ShapeCache>());
    ShapeCache& c = *w_.caches[slot];
    if (c.surface && (cairo_image_surface_get_width(c.surface) != f_.width ||
                      cairo_image_surface_get_height(c.surface) != f_.height)) {
      cairo_surface_destroy(c.surface);
      c.surface = nullptr;
    }
    if (!c.surface) {
      c.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, f_.width, f_.height);
      c.valid = false;
      if (cairo_surface_status(c.surface) != CAIRO_STATUS_SUCCESS) {  // no memory: draw directly
        cairo_surface_destroy(c.surface);
        c.surface = nullptr;
        applyCache();
        for (std::size_t li = first; li < last; ++li)
          if (d_.layers[li].visible) shapes(li, dc_.cr, 0, 0, f_.width, f_.height);
        return;
      }
    }
    bool sameContent = c.valid && c.first == first && c.last == last && c.paletteVersion == kit().paletteVersion &&
                       c.styleVersion == d_.styleVersion && c.layers.size() == last - first;
    for (std::size_t li = first; sameContent && li < last; ++li) sameContent = c.layers[li - first] == keyOf(li);
    const View& now = w_.view;
    if (sameContent && c.view.left == now.left && c.view.top == now.top && c.view.scale == now.scale) {
      ++w_.cacheHits;
    } else if (sameContent && c.view.scale == now.scale && shift(c, first, last)) {
      ++w_.cacheShifts;
    } else {
      ++w_.cacheRenders;
      cairo_t* cr = cairo_create(c.surface);
      cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
      cairo_paint(cr);
      cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
      for (std::size_t li = first; li < last; ++li)
        if (d_.layers[li].visible) shapes(li, cr, 0, 0, f_.width, f_.height);
      cairo_destroy(cr);
    }
    c.valid = true;
    c.first = first;
    c.last = last;
    c.view = now;
    c.paletteVersion = kit().paletteVersion;
    c.styleVersion = d_.styleVersion;
    c.layers.clear();
    for (std::size_t li = first; li < last; ++li) c.layers.push_back(keyOf(li));
    cairo_surface_flush(c.surface);
    applyCache();
    cached_ = &c;
  }

  // The cache of the last run goes onto the frame before anything is drawn over it: here, or
  // beside the look for the places of the next layer (see places()).
  void applyCache() {
    if (!cached_) return;
    cairo_surface_flush(dc_.surface);
    compositeRows(*cached_, 0, f_.height);
    cairo_surface_mark_dirty(dc_.surface);
    cached_ = nullptr;
  }

  void compositeRows(const ShapeCache& c, int lo, int hi) {
    const int stride = cairo_image_surface_get_stride(c.surface);
    compositeOver(dc_.pixels + static_cast<std::ptrdiff_t>(lo) * dc_.stride, dc_.stride,
                  cairo_image_surface_get_data(c.surface) + static_cast<std::ptrdiff_t>(lo) * stride, stride,
                  f_.width, hi - lo);
  }

  // The view moved by whole pixels at the same scale: move the cached pixels and draw only the
  // strips that came into sight. False when the move is not a whole number of pixels.
  bool shift(ShapeCache& c, std::size_t first, std::size_t last) {
    const double fx = (w_.view.left - c.view.left) / f_.scale;
    const double fy = (c.view.top - w_.view.top) / f_.scale;
    const double rx = std::round(fx), ry = std::round(fy);
    if (std::abs(fx - rx) > 1e-6 || std::abs(fy - ry) > 1e-6) return false;
    if (std::abs(rx) >= f_.width || std::abs(ry) >= f_.height) return false;
    const int dx = static_cast<int>(rx), dy = static_cast<int>(ry);
    cairo_surface_flush(c.surface);
    unsigned char* data = cairo_image_surface_get_data(c.surface);
    const int stride = cairo_image_surface_get_stride(c.surface);
    const int W = f_.width, H = f_.height;
    // new (x, y) = old (x + dx, y + dy)
    const int rowBytes = (W - std::abs(dx)) * 4;
    const int dstX = dx < 0 ? -dx : 0, srcX = dx > 0 ? dx : 0;
    auto moveRow = [&](int y) {
      const int sy = y + dy;
      if (sy < 0 || sy >= H) return;
      std::memmove(data + static_cast<std::ptrdiff_t>(y) * stride + dstX * 4,
                   data + static_cast<std::ptrdiff_t>(sy) * stride + srcX * 4, static_cast<std::size_t>(rowBytes));
    };
    if (dy >= 0)
      for (int y = 0; y < H; ++y) moveRow(y);
    else
      for (int y = H - 1; y >= 0; --y) moveRow(y);
    cairo_surface_mark_dirty(c.surface);
    // the strips that came into sight: the rows, then the columns between them
    struct Strip {
      int x0, y0, x1, y1;
    };
    std::vector<Strip> strips;
    const int rowTop = dy < 0 ? -dy : 0, rowBottom = dy > 0 ? H - dy : H;
    if (dy < 0) strips.push_back({0, 0, W, -dy});
    if (dy > 0) strips.push_back({0, H - dy, W, H});
    if (dx < 0) strips.push_back({0, rowTop, -dx, rowBottom});
    if (dx > 0) strips.push_back({W - dx, rowTop, W, rowBottom});
    cairo_t* cr = cairo_create(c.surface);
    for (const Strip& s : strips) {
      if (s.x1 <= s.x0 || s.y1 <= s.y0) continue;
      cairo_save(cr);
      cairo_rectangle(cr, s.x0, s.y0, s.x1 - s.x0, s.y1 - s.y0);
      cairo_clip(cr);
      cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
      cairo_paint(cr);
      cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
      for (std::size_t li = first; li < last; ++li)
        if (d_.layers[li].visible) shapes(li, cr, s.x0, s.y0, s.x1, s.y1);
      cairo_restore(cr);
    }
    cairo_destroy(cr);
    return true;
  }

  // Draws the shapes of a layer that reach into the window pixels [x0, x1) x [y0, y1).
  void shapes(std::size_t li, cairo_t* cr, int x0, int y0, int x1, int y1) {
    const double lw = lineWidth();
    const double slack = (lw + 2) * f_.scale;
    const double vx0 = f_.left + x0 * f_.scale - slack, vx1 = f_.left + x1 * f_.scale + slack;
    const double vy1 = f_.top - y0 * f_.scale + slack, vy0 = f_.top - y1 * f_.scale - slack;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_line_width(cr, lw);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    for (std::size_t i = 0; i < d_.layers[li].order.size(); ++i) {
      const std::uint32_t idx = d_.layers[li].order[i];
      if (idx == kNoIndex) continue;
      const Entity& e = d_.entities[idx];
      if (e.type == kImagePlace || !e.visible || e.erased) continue;
      const Shape& sh = d_.shapeOf(e);
      if (sh.maxX < vx0 || sh.minX > vx1 || sh.maxY < vy0 || sh.minY > vy1) continue;
      const double extent = std::max(sh.maxX - sh.minX, sh.maxY - sh.minY) * f_.inv;
      const bool needClip = extent > kSafePixels || std::abs(f_.px(sh.minX)) > kSafePixels ||
                            std::abs(f_.py(sh.maxY)) > kSafePixels;
      shape(cr, e, sh, needClip, lw);
    }
    cairo_restore(cr);
  }

  void shape(cairo_t* cr, const Entity& e, const Shape& sh, bool needClip, double lw) {
    cairo_new_path(cr);
    switch (e.type) {
      case kPolygon: {
        toPixels(sh.verts, pix_);
        if (needClip) {
          const double m = 8 + lw;
          clipPolygon(pix_, -m, -m, f_.width + m, f_.height + m);
          if (pix_.empty()) return;
        }
        if (sh.filled) {
          pathPolyline(cr, pix_, true, false, lw, f_);
          setSource(cr, paletteColor(e.color));
          cairo_fill(cr);
        }
        if (sh.border >= 0 || !sh.filled) {
          // the border of a clipped polygon runs along the clip edge, outside the window
          pathPolyline(cr, pix_, true, false, lw, f_);
          setSource(cr, paletteColor(sh.border >= 0 ? sh.border : e.color));
          applyLinetype(cr, sh.linetype);
          cairo_stroke(cr);
        }
        return;
      }
      case kPolyline:
        toPixels(sh.verts, pix_);
        pathPolyline(cr, pix_, sh.closed, needClip, lw, f_);
        break;
      case kLine: {
        pix_ = {Point{f_.px(sh.x), f_.py(sh.y)}, Point{f_.px(sh.x2), f_.py(sh.y2)}};
        pathPolyline(cr, pix_, false, needClip, lw, f_);
        break;
      }
      case kCircle: {
        const double r = sh.radius * f_.inv;
        const double cx = f_.px(sh.x), cy = f_.py(sh.y);
        if (!needClip) {
          cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
        } else {
          // a huge circle: its outline as a fine polygon, clipped like a polyline
          constexpr int kSteps = 4096;
          pix_.resize(kSteps);
          for (int k = 0; k < kSteps; ++k) {
            const double a = 2 * M_PI * k / kSteps;
            pix_[static_cast<std::size_t>(k)] = Point{cx + r * std::cos(a), cy + r * std::sin(a)};
          }
          pathPolyline(cr, pix_, true, true, lw, f_);
        }
        break;
      }
      default:
        return;
    }
    setSource(cr, paletteColor(e.color));
    applyLinetype(cr, sh.linetype);
    cairo_stroke(cr);
  }

  // Visible image places of a layer in their drawing order: a walk over the layer's place records, or,
  // when the window sees only a small part of them, over the grid cells it sees, marking the places
  // of those cells in a bitmap of record positions that is then read in order (no sorting).
  //
  // Which places are drawn, and at which pixel, is worked out first, in pieces of record positions
  // that the helper threads take side by side; the callbacks then run on this thread over the
  // pieces in order. That list holds while the callbacks leave the drawing as it is: once one
  // changes it (adds, erases, hides or moves a place...), each later place is read afresh, as a
  // walk that read every record just before its callback would find it.
  void places(std::size_t li) {
    const double mx0 = f_.left - kPlaceMargin * f_.scale;
    const double mx1 = f_.left + (f_.width + kPlaceMargin) * f_.scale;
    const double my1 = f_.top + kPlaceMargin * f_.scale;
    const double my0 = f_.top - (f_.height + kPlaceMargin) * f_.scale;
    const CadDrawImageFn fn = d_.onDrawImage;
    const CadHandle dh = d_.handle();
    const std::uint8_t skipMask = static_cast<std::uint8_t>(d_.skipMask);
    std::uint32_t keepIndex = kNoIndex, keepSerial = 0;
    if (skipMask != 0 && d_.skipKeep != 0) {
      const HandleParts keep = splitHandle(d_.skipKeep);
      if (keep.kind == Kind::Entity && keep.slot == d_.slot) {
        keepIndex = keep.index;
        keepSerial = keep.serial;
      }
    }

    bool useGrid = false;
    {
      Layer& layer = d_.layers[li];
      if (d_.busy == 1) orderPlaces(d_, layer);  // places given new keys since the last frame
      if (layer.places >= kGridMinPlaces) {
        if (!layer.grid.built || layer.grid.stale) buildGrid(d_, layer);
        useGrid = markSeen(layer, mx0, my0, mx1, my1);
      }
    }
    // the record positions the pass looks at: all of them, or those marked in seen_
    const std::size_t domain = useGrid ? seen_.size() * 64 : d_.layers[li].placeRecs.size();

    auto drawableRec = [&](const PlaceRec& r) {
      if (r.entity == kNoIndex || !r.visible) return false;
      if ((r.flags & skipMask) != 0 && !(r.entity == keepIndex && r.serial == keepSerial)) return false;
      return !(r.x < mx0 || r.x > mx1 || r.y < my0 || r.y > my1);
    };
    auto hitOf = [&](const PlaceRec& r, std::size_t pos) {
      return PlaceHit{static_cast<std::uint32_t>(pos), floorToInt(f_.px(r.x)), floorToInt(f_.py(r.y))};
    };
    // What the callback is given: the listed place with its entity and image from its record.
    struct PlaceCall {
      std::uint32_t pos, entity, serial;
      std::int32_t imageId, x, y;
    };
    auto callOf = [&](const PlaceRec& r, const PlaceHit& h) {
      return PlaceCall{h.pos, r.entity, r.serial, r.imageId, h.x, h.y};
    };
    // The list is read afresh for every place once a callback changed the drawing: a callback may
    // add places (after the end, seen by the next frame) or erase some (their records become holes;
    // the list is not compacted while a frame renders).
    auto afresh = [&](std::size_t pos, PlaceCall& out) {
      if (li >= d_.layers.size()) return false;  // the drawing was cleared
      const PlaceTable<PlaceRec>& recs = d_.layers[li].placeRecs;
      if (pos >= recs.size() || !drawableRec(recs[pos])) return false;
      out = callOf(recs[pos], hitOf(recs[pos], pos));
      return true;
    };

    // The drawable places of positions [from, to), in order, into out; their number.
    auto findHits = [&](std::size_t from, std::size_t to, PlaceHit* out) {
      const PlaceTable<PlaceRec>& recs = d_.layers[li].placeRecs;
      std::size_t found = 0;
      auto look = [&](std::size_t pos) {
        const PlaceRec& r = recs[pos];
        if (drawableRec(r)) out[found++] = hitOf(r, pos);
      };
      if (useGrid) {
        for (std::size_t wi = from / 64; wi < to / 64; ++wi)
          for (std::uint64_t bits = seen_[wi]; bits != 0; bits &= bits - 1)
            look(wi * 64 + static_cast<std::size_t>(__builtin_ctzll(bits)));
      } else {
        for (std::size_t pos = from; pos < to; ++pos) look(pos);
      }
      return found;
    };
    PlaceTable<PlaceHit>& hits = w_.placeHits;
    std::vector<std::uint32_t>& found = w_.pieceHits;
    const std::size_t pieces = std::max<std::size_t>(1, (domain + kPiecePlaces - 1) / kPiecePlaces);
    if (hits.size() < pieces * kPiecePlaces) hits.resize(pieces * kPiecePlaces);
    found.assign(pieces, 0);
    auto piece = [&](std::size_t p) {
      const std::size_t from = p * kPiecePlaces;
      found[p] = static_cast<std::uint32_t>(findHits(from, std::min(domain, from + kPiecePlaces), hits.data() + from));
    };
    // A cache still to go onto the frame goes in the same pieces of work, in bands of rows: the
    // look reads only place records, the cache only pixels, and both are done before any callback.
    const int cacheBands = cached_ && pieces > 1 ? (f_.height + kCacheBandRows - 1) / kCacheBandRows : 0;
    if (cacheBands > 0 || pieces > 1) {
      cairo_surface_flush(dc_.surface);
      const ShapeCache* cache = cached_;
      detail::runPieces(cacheBands + static_cast<int>(pieces), [&](int i) {
        if (i >= cacheBands) {
          piece(static_cast<std::size_t>(i - cacheBands));
          return;
        }
        const int lo = i * kCacheBandRows;
        compositeRows(*cache, lo, std::min(f_.height, lo + kCacheBandRows));
      });
      cairo_surface_mark_dirty(dc_.surface);
      if (cacheBands > 0) cached_ = nullptr;
    } else {
      piece(0);
    }
    applyCache();

    cairo_t* cr = dc_.cr;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_reset_clip(cr);
    cairo_new_path(cr);
    // one answer slot and one sprite queue for the whole pass
    Kit& k = kit();
    k.intAnswers.push_back(0);
    w_.sprites.begin(dc_.pixels, dc_.stride, dc_.width, dc_.height, d_.drawImageQueued);
    dc_.sprites = &w_.sprites;
    struct Done {
      Renderer& r;
      Kit& k;
      ~Done() {
        r.w_.sprites.end();
        r.dc_.sprites = nullptr;
        k.intAnswers.pop_back();
        cairo_restore(r.dc_.cr);
      }
    } done{*this, k};

    const std::uint64_t edits = d_.edits;  // the drawing as the list above saw it
    auto call = [&](const PlaceCall& listed) {
      PlaceCall h = listed;
      if (d_.edits != edits && !afresh(listed.pos, h)) return;
      const CadHandle eh = makeHandle(Kind::Entity, d_.slot, h.serial, h.entity);
      // A place that fails to draw is skipped; the frame goes on.
      try {
        fn(dh, dc_, eh, h.imageId, h.x, h.y);
      } catch (...) {
        tdw::countSwallowedFailure("drawing kit: an image place");
      }
    };
    // The places go to the callback in runs, each announced first through the prefetch hint, so
    // that the program's look-ups for a run overlap instead of waiting one after the other.
    const CadPrefetchImagesFn prefetch = d_.onPrefetchImages;
    constexpr std::size_t kRun = 32;
    PlaceCall run[kRun];
    int runIds[kRun];
    std::size_t inRun = 0;
    auto flushRun = [&] {
      if (prefetch && inRun > 1)
        tdw::swallowed("drawing kit: a prefetch hint", [&] { prefetch(dh, runIds, static_cast<int>(inRun)); });
      for (std::size_t i = 0; i < inRun; ++i) call(run[i]);
      inRun = 0;
    };
    auto visit = [&](const PlaceCall& h) {
      if (!prefetch) {
        call(h);
        return;
      }
      runIds[inRun] = h.imageId;
      run[inRun++] = h;
      if (inRun == kRun) flushRun();
    };
    std::size_t next = 0;         // the position after the last place visited
    std::size_t resume = domain;  // where a walk that reads afresh goes on, if one is needed
    for (std::size_t p = 0; p < pieces && resume == domain; ++p) {
      const PlaceHit* first = hits.data() + p * kPiecePlaces;
      for (const PlaceHit* h = first; h != first + found[p]; ++h) {
        if (d_.edits != edits) {
          resume = next;
          break;
        }
        // Nothing changed the drawing since the list was made, so the record is as the list saw it.
        visit(callOf(d_.layers[li].placeRecs[h->pos], *h));
        next = h->pos + 1;
      }
    }
    if (resume == domain && d_.edits != edits) resume = next;  // changed by the last calls
    // the list no longer holds: the rest of the positions one by one, each read when it is reached
    for (std::size_t pos = resume; pos < domain; ++pos) {
      if (useGrid && !(seen_[pos / 64] >> (pos % 64) & 1)) continue;
      PlaceCall h;
      if (afresh(pos, h)) visit(h);
    }
    flushRun();
  }

  // Marks in seen_ the place records of the grid cells the rectangle touches. False when the
  // rectangle covers so much that walking the whole list is cheaper.
  bool markSeen(Layer& layer, double x0, double y0, double x1, double y1) {
    const PlaceGrid& g = layer.grid;
    auto col = [&](double x) { return static_cast<int>(std::clamp(std::floor((x - g.x0) / g.cellW), 0.0, g.nx - 1.0)); };
    auto row = [&](double y) { return static_cast<int>(std::clamp(std::floor((y - g.y0) / g.cellH), 0.0, g.ny - 1.0)); };
    const int c0 = col(x0), c1 = col(x1), r0 = row(y0), r1 = row(y1);
    const std::size_t cellsSeen = static_cast<std::size_t>(c1 - c0 + 1) * static_cast<std::size_t>(r1 - r0 + 1);
    if (cellsSeen * 2 > g.cells.size()) return false;
    std::size_t total = 0;
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) total += g.cells[static_cast<std::size_t>(r) * g.nx + c].size();
    if (total * 2 > layer.places) return false;
    seen_.assign((layer.placeRecs.size() + 63) / 64, 0);
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c)
        for (std::uint32_t pos : g.cells[static_cast<std::size_t>(r) * g.nx + c])
          seen_[pos / 64] |= std::uint64_t{1} << (pos % 64);
    return true;
  }

  Window& w_;
  Drawing& d_;
  CadDC& dc_;
  Frame f_{};
  std::vector<Point> pix_;
  std::vector<std::uint64_t> seen_;
  const ShapeCache* cached_ = nullptr;  // composited onto the frame only when something goes over it
};

int callPaint(Window& w, CadDC& dc, int stage) {
  Drawing& d = *w.drawing;
  if (!d.onPaint) return 0;
  const CadPaintFn fn = d.onPaint;
  const double l = w.view.left, t = w.view.top, s = w.view.scale;
  const double r = l + w.width * s, b = t - w.height * s;
  const CadHandle dh = d.handle();
  cairo_save(dc.cr);
  const int answer = withIntAnswer([&] { fn(dh, dc, stage, w.width, w.height, l, b, r, t, s); });
  cairo_restore(dc.cr);
  return answer;
}

void paintBackground(CadDC& dc) {
  const RgbF bg = winColorToCairo(CadGetColor(131));
  auto paint = [&](cairo_t* cr) {
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_reset_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, bg.r, bg.g, bg.b);
    cairo_paint(cr);
    cairo_restore(cr);
  };
  if (dc.height < kFillBandRows * 4) {
    paint(dc.cr);
    return;
  }
  // A big frame: the sea's pixel as cairo makes it, written row by row on the helper threads.
  cairo_surface_t* one = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(one);
  paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(one);
  const std::uint32_t pixel = *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(one));
  const bool made = cairo_surface_status(one) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(one);
  if (!made) {
    paint(dc.cr);
    return;
  }
  cairo_surface_flush(dc.surface);
  detail::runPieces((dc.height + kFillBandRows - 1) / kFillBandRows, [&](int band) {
    const int lo = band * kFillBandRows, hi = std::min(dc.height, lo + kFillBandRows);
    for (int y = lo; y < hi; ++y)
      std::fill_n(reinterpret_cast<std::uint32_t*>(dc.pixels + static_cast<std::ptrdiff_t>(y) * dc.stride), dc.width,
                  pixel);
  });
  cairo_surface_mark_dirty(dc.surface);
}

void paintZoomRect(Window& w, CadDC& dc) {
  if (w.command != CAD_CMD_ZOOM_WINDOW || !w.zoomDragging) return;
  cairo_t* cr = dc.cr;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr, 1);
  const double x0 = std::min(w.zoomX0, w.mouseX) + 0.5, y0 = std::min(w.zoomY0, w.mouseY) + 0.5;
  const double x1 = std::max(w.zoomX0, w.mouseX) + 0.5, y1 = std::max(w.zoomY0, w.mouseY) + 0.5;
  const double dash[] = {4, 4};
  cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_stroke_preserve(cr);
  cairo_set_dash(cr, dash, 2, 0);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_stroke(cr);
  cairo_restore(cr);
}

bool sameView(const View& a, const View& b) { return a.left == b.left && a.top == b.top && a.scale == b.scale; }

}  // namespace

void ensureSurface(Window& w) {
  if (w.surface && cairo_image_surface_get_width(w.surface) == w.width &&
      cairo_image_surface_get_height(w.surface) == w.height)
    return;
  if (w.cr) cairo_destroy(w.cr);
  if (w.surface) cairo_surface_destroy(w.surface);
  w.cr = nullptr;
  w.surface = nullptr;
  if (w.width <= 0 || w.height <= 0) return;
  w.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w.width, w.height);
  if (cairo_surface_status(w.surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(w.surface);
    w.surface = nullptr;
    return;
  }
  w.cr = cairo_create(w.surface);
}

void renderFrame(Window& w) {
  if (w.rendering) return;
  ensureSurface(w);
  if (!w.surface) {
    w.dirty = false;
    return;
  }
  Drawing& d = *w.drawing;
  const CadHandle wh = w.handle();
  const auto start = std::chrono::steady_clock::now();
  w.rendering = true;
  ++d.busy;
  struct Done {
    Window& w;
    Drawing& d;
    ~Done() {
      w.rendering = false;
      --d.busy;
    }
  } done{w, d};

  CadDC dc = imageDC(w.cr, w.surface);

  bool refused = false;
  for (int attempt = 0;; ++attempt) {
    paintBackground(dc);
    if (callPaint(w, dc, 0) != 1) {
      w.accepted = w.view;
      w.hasAccepted = true;
      break;
    }
    if (attempt == 0 && w.hasAccepted && !sameView(w.accepted, w.view)) {
      w.view = w.accepted;  // back to the last view the program accepted, and draw that
      continue;
    }
    refused = true;
    break;
  }
  if (!refused) {
    cairo_surface_flush(w.surface);
    Renderer(w, dc).layers();
    cairo_surface_mark_dirty(w.surface);
    callPaint(w, dc, 1);
    paintZoomRect(w, dc);
  }
  cairo_surface_flush(w.surface);
  w.dirty = false;
  ++w.frames;
  if (windowOf(wh) == &w && w.widget) w.widget->update();
  if (d.onFrameDone) {
    const CadFrameDoneFn fn = d.onFrameDone;  // the callback may register another one
    fn(d.handle(), std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
}

}  // namespace tdw::cad::detail

namespace tdw::cad {

CadDC imageDC(cairo_t* cr, cairo_surface_t* surface) {
  CadDC dc;
  dc.cr = cr;
  dc.surface = surface;
  dc.pixels = cairo_image_surface_get_data(surface);
  dc.stride = cairo_image_surface_get_stride(surface);
  dc.width = cairo_image_surface_get_width(surface);
  dc.height = cairo_image_surface_get_height(surface);
  return dc;
}

}  // namespace tdw::cad

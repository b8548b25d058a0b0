// Drawing kit: what a frame shows, and in which order the callbacks run.
#include "cad_fixture.h"
#include "platform/cad/cad_internal.h"
#include "platform/cad/sprite.h"

#include <QCoreApplication>

#include <algorithm>
#include <functional>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

class CadRender : public CadFixture {
 protected:
  void SetUp() override {
    CadFixture::SetUp();
    CadSetColor(131, 0x00FFFFFF);  // white background
    CadSetColor(41, 0x000000FF);   // red
    CadSetColor(42, 0x00FF0000);   // blue
    CadSetColor(43, 0x0000FF00);   // green
  }
};

TEST_F(CadRender, PolygonShowsItsFillAndBorder) {
  CadPutLwDefault(drawing, 4);  // 4 x 4 / 4 = 4 pixels wide
  addRect(20, 20, 80, 80);
  const CadHandle poly = CadAddPolygon(drawing, 41, 1);
  ASSERT_TRUE(CadEntityPutBordColor(poly, 42));
  const QImage image = render();
  // model (50, 50) is pixel (50, 50) from the bottom: row 100 - 50
  EXPECT_EQ(rgbAt(image, 50, 50), 0xFF0000u);    // fill
  EXPECT_EQ(rgbAt(image, 20, 50), 0x0000FFu);    // left border
  EXPECT_EQ(rgbAt(image, 50, 20), 0x0000FFu);    // top border (model y 80)
  EXPECT_EQ(rgbAt(image, 150, 50), 0xFFFFFFu);   // background
  EXPECT_EQ(rgbAt(image, 10, 90), 0xFFFFFFu);
}

TEST_F(CadRender, HiddenLayersAndEntitiesAreNotDrawn) {
  struct Case {
    const char* what;
    bool layerVisible, entityVisible, erased;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"shown", true, true, false, 0xFF0000},
      {"layer hidden", false, true, false, 0xFFFFFF},
      {"entity hidden", true, false, false, 0xFFFFFF},
      {"erased", true, true, true, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CadPurge(drawing, 0);
    const CadHandle layer = CadAddLayer(drawing, "coast", 1, 0, 1);
    CadSetCurLayer(drawing, layer);
    addRect(10, 10, 90, 90);
    const CadHandle poly = CadAddPolygon(drawing, 41, 1);
    CadLayerPutVisible(layer, c.layerVisible);
    CadEntityPutVisible(poly, c.entityVisible);
    if (c.erased) CadEntityErase(poly);
    EXPECT_EQ(rgbAt(render(), 50, 50), c.expected);
  }
}

TEST_F(CadRender, LayersDrawInCreationOrderEntitiesInInsertionOrder) {
  const CadHandle lower = CadAddLayer(drawing, "lower", 1, 0, 1);
  const CadHandle upper = CadAddLayer(drawing, "upper", 1, 0, 1);
  CadSetCurLayer(drawing, upper);
  addRect(0, 0, 100, 100);
  CadAddPolygon(drawing, 43, 1);  // green, upper layer, left half
  CadSetCurLayer(drawing, lower);
  addRect(0, 0, 200, 100);
  CadAddPolygon(drawing, 41, 1);  // red under it, whole window
  addRect(150, 0, 200, 100);
  CadAddPolygon(drawing, 42, 1);  // blue over the red (added later, same layer)
  const QImage image = render();
  EXPECT_EQ(rgbAt(image, 50, 50), 0x00FF00u);
  EXPECT_EQ(rgbAt(image, 120, 50), 0xFF0000u);
  EXPECT_EQ(rgbAt(image, 180, 50), 0x0000FFu);
}

TEST_F(CadRender, ColourFlagByteGivesTransparency) {
  struct Case {
    std::uint32_t color;
    int red;  // of the red drawn over white
  };
  // t = top byte >> 1; alpha = (128 - t) / 128
  const Case cases[] = {{0x000000FF, 255}, {0x010000FF, 255}, {0x400000FF, 255}, {0x810000FF, 255}};
  for (const Case& c : cases) {
    CadPurge(drawing, 0);
    CadSetColor(44, c.color);
    addRect(0, 0, 200, 100);
    CadAddPolygon(drawing, 44, 1);
    const QImage image = render();
    const QRgb p = image.pixel(100, 50);
    const double alpha = (128 - (c.color >> 25)) / 128.0;
    EXPECT_EQ(qRed(p), c.red) << std::hex << c.color;
    EXPECT_NEAR(qGreen(p), 255 * (1 - alpha), 1.0) << std::hex << c.color;
    EXPECT_NEAR(qBlue(p), 255 * (1 - alpha), 1.0) << std::hex << c.color;
  }
}

TEST_F(CadRender, DashedLinetypeLeavesGaps) {
  CadPutLwDefault(drawing, 4);  // 4 pixels wide, easy to hit
  const CadHandle dash = CadAddLinetype(drawing, "TrackDash", "DASH 5,5");
  ASSERT_TRUE(CadSetCurLinetype(drawing, dash));
  CadClearVertices(drawing);
  CadAddVertex(drawing, 0, 50);
  CadAddVertex(drawing, 200, 50);
  const CadHandle dashed = CadAddPolyline(drawing, 0, 0);
  CadEntityPutColor(dashed, 41);
  const QImage image = render();
  // on for 5 pixels, off for 5, along row 50
  for (int x : {1, 3, 11, 13, 21, 101}) EXPECT_EQ(rgbAt(image, x, 50), 0xFF0000u) << x;
  for (int x : {6, 8, 16, 18, 106}) EXPECT_EQ(rgbAt(image, x, 50), 0xFFFFFFu) << x;
}

TEST_F(CadRender, ShapesStillDrawAtDeepZoom) {
  // a polygon and a circle far larger than the window, seen at a small scale: cairo must never
  // see their raw pixel coordinates
  addRect(-2e7, -2e7, 2e7, 2e7);
  CadAddPolygon(drawing, 41, 1);
  CadPutLwDefault(drawing, 8);
  const CadHandle ring = CadAddCircle(drawing, -1e7, 0, 1e7 + 1000.01);
  CadEntityPutColor(ring, 42);
  ASSERT_TRUE(CadViewRect(drawing, window, 1000, -0.5, 1000.02, 0.5));  // 0.01 units a pixel
  const QImage image = render();
  EXPECT_EQ(rgbAt(image, 10, 50), 0xFF0000u);
  EXPECT_EQ(rgbAt(image, 198, 50), 0xFF0000u);
  EXPECT_EQ(rgbAt(image, 101, 50), 0x0000FFu);  // the ring passes x = 1000.01
}

struct Call {
  std::string what;
  int id, x, y;
  bool operator==(const Call&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Call& c) {
  return os << c.what << " " << c.id << " (" << c.x << "," << c.y << ")";
}

class CadCallbacks : public CadRender {
 protected:
  void SetUp() override {
    CadRender::SetUp();
    CadOnEventPaint(drawing, [this](CadHandle, CadDC& dc, int stage, int, int, double, double, double, double,
                                    double scale) {
      calls.push_back(Call{"paint", stage, 0, 0});
      if (stage == 0 && refuseBelow > 0 && scale < refuseBelow) CadSetReturnInt(1);
      if (stage == 1 && markStage1) {
        cairo_set_source_rgb(dc.cr, 0, 1, 0);
        cairo_rectangle(dc.cr, 0, 0, 5, 5);
        cairo_fill(dc.cr);
      }
    });
    CadOnEventDrawImage(drawing, [this](CadHandle d, CadDC& dc, CadHandle entity, int id, int x, int y) {
      EXPECT_EQ(d, drawing);
      EXPECT_EQ(CadImageGetId(entity), id);
      calls.push_back(Call{"image", id, x, y});
      CadSetReturnInt(1);
      if (x >= 0 && y >= 0 && x < dc.width && y < dc.height) {
        auto* row = reinterpret_cast<std::uint32_t*>(dc.pixels + y * dc.stride);
        row[x] = 0xFF000000u;  // a black pixel exactly at the place
      }
    });
  }
  std::vector<Call> calls;
  double refuseBelow = 0;
  bool markStage1 = false;
};

TEST_F(CadCallbacks, FrameRunsStageZeroEntitiesImagesStageOne) {
  markStage1 = true;
  const CadHandle ports = CadAddLayer(drawing, "tdw_ports", 1, 0, 1);
  const CadHandle ships = CadAddLayer(drawing, "tdw_ships", 1, 0, 1);
  CadSetCurLayer(drawing, ships);
  CadAddImagePlace(drawing, 7, 20.5, 79.5);   // pixel (20, 20)
  const CadHandle hidden = CadAddImagePlace(drawing, 8, 40, 40);
  CadEntityPutVisible(hidden, false);
  CadAddImagePlace(drawing, 9, 199.9, 0.1);   // pixel (199, 99)
  CadAddImagePlace(drawing, 10, 230, 50);     // just outside: its symbol may reach in
  CadAddImagePlace(drawing, 11, 1000, 50);    // far outside
  CadAddImagePlace(drawing, 12, -10, 50);
  CadSetCurLayer(drawing, ports);
  CadAddImagePlace(drawing, 400001, 100, 50);
  addRect(0, 0, 200, 100);
  CadAddPolygon(drawing, 41, 1);  // under every image place of this layer
  const QImage image = render();
  const std::vector<Call> expected = {
      {"paint", 0, 0, 0},     {"image", 400001, 100, 50}, {"image", 7, 20, 20},  {"image", 9, 199, 99},
      {"image", 10, 230, 50}, {"image", 12, -10, 50},     {"paint", 1, 0, 0},
  };
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(rgbAt(image, 20, 20), 0x000000u);    // the place's pixel
  EXPECT_EQ(rgbAt(image, 199, 99), 0x000000u);
  EXPECT_EQ(rgbAt(image, 100, 50), 0x000000u);   // a place over the polygon of its own layer
  EXPECT_EQ(rgbAt(image, 21, 20), 0xFF0000u);
  EXPECT_EQ(rgbAt(image, 2, 2), 0x00FF00u);      // stage 1 drew last

  calls.clear();
  CadLayerPutVisible(ships, false);
  render();
  EXPECT_EQ(calls.size(), 3u);  // paint 0, the port, paint 1
}

TEST_F(CadCallbacks, RefusedViewFallsBackToTheLastAcceptedOne) {
  refuseBelow = 1.0;  // like tile zooms out of range
  ASSERT_TRUE(CadViewRect(drawing, window, 0, 0, 400, 200));  // scale 2: accepted
  render();
  calls.clear();
  CadExecute(drawing, window, 103);
  CadExecute(drawing, window, 103);  // scale 0.5: refused
  render();
  EXPECT_EQ(CadGetViewScale(drawing), 2.0);
  const std::vector<Call> expected = {{"paint", 0, 0, 0}, {"paint", 0, 0, 0}, {"paint", 1, 0, 0}};
  EXPECT_EQ(calls, expected);
  // with nothing to go back to, the frame ends after stage 0
  refuseBelow = 100;
  calls.clear();
  render();
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(CadCallbacks, UpdatesMergeIntoOneFrame) {
  ASSERT_NE(QCoreApplication::instance(), nullptr);
  QCoreApplication::processEvents();
  const std::uint64_t before = CadWndFrameCount(window);
  for (int i = 0; i < 10; ++i) {
    CadUpdate(drawing);
    CadAddImagePlace(drawing, i, i, i);
    CadExecute(drawing, window, 114);
  }
  EXPECT_EQ(CadWndFrameCount(window), before);  // nothing drawn inside the calls
  QCoreApplication::processEvents();
  EXPECT_EQ(CadWndFrameCount(window), before + 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(CadWndFrameCount(window), before + 1);  // no request, no frame
  EXPECT_FALSE(CadWndRenderPending(window));
}

// The ids of a layer's live, visible places within 32 pixels of the window, in the layer's order:
// what a frame must hand the draw-image callback.
std::vector<int> placesInView(CadHandle drawing, CadHandle layer) {
  double l, b, r, t;
  CadGetWinRect(drawing, &l, &b, &r, &t);
  const double m = 32 * CadGetViewScale(drawing);
  std::vector<int> ids;
  for (CadHandle e = CadLayerGetFirstEntity(layer); e; e = CadLayerGetNextEntity(layer, e)) {
    double x, y;
    CadPointGetCoord(e, &x, &y, nullptr);
    if (CadEntityGetVisible(e) && x >= l - m && x <= r + m && y >= b - m && y <= t + m)
      ids.push_back(CadImageGetId(e));
  }
  return ids;
}

TEST_F(CadCallbacks, GridVisitsTheSamePlacesInTheSameOrderAsAFullWalk) {
  const CadHandle layer = CadAddLayer(drawing, "tdw_ships", 1, 0, 1);
  CadSetCurLayer(drawing, layer);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coord(-10000, 10000);
  std::vector<CadHandle> places;
  for (int i = 0; i < 20000; ++i) places.push_back(CadAddImagePlace(drawing, i, coord(rng), coord(rng)));
  // live moves, hidden and erased places
  for (int i = 0; i < 2000; ++i) CadImagePutPoint(places[static_cast<std::size_t>(i * 7)], coord(rng), coord(rng));
  for (int i = 0; i < 500; ++i) CadEntityPutVisible(places[static_cast<std::size_t>(i * 13)], false);
  for (int i = 0; i < 500; ++i) CadEntityErase(places[static_cast<std::size_t>(i * 17 + 3)]);
  // places added after the grid was built, some far outside it
  ASSERT_TRUE(CadViewRect(drawing, window, 0, 0, 400, 200));
  render();
  for (int i = 0; i < 300; ++i) places.push_back(CadAddImagePlace(drawing, 30000 + i, coord(rng) * 3, coord(rng)));
  CadImagePutPoint(places[5], 100, 100);

  struct View {
    double l, b, r, t;
  };
  for (View v : {View{0, 0, 400, 200}, View{-9000, 5000, -8000, 5500}, View{9000, -9800, 12000, -8300},
                 View{-20000, -20000, 20000, 20000}}) {
    ASSERT_TRUE(CadViewRect(drawing, window, v.l, v.b, v.r, v.t));
    calls.clear();
    render();
    std::vector<int> seen;
    for (const Call& c : calls)
      if (c.what == "image") seen.push_back(c.id);
    // the same walk done by hand: every live, visible place within 32 pixels of the window
    const std::vector<int> expected = placesInView(drawing, layer);
    EXPECT_EQ(seen, expected) << v.l;
    EXPECT_FALSE(expected.empty());
  }
}

TEST_F(CadCallbacks, CallbacksMayChangeTheDrawingWhileItRenders) {
  CadSetCurLayer(drawing, CadAddLayer(drawing, "tdw_ships", 1, 0, 1));
  std::vector<CadHandle> places;
  for (int i = 0; i < 600; ++i) places.push_back(CadAddImagePlace(drawing, i, i % 200, i % 100));
  int visited = 0;
  CadOnEventDrawImage(drawing, [&](CadHandle d, CadDC&, CadHandle entity, int id, int, int) {
    ++visited;
    CadEntityErase(entity);                      // itself
    CadEntityErase(places[static_cast<std::size_t>((id + 1) % 600)]);  // the next one
    CadAddImagePlace(d, 1000 + id, 5, 5);        // a new one
    CadAddLayer(d, "more" + std::to_string(id), 1, 0, 1);
    EXPECT_FALSE(CadPurge(d, 0));                // refused while drawing
    EXPECT_FALSE(CadDelete(d));
    throw std::runtime_error("a failing callback does not stop the frame");
  });
  tdw::resetSwallowedFailures();
  render();
  EXPECT_EQ(visited, 300);
  EXPECT_EQ(tdw::swallowedFailures(), 300u);  // each failure counted where the kit let it go
  tdw::resetSwallowedFailures();
  render();  // the next frame sees the new places
  EXPECT_GT(visited, 300);
}

// The ids the last frame handed the draw-image callback, in order.
std::vector<int> imageIds(const std::vector<Call>& calls) {
  std::vector<int> ids;
  for (const Call& c : calls)
    if (c.what == "image") ids.push_back(c.id);
  return ids;
}

TEST_F(CadCallbacks, FlaggedPlacesAreSkippedBeforeTheirCallbackExceptTheOneKept) {
  const CadHandle layer = CadAddLayer(drawing, "tdw_ships", 1, 0, 1);
  CadSetCurLayer(drawing, layer);
  // Enough places for the grid; the first six lie in the window, the rest far off to the east.
  std::vector<CadHandle> places;
  for (int i = 0; i < 6; ++i) places.push_back(CadAddImagePlace(drawing, i, 20 + 30 * i, 50));
  for (int i = 6; i < 2000; ++i) places.push_back(CadAddImagePlace(drawing, i, 5000 + i, 5000));
  EXPECT_TRUE(CadImagePutFlags(places[1], 1));
  EXPECT_TRUE(CadImagePutFlags(places[2], 3));
  EXPECT_TRUE(CadImagePutFlags(places[4], 2));
  EXPECT_EQ(CadImageGetFlags(places[2]), 3);
  EXPECT_EQ(CadImageGetFlags(places[0]), 0);
  EXPECT_FALSE(CadImagePutFlags(places[3], 256));
  EXPECT_FALSE(CadImagePutFlags(places[3], -1));
  EXPECT_EQ(CadImageGetFlags(places[3]), 0);

  struct Case {
    const char* what;
    int mask;
    int keep;  // index into places, -1: none
    std::vector<int> drawn;
  };
  const Case cases[] = {
      {"no mask", 0, -1, {0, 1, 2, 3, 4, 5}},
      {"bit 1", 1, -1, {0, 3, 4, 5}},
      {"bit 2", 2, -1, {0, 1, 3, 5}},
      {"either bit", 3, -1, {0, 3, 5}},
      {"bit 1, place 2 kept", 1, 2, {0, 2, 3, 4, 5}},
      {"keeping an unflagged place changes nothing", 1, 0, {0, 3, 4, 5}},
      {"a mask no place has", 8, -1, {0, 1, 2, 3, 4, 5}},
  };
  // A view of every place (walked in full), and one so small that the grid picks the places.
  struct View {
    double cx, cy, halfWidth;
    bool all;
  };
  for (const View v : {View{3500, 2500, 8000, true}, View{80, 50, 10, false}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (v.all ? " (walk)" : " (grid)"));
      CadSetImageSkip(drawing, c.mask, c.keep >= 0 ? places[static_cast<std::size_t>(c.keep)] : 0);
      std::vector<int> expected;
      for (int id : c.drawn)
        if (v.all || id == 2) expected.push_back(id);  // the small view sees the place at x = 80 only
      if (v.all)
        for (int id = 6; id < 2000; ++id) expected.push_back(id);
      ASSERT_TRUE(CadViewRect(drawing, window, v.cx - v.halfWidth, v.cy - v.halfWidth / 2, v.cx + v.halfWidth,
                              v.cy + v.halfWidth / 2));
      calls.clear();
      render();
      EXPECT_EQ(imageIds(calls), expected);
    }
  }

  // The flags belong to the place: erased, it takes them along; a place added in its stead starts
  // without any; stale handles do nothing.
  CadSetImageSkip(drawing, 1);
  ASSERT_TRUE(CadViewRect(drawing, window, 0, 0, kWidth, kHeight));
  for (std::size_t i = 6; i < places.size(); ++i) CadEntityErase(places[i]);
  CadEntityErase(places[1]);
  EXPECT_FALSE(CadImagePutFlags(places[1], 1));
  EXPECT_EQ(CadImageGetFlags(places[1]), 0);
  CadAddImagePlace(drawing, 1, 50, 50);
  CadImagePutFlags(places[2], 0);
  calls.clear();
  render();
  EXPECT_EQ(imageIds(calls), (std::vector<int>{0, 2, 3, 4, 5, 1}));
  // only image places carry flags
  addRect(0, 0, 10, 10);
  EXPECT_FALSE(CadImagePutFlags(CadAddPolygon(drawing, 41, 1), 1));
}

// A pass over many places finds what it draws ahead, in pieces of the place list that the helper
// threads take side by side. What a callback changes must still reach every later place, whichever
// piece it lies in, as if each place were read just before its call.
TEST_F(CadCallbacks, ChangesByACallbackReachTheLaterPlacesOfABigPass) {
  const CadHandle layer = CadAddLayer(drawing, "tdw_ships", 1, 0, 1);
  CadSetCurLayer(drawing, layer);
  constexpr int kPlaces = 40000;  // a few pieces
  std::vector<CadHandle> places;
  CadHandle far = 0;
  const auto build = [&] {
    CadLayerEraseEntities(layer);
    places.clear();
    for (int i = 0; i < kPlaces; ++i)
      places.push_back(CadAddImagePlace(drawing, i, i % 200 + 0.5, (i / 200) % 100 + 0.5));
    far = CadAddImagePlace(drawing, kPlaces, 5000, 5000);  // out of sight
  };
  struct Case {
    int trigger;   // the place whose callback makes the changes
    bool prefetch;  // places handed over in runs
    bool threads;
  };
  std::vector<Case> cases;
  // at the start, across the end of the first piece, the last place of a piece, the last place
  for (int trigger : {5, 16380, 32767, kPlaces - 1})
    for (bool prefetch : {false, true})
      for (bool threads : {true, false}) cases.push_back(Case{trigger, prefetch, threads});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.trigger) + (c.prefetch ? " in runs" : " one by one") +
                 (c.threads ? ", helpers" : ", no helpers"));
    tdw::cad::detail::setSpriteThreadsForTesting(c.threads);
    build();
    const auto later = [&](int k) -> CadHandle {
      return c.trigger + k < kPlaces ? places[static_cast<std::size_t>(c.trigger + k)] : 0;
    };
    CadSetImageSkip(drawing, 1);
    // beyond the run of 32 that the trigger's call is in: a run is looked at before its calls
    if (later(40)) CadEntityPutVisible(later(40), false);
    std::vector<Call> seen;
    CadOnEventDrawImage(drawing, [&](CadHandle, CadDC&, CadHandle, int id, int x, int y) {
      seen.push_back(Call{"image", id, x, y});
      if (id != c.trigger) return;
      if (later(1)) CadEntityErase(later(1));
      if (later(2)) CadImagePutPoint(later(2), 9000, 9000);  // out of sight
      if (later(40)) CadEntityPutVisible(later(40), true);
      if (later(4)) CadImagePutFlags(later(4), 1);  // skipped by the mask
      if (later(5)) CadEntityPutVisible(later(5), false);
      CadImagePutPoint(far, 10.5, 10.5);  // into sight: pixel (10, 89)
    });
    int hints = 0;
    CadOnEventPrefetchImages(drawing,
                             c.prefetch ? CadPrefetchImagesFn([&](CadHandle, const int*, int) { ++hints; }) : nullptr);
    render();
    std::vector<Call> expected;
    for (int i = 0; i < kPlaces; ++i) {
      const int k = i - c.trigger;
      if (k == 1 || k == 2 || k == 4 || k == 5) continue;
      expected.push_back(Call{"image", i, i % 200, 99 - (i / 200) % 100});
    }
    expected.push_back(Call{"image", kPlaces, 10, 89});
    ASSERT_EQ(seen.size(), expected.size());
    const auto [got, wanted] = std::mismatch(seen.begin(), seen.end(), expected.begin());
    EXPECT_TRUE(got == seen.end()) << "call " << got - seen.begin() << ": " << *got << ", not " << *wanted;
    EXPECT_EQ(hints > 0, c.prefetch);
    CadSetImageSkip(drawing, 0);
  }
  tdw::cad::detail::setSpriteThreadsForTesting(true);
}

TEST_F(CadCallbacks, PlacesKeepTheirOrderThroughMassErasesPurgesAndFileLoads) {
  CadHandle layer = CadAddLayer(drawing, "tdw_ships", 1, 0, 1);
  CadSetCurLayer(drawing, layer);
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> coord(-2000, 2000);
  std::vector<CadHandle> places;
  for (int i = 0; i < 6000; ++i) places.push_back(CadAddImagePlace(drawing, i, coord(rng), coord(rng)));
  // every frame, zoomed in (the grid) and out (the walk), visits what the layer walk says
  const auto check = [&](const char* when) {
    for (const double side : {4000.0, 300.0}) {
      SCOPED_TRACE(std::string(when) + " " + std::to_string(side));
      ASSERT_TRUE(CadViewRect(drawing, window, -side, -side / 2, side, side / 2));
      calls.clear();
      render();
      const std::vector<int> expected = placesInView(drawing, layer);
      EXPECT_EQ(imageIds(calls), expected);
      EXPECT_FALSE(expected.empty());
    }
  };
  check("at first");
  // Erasing most of them closes the holes of the place list; moves and visibility must survive it.
  for (std::size_t i = 0; i < places.size(); ++i)
    if (i % 5 != 0) CadEntityErase(places[i]);
  for (std::size_t i = 0; i < places.size(); i += 10) CadImagePutPoint(places[i], coord(rng) / 8, coord(rng) / 8);
  for (std::size_t i = 5; i < places.size(); i += 20) CadEntityPutVisible(places[i], false);
  check("after the erases");
  CadPurge(drawing, 3);
  for (int i = 0; i < 3000; ++i) CadAddImagePlace(drawing, 10000 + i, coord(rng), coord(rng));
  check("after the purge");
  const std::string file = CadFileSaveMem(drawing, 0.001);
  ASSERT_FALSE(file.empty());
  ASSERT_NE(CadFileOpenMem(drawing, 0, file), 0);
  layer = CadGetLayerByName(drawing, "tdw_ships");
  check("after a load");
}

// Keyed places are drawn by key, equal keys in the order they got it, whatever the order of adding:
// newcomers below places already drawn, places given a new key, erased and moved ones, with and
// without CadLayerSortPlaces, through the full walk and through the grid.
TEST_F(CadCallbacks, KeyedPlacesAreDrawnInKeyOrder) {
  const CadHandle layer = CadAddLayer(drawing, "tdw_ships", 1, 0, 1);
  CadSetCurLayer(drawing, layer);
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> coord(-2000, 2000);
  // What the kit is told, kept aside: every live place with its key and the moment it got it.
  struct Model {
    CadHandle handle;
    int id;
    std::uint32_t key;
    int stamp;
  };
  std::vector<Model> model;
  int clock = 0;
  const auto add = [&](int id, std::uint32_t key) {
    const CadHandle h = CadAddImagePlace(drawing, id, coord(rng), coord(rng));
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(CadImagePutOrder(h, key));
    model.push_back(Model{h, id, key, ++clock});
  };
  const auto rekey = [&](std::size_t i, std::uint32_t key) {
    ASSERT_TRUE(CadImagePutOrder(model[i].handle, key));
    if (model[i].key != key) model[i].stamp = ++clock;
    model[i].key = key;
  };
  const auto check = [&](const std::string& when) {
    std::vector<Model> sorted = model;
    std::sort(sorted.begin(), sorted.end(),
              [](const Model& a, const Model& b) { return a.key != b.key ? a.key < b.key : a.stamp < b.stamp; });
    for (const double side : {4000.0, 300.0}) {  // the walk and the grid
      SCOPED_TRACE(when + " " + std::to_string(side));
      ASSERT_TRUE(CadViewRect(drawing, window, -side, -side / 2, side, side / 2));
      double l, b, r, t;
      CadGetWinRect(drawing, &l, &b, &r, &t);
      const double m = 32 * CadGetViewScale(drawing);
      std::vector<int> expected;
      for (const Model& p : sorted) {
        double x, y;
        ASSERT_TRUE(CadPointGetCoord(p.handle, &x, &y, nullptr));
        if (CadEntityGetVisible(p.handle) && x >= l - m && x <= r + m && y >= b - m && y <= t + m)
          expected.push_back(p.id);
      }
      calls.clear();
      render();
      EXPECT_EQ(imageIds(calls), expected);
      EXPECT_FALSE(expected.empty());
    }
  };
  // Added in key order with gaps between the keys, some sharing one.
  for (int i = 0; i < 3000; ++i) add(i, static_cast<std::uint32_t>(1000 + 10 * (i / 2)));
  check("in order");
  EXPECT_EQ(CadImageGetOrder(model[7].handle), 1030u);

  struct Step {
    const char* what;
    std::function<void()> change;
    bool sortNow;
  };
  const Step steps[] = {
      {"newcomers below and among the others",
       [&] {
         for (int i = 0; i < 40; ++i) add(5000 + i, static_cast<std::uint32_t>(5 + 400 * i));
       },
       false},
      {"newcomers sorted at once", [&] { for (int i = 0; i < 40; ++i) add(6000 + i, static_cast<std::uint32_t>(7 + 390 * i)); }, true},
      {"one to the top, one to the bottom, one to a key others have",
       [&] {
         rekey(10, 0xFFFFFFFFu);
         rekey(2500, 0);
         rekey(20, 1030);
       },
       true},
      {"back from the top, erased ones, moved and hidden ones",
       [&] {
         rekey(10, 1050);
         for (std::size_t i = 100; i < model.size(); i += 37) {
           ASSERT_TRUE(CadEntityErase(model[i].handle));
           model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
         }
         for (std::size_t i = 3; i < model.size(); i += 11) CadImagePutPoint(model[i].handle, coord(rng) / 8, coord(rng) / 8);
         for (std::size_t i = 5; i < model.size(); i += 29) CadEntityPutVisible(model[i].handle, false);
         add(7000, 1001);
       },
       false},
      {"a key given back unchanged keeps the place where it is", [&] { rekey(30, model[30].key); }, true},
      {"most erased, the holes closed",
       [&] {
         for (std::size_t i = model.size(); i-- > 0;)
           if (i % 4 != 0) {
             CadEntityErase(model[i].handle);
             model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
           }
         add(7001, 3);
       },
       true},
      {"after a purge", [&] { CadPurge(drawing, 3); add(7002, 2000); }, false},
      // A fleet placed in key order behind a place at the top (the selected vessel drawn last).
      {"one to the top, newcomers in key order behind it",
       [&] {
         rekey(40, 0xFFFFFFFFu);
         EXPECT_TRUE(CadLayerSortPlaces(layer));
         for (int i = 0; i < 60; ++i) add(8000 + i, static_cast<std::uint32_t>(100000 + 3 * (i / 2)));
       },
       true},
      {"newcomers in key order behind the top one, the last with the top's key",
       [&] {
         for (int i = 0; i < 20; ++i) add(8100 + i, static_cast<std::uint32_t>(200000 + i));
         add(8200, 0xFFFFFFFFu);
       },
       true},
      {"newcomers in key order behind the top one, some among the others", [&] {
         for (int i = 0; i < 20; ++i) add(8300 + i, static_cast<std::uint32_t>(1500 + 100 * i));
       },
       true},
  };
  for (const Step& step : steps) {
    step.change();
    if (step.sortNow) {
      EXPECT_TRUE(CadLayerSortPlaces(layer));
    }
    check(step.what);
  }
  // Only image places take a key; stale handles do nothing.
  addRect(0, 0, 10, 10);
  EXPECT_FALSE(CadImagePutOrder(CadAddPolygon(drawing, 41, 1), 1));
  const CadHandle gone = model[0].handle;
  CadEntityErase(gone);
  EXPECT_FALSE(CadImagePutOrder(gone, 1));
  EXPECT_EQ(CadImageGetOrder(gone), 0u);
}

}  // namespace

namespace {

// Layers of many shapes are drawn once into a cache and reused; every frame must still show what
// a frame drawn from scratch shows.
class CadCache : public CadRender {
 protected:
  tdw::cad::detail::Window& win() { return *tdw::cad::detail::windowOf(window); }
  QImage fresh() {
    win().caches.clear();
    return render();
  }
  static int worstDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) {
        const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
        worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q))});
      }
    return worst;
  }
};

TEST_F(CadCache, CachedLayersFollowEveryChange) {
  CadSetColor(41, 0x010000FF);  // antialiased red
  CadSetColor(42, 0x01FF0000);
  const CadHandle coast = CadAddLayer(drawing, "coast", 1, 0, 1);
  const CadHandle borders = CadAddLayer(drawing, "country_borders", 1, 0, 1);
  const CadHandle ships = CadAddLayer(drawing, "tdw_ships", 1, 0, 1);
  CadSetCurLayer(drawing, coast);
  std::vector<CadHandle> polys;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> X(-100, 300), Y(-50, 150), R(2, 9);
  for (int i = 0; i < 150; ++i) {
    const double cx = X(rng), cy = Y(rng), r = R(rng);
    CadClearVertices(drawing);
    for (int k = 0; k < 7; ++k) CadAddVertex(drawing, cx + r * std::cos(k * 0.9), cy + r * std::sin(k * 0.9));
    polys.push_back(CadAddPolygon(drawing, 41, 1));
    CadEntityPutBordColor(polys.back(), 42);
  }
  CadSetCurLayer(drawing, borders);
  CadClearVertices(drawing);
  CadAddVertex(drawing, 0, 0);
  CadAddVertex(drawing, 200, 100);
  const CadHandle border = CadAddPolyline(drawing, 0, 0);
  CadSetCurLayer(drawing, ships);
  CadAddImagePlace(drawing, 1, 50, 50);
  ASSERT_TRUE(CadViewRect(drawing, window, 0, 0, 200, 100));

  struct Step {
    const char* what;
    std::function<void()> change;
    const char* path;  // "hit", "shift" or "render": how the cache must take it
  };
  const std::vector<Step> steps = {
      {"first frame", [] {}, "render"},
      {"nothing changed", [] {}, "hit"},
      {"pan right", [&] { CadExecute(drawing, window, 114); }, "shift"},
      {"pan up", [&] { CadExecute(drawing, window, 115); }, "shift"},
      {"grab pan",
       [&] {
         CadWndFeedMouseMove(window, 0, 0, 50, 50);
         CadExecute(drawing, window, 111);
         CadWndFeedMouseMove(window, CAD_BUTTON_LEFT, 0, 37, 61);
         CadExecute(drawing, window, 911);
       },
       "shift"},
      {"vessel moved", [&] { CadImagePutPoint(CadLayerGetFirstEntity(ships), 60, 60); }, "hit"},
      {"polygon recoloured", [&] { CadEntityPutColor(polys[3], 42); }, "render"},
      {"palette changed", [&] { CadSetColor(41, 0x0100FF00); }, "render"},
      {"palette set to the same", [&] { CadSetColor(41, 0x0100FF00); }, "hit"},
      {"vertex moved", [&] { CadPlinePutVer(border, 1, 100, 0); }, "render"},
      {"polygon hidden", [&] { CadEntityPutVisible(polys[5], false); }, "render"},
      {"polygon erased", [&] { CadEntityErase(polys[6]); }, "render"},
      {"layer hidden", [&] { CadLayerPutVisible(borders, false); }, "render"},
      {"polygon added",
       [&] {
         CadSetCurLayer(drawing, coast);
         addRect(90, 40, 110, 60);
         CadAddPolygon(drawing, 41, 1);
       },
       "render"},
      {"line width", [&] { CadPutLwDefault(drawing, 3); }, "render"},
      {"zoom", [&] { CadExecute(drawing, window, 103); }, "render"},
      {"half-pixel pan", [&] { CadViewRect(drawing, window, 10.25, 0, 110.25, 50); }, "render"},
      {"resize", [&] { CadWndResize(window, 0, 0, 150, 90); }, "render"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    const std::uint64_t hits = win().cacheHits, shifts = win().cacheShifts, renders = win().cacheRenders;
    const QImage cached = render();
    EXPECT_EQ(win().cacheHits - hits, std::string(s.path) == "hit" ? 1u : 0u);
    EXPECT_EQ(win().cacheShifts - shifts, std::string(s.path) == "shift" ? 1u : 0u);
    EXPECT_EQ(win().cacheRenders - renders, std::string(s.path) == "render" ? 1u : 0u);
    const QImage reference = fresh();
    // moved pixels may differ from a fresh drawing by a few levels of antialiasing, no more
    EXPECT_LE(worstDifference(cached, reference), std::string(s.path) == "shift" ? 4 : 1);
  }
}

}  // namespace

namespace {

// Under a layer of many places the cached coast goes onto the frame in bands beside the look for
// the places: every row of it, with the helper threads or without, as when no places are drawn.
TEST_F(CadCache, CachedLayersUnderABigPassLookAsWithoutIt) {
  CadSetColor(41, 0x010000FF);  // antialiased red
  CadSetCurLayer(drawing, CadAddLayer(drawing, "coast", 1, 0, 1));
  for (int row = 0; row < 10; ++row)
    for (int col = 0; col < 10; ++col) {  // down to the window's last row
      addRect(col * 20 + 1.3, row * 10 - 0.6, col * 20 + 17.7, row * 10 + 8.4);
      CadAddPolygon(drawing, 41, 1);
    }
  const CadHandle ships = CadAddLayer(drawing, "tdw_ships", 1, 0, 1);
  CadSetCurLayer(drawing, ships);
  for (int i = 0; i < 40000; ++i) CadAddImagePlace(drawing, i, i % 200, (i / 200) % 100);
  CadOnEventDrawImage(drawing, [](CadHandle, CadDC&, CadHandle, int, int, int) {});
  CadLayerPutVisible(ships, false);
  const QImage without = fresh();
  CadLayerPutVisible(ships, true);
  for (bool threads : {true, false}) {
    SCOPED_TRACE(threads ? "helpers" : "no helpers");
    tdw::cad::detail::setSpriteThreadsForTesting(threads);
    EXPECT_EQ(fresh(), without);
    EXPECT_EQ(render(), without);  // from the kept cache
  }
  tdw::cad::detail::setSpriteThreadsForTesting(true);
  EXPECT_EQ(rgbAt(without, 10, 95), 0xFF0000u);  // the coast reaches the last rows
}

TEST_F(CadRender, SymbolsLieUnderLaterLayersAndUnderStageOne) {
  tdw::cad::Sprite dot(9, 9);
  {
    cairo_t* cr = cairo_create(dot.surface());
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    dot.updated();
  }
  const CadHandle ships = CadAddLayer(drawing, "tdw_ships", 1, 0, 1);
  const CadHandle track = CadAddLayer(drawing, "tdw_track", 1, 0, 1);
  CadSetCurLayer(drawing, ships);
  CadAddImagePlace(drawing, 1, 50, 50);   // under the polygon of the later layer
  CadAddImagePlace(drawing, 2, 150, 50);  // under stage 1's mark
  CadSetCurLayer(drawing, track);
  addRect(40, 40, 60, 60);
  CadAddPolygon(drawing, 41, 1);
  CadOnEventDrawImage(drawing, [&](CadHandle, CadDC& dc, CadHandle, int, int x, int y) {
    tdw::cad::blendSprite(dc, dot, x - 4, y - 4);
  });
  CadOnEventPaint(drawing, [](CadHandle, CadDC& dc, int stage, int, int, double, double, double, double, double) {
    if (stage != 1) return;
    cairo_set_source_rgb(dc.cr, 0, 0, 1);
    cairo_rectangle(dc.cr, 148, 48, 4, 4);
    cairo_fill(dc.cr);
  });
  const QImage image = render();
  EXPECT_EQ(rgbAt(image, 50, 50), 0xFF0000u);   // the polygon covers the first symbol
  EXPECT_EQ(rgbAt(image, 150, 50), 0x0000FFu);  // stage 1 covers the second
  EXPECT_EQ(rgbAt(image, 146, 50), 0x000000u);  // the symbol around it
}

}  // namespace

namespace {

// A drawing whose callback promises to draw through the sprite queue alone (and to flush it before
// drawing otherwise) has the symbols of a big pass blended on the helpers while later callbacks run:
// the frame is the one the queue gives when it is applied at the end of the pass.
TEST_F(CadRender, SymbolsBlendedBesideTheCallbacksGiveTheSameFrame) {
  tdw::cad::Sprite dots[3];
  for (int k = 0; k < 3; ++k) {
    dots[k].create(5 + 2 * k, 5 + k);
    cairo_t* cr = cairo_create(dots[k].surface());
    cairo_set_source_rgba(cr, 0.3 * k, 0.2, 0.9 - 0.3 * k, 0.6 + 0.2 * k);
    cairo_arc(cr, 2.5 + k, 2.5 + k / 2.0, 2.4 + k / 2.0, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_destroy(cr);
    dots[k].updated();
  }
  CadSetCurLayer(drawing, CadAddLayer(drawing, "coast", 1, 0, 1));
  addRect(30, 20, 120, 70);
  CadAddPolygon(drawing, 41, 1);
  CadSetCurLayer(drawing, CadAddLayer(drawing, "tdw_ships", 1, 0, 1));
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> X(-10, kWidth + 10), Y(-10, kHeight + 10);
  for (int i = 0; i < 60000; ++i) CadAddImagePlace(drawing, i, X(rng), Y(rng));  // a few parts' worth
  CadOnEventDrawImage(drawing, [&](CadHandle, CadDC& dc, CadHandle, int id, int x, int y) {
    tdw::cad::blendSprite(dc, dots[id % 3], x - 3, y - 3, id % 7 == 0 ? 128 : 255);
    if (id % 4999 == 0) {  // a mark over the symbols drawn so far, under those to come
      tdw::cad::flushSprites(dc);
      cairo_set_source_rgb(dc.cr, 0, 0.5, 0);
      cairo_rectangle(dc.cr, x, y, 12, 5);
      cairo_fill(dc.cr);
    }
    if (id == 45000) {  // a queued symbol changes its look: what was queued keeps the old one
      cairo_t* cr = cairo_create(dots[1].surface());
      cairo_set_source_rgb(cr, 1, 0.5, 0);
      cairo_paint(cr);
      cairo_destroy(cr);
      dots[1].updated();
    }
  });
  const auto frame = [&](bool queued, bool threads) {
    tdw::cad::detail::setSpriteThreadsForTesting(threads);
    CadSetDrawImageQueued(drawing, queued);
    dots[1].create(7, 6);  // the first look again
    cairo_t* cr = cairo_create(dots[1].surface());
    cairo_set_source_rgba(cr, 0.3, 0.2, 0.6, 0.8);
    cairo_arc(cr, 3.5, 3, 2.9, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_destroy(cr);
    dots[1].updated();
    return render().copy();
  };
  const QImage applied = frame(false, true);
  EXPECT_EQ(frame(true, true), applied);
  EXPECT_EQ(frame(true, false), applied);
  EXPECT_EQ(frame(false, false), applied);
  tdw::cad::detail::setSpriteThreadsForTesting(true);
}

}  // namespace

namespace {

// The sea of a frame too big to be painted on the UI thread alone is filled in bands by the helpers:
// every pixel is the one cairo paints.
TEST(CadBigFrame, TheSeaIsCairosOwnPixelOnEveryRow) {
  CadResetSettings();
  CadSetColor(131, 0x00336699);
  const CadHandle drawing = CadCreate();
  ASSERT_NE(drawing, 0u);
  constexpr int kW = 301, kH = 333;  // more than a few bands, the last one short
  const CadHandle window = CadWndCreate(drawing, nullptr, 4, 0, 0, kW, kH);
  ASSERT_TRUE(CadViewRect(drawing, window, 0, 0, kW, kH));
  ASSERT_TRUE(CadWndRender(window));
  const QImage image = CadWndGetImage(window);
  cairo_surface_t* one = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(one);
  cairo_set_source_rgb(cr, 0x99 / 255.0, 0x66 / 255.0, 0x33 / 255.0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(one);
  const std::uint32_t sea = *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(one));
  cairo_surface_destroy(one);
  int wrong = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) wrong += image.pixel(x, y) != sea;
  EXPECT_EQ(wrong, 0);
  CadDelete(drawing);
  CadResetSettings();
}

}  // namespace

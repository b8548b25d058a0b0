// Drawing kit: the view rectangle, conversions, commands and mouse input of a window.
#include "cad_fixture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

class CadView : public CadFixture {
 protected:
  struct Rect {
    double l, b, r, t;
  };
  Rect view() const {
    Rect v{};
    EXPECT_TRUE(CadGetWinRect(drawing, &v.l, &v.b, &v.r, &v.t));
    return v;
  }
};

TEST_F(CadView, ViewRectFitsWithSquarePixels) {
  struct Case {
    double l, b, r, t;
    double scale;  // the wider ratio wins
  };
  const Case cases[] = {
      {0, 0, 200, 100, 1.0},           // exact fit
      {0, 0, 400, 100, 2.0},           // wide: x decides
      {-1000, -1000, 1000, 1000, 20},  // tall: y decides
      {1e6, 2e6, 1e6 + 2, 2e6 + 1, 0.01},
      {-20037508, -20037508, 20037508, 20037508, 400750.16},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(CadViewRect(drawing, window, c.l, c.b, c.r, c.t));
    const Rect v = view();
    const double s = CadGetViewScale(drawing);
    EXPECT_DOUBLE_EQ(s, c.scale) << c.l;
    EXPECT_DOUBLE_EQ((v.r - v.l) / kWidth, s);
    EXPECT_DOUBLE_EQ((v.t - v.b) / kHeight, s);
    // centred on the asked rectangle, which lies inside the view
    EXPECT_NEAR((v.l + v.r) / 2, (c.l + c.r) / 2, 1e-9 * std::abs(c.r) + 1e-9);
    EXPECT_NEAR((v.b + v.t) / 2, (c.b + c.t) / 2, 1e-9 * std::abs(c.t) + 1e-9);
    EXPECT_LE(v.l, c.l + 1e-6);
    EXPECT_GE(v.t, c.t - 1e-6);
    EXPECT_EQ(CadGetWinLeft(drawing), v.l);
    EXPECT_EQ(CadGetWinRight(drawing), v.r);
  }
  EXPECT_FALSE(CadViewRect(drawing, window, 5, 0, 5, 10));  // empty
  EXPECT_FALSE(CadViewRect(drawing, window, 0, 10, 10, 0));
  EXPECT_FALSE(CadViewRect(drawing, window, 0, 0, std::nan(""), 10));
}

TEST_F(CadView, ModelAndWindowCoordinatesRoundTrip) {
  ASSERT_TRUE(CadViewRect(drawing, window, 1000, 500, 1400, 700));  // 2 units a pixel
  struct Case {
    double x, y, wx, wy;
  };
  const Case cases[] = {
      {1000, 700, 0, 0},      // top left corner
      {1400, 500, 200, 100},  // bottom right
      {1200, 600, 100, 50},   // centre
      {1001, 699, 0.5, 0.5},
      {900, 800, -50, -50},  // outside the window
  };
  for (const Case& c : cases) {
    double wx, wy, x, y;
    ASSERT_TRUE(CadCoordModelToWin(drawing, c.x, c.y, &wx, &wy));
    EXPECT_DOUBLE_EQ(wx, c.wx);
    EXPECT_DOUBLE_EQ(wy, c.wy);
    ASSERT_TRUE(CadCoordDispToWin(drawing, c.x, c.y, &wx, &wy));
    EXPECT_DOUBLE_EQ(wx, c.wx);
    ASSERT_TRUE(CadCoordWinToModel(drawing, c.wx, c.wy, &x, &y));
    EXPECT_DOUBLE_EQ(x, c.x);
    EXPECT_DOUBLE_EQ(y, c.y);
  }
}

TEST_F(CadView, PaintReportsTheView) {
  std::vector<std::vector<double>> calls;
  CadOnEventPaint(drawing, [&](CadHandle d, CadDC& dc, int stage, int w, int h, double l, double b, double r,
                               double t, double s) {
    EXPECT_EQ(d, drawing);
    EXPECT_NE(dc.cr, nullptr);
    calls.push_back({double(stage), double(w), double(h), l, b, r, t, s});
  });
  ASSERT_TRUE(CadViewRect(drawing, window, -100, -50, 300, 150));
  render();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (std::vector<double>{0, 200, 100, -100, -50, 300, 150, 2}));
  EXPECT_EQ(calls[1], (std::vector<double>{1, 200, 100, -100, -50, 300, 150, 2}));
}

TEST_F(CadView, ZoomStepsKeepPowersOfTwoExactly) {
  CadSetViewCoefs(2.0, 0.1, 0.1);
  ASSERT_TRUE(CadViewRect(drawing, window, 0, 0, 200 * 1024, 100 * 1024));  // scale 2^10
  const Rect start = view();
  const double cx = (start.l + start.r) / 2, cy = (start.b + start.t) / 2;
  double expected = 1024;
  const int steps[] = {103, 103, 103, 104, 103, 104, 104, 104, 104, 103};
  for (int cmd : steps) {
    ASSERT_EQ(CadExecute(drawing, window, cmd), 1);
    expected = cmd == 103 ? expected / 2 : expected * 2;
    EXPECT_EQ(CadGetViewScale(drawing), expected);
    EXPECT_EQ(std::log2(CadGetViewScale(drawing)), std::round(std::log2(CadGetViewScale(drawing))));
    const Rect v = view();
    EXPECT_DOUBLE_EQ((v.l + v.r) / 2, cx);  // about the centre
    EXPECT_DOUBLE_EQ((v.b + v.t) / 2, cy);
  }
  // pans move the view and keep the scale
  const double s = CadGetViewScale(drawing);
  struct Pan {
    int cmd;
    double dx, dy;  // of the view, in widths and heights
  };
  for (Pan p : {Pan{113, -0.1, 0}, Pan{114, 0.1, 0}, Pan{115, 0, 0.1}, Pan{116, 0, -0.1}}) {
    const Rect before = view();
    ASSERT_EQ(CadExecute(drawing, window, p.cmd), 1);
    const Rect after = view();
    EXPECT_EQ(CadGetViewScale(drawing), s);
    EXPECT_DOUBLE_EQ(after.l - before.l, p.dx * kWidth * s) << p.cmd;
    EXPECT_DOUBLE_EQ(after.t - before.t, p.dy * kHeight * s) << p.cmd;
  }
  EXPECT_EQ(CadExecute(drawing, window, 999), 0);
}

TEST_F(CadView, PowerOfTwoScalesOnTileCharts) {
  ASSERT_TRUE(CadViewRect(drawing, window, 0, 0, 300, 150));  // scale 1.5
  ASSERT_TRUE(CadSetPowerOfTwoScales(window, true));
  EXPECT_EQ(CadGetViewScale(drawing), 2.0);
  double l, b, r, t;
  CadGetWinRect(drawing, &l, &b, &r, &t);
  EXPECT_DOUBLE_EQ((l + r) / 2, 150);  // about the old centre
  struct Case {
    double width;  // of the asked rectangle, 200 pixels wide window
    double scale;
  };
  // a view a fraction of a pixel narrower than 2^k pixels of zoom 18 still gets scale 2^k
  for (Case c : {Case{200 * 64 - 0.7 * 64, 64}, Case{200 * 1024.0, 1024}, Case{200 * 5.0, 4}, Case{200 * 6.0, 8},
                 Case{200 * 0.3, 0.25}}) {
    ASSERT_TRUE(CadViewRect(drawing, window, 1000, 1000, 1000 + c.width, 1000 + c.width / 2));
    EXPECT_EQ(CadGetViewScale(drawing), c.scale) << c.width;
    CadGetWinRect(drawing, &l, &b, &r, &t);
    EXPECT_DOUBLE_EQ((l + r) / 2, 1000 + c.width / 2);
  }
  CadSetViewCoefs(1.5, 0.1, 0.1);  // zoom steps land on powers of two too
  CadExecute(drawing, window, 103);
  EXPECT_EQ(CadGetViewScale(drawing), 0.125);
  CadWndFeedMouseWheel(window, 0, 10, 10, -120);
  EXPECT_EQ(CadGetViewScale(drawing), 0.25);
  ASSERT_TRUE(CadSetPowerOfTwoScales(window, false));
  CadExecute(drawing, window, 104);
  EXPECT_DOUBLE_EQ(CadGetViewScale(drawing), 0.375);
}

TEST_F(CadView, ZoomCoefficientFollowsTheSetting) {
  struct Case {
    double coef, factor;
  };
  for (Case c : {Case{1.5, 1.5}, Case{2.0, 2.0}, Case{1.0, 1.1}, Case{0.5, 1.1}}) {
    CadSetViewCoefs(c.coef, 0.1, 0.1);
    ASSERT_TRUE(CadViewRect(drawing, window, 0, 0, 200, 100));
    CadExecute(drawing, window, 104);
    EXPECT_DOUBLE_EQ(CadGetViewScale(drawing), c.factor) << c.coef;
  }
}

TEST_F(CadView, ZoomExtentsShowsTheWholeDrawing) {
  EXPECT_EQ(CadExecute(drawing, window, 102), 0);  // nothing to show
  CadAddImagePlace(drawing, 1, -500, -100);
  CadAddCircle(drawing, 1000, 400, 100);
  ASSERT_EQ(CadExecute(drawing, window, 102), 1);
  const Rect v = view();
  EXPECT_LE(v.l, -500);
  EXPECT_GE(v.r, 1100);
  EXPECT_LE(v.b, -100);
  EXPECT_GE(v.t, 500);
  EXPECT_DOUBLE_EQ(CadGetViewScale(drawing), 8.0);  // 1600 wide over 200 pixels
  EXPECT_DOUBLE_EQ(CadGetExtentLeft(drawing), -500);
  EXPECT_DOUBLE_EQ(CadGetExtentTop(drawing), 500);
}

TEST_F(CadView, ResizeKeepsCentreAndScale) {
  ASSERT_TRUE(CadViewRect(drawing, window, 0, 0, 400, 200));
  const Rect before = view();
  ASSERT_TRUE(CadWndResize(window, 0, 0, 300, 50));
  int w = 0, h = 0;
  ASSERT_TRUE(CadGetWindowSize(window, &w, &h));
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 50);
  ASSERT_TRUE(vuGetWindowSize(window, &w, &h));
  EXPECT_EQ(w, 300);
  const Rect after = view();
  EXPECT_EQ(CadGetViewScale(drawing), 2.0);
  EXPECT_DOUBLE_EQ((after.l + after.r) / 2, (before.l + before.r) / 2);
  EXPECT_DOUBLE_EQ((after.b + after.t) / 2, (before.b + before.t) / 2);
  EXPECT_DOUBLE_EQ(after.r - after.l, 600);
  const QImage image = render();
  EXPECT_EQ(image.width(), 300);
  EXPECT_EQ(image.height(), 50);
}

TEST_F(CadView, RectangleBeforeTheWindowHasASizeIsFittedLater) {
  const CadHandle d = CadCreate();
  const CadHandle w = CadWndCreate(d, nullptr, 4, 0, 0, 0, 0);
  ASSERT_NE(w, 0u);
  EXPECT_FALSE(CadWndRender(w));
  ASSERT_TRUE(CadViewRect(d, w, 0, 0, 1000, 1000));
  ASSERT_TRUE(CadWndResize(w, 0, 0, 100, 50));
  double l, b, r, t;
  CadGetWinRect(d, &l, &b, &r, &t);
  EXPECT_DOUBLE_EQ(CadGetViewScale(d), 20);
  EXPECT_DOUBLE_EQ((l + r) / 2, 500);
  EXPECT_DOUBLE_EQ((b + t) / 2, 500);
  EXPECT_EQ(CadWndCreate(d, nullptr, 4, 0, 0, 10, 10), 0u);  // one window a drawing
  CadDelete(d);
  EXPECT_EQ(CadGetWindowSize(w, nullptr, nullptr), false);
}

struct MouseCall {
  std::string what;
  int button, keys, wx, wy;
  double x, y;
  bool operator==(const MouseCall&) const = default;
};

std::ostream& operator<<(std::ostream& os, const MouseCall& c) {
  return os << c.what << " b" << c.button << " k" << c.keys << " (" << c.wx << "," << c.wy << ") (" << c.x << ","
            << c.y << ")";
}

class CadMouse : public CadView {
 protected:
  void SetUp() override {
    CadView::SetUp();
    auto record = [this](const char* what) {
      return [this, what](CadHandle d, int button, int keys, int wx, int wy, double x, double y, double z) {
        EXPECT_EQ(d, drawing);
        EXPECT_EQ(z, 0);
        calls.push_back(MouseCall{what, button, keys, wx, wy, x, y});
        CadSetReturnInt(1);
        if (panOnLeftDown && std::string(what) == "down" && button == CAD_BUTTON_LEFT)
          CadExecute(drawing, window, 111);
        if (std::string(what) == "up" && endPanOnUp) CadExecute(drawing, window, 911);
      };
    };
    CadOnEventMouseDown(drawing, record("down"));
    CadOnEventMouseUp(drawing, record("up"));
    CadOnEventMouseMove(drawing, record("move"));
    ASSERT_TRUE(CadViewRect(drawing, window, 0, 0, 400, 200));  // 2 units a pixel
  }
  std::vector<MouseCall> calls;
  bool panOnLeftDown = false;
  bool endPanOnUp = false;
};

TEST_F(CadMouse, CallbacksGetButtonKeysAndBothPositions) {
  CadWndFeedMouseMove(window, 0, 0, 10, 20);
  CadWndFeedMouseDown(window, CAD_BUTTON_RIGHT, CAD_KEY_CTRL, 10, 20);
  CadWndFeedMouseMove(window, CAD_BUTTON_RIGHT, CAD_KEY_CTRL, 11, 22);
  CadWndFeedMouseUp(window, CAD_BUTTON_RIGHT, 0, 12, 24);
  CadWndFeedMouseDown(window, CAD_BUTTON_LEFT, CAD_KEY_SHIFT, 0, 0);
  const std::vector<MouseCall> expected = {
      {"move", 0, 0, 10, 20, 20, 160},
      {"down", 2, 2, 10, 20, 20, 160},
      {"move", 2, 2, 11, 22, 22, 156},
      {"up", 2, 0, 12, 24, 24, 152},
      {"down", 1, 1, 0, 0, 0, 200},
  };
  EXPECT_EQ(calls, expected);
}

TEST_F(CadMouse, GrabPanFollowsTheMouseUntilReleased) {
  panOnLeftDown = true;
  CadWndFeedMouseDown(window, CAD_BUTTON_LEFT, 0, 50, 50);
  EXPECT_EQ(CadGetCommand(window), 111);
  double x0, y0;
  CadCoordWinToModel(drawing, 50, 50, &x0, &y0);
  CadWndFeedMouseMove(window, CAD_BUTTON_LEFT, 0, 60, 45);
  CadWndFeedMouseMove(window, CAD_BUTTON_LEFT, 0, 70, 40);
  // the grabbed point stays under the cursor; the scale does not change
  double x, y;
  CadCoordWinToModel(drawing, 70, 40, &x, &y);
  EXPECT_DOUBLE_EQ(x, x0);
  EXPECT_DOUBLE_EQ(y, y0);
  EXPECT_EQ(CadGetViewScale(drawing), 2.0);
  EXPECT_DOUBLE_EQ(CadGetWinLeft(drawing), -40);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].x, x0);  // the mouse callback sees the grabbed point
  CadWndFeedMouseUp(window, CAD_BUTTON_LEFT, 0, 70, 40);
  EXPECT_EQ(CadGetCommand(window), 0);
  CadWndFeedMouseMove(window, 0, 0, 90, 40);
  EXPECT_DOUBLE_EQ(CadGetWinLeft(drawing), -40);  // no longer panning

  // 911 ends the pan while the button is still held
  CadWndFeedMouseDown(window, CAD_BUTTON_LEFT, 0, 50, 50);
  EXPECT_EQ(CadExecute(drawing, window, 911), 1);
  CadWndFeedMouseMove(window, CAD_BUTTON_LEFT, 0, 80, 80);
  EXPECT_DOUBLE_EQ(CadGetWinLeft(drawing), -40);
}

TEST_F(CadMouse, ZoomWindowFitsTheDraggedRectangle) {
  ASSERT_EQ(CadExecute(drawing, window, 106), 1);
  CadWndFeedMouseDown(window, CAD_BUTTON_LEFT, 0, 150, 10);
  CadWndFeedMouseMove(window, CAD_BUTTON_LEFT, 0, 120, 30);
  CadWndFeedMouseUp(window, CAD_BUTTON_LEFT, 0, 50, 60);
  EXPECT_TRUE(calls.empty());  // the kit keeps the left button while it runs
  EXPECT_EQ(CadGetCommand(window), 0);
  // pixels 50..150 x 10..60 were model 100..300 x 80..180
  EXPECT_DOUBLE_EQ(CadGetViewScale(drawing), 1.0);
  const Rect v = view();
  EXPECT_DOUBLE_EQ(v.l, 100);
  EXPECT_DOUBLE_EQ(v.t, 180);

  // the right button cancels it
  ASSERT_EQ(CadExecute(drawing, window, 106), 1);
  CadWndFeedMouseDown(window, CAD_BUTTON_RIGHT, 0, 1, 1);
  EXPECT_EQ(CadGetCommand(window), 0);
  EXPECT_DOUBLE_EQ(CadGetViewScale(drawing), 1.0);
}

TEST_F(CadMouse, WheelZoomsAboutTheCursorUnlessRefused) {
  CadSetViewCoefs(2.0, 0.1, 0.1);
  std::vector<int> deltas;
  bool refuse = false;
  CadOnEventMouseWheel(drawing, [&](CadHandle d, int keys, int wx, int wy, int delta) {
    EXPECT_EQ(d, drawing);
    EXPECT_EQ(keys, CAD_KEY_CTRL);
    EXPECT_EQ(wx, 40);
    EXPECT_EQ(wy, 30);
    deltas.push_back(delta);
    if (refuse) CadSetReturnInt(1);
  });
  double x0, y0;
  CadCoordWinToModel(drawing, 40, 30, &x0, &y0);
  CadWndFeedMouseWheel(window, CAD_KEY_CTRL, 40, 30, 120);
  EXPECT_EQ(CadGetViewScale(drawing), 1.0);
  double x, y;
  CadCoordWinToModel(drawing, 40, 30, &x, &y);
  EXPECT_DOUBLE_EQ(x, x0);
  EXPECT_DOUBLE_EQ(y, y0);
  // fine wheels: steps count only at whole notches
  CadWndFeedMouseWheel(window, CAD_KEY_CTRL, 40, 30, -60);
  EXPECT_EQ(CadGetViewScale(drawing), 1.0);
  CadWndFeedMouseWheel(window, CAD_KEY_CTRL, 40, 30, -60);
  EXPECT_EQ(CadGetViewScale(drawing), 2.0);
  CadWndFeedMouseWheel(window, CAD_KEY_CTRL, 40, 30, 240);
  EXPECT_EQ(CadGetViewScale(drawing), 0.5);
  EXPECT_EQ(deltas, (std::vector<int>{120, -120, 120, 120}));
  // refused: the view stays
  refuse = true;
  const Rect before = view();
  CadWndFeedMouseWheel(window, CAD_KEY_CTRL, 40, 30, -120);
  const Rect after = view();
  EXPECT_EQ(before.l, after.l);
  EXPECT_EQ(before.t, after.t);
  EXPECT_EQ(CadGetViewScale(drawing), 0.5);
}

// With view limits, none of the user's commands takes the limited rectangle out of the window.
TEST_F(CadMouse, UserCommandsKeepTheLimitedRectangleInView) {
  panOnLeftDown = true;
  endPanOnUp = true;
  CadSetViewCoefs(2.0, 0.5, 0.5);
  const Rect world{0, 0, 400, 200};  // the whole window at 2 units a pixel
  const auto drag = [&](int dx, int dy) {
    CadWndFeedMouseMove(window, 0, 0, 100, 50);
    CadWndFeedMouseDown(window, CAD_BUTTON_LEFT, 0, 100, 50);
    for (int i = 1; i <= 10; ++i) CadWndFeedMouseMove(window, CAD_BUTTON_LEFT, 0, 100 + dx * i / 10, 50 + dy * i / 10);
    CadWndFeedMouseUp(window, CAD_BUTTON_LEFT, 0, 100 + dx, 50 + dy);
  };
  const auto repeat = [&](int times, int command) {
    for (int i = 0; i < times; ++i) CadExecute(drawing, window, command);
  };
  const auto wheel = [&](int x, int y, int notches) {
    for (int i = 0; i < std::abs(notches); ++i) CadWndFeedMouseWheel(window, 0, x, y, notches > 0 ? 120 : -120);
  };
  struct Case {
    const char* what;
    std::function<void()> act;
    bool keepsScale;
  };
  const Case cases[] = {
      {"two 700-pixel drags to the left", [&] { drag(-700, 0); drag(-700, 0); }, true},
      {"a drag to the right and down", [&] { drag(900, 400); }, true},
      {"a drag up and to the left", [&] { drag(-180, -90); }, true},
      {"pan keys, many times", [&] { repeat(20, CAD_CMD_PAN_RIGHT); repeat(20, CAD_CMD_PAN_UP); }, true},
      {"zoom in beside the edge", [&] { drag(-150, 0); wheel(199, 50, 6); }, false},
      {"zoom in from a corner", [&] { drag(150, 75); wheel(0, 0, 4); repeat(3, CAD_CMD_ZOOM_IN); }, false},
      {"zoom out, then far away", [&] { wheel(100, 50, -5); drag(-700, 300); }, false},
      {"a zoom rectangle over nothing", [&] {
         drag(-180, 0);
         CadExecute(drawing, window, CAD_CMD_ZOOM_WINDOW);
         CadWndFeedMouseDown(window, CAD_BUTTON_LEFT, 0, 150, 10);
         CadWndFeedMouseUp(window, CAD_BUTTON_LEFT, 0, 190, 30);
       }, false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(CadViewRect(drawing, window, world.l, world.b, world.r, world.t));
    ASSERT_TRUE(CadSetViewLimits(drawing, world.l, world.b, world.r, world.t));
    const double scale = CadGetViewScale(drawing);
    c.act();
    const Rect v = view();
    const double s = CadGetViewScale(drawing);
    const double overlapX = std::min(v.r, world.r) - std::max(v.l, world.l);
    const double overlapY = std::min(v.t, world.t) - std::max(v.b, world.b);
    EXPECT_GE(overlapX + 1e-9, std::min(kWidth / 4.0 * s, world.r - world.l)) << c.what;
    EXPECT_GE(overlapY + 1e-9, std::min(kHeight / 4.0 * s, world.t - world.b)) << c.what;
    if (c.keepsScale) {
      EXPECT_EQ(s, scale) << c.what;
      // moved by whole pixels: the limited rectangle's corner stays on a pixel corner
      EXPECT_NEAR(std::remainder(v.l - world.l, s), 0, 1e-9) << c.what;
      EXPECT_NEAR(std::remainder(v.t - world.t, s), 0, 1e-9) << c.what;
    }
  }

  // Without limits the same drags go anywhere.
  ASSERT_TRUE(CadViewRect(drawing, window, world.l, world.b, world.r, world.t));
  ASSERT_TRUE(CadSetViewLimits(drawing, 0, 0, 0, 0));
  drag(-700, 0);
  EXPECT_DOUBLE_EQ(CadGetWinLeft(drawing), 1400);
}

}  // namespace

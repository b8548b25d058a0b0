// Drawing kit: the Qt widget feeds the kit Qt's mouse, wheel and size, and shows the frames.
#include "platform/cad/cad.h"
#include "platform/cad/cad_widget.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct Seen {
  int kind;  // 0 down, 1 up, 2 move
  int button, keys, wx, wy;
  double x, y;
};

class CadWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CadResetSettings();
    parent = std::make_unique<QWidget>();
    parent->resize(300, 200);
    drawing = CadCreate();
    window = CadWndCreate(drawing, parent.get(), 4, 10, 20, 200, 100);
    ASSERT_NE(window, 0u);
    CadViewRect(drawing, window, 0, 0, 200, 100);
    widget = CadWndGetWidget(window);
    ASSERT_NE(widget, nullptr);
    auto rec = [this](int kind) {
      return [this, kind](CadHandle, int b, int k, int wx, int wy, double x, double y, double) {
        seen.push_back(Seen{kind, b, k, wx, wy, x, y});
      };
    };
    CadOnEventMouseDown(drawing, rec(0));
    CadOnEventMouseUp(drawing, rec(1));
    CadOnEventMouseMove(drawing, rec(2));
    parent->show();
  }
  void TearDown() override {
    CadDelete(drawing);
    parent.reset();
  }
  std::unique_ptr<QWidget> parent;
  CadHandle drawing = 0, window = 0;
  QWidget* widget = nullptr;
  std::vector<Seen> seen;
};

TEST_F(CadWidgetTest, PlacedInItsParent) {
  EXPECT_EQ(widget->parentWidget(), parent.get());
  EXPECT_EQ(widget->geometry(), QRect(10, 20, 200, 100));
  ASSERT_TRUE(CadWndResize(window, 0, 0, 150, 80));
  EXPECT_EQ(widget->geometry(), QRect(0, 0, 150, 80));
  int w = 0, h = 0;
  CadGetWindowSize(window, &w, &h);
  EXPECT_EQ(w, 150);
  EXPECT_EQ(h, 80);
  // a layout resizing the widget reaches the kit too
  widget->resize(120, 60);
  CadGetWindowSize(window, &w, &h);
  EXPECT_EQ(w, 120);
  EXPECT_EQ(h, 60);
}

TEST_F(CadWidgetTest, MouseButtonsAndKeysInTheKitsNumbers) {
  QTest::mousePress(widget, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 20));
  QTest::mouseRelease(widget, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 20));
  QTest::mousePress(widget, Qt::RightButton, Qt::ControlModifier, QPoint(30, 40));
  QTest::mouseRelease(widget, Qt::RightButton, Qt::NoModifier, QPoint(31, 41));
  QTest::mousePress(widget, Qt::MiddleButton, Qt::NoModifier, QPoint(5, 5));
  const std::vector<std::vector<int>> expected = {
      {0, 1, 1, 10, 20}, {1, 1, 1, 10, 20}, {0, 2, 2, 30, 40}, {1, 2, 0, 31, 41}, {0, 4, 0, 5, 5}};
  std::vector<std::vector<int>> got;
  for (const Seen& s : seen)
    if (s.kind != 2) got.push_back({s.kind, s.button, s.keys, s.wx, s.wy});
  EXPECT_EQ(got, expected);
  ASSERT_FALSE(seen.empty());
  EXPECT_DOUBLE_EQ(seen.front().x, 10);  // model = pixels, y up
  EXPECT_DOUBLE_EQ(seen.front().y, 80);
}

TEST_F(CadWidgetTest, MovesWithoutButtonsAreReported) {
  QMouseEvent move(QEvent::MouseMove, QPointF(50, 60), widget->mapToGlobal(QPointF(50, 60)), Qt::NoButton,
                   Qt::NoButton, Qt::AltModifier);
  QApplication::sendEvent(widget, &move);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].kind, 2);
  EXPECT_EQ(seen[0].button, 0);
  EXPECT_EQ(seen[0].keys, CAD_KEY_ALT);
  EXPECT_EQ(seen[0].wx, 50);
  EXPECT_EQ(seen[0].wy, 60);
}

TEST_F(CadWidgetTest, WheelReachesTheKit) {
  CadSetViewCoefs(2.0, 0.1, 0.1);
  std::vector<int> deltas;
  CadOnEventMouseWheel(drawing, [&](CadHandle, int, int wx, int wy, int delta) {
    EXPECT_EQ(wx, 100);
    EXPECT_EQ(wy, 50);
    deltas.push_back(delta);
  });
  QWheelEvent wheel(QPointF(100, 50), widget->mapToGlobal(QPointF(100, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &wheel);
  EXPECT_EQ(deltas, std::vector<int>{120});
  EXPECT_DOUBLE_EQ(CadGetViewScale(drawing), 0.5);
}

TEST_F(CadWidgetTest, ShowsTheRenderedFrame) {
  CadSetColor(131, 0x000000FF);  // red background
  ASSERT_TRUE(CadWndRender(window));
  const QImage shot = widget->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.pixel(100, 50) & 0xFFFFFFu, 0xFF0000u);
}

TEST_F(CadWidgetTest, DeletingTheWindowRemovesTheWidget) {
  QPointer<QWidget> w = widget;
  ASSERT_TRUE(CadWndDelete(window));
  EXPECT_TRUE(w.isNull());
  EXPECT_EQ(CadWndGetWidget(window), nullptr);
  // and a widget destroyed with its parent leaves the kit's window working off-screen
  const CadHandle w2 = CadWndCreate(drawing, parent.get(), 4, 0, 0, 50, 50);
  parent.reset();
  EXPECT_EQ(CadWndGetWidget(w2), nullptr);
  EXPECT_TRUE(CadWndRender(w2));
}

}  // namespace

// The port image window's fit rule: a larger picture is shrunk with its proportions kept, a smaller
// one keeps its size; both start at the top left.
#include "tools/frmportimage.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

TEST(PortImageFit, ShrinksOnlyAndKeepsProportions) {
  struct Case {
    QSize picture;
    QRect placed;
  } cases[] = {
      {{640, 480}, {0, 0, 640, 480}},   // fills the area exactly
      {{1280, 960}, {0, 0, 640, 480}},  // shrunk to the area
      {{1280, 480}, {0, 0, 640, 240}},  // wide: the width decides
      {{320, 960}, {0, 0, 160, 480}},   // tall: the height decides
      {{320, 240}, {0, 0, 320, 240}},   // smaller: own size at the origin
      {{0, 0}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(FitPicture(c.picture, {640, 480}), c.placed) << c.picture.width() << "x" << c.picture.height();
}

TEST(PortImageWindow, DrawsASmallPictureAtTheTopLeftAndNothingWhenEmpty) {
  TfrmPortImage window;
  EXPECT_EQ(frmPortImage, &window);
  EXPECT_EQ(window.size(), QSize(646, 517));
  EXPECT_EQ(window.imgPortPhoto->size(), QSize(640, 480));

  QImage small(100, 50, QImage::Format_ARGB32);
  small.fill(Qt::red);
  window.imgPortPhoto->setPicture(small);
  QImage shot(640, 480, QImage::Format_ARGB32);
  shot.fill(Qt::white);
  window.imgPortPhoto->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::red));
  EXPECT_EQ(shot.pixelColor(99, 49), QColor(Qt::red));
  EXPECT_EQ(shot.pixelColor(101, 51), QColor(Qt::white));

  window.imgPortPhoto->setPicture(QImage());
  shot.fill(Qt::white);
  window.imgPortPhoto->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::white));
}

// The small pictures that the data build draws into json.dat, read back through the viewer's resource
// loader: each one is there at the size where it is drawn, and shows what it stands for.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdlib>

#include "core/datatables.h"
#include "core/globals.h"

namespace {

class ShippedIcons : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = params.exeFolder;
    params.exeFolder = QStringLiteral(TDW_PROGRAM_DIR "/");
  }
  void TearDown() override { params.exeFolder = saved_; }

  static QImage load(const char* name) {
    QImage image;
    LoadGraphicFromResource(image, QString::fromLatin1(name));
    return image;
  }

 private:
  QString saved_;
};

// Share of pixels, in a band of rows, that are clearly drawn (opaque and darker than mid grey).
double inkIn(const QImage& image, int fromRow, int toRow) {
  int ink = 0;
  int all = 0;
  for (int y = fromRow; y < toRow; ++y)
    for (int x = 0; x < image.width(); ++x, ++all) {
      const QRgb p = image.pixel(x, y);
      if (qAlpha(p) > 160 && qGray(p) < 128) ++ink;
    }
  return all ? double(ink) / all : 0;
}

TEST_F(ShippedIcons, EveryPictureIsThereAtItsSize) {
  struct Case {
    const char* name;
    QSize size;
    bool opaque;  // drawn as a panel; otherwise the corners stay see-through for the chart behind
  };
  const Case cases[] = {
      {"ICON_ANCHOR", {16, 16}, false},      {"ICON_OBJECT_0", {7, 7}, false},
      {"ICON_OBJECT_1", {7, 7}, false},      {"ICON_OBJECT_2", {7, 7}, false},
      {"ICON_OBJECT_3", {7, 7}, false},      {"ICON_OBJECT_4", {7, 7}, false},
      {"ICON_OBJECT_5", {7, 7}, false},      {"ICON_ASC", {9, 9}, false},
      {"ICON_DESC", {9, 9}, false},          {"ICON_NOPHOTOTHUMB", {200, 130}, true},
      {"ICON_NOPHOTO", {400, 260}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage image = load(c.name);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), c.size);
    const QRgb corner = image.pixel(0, 0);
    if (c.opaque) EXPECT_EQ(qAlpha(corner), 255);
    else EXPECT_EQ(qAlpha(corner), 0);
  }
  EXPECT_EQ(load("icon_nophotothumb").size(), QSize(200, 130)) << "names match without regard to case";
}

TEST_F(ShippedIcons, ChartSymbolsLoadAtStartAndShowTheirMeaning) {
  anchorIcon = QImage();
  for (QImage& icon : objectIcons) icon = QImage();
  LoadIcons();

  // The anchor: a dark shank down the middle column pair (where the port lies), a halo around it,
  // nothing in the corners.
  ASSERT_EQ(anchorIcon.size(), QSize(16, 16));
  for (int y = 5; y < 12; ++y) {
    for (int x : {7, 8}) {
      const QRgb p = anchorIcon.pixel(x, y);
      EXPECT_EQ(qAlpha(p), 255) << x << "," << y;
      EXPECT_LT(qGray(p), 80) << x << "," << y;
    }
  }
  EXPECT_GT(qGray(anchorIcon.pixel(5, 8)), 200) << "the halo beside the shank is light";
  EXPECT_GT(inkIn(anchorIcon, 10, 14), 0.15) << "arms and flukes at the foot";

  // Routeing marks by their COLOUR 1 to 6: white, black, red, green, blue, yellow at the centre.
  struct Mark {
    int r, g, b;
  };
  const Mark expected[6] = {{255, 255, 255}, {0, 0, 0}, {230, 30, 40}, {20, 160, 60}, {30, 90, 215}, {255, 210, 25}};
  for (std::size_t i = 0; i < objectIcons.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(objectIcons[i].size(), QSize(7, 7));
    const QColor centre = QColor::fromRgba(objectIcons[i].pixel(3, 3));
    EXPECT_EQ(centre.alpha(), 255);
    EXPECT_NEAR(centre.red(), expected[i].r, 40);
    EXPECT_NEAR(centre.green(), expected[i].g, 40);
    EXPECT_NEAR(centre.blue(), expected[i].b, 40);
  }
}

TEST_F(ShippedIcons, SortArrowsPointUpAndDown) {
  const QImage up = load("ICON_ASC").convertToFormat(QImage::Format_ARGB32);
  const QImage down = load("ICON_DESC").convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(up.isNull());
  ASSERT_FALSE(down.isNull());
  EXPECT_EQ(up.mirrored(false, true), down) << "the one is the other upside down";
  // An arrow that points up is broad at its foot.
  EXPECT_GT(inkIn(up, 5, 8), 2 * inkIn(up, 1, 4));
}

TEST_F(ShippedIcons, NoPhotoPicturesShowAShipAndTheWords) {
  const QImage thumb = load("ICON_NOPHOTOTHUMB");
  const QImage large = load("ICON_NOPHOTO");
  ASSERT_EQ(thumb.size(), QSize(200, 130));
  ASSERT_EQ(large.size(), QSize(400, 260));
  // A quiet, light picture: the background is pale, the outline and the words a mid grey, nothing black.
  int darkest = 255;
  for (int y = 0; y < thumb.height(); ++y)
    for (int x = 0; x < thumb.width(); ++x) darkest = std::min(darkest, qGray(thumb.pixel(x, y)));
  EXPECT_GT(qGray(thumb.pixel(100, 10)), 220);
  EXPECT_GT(darkest, 60);
  EXPECT_LT(darkest, 160);
  // The ship's outline across the middle, the line of text below it, pale space between them.
  // Columns drawn in a band of three rows around y.
  auto drawnRow = [&](int y) {
    int drawn = 0;
    for (int x = 0; x < thumb.width(); ++x) {
      int grey = 255;
      for (int dy = -1; dy <= 1; ++dy) grey = std::min(grey, qGray(thumb.pixel(x, y + dy)));
      drawn += grey < 170;
    }
    return drawn;
  };
  EXPECT_GT(drawnRow(60), 60) << "main deck";
  EXPECT_GT(drawnRow(106), 10) << "\"No photo\"";
  EXPECT_EQ(drawnRow(92), 0);
  // The large picture is the same drawing at twice the size.
  const QImage halved = large.scaled(thumb.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  int differing = 0;
  for (int y = 0; y < thumb.height(); ++y)
    for (int x = 0; x < thumb.width(); ++x) differing += std::abs(qGray(halved.pixel(x, y)) - qGray(thumb.pixel(x, y))) > 40;
  EXPECT_LT(differing, thumb.width() * thumb.height() / 50);
}

}  // namespace

// The 16-pixel image list, read from the json.dat that the data build packs into the program folder.
#include "widgets/alphaimages.h"

#include "core/globals.h"
#include "support/programfolder.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

class AlphaImages : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = params.exeFolder;
    params.exeFolder = QStringLiteral(TDW_PROGRAM_DIR "/");
    tdw::ResetAlphaImages16();
  }
  void TearDown() override {
    params.exeFolder = saved_;
    tdw::ResetAlphaImages16();
  }

  // Mean colour of the clearly drawn pixels.
  static QColor ink(int index) {
    const QImage image = tdw::AlphaImage16(index).toImage().convertToFormat(QImage::Format_ARGB32);
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        if (qAlpha(p) < 200) continue;
        r += qRed(p), g += qGreen(p), b += qBlue(p), ++n;
      }
    return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
  }

 private:
  QString saved_;
};

TEST_F(AlphaImages, EveryIndexThePartsUseIsThere) {
  for (int index : {31, 36, 37, 38, 39, 41, 45}) {
    SCOPED_TRACE(index);
    const QPixmap p = tdw::AlphaImage16(index);
    ASSERT_FALSE(p.isNull());
    EXPECT_EQ(p.size(), QSize(16, 16));
    EXPECT_EQ(qAlpha(p.toImage().pixel(0, 0)), 0) << "the corners stay see-through";
    EXPECT_FALSE(tdw::AlphaIcon16(index).isNull());
  }
  for (int index : {-1, 0, 30, 40, 46, 1000}) {
    EXPECT_TRUE(tdw::AlphaImage16(index).isNull()) << index;
    EXPECT_TRUE(tdw::AlphaIcon16(index).isNull()) << index;
  }
}

TEST_F(AlphaImages, PairsTellTheirStatesApart) {
  // In My Ships: a gold star; a written note: yellow; in the view: green, out of it: grey.
  const QColor star = ink(45), note = ink(37), inView = ink(39), outOfView = ink(38);
  EXPECT_GT(star.red(), star.blue() + 80);
  EXPECT_GT(note.red(), note.blue() + 60);
  EXPECT_GT(inView.green(), inView.red() + 40);
  EXPECT_LT(std::abs(outOfView.red() - outOfView.blue()), 40);
  EXPECT_NE(tdw::AlphaImage16(31).toImage(), tdw::AlphaImage16(45).toImage());
  EXPECT_NE(tdw::AlphaImage16(36).toImage(), tdw::AlphaImage16(37).toImage());
}

TEST_F(AlphaImages, WithoutTheDataTheListIsEmpty) {
  tdw::test::ProgramFolder empty;  // no json.dat there
  tdw::ResetAlphaImages16();
  EXPECT_TRUE(tdw::AlphaImage16(45).isNull());
}

}  // namespace

// The chart on an off-screen kit window, with a vessel store, a program folder of its own and the
// layers the chart switch makes, for the chart tests.
#pragma once

#include "chart/chartengine.h"
#include "chart/chartglobals.h"
#include "chart/chartpaint.h"
#include "chart/mousetools.h"
#include "chart/osmrender.h"
#include "core/globals.h"
#include "core/mercator.h"
#include "core/tilecoords.h"
#include "core/vessels.h"
#include "platform/cad/cad.h"
#include "platform/cad/sprite.h"

#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <filesystem>

namespace tdw::test {

class ChartFixture : public ::testing::Test {
 protected:
  static constexpr int kWidth = 200;
  static constexpr int kHeight = 150;
  static constexpr std::uint32_t kSea = 0xF0E0D0;  // 0x00BBGGRR

  void SetUp() override;
  void TearDown() override;

  // The program folder of this test ("/" at the end), already in params.exeFolder.
  std::filesystem::path programDir() const { return std::filesystem::path(dir_.path().toStdString()); }

  // Shows chart units (cx - w/2 .. cx + w/2) at that many units a pixel.
  void setView(double cx, double cy, double scale);
  QImage render();

  // A vessel of the store at a position; placed on shipsLayer when place is set.
  CVessel* addVessel(std::uint32_t mmsi, double lat, double lon, double course, double speed, int shipType = 70,
                     bool place = true);
  // Empties the store and the ships layer.
  void clearShips();
  // The window pixel the kit hands the draw-image callback for a chart point.
  static void pixelOf(double x, double y, int& px, int& py);

  // The frame the chart should show for nothing but the sea and one sprite (the overlay of an
  // empty frame dims it as the dimming setting says).
  static QImage seaWithSprite(const tdw::cad::Sprite* sprite, int x, int y, int alpha);

  // Pixels of a rectangle that differ from a reference image / from the sea colour.
  static int differingPixels(const QImage& a, const QImage& b, int x0, int y0, int x1, int y1);
  static int nonSeaPixels(const QImage& image, int x0, int y0, int x1, int y1);
  static std::uint32_t seaArgb();

  QTemporaryDir dir_;
};

}  // namespace tdw::test

// GDAL's ogrinfo as an independent reader of KML files for tests: the layer, the placemark names and
// the points of the line, as ogrinfo lists them.
#pragma once

#include <QString>
#include <QStringList>

#include <filesystem>
#include <utility>
#include <vector>

namespace tdw::test {

struct OgrKml {
  QString layer;
  QStringList names;
  std::vector<std::pair<double, double>> points;  // lon, lat
  QString error;  // ogrinfo's complaint when it refused the file
};

OgrKml readKmlWithOgr(const std::filesystem::path& file);

}  // namespace tdw::test

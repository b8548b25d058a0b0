// The chart data the build makes from Natural Earth and the routeing measures: the coast files read
// as the chart's coast loader reads them, seaports lie on those coasts, and the routeing marks and
// polygons are where the scheme puts them.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/tgzcontainer.h"
#include "platform/cad/vecfile.h"

namespace {

constexpr double kR = 6366707.0;
constexpr double kPi = 3.14159265358979323846;
const std::filesystem::path kProgramDir = TDW_PROGRAM_DIR;
const std::filesystem::path kStage = std::filesystem::path(TDW_BINARY_DIR) / "data";

double lonToX(double lon) { return lon * kPi / 180.0 * kR; }
double latToY(double lat) { return kR * std::log(std::tan(kPi / 4 + lat * kPi / 360.0)); }

struct Polygon {
  std::vector<std::pair<std::int32_t, std::int32_t>> points;
};

std::int32_t le32(const unsigned char* p) {
  return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                   std::uint32_t(p[3]) << 24);
}

// Records up to the end: int32 n, then n pairs of int32 x, y. The whole file must be records of
// 3 to 20000 vertices, each one complete.
std::vector<Polygon> parseCoast(const std::string& bytes) {
  std::vector<Polygon> out;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    EXPECT_LE(pos + 4, bytes.size());
    if (pos + 4 > bytes.size()) break;
    const std::int32_t n = le32(p + pos);
    pos += 4;
    EXPECT_GE(n, 3);
    EXPECT_LE(n, 20000);
    if (n < 0 || pos + std::size_t(n) * 8 > bytes.size()) {
      ADD_FAILURE() << "record runs past the end";
      break;
    }
    Polygon poly;
    for (std::int32_t i = 0; i < n; ++i, pos += 8) poly.points.emplace_back(le32(p + pos), le32(p + pos + 4));
    out.push_back(std::move(poly));
  }
  return out;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string member(TTGZContainer& c, const char* name) {
  auto [buf, size] = c.ReadFileToBuffer(QString::fromLatin1(name));
  if (!buf) return {};
  return std::string(reinterpret_cast<const char*>(buf.get()), static_cast<std::size_t>(size));
}

void expectInsideTheWorld(const std::vector<Polygon>& polys) {
  const double maxX = kPi * kR + 1;
  const double maxY = latToY(85.0512);
  for (const Polygon& poly : polys)
    for (const auto& [x, y] : poly.points) {
      ASSERT_LE(std::fabs(double(x)), maxX);
      ASSERT_LE(std::fabs(double(y)), maxY);
    }
}

TEST(ShippedCharts, WorldContainerHoldsTheCoarseLand) {
  TTGZContainer c(kProgramDir / "world.dat", true);
  const std::string bytes = member(c, "world.bin");
  ASSERT_FALSE(bytes.empty());
  const auto polys = parseCoast(bytes);
  EXPECT_GT(polys.size(), 1000u);
  expectInsideTheWorld(polys);
}

TEST(ShippedCharts, MapCoastFileHoldsTheFineLand) {
  const auto polys = parseCoast(readFile(kStage / "charts" / "map" / "map.bin"));
  EXPECT_GT(polys.size(), 4000u);
  std::size_t vertices = 0;
  for (const Polygon& p : polys) vertices += p.points.size();
  EXPECT_GT(vertices, 300000u);
  expectInsideTheWorld(polys);
}

TEST(ShippedCharts, MapContainerHoldsTheChartAndItsCoast) {
  TTGZContainer c(kProgramDir / "map.dat", true);
  std::string error;
  const auto doc = tdw::cad::readVec(member(c, "map.vec"), &error);
  ASSERT_TRUE(doc) << error;
  EXPECT_NEAR(doc->left, -kPi * kR, 1.0);
  EXPECT_NEAR(doc->right, kPi * kR, 1.0);
  EXPECT_NEAR(doc->top, latToY(85.0511), 1.0);
  EXPECT_NEAR(doc->bottom, -latToY(85.0511), 1.0);
  std::map<std::string, std::size_t> entities;
  for (const auto& layer : doc->layers) entities[layer.name] += layer.entities.size();
  for (const char* name : {"world", "coast", "territorial_waters", "country_borders", "polygons"})
    EXPECT_TRUE(entities.count(name)) << name;
  EXPECT_GT(entities["country_borders"], 300u);
  EXPECT_EQ(member(c, "map.bin"), readFile(kStage / "charts" / "map" / "map.bin"));
}

// The land of a coast file as the chart fills it: each record by the even-odd rule, land where
// any record covers the point.
class Land {
 public:
  explicit Land(std::vector<Polygon> polys) : polys_(std::move(polys)) {
    for (const Polygon& p : polys_) {
      Box b{1e30, 1e30, -1e30, -1e30};
      for (const auto& [x, y] : p.points) {
        b.x0 = std::min(b.x0, double(x));
        b.y0 = std::min(b.y0, double(y));
        b.x1 = std::max(b.x1, double(x));
        b.y1 = std::max(b.y1, double(y));
      }
      boxes_.push_back(b);
    }
  }
  const std::vector<Polygon>& polygons() const { return polys_; }
  bool contains(double x, double y) const {
    for (std::size_t k = 0; k < polys_.size(); ++k) {
      const Box& b = boxes_[k];
      if (x < b.x0 || x > b.x1 || y < b.y0 || y > b.y1) continue;
      const auto& pts = polys_[k].points;
      bool inside = false;
      for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
        const double xi = pts[i].first, yi = pts[i].second, xj = pts[j].first, yj = pts[j].second;
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
      }
      if (inside) return true;
    }
    return false;
  }

 private:
  struct Box {
    double x0, y0, x1, y1;
  };
  std::vector<Polygon> polys_;
  std::vector<Box> boxes_;
};

using Edge = std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t>;

Edge undirected(std::pair<std::int32_t, std::int32_t> a, std::pair<std::int32_t, std::int32_t> b) {
  if (b < a) std::swap(a, b);
  return {a.first, a.second, b.first, b.second};
}

// The edges of the chart's frame (the antimeridian and the latitude limit): cuts there end the
// chart rather than cross land.
bool onFrame(std::pair<std::int32_t, std::int32_t> a, std::pair<std::int32_t, std::int32_t> b) {
  const double maxX = std::round(kPi * kR) - 1, maxY = std::round(latToY(85.0511)) - 1;
  const auto side = [](double u, double v, double limit) { return (u >= limit && v >= limit) || (u <= -limit && v <= -limit); };
  return side(a.first, b.first, maxX) || side(a.second, b.second, maxY);
}

double length(const Edge& e) {
  return std::hypot(double(std::get<2>(e)) - std::get<0>(e), double(std::get<3>(e)) - std::get<1>(e));
}

// Seams of a coast file (see below) that no border covers: at most `maxTotal` chart metres in all and
// `maxLink` in one; and a long edge that is no seam is coast, with sea on one side of it (edges of the
// chart's frame aside).
template <typename Frame>
void expectSeamsAlongBordersOnly(const std::vector<Polygon>& polys, const std::set<Edge>* borders, double maxTotal,
                                 double maxLink, Frame onFrame) {
  ASSERT_FALSE(polys.empty());
  std::set<std::pair<std::pair<std::int32_t, std::int32_t>, std::pair<std::int32_t, std::int32_t>>> directed;
  for (const Polygon& p : polys)
    for (std::size_t i = 0; i < p.points.size(); ++i) directed.insert({p.points[i], p.points[(i + 1) % p.points.size()]});
  std::set<Edge> seams;
  for (const auto& [a, b] : directed)
    if (directed.count({b, a})) seams.insert(undirected(a, b));
  double total = 0, longest = 0;
  for (const Edge& e : seams) {
    if (borders && borders->count(e)) continue;
    total += length(e);
    longest = std::max(longest, length(e));
  }
  EXPECT_LE(total, maxTotal);
  EXPECT_LE(longest, maxLink);

  const Land land(polys);
  int probed = 0;
  for (const auto& [a, b] : directed) {
    const double dx = double(b.first) - a.first, dy = double(b.second) - a.second, len = std::hypot(dx, dy);
    if (len < 50e3 || onFrame(a, b) || seams.count(undirected(a, b))) continue;
    const double mx = (a.first + b.first) / 2.0, my = (a.second + b.second) / 2.0;
    const double nx = -dy / len * 200, ny = dx / len * 200;
    EXPECT_FALSE(land.contains(mx + nx, my + ny) && land.contains(mx - nx, my - ny))
        << "an edge over land from " << a.first << "," << a.second << " to " << b.first << "," << b.second;
    ++probed;
  }
  EXPECT_GT(probed, 0);
}

// The edges of a chart layer's polylines, without direction.
std::set<Edge> lineEdges(const tdw::cad::VecDocument& doc, const char* layerName) {
  std::set<Edge> edges;
  for (const auto& layer : doc.layers) {
    if (layer.name != layerName) continue;
    for (const auto& line : layer.entities)
      for (std::size_t i = 0; i + 1 < line.points.size(); ++i)
        edges.insert(undirected({std::int32_t(line.points[i].x), std::int32_t(line.points[i].y)},
                                {std::int32_t(line.points[i + 1].x), std::int32_t(line.points[i + 1].y)}));
  }
  return edges;
}

// The chart strokes every edge of a land polygon as coast. Where two polygons of a landmass meet,
// or a ring runs to a lake and back, the same edge is there in both directions: a seam, stroked
// over land. On the fine land, seams have to run along the country borders that the chart draws
// over them; what is left, and every seam of the coarse land (drawn without borders), are the few
// short links that the record limit and the lakes cannot do without (the Caspian Sea's bridge to
// the Black Sea, chords across the necks of Kamchatka and the Kola Peninsula), never cuts along a
// meridian or a parallel across a continent.
TEST(ShippedCharts, LandPolygonsMeetAlongBordersOrInShortLinksOnly) {
  TTGZContainer world(kProgramDir / "world.dat", true);
  TTGZContainer map(kProgramDir / "map.dat", true);
  std::string error;
  const auto chart = tdw::cad::readVec(member(map, "map.vec"), &error);
  ASSERT_TRUE(chart) << error;
  const std::set<Edge> borders = lineEdges(*chart, "country_borders");
  ASSERT_GT(borders.size(), 10000u);

  const struct {
    const char* file;
    std::string bytes;
    bool bordersDrawn;
    double maxTotal, maxLink;  // chart metres of seams that no border covers
  } cases[] = {
      {"world.bin", member(world, "world.bin"), false, 700e3, 700e3},
      {"map.bin", member(map, "map.bin"), true, 800e3, 300e3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    expectSeamsAlongBordersOnly(parseCoast(c.bytes), c.bordersDrawn ? &borders : nullptr, c.maxTotal, c.maxLink,
                                onFrame);
  }
}

// The lakes of the land data stay open water inside the land around them.
TEST(ShippedCharts, TheCaspianSeaIsWaterInLand) {
  TTGZContainer world(kProgramDir / "world.dat", true);
  TTGZContainer map(kProgramDir / "map.dat", true);
  const struct {
    double lon, lat;
    bool land;
    const char* what;
  } points[] = {
      {51.0, 42.0, false, "the middle of the Caspian Sea"},
      {50.0, 45.0, false, "the northern Caspian Sea"},
      {52.0, 38.5, false, "the southern Caspian Sea"},
      {34.0, 43.0, false, "the Black Sea"},
      {-30.0, 30.0, false, "the Atlantic"},
      {46.0, 46.5, true, "the Caspian lowland west of the sea"},
      {56.0, 44.0, true, "the Ustyurt plateau east of the sea"},
      {44.0, 43.0, true, "the Caucasus"},
      {53.0, 33.0, true, "Iran"},
      {51.0, 60.0, true, "Russia north of the sea"},
      {10.0, 25.0, true, "the Sahara"},
      {-100.0, 40.0, true, "North America"},
  };
  for (const auto& [name, bytes] : {std::pair{"world.bin", member(world, "world.bin")}, std::pair{"map.bin", member(map, "map.bin")}}) {
    const Land land(parseCoast(bytes));
    for (const auto& p : points)
      EXPECT_EQ(land.contains(lonToX(p.lon), latToY(p.lat)), p.land) << name << ": " << p.what;
  }
}

// Distance from a chart point to the nearest coast edge, through a grid of edges.
class CoastIndex {
 public:
  explicit CoastIndex(const std::vector<Polygon>& polys) {
    for (const Polygon& poly : polys) {
      const auto& pts = poly.points;
      for (std::size_t i = 0; i < pts.size(); ++i) {
        const auto a = pts[i];
        const auto b = pts[(i + 1) % pts.size()];
        const int cx0 = cell(std::min(a.first, b.first)), cx1 = cell(std::max(a.first, b.first));
        const int cy0 = cell(std::min(a.second, b.second)), cy1 = cell(std::max(a.second, b.second));
        for (int cx = cx0; cx <= cx1; ++cx)
          for (int cy = cy0; cy <= cy1; ++cy) cells_[key(cx, cy)].push_back({a, b});
      }
    }
  }
  double distance(double x, double y) const {
    double best = 1e30;
    for (int cx = cell(x) - 1; cx <= cell(x) + 1; ++cx)
      for (int cy = cell(y) - 1; cy <= cell(y) + 1; ++cy) {
        const auto it = cells_.find(key(cx, cy));
        if (it == cells_.end()) continue;
        for (const auto& [a, b] : it->second) best = std::min(best, segment(x, y, a, b));
      }
    return best;
  }

 private:
  using Pt = std::pair<std::int32_t, std::int32_t>;
  static constexpr double kCell = 50000.0;
  static int cell(double v) { return int(std::floor(v / kCell)); }
  static std::int64_t key(int cx, int cy) { return (std::int64_t(cx) << 32) ^ std::uint32_t(cy); }
  static double segment(double x, double y, Pt a, Pt b) {
    const double ax = a.first - x, ay = a.second - y, dx = b.first - a.first, dy = b.second - a.second;
    const double len = dx * dx + dy * dy;
    double t = len > 0 ? -(ax * dx + ay * dy) / len : 0;
    t = std::max(0.0, std::min(1.0, t));
    return std::hypot(ax + t * dx, ay + t * dy);
  }
  std::map<std::int64_t, std::vector<std::pair<Pt, Pt>>> cells_;
};

TEST(ShippedCharts, SeaportsLieOnTheCoastOfTheMapChart) {
  const CoastIndex coast(parseCoast(readFile(kStage / "charts" / "map" / "map.bin")));
  QFile f(QString::fromStdString((kStage / "json" / "ports.json").string()));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QJsonArray ports = QJsonDocument::fromJson(f.readAll()).array();
  ASSERT_GE(ports.size(), 500);
  int checked = 0;
  for (const QJsonValue& v : ports) {
    const QJsonArray p = v.toArray();
    if (p[5].toString().contains(QLatin1Char('I')) || p[5].toString().contains(QLatin1Char('O'))) continue;
    const double lat = p[1].toDouble(), lon = p[2].toDouble();
    // Chart units shrink true distances by the cosine of the latitude.
    const double metres = coast.distance(lonToX(lon), latToY(lat)) * std::cos(lat * kPi / 180);
    EXPECT_LT(metres, 0.1 * kPi / 180 * kR) << p[0].toString().toStdString() << " lies "
                                              << metres / 1000 << " km from the coast";
    ++checked;
  }
  EXPECT_GT(checked, 800);
}

TEST(ShippedCharts, RouteingMarksReadAsTheObjectLoaderReadsThem) {
  TTGZContainer c(kProgramDir / "objects.dat", true);
  ASSERT_FALSE(c.Files.empty());
  int marks = 0, others = 0;
  for (const STarFile& f : c.Files) {
    const QList<QByteArray> lines = QByteArray::fromStdString(member(c, f.name.toLatin1().constData())).split('\n');
    int i = 0;
    auto next = [&]() { return i < lines.size() ? lines[i++].trimmed() : QByteArray(); };
    while (i < lines.size() && !lines[i].trimmed().isEmpty()) {
      const QByteArray name = next();
      ASSERT_FALSE(name.isEmpty());
      const int groups = next().toInt();
      const int values = next().toInt();
      ASSERT_EQ(values, 2);
      double lat = 0, lon = 0;
      for (int g = 0; g < groups; ++g) {
        bool okLat = false, okLon = false;
        lat = next().toDouble(&okLat);
        lon = next().toDouble(&okLon);
        ASSERT_TRUE(okLat && okLon) << name.toStdString();
        // Every position of the shipped scheme lies between Tenerife and Gran Canaria.
        EXPECT_GT(lat, 27.9);
        EXPECT_LT(lat, 28.7);
        EXPECT_GT(lon, -16.4);
        EXPECT_LT(lon, -15.6);
      }
      const int attributes = next().toInt();
      int colour = 1;
      for (int a = 0; a < attributes; ++a) {
        const QByteArray key = next();
        next();
        const QByteArray value = next();
        if (key == "COLOUR") colour = value.toInt();
      }
      if (groups == 1) {
        EXPECT_GE(colour, 1);
        EXPECT_LE(colour, 6);
        ++marks;
      } else {
        ++others;
      }
    }
  }
  EXPECT_EQ(marks, 16);
  EXPECT_EQ(others, 3);
}

TEST(ShippedCharts, RouteingPolygonsHoldLatitudeFirst) {
  TTGZContainer c(kProgramDir / "json.dat", true);
  const QJsonArray polys = QJsonDocument::fromJson(QByteArray::fromStdString(member(c, "poly.json"))).array();
  ASSERT_EQ(polys.size(), 1);
  const QJsonArray points = polys[0].toObject().value(QLatin1String("POINTS")).toArray();
  ASSERT_EQ(points.size(), 8);
  // Corner (8) of the separation zone: 28 deg 01.608 min N, 016 deg 16.917 min W.
  EXPECT_EQ(points[0].toArray()[0].toInteger(), 16816080);
  EXPECT_EQ(points[0].toArray()[1].toInteger(), -9769170);
  for (const QJsonValue& v : points) {
    EXPECT_NEAR(v.toArray()[0].toDouble() / 600000, 28.3, 0.4);
    EXPECT_NEAR(v.toArray()[1].toDouble() / 600000, -16.0, 0.4);
  }
}


// The Danube river chart: its chart file over the river's extent with the layers the chart loader and
// the stand-in server look for, and its land.
struct DanubeChart {
  DanubeChart() : container(kProgramDir / "danube.dat", true) {
    std::string error;
    auto read = tdw::cad::readVec(member(container, "danube.vec"), &error);
    EXPECT_TRUE(read) << error;
    if (read) doc = std::move(*read);
    land = parseCoast(member(container, "danube.bin"));
  }
  std::vector<const tdw::cad::VecEntity*> entities(const char* layerName) const {
    std::vector<const tdw::cad::VecEntity*> out;
    for (const auto& layer : doc.layers)
      if (layer.name == layerName)
        for (const auto& e : layer.entities) out.push_back(&e);
    return out;
  }
  const tdw::cad::VecLayer* layer(const char* name) const {
    for (const auto& l : doc.layers)
      if (l.name == name) return &l;
    return nullptr;
  }
  TTGZContainer container;
  tdw::cad::VecDocument doc;
  std::vector<Polygon> land;
};

// True kilometres from a point to the nearest segment of the lines (chart units shrink distances by the
// cosine of the latitude).
double kmToLines(const std::vector<const tdw::cad::VecEntity*>& lines, double lat, double lon) {
  const double x = lonToX(lon), y = latToY(lat);
  double best = 1e30;
  for (const auto* e : lines)
    for (std::size_t i = 0; i + 1 < e->points.size(); ++i) {
      const auto& a = e->points[i];
      const auto& b = e->points[i + 1];
      const double dx = b.x - a.x, dy = b.y - a.y, len = dx * dx + dy * dy;
      const double t = len > 0 ? std::clamp(((x - a.x) * dx + (y - a.y) * dy) / len, 0.0, 1.0) : 0;
      best = std::min(best, std::hypot(a.x + t * dx - x, a.y + t * dy - y));
    }
  return best * std::cos(lat * kPi / 180) / 1000;
}

// River crossings on the Danube: bridges in the cities it runs through.
const struct Crossing {
  const char* what;
  double lat, lon;
} kDanubeCrossings[] = {
    {"Vienna, Reichsbruecke", 48.2270, 16.4117},
    {"Budapest, Chain Bridge", 47.4990, 19.0440},
    {"Belgrade, Pancevo Bridge", 44.8284, 20.4943},
    {"Bratislava, SNP Bridge", 48.1400, 17.1050},
    {"Ruse, Friendship Bridge", 43.8930, 26.0180},
};

TEST(ShippedCharts, DanubeChartHoldsTheRiverAndItsLayers) {
  const DanubeChart chart;
  EXPECT_NEAR(chart.doc.left, lonToX(8), 1.0);
  EXPECT_NEAR(chart.doc.right, lonToX(30), 1.0);
  EXPECT_NEAR(chart.doc.bottom, latToY(42), 1.0);
  EXPECT_NEAR(chart.doc.top, latToY(50), 1.0);
  for (const char* name : {"world", "coast", "lakes", "borders", "rivers", "canals", "territorial_waters",
                           "country_borders", "polygons", "fairway"})
    EXPECT_TRUE(chart.layer(name)) << name;
  ASSERT_TRUE(chart.layer("fairway"));
  EXPECT_FALSE(chart.layer("fairway")->visible);
  EXPECT_GT(chart.entities("rivers").size(), 50u);
  EXPECT_GT(chart.entities("lakes").size(), 20u);
  EXPECT_EQ(chart.entities("canals").size(), 2u);
  for (const Crossing& c : kDanubeCrossings)
    EXPECT_LT(kmToLines(chart.entities("rivers"), c.lat, c.lon), 1.0) << c.what;
}

// The stand-in server's inland craft follow the fairway: one line from Kelheim to the sea along the river.
TEST(ShippedCharts, DanubeFairwayRunsFromKelheimToTheSea) {
  const DanubeChart chart;
  const auto fairway = chart.entities("fairway");
  ASSERT_GE(fairway.size(), 1u);
  const std::vector<const tdw::cad::VecEntity*> course{fairway.front()};
  for (const Crossing& c : kDanubeCrossings) EXPECT_LT(kmToLines(course, c.lat, c.lon), 1.0) << c.what;
  const auto& pts = course.front()->points;
  EXPECT_LT(std::hypot(pts.front().x - lonToX(11.885), pts.front().y - latToY(48.915)) * std::cos(48.9 * kPi / 180),
            3000.0);
  EXPECT_LT(std::hypot(pts.back().x - lonToX(29.66), pts.back().y - latToY(45.155)) * std::cos(45.2 * kPi / 180),
            3000.0);
}

TEST(ShippedCharts, DanubeLandMeetsAlongBordersAndKeepsTheSeas) {
  const DanubeChart chart;
  const std::set<Edge> borders = lineEdges(chart.doc, "borders");
  ASSERT_GT(borders.size(), 1000u);
  // The land is cut three degrees outside the chart's extent.
  const auto onFrame = [](std::pair<std::int32_t, std::int32_t> a, std::pair<std::int32_t, std::int32_t> b) {
    const auto near = [](double u, double v, double limit) { return std::fabs(u - limit) < 2 && std::fabs(v - limit) < 2; };
    return near(a.first, b.first, lonToX(5)) || near(a.first, b.first, lonToX(33)) ||
           near(a.second, b.second, latToY(39)) || near(a.second, b.second, latToY(53));
  };
  expectSeamsAlongBordersOnly(chart.land, &borders, 100e3, 50e3, onFrame);
  const Land land(chart.land);
  const struct {
    double lon, lat;
    bool land;
    const char* what;
  } points[] = {
      {29.5, 43.5, false, "the Black Sea"},       {15.0, 43.3, false, "the Adriatic"},
      {16.4, 48.2, true, "Vienna"},               {19.05, 47.5, true, "Budapest"},
      {25.0, 45.5, true, "the Carpathians"},      {28.9, 45.2, true, "the Danube delta"},
  };
  for (const auto& p : points) EXPECT_EQ(land.contains(lonToX(p.lon), latToY(p.lat)), p.land) << p.what;
}

}  // namespace

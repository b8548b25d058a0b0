/*
 * Finds sea routes on a world grid of half-degree cells. The constructor marks each cell as water
 * or land by probing the simulation's land mask, then forces the cells along the listed passages
 * open. route() snaps both ends to their nearest water cells, runs an A* search over the
 * eight-neighbour grid, straightens the cell chain by line of sight and cuts long legs into
 * pieces. The grid is built once per SeaRoutes and is only read afterwards.
 */
#include "dataserver/searoutes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

#include "dataserver/infocontext.h"

namespace tdw {
namespace {

using namespace info;

// Two cells per degree gives 720 columns by 360 rows, 259200 cells, each Cell = 0.5 degrees on a
// side.
constexpr int CellsPerDegree = 2;
constexpr int Cols = 360 * CellsPerDegree;
constexpr int Rows = 180 * CellsPerDegree;
constexpr double Cell = 1.0 / CellsPerDegree;

// Waterways narrower than the grid: polylines of (lat, lon) that are always navigable.
struct Passage {
  const char* name;
  std::vector<std::pair<double, double>> points;
};
// Built on first call and kept for the life of the program.
const std::vector<Passage>& Passages() {
  static const std::vector<Passage> list = {
      {"Strait of Gibraltar", {{36.0, -6.6}, {35.95, -5.5}, {36.1, -4.6}}},
      {"Suez Canal", {{31.6, 32.3}, {31.2, 32.33}, {30.0, 32.56}, {29.5, 32.7}, {28.5, 33.2}, {27.6, 33.9}}},
      {"Panama Canal", {{9.6, -79.95}, {9.3, -79.9}, {9.1, -79.7}, {8.9, -79.55}, {8.5, -79.4}}},
      {"Dardanelles and Bosphorus", {{39.9, 25.9}, {40.25, 26.35}, {40.5, 26.8}, {40.8, 28.0}, {41.0, 29.0}, {41.3, 29.15}, {41.6, 29.3}}},
      {"Kiel Canal", {{53.85, 8.9}, {54.0, 9.3}, {54.3, 9.8}, {54.4, 10.2}, {54.55, 10.4}}},
      {"Elbe", {{53.54, 9.97}, {53.53, 9.75}, {53.6, 9.45}, {53.85, 9.0}, {53.9, 8.7}, {54.0, 8.3}}},
      {"Oresund", {{56.2, 12.5}, {55.9, 12.7}, {55.6, 12.75}, {55.3, 12.8}}},
      {"Singapore Strait", {{1.5, 103.2}, {1.2, 103.7}, {1.2, 104.2}, {1.4, 104.6}}},
      {"Strait of Messina", {{38.4, 15.6}, {38.0, 15.6}, {37.8, 15.5}}},
      {"Bab el Mandeb", {{13.0, 43.2}, {12.6, 43.4}, {12.3, 43.7}}},
      {"Strait of Hormuz", {{25.8, 56.0}, {26.5, 56.4}, {26.3, 57.0}}},
      {"Dover Strait", {{51.4, 1.7}, {51.0, 1.45}, {50.7, 1.0}}},
  };
  return list;
}

// Latitude 90 gives floor(180 * 2) = 360, which is clamped to row 359. colOf wraps instead of
// clamping, so a column of 720 becomes 0.
int rowOf(double lat) { return std::clamp(static_cast<int>(std::floor((lat + 90) * CellsPerDegree)), 0, Rows - 1); }
int colOf(double lon) {
  const int c = static_cast<int>(std::floor((NormalizeLon(lon) + 180) * CellsPerDegree));
  return ((c % Cols) + Cols) % Cols;
}
// Cell centres, e.g. row 0 is at latitude -89.75.
double latOf(int row) { return -90 + (row + 0.5) * Cell; }
double lonOf(int col) { return -180 + (col + 0.5) * Cell; }

// The point a fraction f of the way along the great circle from (lat1, lon1) to (lat2, lon2).
std::pair<double, double> alongGreatCircle(double lat1, double lon1, double lat2, double lon2, double f) {
  // Both points become unit vectors, and spherical linear interpolation blends them by f.
  // Coincident points return the start, because sin(omega) would be zero in the division.
  constexpr double R = 3.14159265358979323846 / 180;
  const double x1 = std::cos(lat1 * R) * std::cos(lon1 * R), y1 = std::cos(lat1 * R) * std::sin(lon1 * R), z1 = std::sin(lat1 * R);
  const double x2 = std::cos(lat2 * R) * std::cos(lon2 * R), y2 = std::cos(lat2 * R) * std::sin(lon2 * R), z2 = std::sin(lat2 * R);
  const double omega = std::acos(std::clamp(x1 * x2 + y1 * y2 + z1 * z2, -1.0, 1.0));
  if (omega < 1e-9) return {lat1, lon1};
  const double a = std::sin((1 - f) * omega) / std::sin(omega), b = std::sin(f * omega) / std::sin(omega);
  const double x = a * x1 + b * x2, y = a * y1 + b * y2, z = a * z1 + b * z2;
  return {std::atan2(z, std::hypot(x, y)) / R, NormalizeLon(std::atan2(y, x) / R)};
}

class RouteGrid {
 public:
  explicit RouteGrid(const Simulation& sim) : water_(static_cast<std::size_t>(Rows) * Cols, 0) {
    // A 5 by 5 probe pattern; a cell counts as water when sea * 2 > 25, that is at least 13 of the
    // 25 probes.
    constexpr int Samples = 5;
    for (int r = 0; r < Rows; ++r)
      for (int c = 0; c < Cols; ++c) {
        int sea = 0;
        for (int i = 0; i < Samples; ++i)
          for (int j = 0; j < Samples; ++j)
            sea += sim.atSea(-90 + (r + (i + 0.5) / Samples) * Cell, -180 + (c + (j + 0.5) / Samples) * Cell);
        water_[index(r, c)] = sea * 2 > Samples * Samples;
      }
    // Steps are 0.05 degrees of plain lat/lon distance, a tenth of a cell, so no cell on a segment
    // is skipped. Gibraltar's first segment: hypot(0.05, 1.1) / 0.05 ≈ 22.0, giving 23 steps and
    // 24 marks.
    for (const auto& p : Passages())
      for (std::size_t k = 1; k < p.points.size(); ++k) {
        const auto [lat1, lon1] = p.points[k - 1];
        const auto [lat2, lon2] = p.points[k];
        const int steps = 1 + static_cast<int>(std::hypot(lat2 - lat1, lon2 - lon1) / 0.05);
        for (int s = 0; s <= steps; ++s) {
          const double f = static_cast<double>(s) / steps;
          water_[index(rowOf(lat1 + f * (lat2 - lat1)), colOf(lon1 + f * (lon2 - lon1)))] = 1;
        }
      }
  }

  static std::size_t index(int row, int col) { return static_cast<std::size_t>(row) * Cols + col; }
  // Rows past a pole are never water. Columns wrap, so searches and checks cross the antimeridian.
  bool water(int row, int col) const { return row >= 0 && row < Rows && water_[index(row, ((col % Cols) + Cols) % Cols)]; }

  // The water cell nearest to a point, searched in growing squares; false when none lies within reach.
  bool nearestWater(double lat, double lon, int* row, int* col) const {
    const int r0 = rowOf(lat), c0 = colOf(lon);
    // Rings are squares at Chebyshev distance `ring`, up to 12 cells (six degrees) out. The first
    // ring holding any water wins, and its closest cell by great-circle distance is chosen.
    for (int ring = 0; ring <= 12; ++ring) {
      double best = 1e300;
      for (int dr = -ring; dr <= ring; ++dr)
        for (int dc = -ring; dc <= ring; ++dc) {
          if (std::max(std::abs(dr), std::abs(dc)) != ring || !water(r0 + dr, c0 + dc)) continue;
          const double d = DistanceKm(lat, lon, latOf(r0 + dr), lonOf(c0 + dc));
          if (d < best) {
            best = d;
            *row = r0 + dr;
            *col = ((c0 + dc) % Cols + Cols) % Cols;
          }
        }
      if (best < 1e300) return true;
    }
    return false;
  }

  // Whether the great circle between two points runs over water cells only.
  bool clear(double lat1, double lon1, double lat2, double lon2) const {
    // Samples lie at most about 12 km apart, well under a cell's height of some 55 km. For
    // example, 100 km gives 9 steps and 10 samples.
    const int steps = 1 + static_cast<int>(DistanceKm(lat1, lon1, lat2, lon2) / 12);
    for (int s = 0; s <= steps; ++s) {
      const auto [lat, lon] = alongGreatCircle(lat1, lon1, lat2, lon2, static_cast<double>(s) / steps);
      if (!water(rowOf(lat), colOf(lon))) return false;
    }
    return true;
  }

  // Cell centres from one water cell to another, both ends included; empty when they are not joined.
  std::vector<std::pair<int, int>> search(int r1, int c1, int r2, int c2) const {
    // A* search with the great-circle distance to the goal's centre as the estimate. There is no
    // closed set: a cell may be pushed several times, and outdated entries are dropped when
    // popped.
    const std::size_t n = water_.size();
    std::vector<double> cost(n, std::numeric_limits<double>::infinity());
    std::vector<std::int32_t> from(n, -1);
    using Item = std::pair<double, std::int32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    const auto goal = static_cast<std::int32_t>(index(r2, c2));
    const double glat = latOf(r2), glon = lonOf(c2);
    const auto start = static_cast<std::int32_t>(index(r1, c1));
    cost[static_cast<std::size_t>(start)] = 0;
    open.emplace(DistanceKm(latOf(r1), lonOf(c1), glat, glon), start);
    while (!open.empty()) {
      const auto [f, at] = open.top();
      open.pop();
      if (at == goal) break;
      const int r = at / Cols, c = at % Cols;
      const double g = cost[static_cast<std::size_t>(at)];
      // An entry was pushed with its cost then plus the estimate. If the cell's cost has since
      // dropped, f minus the estimate exceeds the stored cost.
      if (f - DistanceKm(latOf(r), lonOf(c), glat, glon) > g + 1e-6) continue;  // a stale entry
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
          // (dr || dc) is false only for dr = dc = 0, the cell itself.
          if ((dr || dc) == 0 || !water(r + dr, c + dc)) continue;
          const int nr = r + dr, nc = ((c + dc) % Cols + Cols) % Cols;
          const auto next = static_cast<std::int32_t>(index(nr, nc));
          const double step = DistanceKm(latOf(r), lonOf(c), latOf(nr), lonOf(nc));
          if (g + step >= cost[static_cast<std::size_t>(next)]) continue;
          cost[static_cast<std::size_t>(next)] = g + step;
          from[static_cast<std::size_t>(next)] = at;
          open.emplace(g + step + DistanceKm(latOf(nr), lonOf(nc), glat, glon), next);
        }
    }
    std::vector<std::pair<int, int>> path;
    // An unreached goal keeps from = -1. Start equal to goal yields a one-cell path.
    if (from[static_cast<std::size_t>(goal)] < 0 && goal != start) return path;
    // The start's own `from` is -1, but the walk stops there explicitly.
    for (std::int32_t at = goal; at >= 0; at = at == start ? -1 : from[static_cast<std::size_t>(at)])
      path.emplace_back(at / Cols, at % Cols);
    std::reverse(path.begin(), path.end());
    return path;
  }

 private:
  std::vector<std::uint8_t> water_;
};

using Point = std::pair<double, double>;  // latitude, longitude

// Both fallbacks give the bare pair {a, b}, the result the header promises when no sea way exists.
std::vector<Point> route(const RouteGrid& grid, Point a, Point b) {
  int r1, c1, r2, c2;
  if (!grid.nearestWater(a.first, a.second, &r1, &c1) || !grid.nearestWater(b.first, b.second, &r2, &c2))
    return {a, b};
  const auto cells = grid.search(r1, c1, r2, c2);
  if (cells.empty()) return {a, b};
  std::vector<Point> raw{a};
  for (const auto& [r, c] : cells) raw.emplace_back(latOf(r), lonOf(c));
  raw.push_back(b);
  // Straighten: from each turning point on, to the farthest point of the path in clear sight. The two
  // ends may lie in harbours the grid calls land: the legs to the nearest water cells are taken as they
  // are.
  std::vector<Point> out{a};
  // raw holds a, the cells, then b. So raw[1] is the start cell and raw[last] the goal cell.
  const std::size_t last = raw.size() - 2;  // the water cell nearest to the end
  std::size_t at = 1;
  out.push_back(raw[1]);
  while (at < last) {
    std::size_t next = at + 1;
    // Tries the farthest point first. The neighbouring point is taken without a check, since
    // consecutive cells are adjacent water.
    for (std::size_t k = last; k > at + 1; --k)
      if (grid.clear(raw[at].first, raw[at].second, raw[k].first, raw[k].second)) {
        next = k;
        break;
      }
    out.push_back(raw[next]);
    at = next;
  }
  out.push_back(b);
  // Where an end lies in open water itself, its cell centre is no turning point.
  if (out.size() > 2 && grid.clear(a.first, a.second, out[2].first, out[2].second)) out.erase(out.begin() + 1);
  // Sizes are re-read after the first erase, so the two drops cannot both remove the same point.
  if (out.size() > 2 && grid.clear(out[out.size() - 3].first, out[out.size() - 3].second, b.first, b.second))
    out.erase(out.end() - 2);
  // Long legs are cut into pieces, so that the line the viewer draws between them follows the line
  // checked here.
  std::vector<Point> dense{out.front()};
  for (std::size_t i = 1; i < out.size(); ++i) {
    const Point& p = out[i - 1];
    const Point& q = out[i];
    // At least one piece. A 1200 km leg gives ceil(2.4) = 3 pieces, adding points at 1/3 and 2/3.
    const int pieces = std::max(1, static_cast<int>(std::ceil(DistanceKm(p.first, p.second, q.first, q.second) / 500)));
    for (int k = 1; k < pieces; ++k)
      dense.push_back(alongGreatCircle(p.first, p.second, q.first, q.second, static_cast<double>(k) / pieces));
    dense.push_back(q);
  }
  // Also normalizes a and b, which are passed in as given.
  for (auto& p : dense) p.second = NormalizeLon(p.second);
  return dense;
}

}  // namespace

// Lets the header forward-declare SeaRoutes::Grid while RouteGrid stays in this file; the
// constructors are inherited.
class SeaRoutes::Grid : public RouteGrid {
 public:
  using RouteGrid::RouteGrid;
};

// Runs 259200 cells × 25 probes, about 6.5 million atSea calls, once per SeaRoutes.
SeaRoutes::SeaRoutes(const Simulation& sim) : grid_(std::make_unique<Grid>(sim)) {}
SeaRoutes::~SeaRoutes() = default;

// Qualified as tdw::route so the call reaches the free function in this file, not this member.
std::vector<SeaRoutes::Point> SeaRoutes::route(Point a, Point b) const { return tdw::route(*grid_, a, b); }

}  // namespace tdw

// Sea routes between two points, shared by the route line the viewer asks for (kind 15) and the voyages of
// the fleet's histories.
//
// Routes are searched on a grid of half-degree cells made from the fleet's land mask (a cell is water
// when most of it is), with the canals and narrow straits that the mask closes opened by hand, then
// straightened to the few turning points a navigator would lay off, great circles between them, long legs
// cut into pieces of at most 500 km.
#pragma once
#include <memory>
#include <utility>
#include <vector>

#include "dataserver/simulation.h"

namespace tdw {

class SeaRoutes {
 public:
  using Point = std::pair<double, double>;  // latitude, longitude
  // Builds the grid from the fleet's land (a few million probes of the mask).
  explicit SeaRoutes(const Simulation& sim);
  ~SeaRoutes();
  SeaRoutes(const SeaRoutes&) = delete;
  SeaRoutes& operator=(const SeaRoutes&) = delete;

  // The turning points from a to b, both ends included; just the two ends when no way by sea joins them.
  std::vector<Point> route(Point a, Point b) const;

 private:
  class Grid;
  std::unique_ptr<Grid> grid_;
};

}  // namespace tdw

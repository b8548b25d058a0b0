// Clipping of a line segment to an axis-aligned rectangle (Liang-Barsky).
#pragma once

#include <algorithm>

namespace tdw {

// Shortens the segment (ax, ay)-(bx, by) to its part inside [xmin, xmax] x [ymin, ymax]; false when no part
// of it lies inside (the points are then unchanged).
inline bool clipSegment(double& ax, double& ay, double& bx, double& by, double xmin, double ymin, double xmax,
                        double ymax) {
  double t0 = 0, t1 = 1;
  const double dx = bx - ax, dy = by - ay;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {ax - xmin, xmax - ax, ay - ymin, ymax - ay};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
  }
  const double x0 = ax, y0 = ay;
  ax = x0 + t0 * dx;
  ay = y0 + t0 * dy;
  bx = x0 + t1 * dx;
  by = y0 + t1 * dy;
  return true;
}

}  // namespace tdw

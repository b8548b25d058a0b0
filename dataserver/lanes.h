// The main shipping lanes of the world as the simulated fleet follows them: polylines through named
// junctions (straits, capes, port approaches), each with a width and a share of the traffic. Vessels on a lane
// keep to its starboard side, so that the two directions pass each other apart.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tdw {

struct LanePoint {
  double lat = 0, lon = 0;
};

class LaneNetwork {
 public:
  struct Edge {
    std::string name;
    std::vector<LanePoint> points;  // from node `from` to node `to`
    std::vector<double> along;      // distance of every point from the first, nautical miles
    struct Leg {
      double course;    // degrees, forwards
      double sin, cos;  // of the course
    };
    std::vector<Leg> legs;          // one for each pair of points
    double length = 0;              // nautical miles
    double width = 0;               // greatest distance from the centre line, nautical miles
    double weight = 0;              // traffic density, relative
    int from = 0, to = 0;           // junctions
  };

  // The world's lanes, built once.
  static const LaneNetwork& world();
  // A network of the given polylines, each an edge `width` miles wide; line ends within a mile of each other
  // become one junction. Lines of fewer than two points are left out.
  static LaneNetwork fromLines(const std::vector<std::vector<LanePoint>>& lines, double width,
                               const std::string& name);

  const std::vector<Edge>& edges() const { return edges_; }
  // The edges that meet at a junction.
  const std::vector<int>& edgesAt(int node) const { return nodeEdges_[static_cast<std::size_t>(node)]; }
  std::size_t nodeCount() const { return nodeEdges_.size(); }

  // Miles from a point to the nearest centre line of the network.
  double milesFrom(double lat, double lon) const;

  // A place on the network: an edge and the miles from its start.
  struct Place {
    int edge = -1;
    double along = 0;
  };
  // The place on a centre line nearest to a point; edge -1 for a network without edges.
  Place nearest(double lat, double lon) const;
  // The shortest way along the centre lines from one place to another, both ends included; just the two
  // ends when the network does not join them.
  std::vector<LanePoint> path(Place from, Place to) const;

  // How far from the centre line vessels keep at `distance` miles along an edge: the lane's width, narrowing
  // towards the junctions at its ends so that the lanes meeting there join up.
  double widthAt(const Edge& e, double distance) const;

  // The point `distance` miles along an edge from its start, moved `offset` miles to the starboard side of a
  // vessel going forwards (`forward`) or backwards; `course` gets the vessel's course in degrees.
  LanePoint at(const Edge& e, double distance, bool forward, double offset, double* course = nullptr) const;

 private:
  LaneNetwork();
  struct Empty {};
  explicit LaneNetwork(Empty) {}
  void addEdge(Edge e, const std::vector<LanePoint>& points);
  void finishJunctions();
  std::vector<Edge> edges_;
  std::vector<std::vector<int>> nodeEdges_;
  std::vector<double> nodeWidth_;
};

}  // namespace tdw

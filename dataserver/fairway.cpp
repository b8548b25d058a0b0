/*
 * Reads the Danube chart's fairway polylines out of a danube.dat container and turns them into a
 * lane network for the inland craft. LoadDefaultRiverNetwork finds the file beside the server and
 * hands it to LoadRiverNetwork, which opens the container, takes its danube.vec member and passes
 * the bytes to FairwayLines. FairwayLines keeps the polylines of layer "fairway" and converts
 * every point from Mercator metres to degrees. A missing file, an empty member, a chart without
 * fairway lines or an exception from the container all give nothing rather than an error.
 */
#include "dataserver/fairway.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "core/tgzcontainer.h"
#include "dataserver/serverfolders.h"
#include "platform/cad/vecfile.h"

namespace tdw {
namespace {

// The chart's spherical Mercator metres, as the chart data build writes them.
constexpr double kEarthRadius = 6366707.0;
// Inland craft keep within this many miles of the fairway's centre line.
constexpr double kFairwayWidth = 0.03;

// Inverse spherical Mercator: longitude is x over the radius in radians, and latitude is
// 2·atan(e^(y/R)) − π/2. For example, y = 0 gives 2·atan(1) − π/2 = 0, the equator. The result is
// latitude first.
LanePoint toDegrees(const cad::VecPoint& p) {
  const double lon = p.x / kEarthRadius * 180 / std::numbers::pi;
  const double lat = (2 * std::atan(std::exp(p.y / kEarthRadius)) - std::numbers::pi / 2) * 180 / std::numbers::pi;
  return {lat, lon};
}

}  // namespace

std::vector<std::vector<LanePoint>> FairwayLines(std::string_view vecFile) {
  std::vector<std::vector<LanePoint>> lines;
  const auto doc = cad::readVec(vecFile);
  if (!doc) return lines;
  for (const auto& layer : doc->layers) {
    if (layer.name != "fairway") continue;
    for (const auto& e : layer.entities) {
      // A line needs two points, so single points and other entity types are left out.
      if (e.type != cad::VecType::Polyline || e.points.size() < 2) continue;
      std::vector<LanePoint> line;
      line.reserve(e.points.size());
      for (const auto& p : e.points) line.push_back(toDegrees(p));
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

std::optional<LaneNetwork> LoadRiverNetwork(const std::filesystem::path& danubeDat) {
  std::error_code ec;
  if (danubeDat.empty() || !std::filesystem::is_regular_file(danubeDat, ec)) return std::nullopt;
  try {
    TTGZContainer container(danubeDat, true);
    const auto [bytes, size] = container.ReadFileToBuffer(QStringLiteral("danube.vec"));
    if (!bytes || size <= 0) return std::nullopt;
    const auto lines =
        FairwayLines({reinterpret_cast<const char*>(bytes.get()), static_cast<std::size_t>(size)});
    if (lines.empty()) return std::nullopt;
    // The width is in miles, the same unit riverMiles reports.
    return LaneNetwork::fromLines(lines, kFairwayWidth, "Danube");
  } catch (const std::exception&) {
    return std::nullopt;  // not a container of this build
  }
}

std::optional<LaneNetwork> LoadDefaultRiverNetwork() { return LoadRiverNetwork(FindServerDataFile({"danube.dat"})); }

}  // namespace tdw

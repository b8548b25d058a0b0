// The navigable rivers the stand-in server's inland craft sail along: the fairway lines of the Danube river
// chart (the hidden layer "fairway" of danube.vec in danube.dat), as a lane network of their own.
#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

#include "dataserver/lanes.h"

namespace tdw {

// The fairway lines of a chart file's layer "fairway", in degrees; empty when the file holds none.
std::vector<std::vector<LanePoint>> FairwayLines(std::string_view vecFile);

// The river network of a danube.dat container, or nothing when it cannot be read or has no fairway.
std::optional<LaneNetwork> LoadRiverNetwork(const std::filesystem::path& danubeDat);

// The river network of the danube.dat the server finds beside itself (FindServerDataFile); nothing without one.
std::optional<LaneNetwork> LoadDefaultRiverNetwork();

}  // namespace tdw

// The stand-in data server as the tests start it, so that a fixture says only what its own tests need
// of the server (accounts, the update folder, limits) beside the size and seed of its fleet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "dataserver/dataserver.h"
#include "tdw_build_settings.h"

namespace tdw::test {

// Any free loopback ports (a test never takes the ports of the build settings), a fleet of `vessels`
// made from `seed`, all of it at sea (no land atlas to load, so the server starts at once), live
// datagrams only when the test pumps them, and the server's clock read from `clock` (empty = the
// system clock).
inline tdw::DataServer::Options standInOptions(std::size_t vessels, std::uint64_t seed = 1,
                                               std::function<std::uint32_t()> clock = {}) {
  tdw::DataServer::Options o;
  o.httpPort = 0;
  o.udpPort = 0;
  o.vesselCount = vessels;
  o.seed = seed;
  o.useLand = false;
  o.livePeriodMs = 0;
  o.clock = std::move(clock);
  return o;
}

// The account the viewer's tests sign in with: "demo" with the build's client key, from anywhere.
inline tdw::DataServerAccount demoAccount() { return {"demo", tdw::build::UserKey, false, {}}; }

}  // namespace tdw::test

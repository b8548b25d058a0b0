// Set-up shared by the benchmarks. They run one after another in one process and each leaves the
// globals as it pleases, so a benchmark that depends on the chart sets it itself through these.
#pragma once

#include <cstdint>

#include "core/globals.h"
#include "core/mercator.h"

namespace tdw::bench {

// The world chart as the viewer has it before any chart is loaded: Mercator metres (no tile chart),
// the extent from 85 S 180 W to 85 N 180 E, satellite positions kept for the default three hours, and
// the server clock at serverTime.
inline void setWorldChart(std::uint32_t serverTime) {
  tileMode = false;
  SetChartExtent(-85.0, -180.0, 85.0, 180.0);
  settings.satDelay = 3;
  params.lastUpdate = serverTime;
}

}  // namespace tdw::bench

// Putting the store's vessels on the chart: one image place a vessel on the ships layer, its id the
// vessel's slot, shown or hidden by the main window's show filter. Plain code on the store and the
// drawing kit, so that the benchmark and the tests run exactly what a poll runs on the UI thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>

#include "platform/cad/cad.h"

class CVessels;

// Which of the vessels in the chart extent are shown; the others are placed hidden.
struct VesselShowRules {
  bool satellite = true;       // vessels whose last report came by satellite
  bool selectionOnly = false;  // only the vessels the selection window chose
  std::function<bool(std::uint32_t mmsi)> isShownMyShip;  // set: only the My Ships it accepts
  std::function<bool(std::uint8_t aisType)> isTypeShown;  // set: only the ship types it accepts
};

// How much of the walk one step of placing takes. A first poll puts a whole fleet of new places into
// memory the system supplies page by page (tens of milliseconds at 200,000 vessels); in steps of a few
// milliseconds the chart keeps drawing frames and taking input in between.
struct PlacingStepLimit {
  // The time a step may run. The clock is read every `checkEvery` vessels, so a step runs over by at
  // most that many, and a fleet no larger than that is always placed in one step.
  std::chrono::nanoseconds budget = std::chrono::microseconds(3000);
  std::size_t checkEvery = 256;
  // At most this many vessels a step, whatever the time (tests make a small fleet take several steps).
  std::size_t maxVessels = std::numeric_limits<std::size_t>::max();

  static PlacingStepLimit Unlimited() {
    return PlacingStepLimit{std::chrono::nanoseconds::max(), std::numeric_limits<std::size_t>::max(),
                            std::numeric_limits<std::size_t>::max()};
  }
};

// What one step did.
struct PlacingStep {
  bool done = false;  // the walk reached the end of the store: every vessel is placed
  int erased = 0;     // image places erased (for the purge's count)
  std::size_t walked = 0;  // vessels this step went through
};

// Placing the store's vessels in MMSI order, in steps. The walk remembers only the first MMSI it has not
// yet placed, so between steps the store may change: vessels that left give their places back at the next
// step, live positions move what is placed already, and the walk goes on from that MMSI in the store as it
// is then. A change behind the walk (the next poll's merge, another selection or filter) asks for a new
// walk (Restart), as each of them places the vessels again; the walk that completes then leaves exactly
// what placing everything at once would.
class VesselPlacingWalk {
 public:
  // Starts the walk again from the lowest MMSI (a new placing supersedes the one under way) and returns
  // the walk's new generation, which tells a pending continuation that it is out of date.
  std::uint64_t Restart();
  std::uint64_t Generation() const { return generation_; }
  bool Done() const { return done_; }
  // Places the next vessels on `layer` of `drawing` within `limit`; see PlaceStoreVessels for what
  // placing does. A drawing or layer other than the walk's so far starts it again from the lowest MMSI.
  // After the walk is done a step places nothing and reports done.
  PlacingStep Step(CVessels& store, CadHandle drawing, CadHandle layer, const VesselShowRules& rules,
                   std::int64_t selectedMmsi, const PlacingStepLimit& limit);

 private:
  std::uint64_t generation_ = 0;
  std::uint64_t nextMmsi_ = 0;  // the first MMSI not yet placed (wide: past the last 32-bit MMSI)
  bool done_ = true;
  CadHandle drawing_ = 0, layer_ = 0;
};

// Places every vessel of the store that lies in the chart extent on `layer` of `drawing`; a vessel
// outside it keeps no image place. The places are drawn in MMSI order, newcomers among them, and the
// vessel `selectedMmsi` last, above the others; it is shown whatever the rules say. Returns how many
// image places were erased (for the purge's count). One step without a limit.
int PlaceStoreVessels(CVessels& store, CadHandle drawing, CadHandle layer, const VesselShowRules& rules,
                      std::int64_t selectedMmsi);

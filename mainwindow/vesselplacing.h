// Putting the store's vessels on the chart: one image place a vessel on the ships layer, its id the
// vessel's slot, shown or hidden by the main window's show filter. Plain code on the store and the
// drawing kit, so that the benchmark and the tests run exactly what a poll runs on the UI thread.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/cad/cad.h"

class CVessels;

// Which of the vessels in the chart extent are shown; the others are placed hidden.
struct VesselShowRules {
  bool satellite = true;       // vessels whose last report came by satellite
  bool selectionOnly = false;  // only the vessels the selection window chose
  std::function<bool(std::uint32_t mmsi)> isShownMyShip;  // set: only the My Ships it accepts
  std::function<bool(std::uint8_t aisType)> isTypeShown;  // set: only the ship types it accepts
};

// Places every vessel of the store that lies in the chart extent on `layer` of `drawing`; a vessel
// outside it keeps no image place. The places are drawn in MMSI order, newcomers among them, and the
// vessel `selectedMmsi` last, above the others; it is shown whatever the rules say. Returns how many
// image places were erased (for the purge's count).
int PlaceStoreVessels(CVessels& store, CadHandle drawing, CadHandle layer, const VesselShowRules& rules,
                      std::int64_t selectedMmsi);

#include "mainwindow/vesselplacing.h"

#include <algorithm>

#include "chart/chartpaint.h"
#include "core/vessels.h"

namespace {

// Above every MMSI (nine digits).
constexpr std::uint32_t kSelectedPlaceOrder = 0xFFFFFFFFu;

bool shownByRules(const CVessel& v, const VesselShowRules& rules) {
  bool shown = true;
  if (v.satellite) shown = rules.satellite;
  if (shown && rules.selectionOnly) shown = v.selected;
  if (shown && rules.isShownMyShip) shown = rules.isShownMyShip(v.MMSI);
  if (shown && rules.isTypeShown) shown = rules.isTypeShown(v.shipType);
  return shown;
}

}  // namespace

std::uint64_t VesselPlacingWalk::Restart() {
  nextMmsi_ = 0;
  done_ = false;
  return ++generation_;
}

PlacingStep VesselPlacingWalk::Step(CVessels& store, CadHandle drawing, CadHandle layer, const VesselShowRules& rules,
                                    std::int64_t selectedMmsi, const PlacingStepLimit& limit) {
  PlacingStep step;
  if (done_) {
    step.done = true;
    return step;
  }
  // What was placed so far went to another layer (a chart switch): this one gets every vessel.
  if (drawing != drawing_ || layer != layer_) {
    drawing_ = drawing;
    layer_ = layer;
    nextMmsi_ = 0;
  }
  const auto started = std::chrono::steady_clock::now();
  CadSetCurLayer(drawing, layer);
  // A vessel keeps its image place from poll to poll, moved to its new position, so a placement costs no
  // new entity and leaves none for the purge. Vessels that left the store give theirs back here.
  for (const ChartEntityHandle h : store.TakeDepartedEntities())
    if (CadEntityErase(h)) ++step.erased;

  // The walk meets the vessels in MMSI order, scattered over the storage: fetch a few ahead.
  constexpr std::size_t kAhead = 16;
  const auto begin = store.VesselMap.begin();
  const auto end = store.VesselMap.end();
  const std::size_t count = static_cast<std::size_t>(end - begin);
  // A first poll adds the whole fleet: room for it at once, without the tables' slack of growing.
  if (const int more = static_cast<int>(count) - CadLayerGetEntityCount(layer); more > 0) CadReserveImagePlaces(layer, more);
  // Where the last step stopped: vessels may have come or gone since, so by MMSI, not by position.
  std::size_t i = static_cast<std::size_t>(
      std::lower_bound(begin, end, nextMmsi_,
                       [](const CVesselMap::value_type& e, std::uint64_t mmsi) { return e.first < mmsi; }) -
      begin);
  const std::size_t checkEvery = std::max<std::size_t>(1, limit.checkEvery);
  const std::size_t maxVessels = std::max<std::size_t>(1, limit.maxVessels);  // a step always gets on
  std::size_t sinceCheck = 0;
  for (; i < count; ++i) {
    if (step.walked == maxVessels) break;
    if (++sinceCheck > checkEvery) {
      sinceCheck = 1;
      if (std::chrono::steady_clock::now() - started >= limit.budget) break;
    }
    ++step.walked;
    if (i + kAhead < count) {
      const char* ahead = reinterpret_cast<const char*>(begin[static_cast<std::ptrdiff_t>(i + kAhead)].second);
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + sizeof(CVessel) - 64);
    }
    CVessel& v = *begin[static_cast<std::ptrdiff_t>(i)].second;
    if (!v.inChart) {
      // Left the chart's extent: no handle is kept to a place the purge may free.
      if (v.chartEntity != 0 && CadEntityErase(v.chartEntity)) ++step.erased;
      v.chartEntity = 0;
      continue;
    }
    // No filter hides the selected vessel, and its key draws it above the others.
    const bool isSelected = static_cast<std::int64_t>(v.MMSI) == selectedMmsi;
    const bool shown = isSelected || shownByRules(v, rules);
    // The frames skip decluttered vessels by their place's flags, without a look at the vessel.
    const ChartEntityHandle place = CadImagePlacePut(v.chartEntity, layer, v.slot, v.GetX(), v.GetY(), shown,
                                                     isSelected ? kSelectedPlaceOrder : v.MMSI, VesselPlaceFlags(v));
    // (the vessel's line is written only for a newcomer)
    if (place != v.chartEntity) v.chartEntity = place;
  }
  if (i < count) {
    nextMmsi_ = begin[static_cast<std::ptrdiff_t>(i)].first;
  } else {
    done_ = true;
    step.done = true;
  }
  // Newcomers and a changed selection take their places in the order now rather than in the next frame.
  CadLayerSortPlaces(layer);
  return step;
}

int PlaceStoreVessels(CVessels& store, CadHandle drawing, CadHandle layer, const VesselShowRules& rules,
                      std::int64_t selectedMmsi) {
  VesselPlacingWalk walk;
  walk.Restart();
  return walk.Step(store, drawing, layer, rules, selectedMmsi, PlacingStepLimit::Unlimited()).erased;
}

#include "mainwindow/vesselplacing.h"

#include <gtest/gtest.h>

#include <memory>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "chart/chartpaint.h"
#include "core/globals.h"
#include "core/vessels.h"

namespace {

// A store and a drawing with the ships layer, the chart extent the whole world.
class VesselPlacing : public ::testing::Test {
 protected:
  void SetUp() override {
    tileMode = false;
    SetChartExtent(-85, -180, 85, 180);
    params.lastUpdate = 1700000000u;
    settings.satDelay = 3;
    store = std::make_unique<CVessels>();
    drawing = CadCreate();
    ships = CadAddLayer(drawing, "SHIPS", 1, 0, 1);
    other = CadAddLayer(drawing, "OTHER", 1, 0, 1);
  }
  void TearDown() override {
    CadDelete(drawing);
    params.lastUpdate = 0u;
    settings.satDelay = 0;
  }

  CVessel* put(std::uint32_t mmsi, double lat, double lon, std::uint16_t age = 0) {
    CVessel r = CVessel::MakeRecord();
    r.SetLat(lat);
    r.SetLon(lon);
    r.age = age;
    EXPECT_TRUE(store->AddOrUpdate(mmsi, r, true));
    return store->Find(mmsi);
  }
  int place(std::int64_t selected = -1) { return PlaceStoreVessels(*store, drawing, ships, rules, selected); }
  std::pair<double, double> pointOf(CadHandle h) {
    double x = 0, y = 0, z = 0;
    EXPECT_TRUE(CadPointGetCoord(h, &x, &y, &z));
    return {x, y};
  }

  std::unique_ptr<CVessels> store;
  CadHandle drawing = 0, ships = 0, other = 0;
  VesselShowRules rules;
};

// From poll to poll a vessel keeps its image place, moved to where it is now: a placement erases nothing
// and the layer holds one place a vessel, whatever the number of polls.
TEST_F(VesselPlacing, PlacesAreMovedNotAddedAgain) {
  CVessel* a = put(211000001, 54.0, 10.0);
  CVessel* b = put(211000002, 55.0, 11.0);
  EXPECT_EQ(place(), 0);
  const CadHandle placeA = a->chartEntity, placeB = b->chartEntity;
  ASSERT_NE(placeA, 0u);
  ASSERT_NE(placeB, 0u);
  EXPECT_EQ(CadImageGetId(placeA), a->slot);
  for (int poll = 1; poll <= 3; ++poll) {
    CVessel r = CVessel::MakeRecord();
    r.SetLat(54.0 + poll * 0.1);
    r.SetLon(10.0);
    ASSERT_TRUE(store->Update(a->MMSI, r, false));
    EXPECT_EQ(place(), 0) << poll;
    EXPECT_EQ(a->chartEntity, placeA) << poll;
    EXPECT_EQ(b->chartEntity, placeB) << poll;
    EXPECT_EQ(pointOf(placeA), std::make_pair(a->GetX(), a->GetY())) << poll;
  }
  EXPECT_EQ(CadLayerGetEntityCount(ships), 2);
  EXPECT_EQ(CadGetErasedCount(drawing), 0);
}

// A place the vessel's handle no longer names as its own (erased, purged, on another layer, showing
// another image) is not moved: the vessel gets a new one on the ships layer.
TEST_F(VesselPlacing, AHandleThatIsNotTheVesselsPlaceGetsANewOne) {
  CVessel* v = put(211000001, 54.0, 10.0);
  ASSERT_EQ(place(), 0);
  const CadHandle first = v->chartEntity;

  CadEntityErase(first);
  ASSERT_EQ(place(), 0);
  EXPECT_NE(v->chartEntity, first);
  EXPECT_EQ(CadEntityGetLayer(v->chartEntity), ships);

  CadSetCurLayer(drawing, other);
  const CadHandle foreign = CadAddImagePlace(drawing, v->slot, 1, 1);
  v->chartEntity = foreign;
  ASSERT_EQ(place(), 0);
  EXPECT_NE(v->chartEntity, foreign);
  EXPECT_EQ(CadEntityGetLayer(v->chartEntity), ships);
  EXPECT_EQ(pointOf(foreign), std::make_pair(1.0, 1.0));  // left alone

  CadSetCurLayer(drawing, ships);
  const CadHandle otherImage = CadAddImagePlace(drawing, v->slot + 1, 2, 2);
  v->chartEntity = otherImage;
  place();
  EXPECT_NE(v->chartEntity, otherImage);
  EXPECT_EQ(CadImageGetId(v->chartEntity), v->slot);
}

// Vessels that leave the chart's extent or the store (expired, or the store emptied) give their place back;
// the selected vessel keeps its own.
TEST_F(VesselPlacing, PlacesOfVesselsThatLeftAreErased) {
  CVessel* stays = put(211000001, 54.0, 10.0);
  CVessel* outside = put(211000002, 54.0, 10.1);
  put(211000003, 54.0, 10.2, 300);  // 300 minutes old: expires at the next RemoveOld
  CVessel* selected = put(211000004, 54.0, 10.3);
  ASSERT_EQ(place(selected->MMSI), 0);
  ASSERT_EQ(CadLayerGetEntityCount(ships), 4);
  const CadHandle outsidePlace = outside->chartEntity;
  const CadHandle selectedPlace = selected->chartEntity;
  const CadHandle staysPlace = stays->chartEntity;

  outside->inChart = false;
  store->RemoveOld(0);
  ASSERT_EQ(store->GetCount(), 3);
  EXPECT_EQ(place(selected->MMSI), 2);  // the expired one and the one outside
  EXPECT_EQ(outside->chartEntity, 0u);
  EXPECT_EQ(CadEntityGetType(outsidePlace), 0);
  EXPECT_EQ(selected->chartEntity, selectedPlace);
  EXPECT_EQ(stays->chartEntity, staysPlace);
  EXPECT_EQ(CadLayerGetEntityCount(ships), 2);

  store->Clear();
  EXPECT_EQ(place(), 2);
  EXPECT_EQ(CadLayerGetEntityCount(ships), 0);
  EXPECT_TRUE(store->TakeDepartedEntities().empty());
}

// The show rules hide or show a moved place as they did a new one; the selected vessel is never hidden.
TEST_F(VesselPlacing, RulesApplyToMovedPlaces) {
  CVessel* sat = put(211000001, 54.0, 10.0);
  CVessel* plain = put(211000002, 54.0, 10.1);
  CVessel* selected = put(211000003, 54.0, 10.2);
  sat->satellite = true;
  selected->satellite = true;
  place(selected->MMSI);
  for (const bool showSatellite : {false, true, false}) {
    rules.satellite = showSatellite;
    place(selected->MMSI);
    EXPECT_EQ(CadEntityGetVisible(sat->chartEntity), showSatellite);
    EXPECT_TRUE(CadEntityGetVisible(plain->chartEntity));
    EXPECT_TRUE(CadEntityGetVisible(selected->chartEntity));
  }
  rules.isTypeShown = [](std::uint8_t type) { return type == 80; };
  place(selected->MMSI);
  EXPECT_FALSE(CadEntityGetVisible(plain->chartEntity));
}

}  // namespace

namespace {

// The frames pass decluttered vessels over by their place's flags: every placement, moved or new, the
// selected vessel's too, carries the vessel's declutter state of that poll.
TEST_F(VesselPlacing, PlacesCarryTheDeclutterStateOfEachPoll) {
  CVessel* a = put(211000001, 54.0, 10.0);
  CVessel* b = put(211000002, 54.01, 10.01);  // the same 1/3-degree cell: hidden behind a
  CVessel* c = put(211000003, 20.0, -40.0);
  store->RebuildDeclutter();
  ASSERT_TRUE(b->decluttered);
  place();
  EXPECT_EQ(CadImageGetFlags(a->chartEntity), 0);
  EXPECT_EQ(CadImageGetFlags(b->chartEntity), kPlaceDecluttered);
  EXPECT_EQ(CadImageGetFlags(c->chartEntity), 0);

  // a moves away: b shows now, on its kept place; c, selected, is decluttered behind a new vessel
  a->SetLat(60.0);
  put(211000000, 20.01, -39.99);
  store->RebuildDeclutter();
  ASSERT_TRUE(c->decluttered);
  place(c->MMSI);
  EXPECT_EQ(CadImageGetFlags(b->chartEntity), 0);
  EXPECT_EQ(CadImageGetFlags(a->chartEntity), 0);
  EXPECT_EQ(CadImageGetFlags(c->chartEntity), kPlaceDecluttered);  // drawn anyway: the paint keeps the selected one
}

}  // namespace

namespace {

// The frames draw the ships layer in MMSI order with the selected vessel last, on top, at every poll:
// after newcomers with MMSIs below those already placed, departures, vessels that leave the chart's
// extent and come back, and a change of selection.
TEST_F(VesselPlacing, VesselsAreDrawnInMmsiOrderWithTheSelectedOneLast) {
  const CadHandle window = CadWndCreate(drawing, nullptr, 4, 0, 0, 400, 200);
  ASSERT_NE(window, 0u);
  std::vector<std::uint32_t> drawn;
  std::map<int, std::uint32_t> mmsiOfSlot;
  CadOnEventDrawImage(drawing, [&](CadHandle, CadDC&, CadHandle, int id, int, int) {
    const auto found = mmsiOfSlot.find(id);
    drawn.push_back(found == mmsiOfSlot.end() ? 0 : found->second);
  });
  const auto frame = [&] {
    drawn.clear();
    mmsiOfSlot.clear();
    for (const auto& [mmsi, v] : store->VesselMap) mmsiOfSlot[v->slot] = mmsi;
    EXPECT_TRUE(CadViewRect(drawing, window, viewCorners[2].GetX(), viewCorners[2].GetY(), viewCorners[3].GetX(),
                            viewCorners[3].GetY()));
    EXPECT_TRUE(CadWndRender(window));
    return drawn;
  };
  // What a frame must show: the vessels in the chart extent by MMSI, the selected one moved to the end.
  const auto expected = [&](std::int64_t selected) {
    std::vector<std::uint32_t> order;
    for (const auto& [mmsi, v] : store->VesselMap)
      if (v->inChart && static_cast<std::int64_t>(mmsi) != selected) order.push_back(mmsi);
    if (selected >= 0) order.push_back(static_cast<std::uint32_t>(selected));
    return order;
  };
  for (std::uint32_t m = 211000100; m < 211000140; ++m) put(m, 50.0 + (m % 7), 5.0 + (m % 11));
  store->RebuildDeclutter();

  struct Poll {
    const char* what;
    std::function<void()> change;
    std::int64_t selected;
  };
  const Poll polls[] = {
      {"the first poll", [] {}, 211000120},
      {"newcomers below, among and above the others",
       [&] {
         for (const std::uint32_t m : {211000001u, 211000115u, 211000500u, 211000050u}) put(m, 40.0, -20.0);
       },
       211000120},
      {"the selection moves to a newcomer",
       [&] {
         put(211000002, 41.0, -21.0);
       },
       211000002},
      {"one leaves the chart, one expires",
       [&] {
         store->Find(211000105)->inChart = false;
         put(211000130, 54.0, 10.0, 300);
         store->RemoveOld(0);
       },
       211000002},
      {"the one outside comes back, no selection",
       [&] {
         store->Find(211000105)->inChart = true;
       },
       -1},
      {"the lowest vessel selected", [] {}, 211000001},
  };
  for (const Poll& poll : polls) {
    SCOPED_TRACE(poll.what);
    poll.change();
    place(poll.selected);
    EXPECT_EQ(frame(), expected(poll.selected));
  }
  EXPECT_EQ(CadLayerGetEntityCount(ships), static_cast<int>(expected(-1).size()));
}

}  // namespace

namespace {

// Placing in steps: a fleet walked a few vessels at a time, with the store and the selection changing
// between steps, ends in exactly the drawing that placing everything at once would make: every vessel in
// the chart extent on its own place (its slot, its point, its visibility), none left for a vessel gone or
// outside, the frames drawing them in MMSI order with the selected one last.
class PlacingInSteps : public VesselPlacing {
 protected:
  void SetUp() override {
    VesselPlacing::SetUp();
    window = CadWndCreate(drawing, nullptr, 4, 0, 0, 400, 200);
    ASSERT_NE(window, 0u);
    CadOnEventDrawImage(drawing, [&](CadHandle, CadDC&, CadHandle, int id, int, int) { drawn.push_back(id); });
    for (std::uint32_t m = 211000100; m < 211000140; ++m) put(m, 50.0 + (m % 7), 5.0 + (m % 11));
    store->RebuildDeclutter();
  }

  // The MMSIs a frame draws, in its order.
  std::vector<std::uint32_t> frame() {
    drawn.clear();
    EXPECT_TRUE(CadViewRect(drawing, window, viewCorners[2].GetX(), viewCorners[2].GetY(), viewCorners[3].GetX(),
                            viewCorners[3].GetY()));
    EXPECT_TRUE(CadWndRender(window));
    std::vector<std::uint32_t> order;
    for (const int slot : drawn) order.push_back(store->slotTable[static_cast<std::size_t>(slot)]->MMSI);
    return order;
  }
  // What placing at once would leave: checked place by place, then the frame's order.
  void expectOneShotDrawing(CadHandle layer, std::int64_t selected) {
    std::vector<std::uint32_t> order;
    int inChart = 0;
    for (const auto& [mmsi, v] : store->VesselMap) {
      SCOPED_TRACE(mmsi);
      if (!v->inChart) {
        EXPECT_EQ(v->chartEntity, 0u);
        continue;
      }
      ++inChart;
      ASSERT_NE(CadEntityGetType(v->chartEntity), 0);
      EXPECT_EQ(CadEntityGetLayer(v->chartEntity), layer);
      EXPECT_EQ(CadImageGetId(v->chartEntity), v->slot);
      EXPECT_EQ(pointOf(v->chartEntity), std::make_pair(v->GetX(), v->GetY()));
      EXPECT_TRUE(CadEntityGetVisible(v->chartEntity));
      if (static_cast<std::int64_t>(mmsi) != selected) order.push_back(mmsi);
    }
    if (selected >= 0) order.push_back(static_cast<std::uint32_t>(selected));
    EXPECT_EQ(CadLayerGetEntityCount(layer), inChart);
    EXPECT_EQ(frame(), order);
  }
  void depart(std::uint32_t mmsi) {
    store->Find(mmsi)->reportTime = params.lastUpdate - 100000;
    store->RemoveOld(0);
    ASSERT_EQ(store->Find(mmsi), nullptr);
  }

  CadHandle window = 0;
  std::vector<int> drawn;
  VesselPlacingWalk walk;
};

TEST_F(PlacingInSteps, EndsInTheDrawingOfPlacingAtOnce) {
  PlacingStepLimit small;
  small.maxVessels = 6;
  std::int64_t selected = 211000120;
  CadHandle layer = ships;
  struct Case {
    const char* what;
    bool placedBefore;  // a poll before this one placed the fleet
    std::function<void()> before;
    std::function<void()> between;  // after the first step (which placed 211000100 to 211000105)
  };
  const Case cases[] = {
      {"a first poll", false, [] {}, [] {}},
      {"a steady poll, the selected vessel ahead of the walk", true, [] {}, [] {}},
      {"every vessel moved; departures behind, at and ahead of the walk, a newcomer in a freed slot",
       true,
       [&] {
         for (const auto& [mmsi, v] : store->VesselMap) v->SetLat(v->GetLat() + 0.5);
       },
       [&] {
         depart(211000102);
         depart(211000106);  // where the walk goes on
         depart(211000130);
         put(211000141, 40.0, -20.0);
       }},
      {"newcomers ahead of the walk, one of them selected",
       false, [] {},
       [&] {
         put(211000125, 41.0, -21.0);
         put(211000500, 42.0, -22.0);
         selected = 211000125;
       }},
      {"one leaves the chart ahead of the walk, one outside comes back",
       true, [&] { store->Find(211000133)->inChart = false; },
       [&] {
         store->Find(211000110)->inChart = false;
         store->Find(211000133)->inChart = true;
       }},
      {"a new placing in the middle, with another selection",
       true, [] {},
       [&] {
         selected = 211000101;  // behind the walk: the new walk starts again
         walk.Restart();
       }},
      {"a chart switch in the middle: the drawing emptied, a new layer", false, [] {},
       [&] {
         CadPurge(drawing, 0);
         layer = CadAddLayer(drawing, "SHIPS", 1, 0, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();  // a new store and drawing for each case
    SetUp();
    selected = 211000120;
    layer = ships;
    if (c.placedBefore) {
      store->Find(211000133)->inChart = false;
      place(selected);
      store->Find(211000133)->inChart = true;
    }
    c.before();
    walk.Restart();
    PlacingStep step = walk.Step(*store, drawing, layer, rules, selected, small);
    ASSERT_FALSE(step.done);
    EXPECT_EQ(step.walked, 6u);
    c.between();
    int steps = 1;
    while (!step.done && steps < 100) {
      step = walk.Step(*store, drawing, layer, rules, selected, small);
      ++steps;
    }
    EXPECT_GE(steps, 6);
    expectOneShotDrawing(layer, selected);
  }
}

// A step ends on the clock, read every few vessels: a fleet no larger than that is placed in one step
// whatever the budget, and a spent budget still lets every step get on.
TEST_F(PlacingInSteps, AStepEndsOnTheClockEveryFewVessels) {
  struct Case {
    std::size_t checkEvery;
    std::size_t steps;  // for the 40 vessels, with no time at all
  } cases[] = {{40, 1}, {64, 1}, {8, 5}, {7, 6}, {1, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.checkEvery);
    PlacingStepLimit spent;
    spent.budget = std::chrono::nanoseconds(0);
    spent.checkEvery = c.checkEvery;
    walk.Restart();
    std::size_t steps = 0;
    for (bool done = false; !done && steps < 100; ++steps) done = walk.Step(*store, drawing, ships, rules, -1, spent).done;
    EXPECT_EQ(steps, c.steps);
    expectOneShotDrawing(ships, -1);
  }
  // With the time it needs, the default step places a small fleet at once.
  walk.Restart();
  EXPECT_TRUE(walk.Step(*store, drawing, ships, rules, -1, PlacingStepLimit{}).done);
  EXPECT_TRUE(walk.Done());
  EXPECT_TRUE(walk.Step(*store, drawing, ships, rules, -1, PlacingStepLimit{}).done);  // nothing more to do
}

}  // namespace

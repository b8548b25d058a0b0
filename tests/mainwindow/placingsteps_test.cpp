// The main window places a large fleet in steps, one turn of the event loop each: the first step before
// the poll's message returns, the rest after the frames and input that come meanwhile; a new placing
// supersedes the one under way, and a closed window leaves no step behind.
#include "chart/chartglobals.h"
#include "core/globals.h"
#include "core/notifycodes.h"
#include "core/vessels.h"
#include "mainwindow/frmmain.h"
#include "mainwindow/mainstate.h"
#include "platform/cad/cad.h"
#include "support/eventwait.h"
#include "support/mainwindowforms.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <gtest/gtest.h>

#include <vector>

namespace {

class MainWindowPlacing : public tdw::test::MainWindowSuite {
 protected:
  void SetUp() override {
    ASSERT_NE(frmMain, nullptr);
    ASSERT_NE(vessels, nullptr);
    vessels->Clear();
    tileMode = false;
    SetChartExtent(-85, -180, 85, 180);
    if (shipsLayer == 0 || CadLayerGetName(shipsLayer).empty())
      shipsLayer = CadAddLayer(cadDrawing, kShipsLayerName, 1, 0, 1);
    CadLayerEraseEntities(shipsLayer);
    frmMain->placingStep = PlacingStepLimit{};
    frmMain->placingStep.maxVessels = 2;  // nine vessels: five steps
    for (std::uint32_t i = 0; i < 9; ++i) {
      CVessel r = CVessel::MakeRecord();
      r.SetLat(50.0 + i * 0.5);
      r.SetLon(5.0 + i * 0.5);
      r.reportTime = 1700000000;
      ASSERT_TRUE(vessels->AddOrUpdate(211000100 + i, r, true));
      fleet.push_back(vessels->Find(211000100 + i));
    }
    vesselsDrawn = false;
  }
  void TearDown() override {
    // No step of a test's placing may run into the next test.
    if (frmMain) {
      tdw::test::waitUntil([] { return vesselsDrawn; }, 10000);
      frmMain->placingStep = PlacingStepLimit{};
      const QSignalBlocker block(frmMain->chkSat);
      frmMain->chkSat->setChecked(true);
    }
    if (vessels) vessels->Clear();
    selectedMmsi = -1;
  }

  int placed() const {
    int n = 0;
    for (const CVessel* v : fleet) n += CadEntityGetType(v->chartEntity) != 0 ? 1 : 0;
    return n;
  }
  // One turn of the event loop for the window's own queued calls: the steps pending now, not those they queue.
  static void oneTurn() { QCoreApplication::sendPostedEvents(frmMain, QEvent::MetaCall); }

  std::vector<CVessel*> fleet;
};

TEST_F(MainWindowPlacing, TheFirstStepIsPlacedAtOnceTheRestInLaterTurns) {
  frmMain->ShowVesselDetails(211000104);  // the selected vessel, in the middle of the fleet
  vesselsDrawn = false;
  frmMain->OnNotify(ncPlaceVessels, 0);
  // What the poll's message returns to: the first vessels on the chart, the placing not yet done.
  EXPECT_EQ(placed(), 2);
  EXPECT_NE(fleet[0]->chartEntity, 0u);
  EXPECT_EQ(fleet[2]->chartEntity, 0u);
  EXPECT_FALSE(vesselsDrawn);
  ASSERT_TRUE(tdw::test::waitUntil([] { return vesselsDrawn; }));
  EXPECT_EQ(placed(), 9);
  EXPECT_EQ(CadLayerGetEntityCount(shipsLayer), 9);
  for (const CVessel* v : fleet) {
    SCOPED_TRACE(v->MMSI);
    EXPECT_EQ(CadEntityGetLayer(v->chartEntity), shipsLayer);
    EXPECT_TRUE(CadEntityGetVisible(v->chartEntity));
    if (v->MMSI != 211000104) {
      EXPECT_LT(CadImageGetOrder(v->chartEntity), CadImageGetOrder(fleet[4]->chartEntity));
    }
  }
  EXPECT_EQ(frmMain->lblD_MMSI->text(), QStringLiteral("211000104"));  // the details panel once it is done
}

// A fleet that fits in one step is placed, and the placing finished, within the message, as before.
TEST_F(MainWindowPlacing, AFleetThatFitsInOneStepIsPlacedWithinTheMessage) {
  frmMain->placingStep = PlacingStepLimit{};
  frmMain->OnNotify(ncPlaceVessels, 0);
  EXPECT_EQ(placed(), 9);
  EXPECT_TRUE(vesselsDrawn);
}

TEST_F(MainWindowPlacing, ANewPlacingSupersedesTheOneUnderWay) {
  fleet[1]->satellite = true;
  fleet[8]->satellite = true;
  frmMain->OnNotify(ncPlaceVessels, 0);
  oneTurn();
  ASSERT_EQ(placed(), 4);
  ASSERT_TRUE(CadEntityGetVisible(fleet[1]->chartEntity));
  {
    const QSignalBlocker block(frmMain->chkSat);
    frmMain->chkSat->setChecked(false);  // satellite vessels hidden from now on
  }
  frmMain->OnNotify(ncPlaceVessels, 0);
  EXPECT_FALSE(CadEntityGetVisible(fleet[1]->chartEntity));  // the new walk began from the lowest MMSI
  // One step a turn: the step the first placing had queued does nothing.
  oneTurn();
  EXPECT_EQ(placed(), 4);
  EXPECT_EQ(fleet[4]->chartEntity, 0u);
  ASSERT_TRUE(tdw::test::waitUntil([] { return vesselsDrawn; }));
  EXPECT_EQ(placed(), 9);
  for (const CVessel* v : fleet) EXPECT_EQ(CadEntityGetVisible(v->chartEntity), !v->satellite) << v->MMSI;
}

// The vessels placed so far are on the chart between steps, and a live position that moves one of them
// moves its place; the rest are placed where they are when their step comes.
TEST_F(MainWindowPlacing, LivePositionsBetweenStepsMovePlacedAndWaitingVessels) {
  frmMain->OnNotify(ncPlaceVessels, 0);
  ASSERT_EQ(placed(), 2);
  for (CVessel* v : {fleet[0], fleet[6]}) {
    CVessel record = *v;
    record.SetLat(v->GetLat() + 1.0);
    frmMain->OnNotify(ncVesselMoved, v->slot, record);
  }
  ASSERT_TRUE(tdw::test::waitUntil([] { return vesselsDrawn; }));
  for (const CVessel* v : fleet) {
    SCOPED_TRACE(v->MMSI);
    double x = 0, y = 0, z = 0;
    ASSERT_TRUE(CadPointGetCoord(v->chartEntity, &x, &y, &z));
    EXPECT_EQ(x, v->GetX());
    EXPECT_EQ(y, v->GetY());
  }
  EXPECT_DOUBLE_EQ(fleet[6]->GetLat(), 54.0);
}

// The window closes while a placing waits for its next step: nothing of it runs afterwards (under the
// address sanitizer a step on the deleted window would be a use after free).
class PlacingOnAClosedWindow : public tdw::test::MainWindowSuite {};

TEST_F(PlacingOnAClosedWindow, LeavesNoStepBehind) {
  ASSERT_NE(frmMain, nullptr);
  vessels->Clear();
  SetChartExtent(-85, -180, 85, 180);
  for (std::uint32_t i = 0; i < 6; ++i) {
    CVessel r = CVessel::MakeRecord();
    r.SetLat(50.0 + i);
    r.SetLon(5.0);
    ASSERT_TRUE(vessels->AddOrUpdate(211000200 + i, r, true));
  }
  frmMain->placingStep.maxVessels = 1;
  vesselsDrawn = false;
  frmMain->OnNotify(ncPlaceVessels, 0);
  ASSERT_FALSE(vesselsDrawn);
  EndForms();
  ASSERT_EQ(frmMain, nullptr);
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(vesselsDrawn);
}

}  // namespace

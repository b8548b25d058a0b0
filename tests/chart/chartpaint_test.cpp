// What the chart's paint and draw-image callbacks put on the window.
#include "chart_fixture.h"

#include "chart/chartpictures.h"
#include "chart/symbols.h"
#include "chart/tracks.h"
#include "core/datatables.h"
#include "platform/cad/vecfile.h"
#include "support/containers.h"
#include "platform/guarded.h"
#include "platform/hub.h"
#include "platform/textformat.h"

#include <QCoreApplication>

#include <cmath>
#include <vector>

namespace {

using tdw::test::ChartFixture;

// Painting a sound chart lets no failure go: every test ends with none swallowed.
class ChartPaint : public ChartFixture {
 protected:
  // Resets after the base setup, so anything swallowed while the fixture is built is not counted
  // against the test body.
  void SetUp() override {
    ChartFixture::SetUp();
    tdw::resetSwallowedFailures();
  }
  void TearDown() override {
    // Checked before the base teardown runs, so only failures swallowed during the test count. The
    // streamed text shows the last swallowed failure when the count is not zero.
    EXPECT_EQ(tdw::swallowedFailures(), 0u) << tdw::lastSwallowedFailure().toStdString();
    ChartFixture::TearDown();
  }
  // A vessel at the window's centre, the view at that scale.
  CVessel* vesselAtCentre(double scale, double course = 90, double speed = 12.5) {
    // addVessel can return null. The view is then left alone and the null goes back to the caller,
    // which asserts on it.
    CVessel* v = addVessel(211000001, 54.3, 10.1, course, speed);
    if (v) setView(v->GetX(), v->GetY(), scale);
    return v;
  }
  // Turns the vessel's chart coordinates into window pixels through the fixture's pixelOf, so
  // expected sprites can be placed relative to the symbol's centre.
  void vesselPixel(const CVessel& v, int& x, int& y) { pixelOf(v.GetX(), v.GetY(), x, y); }
};

// Takes the first entry of the ship type table flagged hazardous rather than a fixed code. The -1
// result for a table without one is caught by the assert in the test.
int hazardousType() {
  for (const AisShipType& t : AisShipTypeTable)
    if (t.hazardous) return t.code;
  return -1;
}

TEST_F(ChartPaint, VesselSymbolFollowsStyleScaleAndReportAge) {
  // Each case builds one vessel, renders, and compares the whole frame with bare sea plus exactly
  // one expected sprite. Any extra ink, such as a vector or a caption, therefore fails the case.
  struct Case {
    const char* what;
    int shipVis;
    double scale;
    bool myShipsRadio;
    double speed;          // below 1 knot: stopped
    int heading;           // 511: not available
    int age;               // minutes
    // Fed to settings.dimScreen. In DimmedAlphaTable, 204 turns an alpha of 255 into 91.
    int dim;
    bool sart;
    int navStatus;
    bool hazmat;
    // expected: a ship symbol slot (or a mark slot with mark), offset and constant alpha
    bool mark;
    // Column of the expected sprite. Slots 8 and 24 are the course and heading sectors, 32 is the
    // stopped circle and 33 is the square. For mark cases it indexes MarkSymbolTable instead.
    int slot;
    // The sprite's top-left corner lies this many pixels up and left of the vessel pixel. An
    // offset of 7 centres the 15-pixel symbol.
    int offset;
    // The cases show the square and the SART marks keep their alpha whatever the report age. A
    // dimmed square at age 61 expects 91, not the 46 a halved alpha would give.
    int alpha;
    int row;               // -1: the vessel's own row, 7: the hazardous row
  };
  // Course 90 is sector 8; heading 270 is sector 24.
  const Case cases[] = {
      {"default style, under 5000: course arrow", 0, 4999, false, 12.5, 511, 0, 0, false, 0, false, false, 8, 7, 255, -1},
      {"default style, exactly 5000: square", 0, 5000, false, 12.5, 511, 0, 0, false, 0, false, false, 33, 2, 255, -1},
      {"default style, 5000 with My Ships: arrow", 0, 5000, true, 12.5, 511, 0, 0, false, 0, false, false, 8, 7, 255, -1},
      {"default style, stopped: circle", 0, 400, false, 0.5, 511, 0, 0, false, 0, false, false, 32, 7, 255, -1},
      {"report 60 minutes old: opaque", 0, 400, false, 12.5, 511, 60, 0, false, 0, false, false, 8, 7, 255, -1},
      {"report 61 minutes old: half", 0, 400, false, 12.5, 511, 61, 0, false, 0, false, false, 8, 7, 128, -1},
      {"dimmed 204: alpha 91", 0, 400, false, 12.5, 511, 0, 204, false, 0, false, false, 8, 7, 91, -1},
      {"dimmed square", 0, 6000, false, 12.5, 511, 61, 204, false, 0, false, false, 33, 2, 91, -1},
      {"IALA without heading: course arrow", 1, 1000, false, 12.5, 511, 0, 0, false, 0, false, false, 8, 7, 255, -1},
      {"IALA without heading, stopped: circle", 1, 1000, false, 0, 511, 0, 0, false, 0, false, false, 32, 7, 255, -1},
      {"IALA with heading: heading arrow", 1, 1000, false, 12.5, 270, 0, 0, false, 0, false, false, 24, 7, 255, -1},
      {"IALA never squares", 1, 6000, false, 12.5, 270, 0, 0, false, 0, false, false, 24, 7, 255, -1},
      {"simple style: square", 2, 400, false, 12.5, 270, 0, 0, false, 0, false, false, 33, 2, 255, -1},
      {"active SART", 0, 400, false, 12.5, 511, 61, 204, true, 14, false, true, kMarkSartActive, 13, 255, -1},
      {"SART in test", 0, 400, false, 12.5, 511, 0, 0, true, 15, false, true, kMarkSartTest, 13, 255, -1},
      {"hazardous cargo row", 0, 400, false, 12.5, 511, 0, 0, false, 0, true, false, 8, 7, 255, 7},
  };
  // Hazardous cases need a real hazardous code from the table. Without one the hazmat row could
  // not be checked, so the test stops here.
  const int hazType = hazardousType();
  ASSERT_GE(hazType, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the store each round, so vesselsDrawnCount can only count this case's vessel.
    clearShips();
    settings.shipVis = c.shipVis;
    settings.dimScreen = c.dim;
    chartSwitches.chkMyShips = c.myShipsRadio;
    chartSwitches.chkHazMat.checked = c.hazmat;

    // The record is filled field by field and then stored under an MMSI. This reaches heading,
    // age, nav status and SART, which addVessel does not take. SART and other cases use different
    // keys.
    CVessel record = CVessel::MakeRecord();
    record.SetLat(54.3);
    record.SetLon(10.1);
    record.SetCourse(90);
    record.SetSpeed(c.speed);
    // 511 fits the 16-bit field unchanged. It is the "not available" value the cases rely on.
    record.heading = static_cast<std::uint16_t>(c.heading);
    record.age = static_cast<std::uint16_t>(c.age);
    record.navStatus = static_cast<std::uint8_t>(c.navStatus);
    record.sart = c.sart;
    // Cases without hazmat use type 70. The expected row then comes from the vessel's own
    // typeGroup rather than being fixed.
    record.shipType = static_cast<std::uint8_t>(c.hazmat ? hazType : 70);
    ASSERT_TRUE(vessels->AddOrUpdate(970000001u + (c.sart ? 0 : 1000), record, true));
    CVessel* v = vessels->Find(970000001u + (c.sart ? 0 : 1000));
    ASSERT_NE(v, nullptr);
    // A vessel stored directly needs its own image place on the chart, with its slot as the image
    // id. HiddenShipsLayerOrPlaceDrawsNothing shows the place is what gets painted.
    v->chartEntity = CadAddImagePlace(cadDrawing, v->slot, v->GetX(), v->GetY());
    // The view is set after the place exists, centring the vessel so the whole sprite lies inside
    // the frame.
    setView(v->GetX(), v->GetY(), c.scale);

    const QImage frame = render();
    int x = 0, y = 0;
    vesselPixel(*v, x, y);
    // A row of -1 means the vessel's own type group. The hazardous case pins row 7 to show the
    // hazmat switch overrides it.
    const int row = c.row >= 0 ? c.row : v->typeGroup;
    const tdw::cad::Sprite* sprite = c.mark ? &MarkSymbolTable[static_cast<std::size_t>(c.slot)]
                                            : &ShipSymbolTable[static_cast<std::size_t>(row)][static_cast<std::size_t>(c.slot)];
    // Blends the sprite at its top-left corner onto a frame of plain sea with the case's alpha.
    const QImage expected = seaWithSprite(sprite, x - c.offset, y - c.offset, c.alpha);
    EXPECT_EQ(differingPixels(frame, expected, 0, 0, kWidth - 1, kHeight - 1), 0);
    // Exactly one vessel reached the draw path, including the SART cases that use a mark instead
    // of a ship symbol.
    EXPECT_EQ(vesselsDrawnCount, 1);
  }
}

TEST_F(ChartPaint, IalaStyleAddsHeadingLineNearAndCrossForOldReports) {
  // Style 1 is the IALA style of the table test, where the heading line and the old-report cross
  // apply.
  settings.shipVis = 1;
  // At 0.5 knots the vessel counts as stopped, so no speed vector can fall into the strip checked
  // for the heading line.
  CVessel* v = vesselAtCentre(999, 90, 0.5);  // stopped: no speed vector
  ASSERT_NE(v, nullptr);
  // The heading and turn vectors are set by hand in pixels, so the line's position is known
  // without computing it from the heading.
  v->heading = 0;  // heading line straight up, 30 pixels
  v->headingDx = 0;
  v->headingDy = -30;
  v->turnDx = 0;
  v->turnDy = -30;
  v->headingSector = 0;
  int x = 0, y = 0;
  vesselPixel(*v, x, y);
  const QImage nearFrame = render();
  // The strip from 12 to 28 pixels above the centre lies beyond the symbol's 7-pixel half size.
  // Only the 30-pixel heading line can ink it.
  EXPECT_GT(nonSeaPixels(nearFrame, x - 1, y - 28, x + 1, y - 12), 0) << "heading line under 1000";

  // At scale 1000 the same vessel must lose its heading line. The pixel is recomputed because the
  // view changed.
  setView(v->GetX(), v->GetY(), 1000);
  vesselPixel(*v, x, y);
  const QImage farFrame = render();
  EXPECT_EQ(nonSeaPixels(farFrame, x - 1, y - 28, x + 1, y - 12), 0) << "no heading line from 1000";

  // A report 61 minutes old crosses the symbol. The arrow alone would be drawn at half alpha, as
  // in the table test.
  v->age = 61;
  const QImage oldFrame = render();
  // Slot 0 is the heading-up arrow, matching headingSector 0. The expected frame holds only that
  // arrow at alpha 128.
  const QImage arrowOnly = seaWithSprite(&ShipSymbolTable[v->typeGroup][0], x - 7, y - 7, 128);
  // The cross reaches the corners of the symbol square, where the arrow leaves the sea bare.
  EXPECT_NE(oldFrame.pixel(x - 6, y + 6), arrowOnly.pixel(x - 6, y + 6));
  // Both lower corners differ, so the cross reaches both sides and is not just a heavier arrow.
  EXPECT_NE(oldFrame.pixel(x + 6, y + 6), arrowOnly.pixel(x + 6, y + 6));
}

TEST_F(ChartPaint, SpeedVectorUnder300ForMovingVessels) {
  // A non-zero vector setting, so only scale and speed decide whether the vector shows.
  settings.speedVector = 10;
  struct Case {
    double scale;
    double speed;
    bool drawn;
  };
  // 102.3 is the speed SpeedTexts shows as "?". Like a stopped vessel it draws no vector, and 300
  // is already too far out.
  const Case cases[] = {{299, 12.5, true}, {300, 12.5, false}, {299, 0.5, false}, {299, 102.3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " speed " << c.speed);
    clearShips();
    CVessel* v = vesselAtCentre(c.scale, 90, c.speed);
    ASSERT_NE(v, nullptr);
    int x = 0, y = 0;
    vesselPixel(*v, x, y);
    const QImage frame = render();
    // Course 90: the vector runs right, beyond the 15-pixel symbol.
    EXPECT_EQ(nonSeaPixels(frame, x + 9, y - 1, x + 40, y + 1) > 0, c.drawn);
  }
}

TEST_F(ChartPaint, CaptionsOnlyUnderTheirThresholds) {
  struct Case {
    const char* what;
    double scale;
    bool captions;
    bool autoCaptions;
    bool myShipsRadio;
    bool drawn;
  };
  // With the captions switch the limit is scale 1000, lifted by the My Ships radio. Automatic
  // captions alone stop at scale 10.
  const Case cases[] = {
      {"captions under 1000", 999, true, false, false, true},
      {"captions at 1000", 1000, true, false, false, false},
      {"captions at 1000 with My Ships", 1000, true, false, true, true},
      {"automatic under 10", 9.99, false, true, false, true},
      {"automatic at 10", 10, false, true, false, false},
      {"none", 400, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearShips();
    chartSwitches.chkCaptions.checked = c.captions;
    settings.autoCaptions = c.autoCaptions;
    chartSwitches.chkMyShips = c.myShipsRadio;
    // A stopped vessel, so no speed vector runs into the caption area to the right.
    CVessel* v = vesselAtCentre(c.scale, 90, 0.5);
    ASSERT_NE(v, nullptr);
    int x = 0, y = 0;
    vesselPixel(*v, x, y);
    const QImage frame = render();
    // The caption area starts 14 pixels right of the centre and reaches 12 pixels above it, clear
    // of the symbol.
    EXPECT_EQ(nonSeaPixels(frame, x + 14, y - 12, x + 80, y) > 0, c.drawn);
  }
}

TEST_F(ChartPaint, FlagsCourseAndSpeedBesideOtherVesselsOnlyInTheBoxForTheSelected) {
  chartSwitches.chkCourse.checked = true;
  chartSwitches.chkSpeed.checked = true;
  CVessel* v = vesselAtCentre(400, 90, 12.5);
  ASSERT_NE(v, nullptr);
  int x = 0, y = 0;
  vesselPixel(*v, x, y);
  const QImage other = render();
  // For an unselected vessel the course and speed texts stand as two lines to the lower right of
  // the symbol.
  EXPECT_GT(nonSeaPixels(other, x + 14, y + 1, x + 60, y + 9), 0) << "course line";
  EXPECT_GT(nonSeaPixels(other, x + 14, y + 12, x + 60, y + 20), 0) << "speed line";

  // Selecting the vessel moves the texts into a filled label box and adds a ring around the
  // symbol.
  selectedMmsi = static_cast<std::int32_t>(v->MMSI);
  const QImage selected = render();
  // The label box lies where the texts were; its fill shows below the last line of text.
  const QRgb fill = selected.pixel(x + 45, y + 21);
  EXPECT_GE(qRed(fill), 240);
  EXPECT_GE(qGreen(fill), 250);
  EXPECT_NEAR(qBlue(fill), 204, 6);
  // The selection circle of radius 10 around the symbol.
  EXPECT_NE(selected.pixel(x - 10, y), other.pixel(x - 10, y));
}

TEST_F(ChartPaint, HiddenShipsLayerOrPlaceDrawsNothing) {
  CVessel* v = vesselAtCentre(400, 90, 0.5);
  ASSERT_NE(v, nullptr);
  // The vessel must paint something first. Otherwise the empty frames below would prove nothing.
  ASSERT_GT(nonSeaPixels(render(), 0, 0, kWidth - 1, kHeight - 1), 0);

  // With the layer hidden, no vessel reaches the draw path at all, which the zero draw count
  // confirms.
  CadLayerPutVisible(shipsLayer, false);
  EXPECT_EQ(nonSeaPixels(render(), 0, 0, kWidth - 1, kHeight - 1), 0);
  EXPECT_EQ(vesselsDrawnCount, 0);

  CadLayerPutVisible(shipsLayer, true);
  // With the layer shown again, hiding the vessel's own place is enough to keep it off the frame.
  CadEntityPutVisible(v->chartEntity, false);
  EXPECT_EQ(nonSeaPixels(render(), 0, 0, kWidth - 1, kHeight - 1), 0);
}

TEST_F(ChartPaint, DeclutteredVesselsSkippedAbove5000UnlessChosen) {
  struct Case {
    const char* what;
    double scale;
    bool selected;
    bool selectionRadio, myShipsRadio, filterRadio;
    bool drawn;
  };
  // A decluttered vessel still shows up to scale 5000. Beyond that it shows only when it is the
  // selected vessel or when any of the three radios is on.
  const Case cases[] = {
      {"exactly 5000", 5000, false, false, false, false, true},
      {"above 5000", 5001, false, false, false, false, false},
      {"selected vessel", 5001, true, false, false, false, true},
      {"Selected radio", 5001, false, true, false, false, true},
      {"My Ships radio", 5001, false, false, true, false, true},
      {"AIS Type radio", 5001, false, false, false, true, true},
  };
  int imageCalls = 0;
  // Wraps the real draw-image handler to count how often the kit calls it, then passes each call
  // on unchanged.
  CadOnEventDrawImage(cadDrawing, [&imageCalls](CadHandle d, CadDC& dc, CadHandle e, int id, int x, int y) {
    ++imageCalls;
    OnCadDrawImage(d, dc, e, id, x, y);
  });
  // A place made without flags is skipped by the vessel's own flag; one placed with its flags, as the
  // main window places vessels, is passed over by the kit: no call, no look at the store.
  for (const bool flagged : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (flagged ? ", flags on the place" : ""));
      clearShips();
      CVessel* v = vesselAtCentre(c.scale, 90, 0.5);
      ASSERT_NE(v, nullptr);
      v->decluttered = true;
      if (flagged) {
        // Declutter maps to the kPlaceDecluttered flag and nothing else. The flag is copied onto
        // the place as the main window would.
        EXPECT_EQ(VesselPlaceFlags(*v), kPlaceDecluttered);
        ASSERT_TRUE(CadImagePutFlags(v->chartEntity, VesselPlaceFlags(*v)));
      }
      // -1 selects no vessel, so only the radios can bring the vessel back.
      selectedMmsi = c.selected ? static_cast<std::int32_t>(v->MMSI) : -1;
      chartSwitches.chkSelection = c.selectionRadio;
      chartSwitches.chkMyShips = c.myShipsRadio;
      chartSwitches.chkFilter = c.filterRadio;
      imageCalls = 0;
      render();
      EXPECT_EQ(vesselsDrawnCount, c.drawn ? 1 : 0);
      if (flagged) {
        // With the flag on the place, a skipped vessel costs no callback. Without it, the call
        // happens and the vessel's own flag does the skipping, so the count is not checked.
        EXPECT_EQ(imageCalls, c.drawn ? 1 : 0);
      }
    }
  }
  clearShips();
  CVessel* shown = vesselAtCentre(6000, 90, 0.5);
  ASSERT_NE(shown, nullptr);
  // A newly added vessel carries no place flags, even at a scale where decluttered vessels would
  // be skipped.
  EXPECT_EQ(VesselPlaceFlags(*shown), 0);
}

TEST_F(ChartPaint, RefreshTimerAsksForTheHighQualityFrameOnlyWhenItLooksDifferent) {
  struct Case {
    const char* what;
    bool antialiasing;
    bool tiles;
    double scale;
    int ticks;
    int panMoves;
    bool range;
    bool drawnSettled;  // the last frame was drawn after the view settled
    bool due;
  };
  // The cases show a frame is due only with antialiasing on, no tile chart, a close-in scale, at
  // least 5 ticks since the wheel step, no panning, no range tool, and no frame already drawn
  // since the view settled.
  const Case cases[] = {
      {"settled close in after a wheel step", true, false, 400, 5, 0, false, false, true},
      {"its frame drawn already", true, false, 400, 5, 0, false, true, false},
      {"antialiasing off", false, false, 400, 5, 0, false, false, false},
      {"world scale", true, false, 600, 5, 0, false, false, false},
      {"tile chart", true, true, 400, 5, 0, false, false, false},
      {"still panning", true, false, 400, 5, 3, false, false, false},
      {"range tool on", true, false, 400, 5, 0, true, false, false},
      {"too early", true, false, 400, 4, 0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings.antialiasing = c.antialiasing;
    // The blocking state is cleared before the render, so the render itself runs in a plain state.
    // The case's values are applied only afterwards.
    tileMode = false;
    panMoveCount = 0;
    rangeActive = false;
    // Before the render, a counter of 5 makes this frame count as drawn after the view settled. A
    // counter of 0 stands for a wheel step just taken.
    tickCounter = c.drawnSettled ? 5 : 0;  // a wheel step sets it to 0
    setView(0, 0, c.scale);
    render();
    tileMode = c.tiles;
    // The render may have changed these values, so the case's timer and interaction state are set
    // again right before asking.
    tickCounter = c.ticks;
    panMoveCount = c.panMoves;
    rangeActive = c.range;
    EXPECT_EQ(HighQualityRedrawDue(), c.due);
  }
  // These values outlive the test, so they are put back for the tests that follow.
  tileMode = false;
  panMoveCount = 0;
  rangeActive = false;
}

TEST_F(ChartPaint, AtonsAt500000PlusIndexByTypeUnderTheirThreshold) {
  // One AtoN of each mark: port hand (13), starboard hand (14), any other (0).
  const std::uint8_t types[] = {13, 14, 0};
  // Every place in this test is laid out relative to this one chart point.
  const double cx = LonToX(10.1, 0), cy = LatToY(54.3, 0);
  for (int i = 0; i < 3; ++i) {
    aton_s a;
    a.MMSI = 992111000u + static_cast<std::uint32_t>(i);
    a.atonType = types[i];
    // AtoN places find their record by position in this list, counted from kAtonIdFirst.
    vessels->atonCopy.push_back(a);
  }
  struct Case {
    const char* what;
    double scale;
    bool routeing;
    bool drawn;
  };
  const Case cases[] = {{"under 3500", 3499, true, true}, {"at 3500", 3500, true, false},
                        {"Routeing off", 3499, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the AtoN layer, so places from the previous case do not pile up in the frame.
    CadSetCurLayer(cadDrawing, atonLayer);
    CadSelClear(cadDrawing);
    CadSelectByLayer(cadDrawing, 1);
    CadSelErase(cadDrawing);
    chartSwitches.chkRouteing.checked = c.routeing;
    setView(cx, cy, c.scale);
    // Three places 40 pixels apart, and one whose index is past the list.
    for (int i = 0; i < 4; ++i) CadAddImagePlace(cadDrawing, kAtonIdFirst + i, cx + (i - 1) * 40 * c.scale, cy);
    const QImage frame = render();
    QImage expected = seaWithSprite(nullptr, 0, 0, 255);
    if (c.drawn) {
      // Port hand, starboard hand and any other type map to three consecutive mark slots, in the
      // order of the types list.
      const int markSlots[] = {kMarkAtonBase, kMarkAtonBase + 1, kMarkAtonBase + 2};
      for (int i = 0; i < 3; ++i) {
        int x = 0, y = 0;
        pixelOf(cx + (i - 1) * 40 * c.scale, cy, x, y);
        const tdw::cad::Sprite& mark = MarkSymbolTable[static_cast<std::size_t>(markSlots[i])];
        // AtoN marks are centred on their point at full alpha. The fourth place adds nothing to
        // the expected frame.
        tdw::cad::blendSprite(expected.bits(), static_cast<int>(expected.bytesPerLine()), kWidth, kHeight, mark,
                              x - mark.width() / 2, y - mark.height() / 2, 255);
      }
    }
    EXPECT_EQ(differingPixels(frame, expected, 0, 0, kWidth - 1, kHeight - 1), 0);
  }
}

TEST_F(ChartPaint, IdentifiersWithoutAnObjectDrawNothing) {
  const double cx = 1000000, cy = 7000000;
  setView(cx, cy, 100);
  chartSwitches.chkPorts.checked = true;
  chartSwitches.chkRouteing.checked = true;
  CadSetCurLayer(cadDrawing, shipsLayer);
  // An empty vessel slot, the gaps of the table, a port and an AtoN past their lists.
  for (int id : {0, 5, 199999, 200000, 299999, 300129, 309999, 310006, 320003, 400000, 499999, 500000, 599999,
                 600000, -1})
    CadAddImagePlace(cadDrawing, id, cx, cy);
  EXPECT_EQ(nonSeaPixels(render(), 0, 0, kWidth - 1, kHeight - 1), 0);
}

TEST_F(ChartPaint, TrackPointsUnder300InBlueOrWhiteOnSatellite) {
  const double cx = 1000000, cy = 7000000;
  CadSetCurLayer(cadDrawing, shipsLayer);
  CadAddImagePlace(cadDrawing, kTrackPointIdFirst + 64, cx, cy);
  setView(cx, cy, 299);
  int x = 0, y = 0;
  pixelOf(cx, cy, x, y);
  // Just under scale 300, this track id draws mark slot 64, 4 pixels up and left of its point, at
  // alpha 80.
  EXPECT_EQ(differingPixels(render(), seaWithSprite(&MarkSymbolTable[64], x - 4, y - 4, 80), 0, 0, kWidth - 1,
                            kHeight - 1),
            0);
  setView(cx, cy, 300);
  // At scale 300 the same place leaves the frame untouched.
  EXPECT_EQ(nonSeaPixels(render(), 0, 0, kWidth - 1, kHeight - 1), 0);
}

TEST_F(ChartPaint, CoastAndWorldLayersSwitchAt5000) {
  // The layers are made here, so the paint code's handling of the coast, world, borders and waters
  // layers can be watched.
  coastLayer = CadAddLayer(cadDrawing, "coast", 1, 0, 1);
  worldLayer = CadAddLayer(cadDrawing, "world", 1, 0, 1);
  countryBordersLayer = CadAddLayer(cadDrawing, "country_borders", 0, 0, 1);
  territorialWatersLayer = CadAddLayer(cadDrawing, "territorial_waters", 1, 0, 1);
  params.worldChartLoaded = true;
  chartSwitches.chkTWaters.checked = true;
  struct Case {
    double scale;
    bool detailed;
  };
  // At or under 5000 the detailed layers show and the world layer hides. Above 5000 it is the
  // other way round.
  for (const Case& c : {Case{5000, true}, Case{5001, false}, Case{20, true}}) {
    SCOPED_TRACE(c.scale);
    setView(0, 0, c.scale);
    render();
    EXPECT_EQ(CadLayerGetVisible(coastLayer), c.detailed);
    EXPECT_EQ(CadLayerGetVisible(countryBordersLayer), c.detailed);
    EXPECT_EQ(CadLayerGetVisible(territorialWatersLayer), c.detailed);
    EXPECT_EQ(CadLayerGetVisible(worldLayer), !c.detailed);
  }
  // Disabling the territorial waters switch hides its layer, even though the switch stays checked.
  chartSwitches.chkTWaters.enabled = false;
  setView(0, 0, 100);
  render();
  EXPECT_FALSE(CadLayerGetVisible(territorialWatersLayer));
  // A vector chart that is not the world chart keeps its layers as they are.
  params.worldChartLoaded = false;
  CadLayerPutVisible(worldLayer, true);
  render();
  EXPECT_TRUE(CadLayerGetVisible(worldLayer));
}

TEST_F(ChartPaint, LivePositionsAskedForUnderScale10) {
  std::vector<int> codes;
  // Records the code of every message the hub delivers while the frames are drawn.
  tdw::MessageHub::instance().setHandler([&](const tdw::HubMessage& m) { codes.push_back(m.code); });
  for (double scale : {9.99, 10.0}) {
    codes.clear();
    setView(0, 0, scale);
    render();
    // Lets queued hub messages be delivered before the codes are read.
    QCoreApplication::processEvents();
    ASSERT_FALSE(codes.empty());
    // The first message after a render depends only on whether the scale is under 10.
    EXPECT_EQ(codes.front(), scale < 10 ? 101 : 102) << scale;
  }
}

TEST_F(ChartPaint, StageZeroRecordsTheViewAndKeepsTheOverlayUntilTheSizeChanges) {
  setView(5000, -3000, 25);
  render();
  EXPECT_EQ(viewScale, 25);
  EXPECT_DOUBLE_EQ(viewUnitsPerPixelX, 25);
  EXPECT_DOUBLE_EQ(viewUnitsPerPixelY, 25);
  // The centre lies half a window from each edge. The left edge is 5000 minus kWidth times 25 over
  // 2, and the top edge lies above the centre because chart y grows upward.
  EXPECT_DOUBLE_EQ(viewRect.left, 5000 - kWidth * 25 / 2);
  EXPECT_DOUBLE_EQ(viewRect.top, -3000 + kHeight * 25 / 2);
  EXPECT_DOUBLE_EQ(viewCorners[0].GetX(), viewRect.left);
  EXPECT_DOUBLE_EQ(viewCorners[1].GetY(), viewRect.top);
  // The view centre maps to the middle of the window in both axes.
  EXPECT_DOUBLE_EQ(ChartToPixelX(5000), kWidth / 2.0);
  EXPECT_DOUBLE_EQ(ChartToPixelY(-3000), kHeight / 2.0);

  cairo_surface_t* first = overlaySurface;
  ASSERT_NE(first, nullptr);
  render();
  // Rendering again at the same window size keeps the same overlay surface.
  EXPECT_EQ(overlaySurface, first);
  // Resizing the window makes the next render build an overlay of the new size.
  ASSERT_TRUE(CadWndResize(cadWindow, 0, 0, 120, 90));
  render();
  EXPECT_EQ(overlayWidth, 120);
  EXPECT_EQ(overlayHeight, 90);

  // The overlay is cleared to the dimming black on every repaint; a dimming out of range is held
  // at its limit.
  for (const auto& [dim, alpha] : {std::pair{0, 0}, std::pair{100, 100}, std::pair{255, 204}}) {
    settings.dimScreen = dim;
    render();
    // Flushes the surface before its raw pixels are read.
    cairo_surface_flush(overlaySurface);
    const auto* px = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(overlaySurface));
    // The top byte of each 32-bit pixel is its alpha. Pixel 5 stands for the whole cleared
    // surface.
    EXPECT_EQ(px[5] >> 24, static_cast<std::uint32_t>(alpha)) << dim;
  }
}

TEST_F(ChartPaint, TileZoomFromScale) {
  struct Case {
    double scale;
    int zoom;
  };
  // Scale 1 is zoom 18, and each doubling of the scale lowers the zoom by one: 65536 gives 2 and
  // 131072 gives 1. The values just below 65536 and 4 pin how scales between powers of two are
  // assigned.
  const Case cases[] = {{1, 18}, {2, 17}, {3, 17}, {65536, 2}, {131072, 1}, {0.5, 19},
                        {std::nextafter(65536.0, 0.0), 2}, {std::nextafter(4.0, 0.0), 16}};
  for (const Case& c : cases) EXPECT_EQ(TileZoomForScale(c.scale), c.zoom) << c.scale;
}

TEST_F(ChartPaint, TileChartRefusesViewsOutsideTheZoomRange) {
  tileMode = true;
  ASSERT_TRUE(InitChart(QStringLiteral("OSM"), false));
  // Scale 65536 maps to zoom 2, so this view is accepted.
  setView(CanvasWorldSize / 2, CanvasWorldSize / 2, 65536);  // zoom 2
  render();
  EXPECT_EQ(TileZoom, 2);
  // Scale 131072 maps to zoom 1, below what the tile chart accepts, so the view is refused.
  setView(CanvasWorldSize / 2, CanvasWorldSize / 2, 131072);  // zoom 1: refused
  render();
  EXPECT_EQ(TileZoom, 2);
  EXPECT_EQ(CadGetViewScale(cadDrawing), 65536);  // the kit went back to the accepted view
}

TEST_F(ChartPaint, SpeedTexts) {
  struct Case {
    double speed;
    bool kmh;
    const char* text;
  };
  // Fixes the decimal point, so the expected texts do not depend on the machine's locale.
  tdw::setUserDecimalSeparator(QLatin1Char('.'));
  // 10 knots is shown as 18.5 km/h, from 18.52. Up to 102.2 knots is shown, and 102.3 gives "?" in
  // either unit.
  const Case cases[] = {{12.5, false, "12.5 kn"}, {10, true, "18.5 km/h"}, {0, false, "0 kn"},
                        {102.2, false, "102.2 kn"}, {102.3, false, "?"}, {102.3, true, "?"}};
  for (const Case& c : cases) {
    CVessel v;
    v.SetSpeed(c.speed);
    settings.speedKmh = c.kmh;
    EXPECT_EQ(VesselSpeedText(v), QString::fromUtf8(c.text)) << c.speed;
  }
  CVessel v;
  v.SetCourse(359.9);
  // 359.9 degrees shows as 359, so the course is cut, not rounded up to 360.
  EXPECT_EQ(VesselCourseText(v), QStringLiteral("359\u00B0"));
}

TEST_F(ChartPaint, RouteDurationWording) {
  struct Case {
    int days, hours, minutes;
    const char* text;
  };
  // Units are joined with commas, with "and" before the last one, and zero units are left out. A
  // zero duration gives an empty text.
  const Case cases[] = {{1, 0, 5, "1 day and 5 min"},    {0, 1, 0, "1 hour"},
                        {2, 3, 0, "2 days, 3 hours"},     {1, 1, 1, "1 day, 1 hour and 1 min"},
                        {0, 0, 7, "7 min"},               {0, 2, 30, "2 hours and 30 min"},
                        {3, 0, 0, "3 days"},              {0, 0, 0, ""}};
  for (const Case& c : cases) {
    // 10 knots: 18520 metres an hour; 30 seconds more never show.
    const double seconds = c.days * 86400.0 + c.hours * 3600.0 + c.minutes * 60.0 + 30;
    // The seconds are turned into metres at 10 knots, and the speed is passed alongside, so the
    // function gets back the same duration.
    EXPECT_EQ(FormatRouteDuration(seconds * 18520.0 / 3600.0, 10), QString::fromUtf8(c.text));
  }
}

TEST_F(ChartPaint, DimmedAlphaTable) {
  struct Case {
    int dim, alpha, expected;
  };
  // A negative dimming acts as 0, and 999 acts as 204. The result scales with alpha: 128 at 204
  // gives 46, about 128 times 91 over 255.
  const Case cases[] = {{0, 255, 255}, {204, 255, 91}, {204, 128, 46}, {102, 255, 173}, {-5, 255, 255}, {999, 255, 91}};
  for (const Case& c : cases) {
    settings.dimScreen = c.dim;
    EXPECT_EQ(DimmedAlpha(c.alpha), c.expected) << c.dim << " " << c.alpha;
  }
}

// Swaps the anchor and object icons for solid colours, so pictures can be found by pixel colour.
// The originals are saved and put back around each test.
class ChartPictures : public ChartPaint {
 protected:
  void SetUp() override {
    ChartPaint::SetUp();
    savedAnchor = anchorIcon;
    savedObjects = objectIcons;
    anchorIcon = solid(16, 16, Qt::red);
    for (QImage& icon : objectIcons) icon = solid(7, 7, Qt::blue);
  }
  void TearDown() override {
    anchorIcon = savedAnchor;
    objectIcons = savedObjects;
    // The tests fill the global port list, so it is emptied before the base teardown checks for
    // swallowed failures.
    portList.clear();
    ChartPaint::TearDown();
  }
  static QImage solid(int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
  }
  // A vessel at sea off Kiel, heading east at 10 knots for Kiel, the one port of the list.
  CVessel* vesselBoundForKiel() {
    TPortInfo port;
    port.name = QStringLiteral("KIEL");
    port.code = QStringLiteral("DEKEL");
    // The vessel's destination code matches this single port, so a route to it can be found.
    portList = {port};
    CVessel* v = addVessel(211000001, 54.3, 10.1, 90, 10);
    if (v) v->SetDestPort(QStringLiteral("DEKEL"));
    return v;
  }
  QImage savedAnchor;
  std::array<QImage, 6> savedObjects;
};

TEST_F(ChartPictures, PortsWithTheirAnchorAndNameByScale) {
  const double cx = LonToX(9.97, 0), cy = LatToY(53.54, 0);
  TPortInfo port;
  port.name = QStringLiteral("HAMBURG");
  port.code = QStringLiteral("DEHAM");
  port.x = cx;
  port.y = cy;
  portList = {port};
  CadSetCurLayer(cadDrawing, portsLayer);
  // One place for the listed port, and a second one whose index falls past the one-entry list.
  CadAddImagePlace(cadDrawing, kPortIdFirst, cx, cy);
  CadAddImagePlace(cadDrawing, kPortIdFirst + 1, cx, cy - 16000);  // past the list, 16 to 32 pixels below
  struct Case {
    const char* what;
    double scale;
    bool ports;
    bool anchor, name;
  };
  // The name goes from scale 500 and the anchor from 1000. Switching ports off removes both at any
  // scale.
  const Case cases[] = {{"under 500", 499, true, true, true},
                        {"name from 500", 500, true, true, false},
                        {"anchor from 1000", 1000, true, false, false},
                        {"Ports off", 400, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    chartSwitches.chkPorts.checked = c.ports;
    setView(cx, cy, c.scale);
    int x = 0, y = 0;
    pixelOf(cx, cy, x, y);
    const QImage frame = render();
    EXPECT_EQ(frame.pixel(x, y) == qRgb(255, 0, 0), c.anchor);
    // The 16-pixel red anchor is centred on the port, so both its centre and its top-left corner
    // are red.
    EXPECT_EQ(frame.pixel(x - 8, y - 8) == qRgb(255, 0, 0), c.anchor);
    EXPECT_EQ(nonSeaPixels(frame, x + 9, y - 12, x + 60, y - 3) > 0, c.name);
    // At scales 499 to 1000 the second place lands 16 to 32 pixels below, inside this box, which
    // must stay sea.
    EXPECT_EQ(nonSeaPixels(frame, x - 10, y + 12, x + 10, y + 45), 0) << "the port past the list";
  }
}

TEST_F(ChartPictures, LoadedPortsArePlacedInsideTheExtent) {
  // Two ports inside the chart, one outside, one without a name.
  const char* ports =
      R"([["DEHAM",53.54,9.97,"","","C",1,0,0,0,0,"HAMBURG",211],)"
      R"(["DEKEL",54.32,10.14,"","","C",1,0,0,0,0,"KIEL",211],)"
      R"(["ESLPA",28.14,-15.42,"","","C",1,0,0,0,0,"LAS PALMAS",224],)"
      R"(["NLXXX",52,5,"","","C",1,0,0,0,0,"",244]])";
  // The port list is read from a file inside the container, written into the program directory
  // before the chart loads.
  tdw::test::writeContainer(programDir() / "json.dat", {{"ports.json", ports}});
  // The chart's extent covers longitudes 0 to 20 and latitudes 45 to 60, rounded to whole units as
  // the writer stores them.
  const double l = std::round(LonToX(0, 1)), r = std::round(LonToX(20, 1));
  const double b = std::round(LatToY(45, 1)), t = std::round(LatToY(60, 1));
  tdw::cad::VecWriter w(1.0);
  w.setExtents(l, b, r, t);
  w.layer("coast");
  tdw::test::writeFileBytes(programDir() / "map_data" / "north.vec", w.bytes());
  ASSERT_TRUE(InitChart(QStringLiteral("north"), false));
  // One port lies outside the extent and one has no name, so two of the four are kept.
  ASSERT_EQ(portList.size(), 2u);
  std::vector<int> ids;
  for (CadHandle e = CadLayerGetFirstEntity(portsLayer); e != 0; e = CadLayerGetNextEntity(portsLayer, e)) {
    ids.push_back(CadImageGetId(e));
    double x = 0, y = 0, z = 0;
    CadPointGetCoord(e, &x, &y, &z);
    // Each place's id, less kPortIdFirst, is its index in the port list. The place must sit
    // exactly on that port's point.
    const TPortInfo& p = portList[static_cast<std::size_t>(CadImageGetId(e) - kPortIdFirst)];
    EXPECT_EQ(x, p.x);
    EXPECT_EQ(y, p.y);
  }
  // The kept ports get consecutive ids in list order.
  EXPECT_EQ(ids, (std::vector<int>{400000, 400001}));
}

TEST_F(ChartPictures, RouteingMarksUnder300WithTheRouteingSwitch) {
  const double cx = 1000000, cy = 7000000;
  CadSetCurLayer(cadDrawing, objectsLayer);
  CadAddImagePlace(cadDrawing, kRouteingMarkIdFirst + 2, cx, cy);
  struct Case {
    double scale;
    bool routeing, drawn;
  };
  for (const Case& c : {Case{299, true, true}, Case{300, true, false}, Case{299, false, false}}) {
    SCOPED_TRACE(testing::Message() << c.scale << " " << c.routeing);
    chartSwitches.chkRouteing.checked = c.routeing;
    setView(cx, cy, c.scale);
    int x = 0, y = 0;
    pixelOf(cx, cy, x, y);
    // Routeing mark 2 is drawn 4 pixels up and left of its point at alpha 176. Otherwise the frame
    // stays plain sea.
    const QImage expected = c.drawn ? seaWithSprite(ObjectSymbol(2), x - 4, y - 4, 176) : seaWithSprite(nullptr, 0, 0, 0);
    EXPECT_EQ(differingPixels(render(), expected, 0, 0, kWidth - 1, kHeight - 1), 0);
  }
}

TEST_F(ChartPictures, FlagsBesideTheVesselWithTheFlagsSwitchOrNearWithAutomaticFlags) {
  // Static so the flag picture outlives every vessel that points at it.
  static TCountryInfo country;
  country.flag = solid(23, 13, Qt::green);
  struct Case {
    const char* what;
    double scale;
    bool flags, autoFlags, drawn;
  };
  // With the switch, flags show under scale 1000. Automatic flags alone show only under scale 10.
  const Case cases[] = {{"switch under 1000", 999, true, false, true},
                        {"switch at 1000", 1000, true, false, false},
                        {"automatic under 10", 9.99, false, true, true},
                        {"automatic at 10", 10, false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearShips();
    chartSwitches.chkFlags.checked = c.flags;
    settings.autoFlags = c.autoFlags;
    CVessel* v = addVessel(211000001, 54.3, 10.1, 90, 0.5);
    ASSERT_NE(v, nullptr);
    v->flagPicture = &country;
    setView(v->GetX(), v->GetY(), c.scale);
    int x = 0, y = 0;
    pixelOf(v->GetX(), v->GetY(), x, y);
    const QImage frame = render();
    EXPECT_EQ(frame.pixel(x + 14, y + 2) == qRgb(0, 255, 0), c.drawn);
    // The two pixels are opposite corners of the 23 by 13 flag, which spans 14 to 36 pixels right
    // and 2 to 14 pixels below the centre.
    EXPECT_EQ(frame.pixel(x + 36, y + 14) == qRgb(0, 255, 0), c.drawn);
  }
}

TEST_F(ChartPictures, RouteBoxForTheSelectedMovingVesselToAKnownPort) {
  CVessel* v = vesselBoundForKiel();
  ASSERT_NE(v, nullptr);
  selectedMmsi = 211000001;
  // The view centre lies 60 pixels right of and 50 pixels below the vessel, so the vessel sits up
  // and left, away from the box in the lower right corner.
  setView(v->GetX() + 60 * 400, v->GetY() - 50 * 400, 400);  // the vessel up and left, the box clear
  struct Case {
    const char* what;
    double distance;
    double speed;
    const char* destPort;
    bool drawn;
  };
  // The box needs a route distance that is not negative, a speed of at least one knot, and a
  // destination found in the port list.
  const Case cases[] = {{"route shown", 93000, 10, "DEKEL", true},
                        {"no route", -1, 10, "DEKEL", false},
                        {"slower than a knot", 93000, 0.9, "DEKEL", false},
                        {"unknown port", 93000, 10, "DEXXX", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // These values are globals, so each case overwrites what the previous one left.
    routeDistance = c.distance;
    v->SetSpeed(c.speed);
    v->SetDestPort(QString::fromUtf8(c.destPort));
    const QImage frame = render();
    // The white box reaches from 250 pixels left of the right edge to 5 pixels from it.
    EXPECT_EQ(frame.pixel(kWidth - 7, kHeight - 7) == qRgb(255, 255, 255), c.drawn);
    // The last pixels before the window corner stay sea, because the box stops 5 pixels from both
    // edges.
    EXPECT_EQ(frame.pixel(kWidth - 3, kHeight - 3), seaArgb());
  }
}

// The route box's speed follows the unit chosen in the settings, as every other speed on screen does.
TEST_F(ChartPictures, RouteBoxSpeedInTheChosenUnit) {
  const struct {
    bool kmh;
    double knots;
    const char* text;
  } cases[] = {{false, 10.5, "Distance: 50 NM / Speed: 10.5 kn"},
               {true, 10.5, "Distance: 50 NM / Speed: 19.4 km/h"},
               {true, 1, "Distance: 50 NM / Speed: 1.8 km/h"},
               {false, 12.26, "Distance: 50 NM / Speed: 12.3 kn"}};
  const bool saved = settings.speedKmh;
  for (const auto& c : cases) {
    settings.speedKmh = c.kmh;
    EXPECT_EQ(RouteDistanceSpeedText(50 * 1852 + 900, c.knots), QString::fromUtf8(c.text));
  }

  // The box drawn on the chart changes with the switch.
  CVessel* v = vesselBoundForKiel();
  ASSERT_NE(v, nullptr);
  v->SetSpeed(10.5);
  selectedMmsi = 211000001;
  routeDistance = 93000;
  setView(v->GetX() + 60 * 400, v->GetY() - 50 * 400, 400);
  settings.speedKmh = false;
  // Crops the area where the box sits, so only the box's contents are compared.
  const QImage knots = render().copy(kWidth - 250, kHeight - 60, 245, 34);
  settings.speedKmh = true;
  const QImage kmh = render().copy(kWidth - 250, kHeight - 60, 245, 34);
  EXPECT_NE(knots, kmh);
  // The unit and the route distance are globals, so they are put back for later tests.
  settings.speedKmh = saved;
  routeDistance = -1;
}

// The box grows with its widest line, whatever width the font gives the texts: a long duration and a
// speed in km/h stay inside its border, 5 pixels from it.
TEST_F(ChartPictures, RouteBoxHoldsItsLongestLines) {
  const bool saved = settings.speedKmh;
  settings.speedKmh = true;
  CVessel* v = vesselBoundForKiel();
  ASSERT_NE(v, nullptr);
  v->SetSpeed(10.8);  // 20.0 km/h
  selectedMmsi = 211000001;
  // 12 days, 23 hours and 46 min at that speed.
  routeDistance = (12 * 86400 + 23 * 3600 + 46 * 60 + 30) * 10.8 * 1852 / 3600;
  ASSERT_EQ(FormatRouteDuration(routeDistance, 10.8), QStringLiteral("12 days, 23 hours and 46 min"));
  setView(v->GetX() + 60 * 400, v->GetY() - 50 * 400, 400);
  const QImage frame = render();
  // The box covers the pixels up to 5 from the right and the bottom edge, its border the outermost ones.
  const int top = kHeight - 60, bottom = kHeight - 6, right = kWidth - 6;
  // Nothing beyond the right border, and the 3 pixels inside it are the box's white.
  EXPECT_EQ(nonSeaPixels(frame, right + 1, top, kWidth - 1, bottom), 0);
  int inked = 0;
  for (int y = top + 1; y < bottom; ++y)
    for (int x = right - 3; x < right; ++x) inked += frame.pixel(x, y) != qRgb(255, 255, 255);
  EXPECT_EQ(inked, 0);
  // Every row of the right border is black, so the wide texts did not push the box past its
  // corner.
  for (int y = top + 1; y < bottom; ++y) EXPECT_EQ(frame.pixel(right, y), qRgb(0, 0, 0)) << y;
  settings.speedKmh = saved;
  routeDistance = -1;
}

TEST(RouteBox, KeepsItsCornerAndGrowsToTheLeftForItsWidestLine) {
  const struct {
    double widest;
    double left;
  } cases[] = {{100, 550}, {235, 550}, {236, 549}, {400, 385}};
  for (const auto& c : cases) {
    const TRouteBox box = RouteBoxFor(800, 600, c.widest);
    EXPECT_EQ(box.left, c.left) << c.widest;
    EXPECT_EQ(box.top, 540) << c.widest;
    EXPECT_EQ(box.right, 795) << c.widest;
    EXPECT_EQ(box.bottom, 595) << c.widest;
  }
}

TEST_F(ChartPictures, HistoryMarkerWhileTheHistoryModeIsOn) {
  // The history position is stored as integers scaled by 600000 and divided back before it is
  // projected.
  historyLat = static_cast<std::int32_t>(54.3 * 600000);
  historyLon = static_cast<std::int32_t>(10.1 * 600000);
  historyDateText = QStringLiteral("14-Jul-2026 06:30");
  historyNameText = QStringLiteral("NORDIC STAR");
  const double x0 = LonToX(historyLon / 600000.0, 0), y0 = LatToY(historyLat / 600000.0, 0);
  setView(x0, y0, 100);
  // Renders once, so the view is recorded before the history point is turned into pixels.
  render();
  const int px = static_cast<int>(std::trunc(ChartToPixelX(x0))), py = static_cast<int>(std::trunc(ChartToPixelY(y0)));
  for (bool on : {false, true}) {
    trackHistoryMode = on;
    const QImage frame = render();
    // With the history mode on, the 4 pixels from 10 to 7 left of the point belong to the red
    // cross. With it off, they stay sea.
    EXPECT_EQ(nonSeaPixels(frame, px - 10, py, px - 7, py), on ? 4 : 0) << "the red cross";
    EXPECT_EQ(nonSeaPixels(frame, px + 20, py - 6, px + 60, py + 8) > 0, on) << "the label";
  }
}

}  // namespace

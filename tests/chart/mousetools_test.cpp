// The chart's mouse driven through the kit's off-screen window: what a press picks, what the tools
// measure, the status texts, the wheel limits, the AtoN details frame; and the grid and hull drawings.
#include "chart_fixture.h"

#include "chart/chartframes.h"
#include "core/datatables.h"
#include "chart/frameatondetails.h"
#include "platform/gcctime.h"
#include "platform/textformat.h"

#include <QLabel>
#include <QWidget>

#include <array>
#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

namespace {

using tdw::test::ChartFixture;

// Every ETA the range and measuring tests expect is counted from this instant: 10 NM at 10 knots
// adds 3600 seconds, giving 23:13 UTC, and at 5 knots 7200 seconds, giving 00:13 on the next day.
constexpr std::int64_t kNow = 1700000000;  // 14 Nov 2023 22:13:20 UTC

// Fixture for the chart's mouse. It opens a world-wide chart with range, track and measure layers,
// and pins the clock. It records every request the chart makes of its host (vessel details, port,
// status texts, menu) so a test can compare them, and it owns an off-screen widget that holds the
// AtoN details frame.
class MouseTools : public ChartFixture {
 protected:
  void SetUp() override {
    ChartFixture::SetUp();
    // The mouse tool state is global, so it is reset here and again in TearDown; otherwise a
    // measuring line or a held range tool from another test would still be active.
    ResetMouseTools();
    SetChartExtent(-85, -180, 85, 180);
    // Computed with the same conversions and limits as SetChartExtent just above, so both describe
    // one rectangle.
    chartExtent = TChartRect{LonToX(-180, 0), LatToY(-85, 0), LonToX(180, 0), LatToY(85, 0)};
    // Each tool draws on its own layer, and the tests count entities per layer, for example 0 on
    // the range layer after a release.
    rangeLayer = CadAddLayer(cadDrawing, kRangeLayerName, 1, 0, 1);
    trackLayer = CadAddLayer(cadDrawing, kTrackLayerName, 1, 0, 1);
    measureLayer = CadAddLayer(cadDrawing, kMeasureLayerName, 1, 0, 1);
    portList.clear();
    refPoints.clear();
    // With a fixed clock, ETA texts can be compared exactly; TearDown installs an empty function
    // again.
    tdw::setClockForTesting([] { return kNow; });

    // The callbacks capture this, so TearDown replaces the whole host struct before the fixture
    // goes away; forget() clears what they collected between cases.
    chartMouseHost.showVesselDetails = [this](std::int32_t mmsi) { details.push_back(mmsi); };
    chartMouseHost.showPort = [this](int index) { ports.push_back(index); };
    chartMouseHost.cursorTexts = [this](const QString& lat, const QString& lon) {
      latText = lat;
      lonText = lon;
    };
    chartMouseHost.refPointTexts = [this](const QString& b, const QString& r) {
      bearingText = b;
      rangeTextShown = r;
    };
    chartMouseHost.openChartMenu = [this](int x, int y, const QString& coordinates) {
      menus.emplace_back(x, y, coordinates);
    };

    host = std::make_unique<QWidget>();
    host->resize(kWidth, kHeight);
    // The frame is parented to host, so host.reset() deletes it. The tests reach it through
    // frameAtonDetails rather than through a pointer kept here.
    new TframeAtonDetails(host.get());
  }

  void TearDown() override {
    chartMouseHost = TChartMouseHost{};
    host.reset();  // deletes the frame
    tdw::setClockForTesting({});
    portList.clear();
    refPoints.clear();
    chartExtent = TChartRect{};
    ResetMouseTools();
    ChartFixture::TearDown();
  }

  // Clears only the recorded calls; the cursor and reference texts stay, and tests clear those
  // themselves where needed.
  void forget() {
    details.clear();
    ports.clear();
    menus.clear();
  }

  // A vessel at the window's centre pixel (100, 75), the view at that scale, painted once.
  CVessel* centredVessel(double scale, double lat = 54.3, double lon = 10.1, double speed = 12.5) {
    // addVessel can return nullptr, and callers ASSERT on it before using the vessel.
    CVessel* v = addVessel(211000001, lat, lon, 90, speed);
    if (!v) return nullptr;
    setView(v->GetX(), v->GetY(), scale);
    render();
    return v;
  }

  void press(int button, int keys, int x, int y) { CadWndFeedMouseDown(cadWindow, button, keys, x, y); }
  void release(int button, int keys, int x, int y) { CadWndFeedMouseUp(cadWindow, button, keys, x, y); }
  void move(int buttons, int x, int y) { CadWndFeedMouseMove(cadWindow, buttons, 0, x, y); }
  // Moving first sets the cursor position before the press. Pressing and releasing on the same
  // pixel keeps the gesture a click and not a drag.
  void click(int button, int keys, int x, int y) {
    move(0, x, y);
    press(button, keys, x, y);
    release(button, keys, x, y);
  }
  // The range tool follows the cursor from the refresh timer.
  void timerTick() { UpdateRangeTool(mousePoint.GetX(), mousePoint.GetY()); }

  // Reads the measuring polyline's vertices in order and drops z. The last entry is the free end
  // that follows the mouse.
  static std::vector<std::pair<double, double>> vertices() {
    std::vector<std::pair<double, double>> out;
    for (int i = 0; i < CadPlineGetNumVers(measureLine); ++i) {
      double x = 0, y = 0, z = 0;
      CadPlineGetVer(measureLine, i, &x, &y, &z);
      out.emplace_back(x, y);
    }
    return out;
  }
  // Converts a window pixel to chart coordinates with the drawing's own transform, so vertices can
  // be compared for exact equality.
  static std::pair<double, double> chartPointOf(int px, int py) {
    double x = 0, y = 0;
    CadCoordWinToModel(cadDrawing, px, py, &x, &y);
    return {x, y};
  }

  std::unique_ptr<QWidget> host;
  std::vector<std::int32_t> details;
  std::vector<int> ports;
  std::vector<std::tuple<int, int, QString>> menus;
  QString latText, lonText, bearingText, rangeTextShown;
};

TEST_F(MouseTools, PressPicksVesselOrPortAndStartsTools) {
  struct Case {
    const char* what;
    int button;
    int keys;
    // Scale is chart units per pixel, so the port placed at 40 * scale lies 40 pixels to the
    // right; 46 is therefore 6 pixels past it.
    int dx;          // pixels right of the vessel
    bool portsOn;
    double scale;
    // Every case expects exactly one showVesselDetails call; -1 means the press found no vessel,
    // and measureVessel must hold the same value.
    std::int32_t details;  // the one call expected
    int port;        // -1: none opened
    bool measuring;  // after the release
  };
  const Case cases[] = {
      {"left on the vessel", CAD_BUTTON_LEFT, 0, 0, true, 100, 211000001, -1, false},
      {"left 6 pixels off still hits", CAD_BUTTON_LEFT, 0, 6, true, 100, 211000001, -1, false},
      {"left 9 pixels off misses", CAD_BUTTON_LEFT, 0, 9, true, 100, -1, -1, false},
      {"left on a port", CAD_BUTTON_LEFT, 0, 40, true, 100, -1, 0, false},
      {"left near a port (6 pixels)", CAD_BUTTON_LEFT, 0, 46, true, 100, -1, 0, false},
      {"left on a port with Ports off", CAD_BUTTON_LEFT, 0, 40, false, 100, -1, -1, false},
      {"left on a port at scale 1000", CAD_BUTTON_LEFT, 0, 40, true, 1000, -1, -1, false},
      {"right on a port", CAD_BUTTON_RIGHT, 0, 40, true, 100, -1, -1, false},
      {"right on the vessel", CAD_BUTTON_RIGHT, 0, 0, true, 100, 211000001, -1, false},
      {"Ctrl+left on the vessel measures", CAD_BUTTON_LEFT, CAD_KEY_CTRL, 0, true, 100, 211000001, -1, true},
      {"Ctrl+left on the sea does not", CAD_BUTTON_LEFT, CAD_KEY_CTRL, 20, true, 100, -1, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from no ships, no tool and no recorded calls, so a result from the case
    // before cannot pass this one.
    clearShips();
    ResetMouseTools();
    forget();
    chartSwitches.chkPorts.checked = c.portsOn;
    CVessel* v = centredVessel(c.scale);
    ASSERT_NE(v, nullptr);
    TPortInfo port;
    port.name = QStringLiteral("PORT");
    // At scale 100 this is 4000 chart units east of the vessel, 40 pixels on screen. At scale 1000
    // it is still 40 pixels, yet no port is expected to open.
    port.x = v->GetX() + 40 * c.scale;
    port.y = v->GetY();
    portList = {port};

    int vx = 0, vy = 0;
    pixelOf(v->GetX(), v->GetY(), vx, vy);
    click(c.button, c.keys, vx + c.dx, vy);

    EXPECT_EQ(details, std::vector<std::int32_t>{c.details});
    EXPECT_EQ(ports, c.port < 0 ? std::vector<int>{} : std::vector<int>{c.port});
    EXPECT_EQ(measureVessel, c.details);
    EXPECT_EQ(measuring, c.measuring);
    // A click must leave neither a pan nor a kit command active.
    EXPECT_FALSE(panning);
    EXPECT_EQ(CadGetCommand(cadWindow), 0);
    // A Ctrl+click on a vessel starts a line with two vertices on the vessel: the fixed start and
    // the free end.
    if (c.measuring) {
      const auto vs = vertices();
      ASSERT_EQ(vs.size(), 2u);
      EXPECT_EQ(vs[0], std::make_pair(v->GetX(), v->GetY()));
      EXPECT_EQ(vs[1], vs[0]);
    }
    // Removes the line so that the next case's measuring check starts from nothing.
    ClearMeasure();
  }
}

TEST_F(MouseTools, RightClickOpensMenuUnlessTheRangeToolWasDrawn) {
  struct Case {
    int dx;
    int dy;
    bool rangeShown;  // the timer drew the tool while the button was held
    bool menu;
  };
  // (4,4) is about 5.7 pixels away on the diagonal yet still opens the menu, while (5,0) and
  // (0,-5) draw the tool. The cases therefore hold the threshold on each axis and not on the
  // distance.
  const Case cases[] = {{0, 0, false, true}, {4, 4, false, true}, {5, 0, true, false}, {0, -5, true, false},
                        {30, 20, true, false}};
  CVessel* v = centredVessel(100);
  ASSERT_NE(v, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
    forget();
    // Cleared so that rangeShown reflects only this case's timer tick.
    rangeText.clear();
    const int x = 60, y = 40;  // on the sea
    move(0, x, y);
    press(CAD_BUTTON_RIGHT, 0, x, y);
    // The right press arms the range tool at once; only the timer tick decides whether it is
    // drawn.
    EXPECT_TRUE(rangeActive);
    move(CAD_BUTTON_RIGHT, x + c.dx, y + c.dy);
    // The menu copies the cursor's coordinates as the status bar shows them.
    const QString coordinates = latText + QStringLiteral("  ") + lonText;
    timerTick();
    EXPECT_EQ(!rangeText.isEmpty(), c.rangeShown);
    EXPECT_EQ(CadLayerGetEntityCount(rangeLayer), c.rangeShown ? 3 : 2);  // circle, line (+ cursor mark)
    release(CAD_BUTTON_RIGHT, 0, x + c.dx, y + c.dy);
    EXPECT_FALSE(rangeActive);
    // Releasing erases every range entity, whether or not the tool was drawn.
    EXPECT_EQ(CadLayerGetEntityCount(rangeLayer), 0);
    ASSERT_EQ(menus.size(), c.menu ? 1u : 0u);
    if (c.menu) {
      EXPECT_EQ(std::get<0>(menus[0]), x + c.dx);
      EXPECT_EQ(std::get<1>(menus[0]), y + c.dy);
      EXPECT_EQ(std::get<2>(menus[0]), coordinates);
    }
  }
}

TEST_F(MouseTools, RangeToolTextsFromAPointAndFromAVessel) {
  // On the equator 10 minutes of longitude are 18520 metres, 100 pixels at this scale; a vessel
  // at 10 knots needs an hour for them.
  struct Case {
    const char* what;
    int keys;
    double speed;
    bool utc;
    bool fromVessel;
    const char* text;
    const char* eta;
  };
  // The local-time ETA is built at run time with the same format, because the local zone depends
  // on the machine running the test.
  const QString local = tdw::FormatDateTime(QStringLiteral("dd-mmm-yyyy hh:nn"), UnixToDateTime(kNow + 3600, false));
  // Kept in a named string declared before cases, so the c_str() stored in the table stays valid
  // for the whole loop.
  const std::string localEta = ("ETA " + local + " ").toStdString();
  const Case cases[] = {
      {"from the press point", 0, 10, true, false, "90\u00B0 / 10 NM (18.5 KM)", ""},
      {"from a moving vessel in UTC", CAD_KEY_CTRL, 10, true, true, "10 NM (18.5 KM) ", "ETA 14-Nov-2023 23:13 UTC "},
      {"from a moving vessel in local time", CAD_KEY_CTRL, 10, false, true, "10 NM (18.5 KM) ", localEta.c_str()},
      {"a stopped vessel: from the point", CAD_KEY_CTRL, 0.5, true, false, "90\u00B0 / 10 NM (18.5 KM)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearShips();
    ResetMouseTools();
    // Chooses between the UTC suffix and the local format in the ETA text.
    settings.utcTime = c.utc;
    CVessel* v = centredVessel(18520.0 / 100, 0, 0, c.speed);
    ASSERT_NE(v, nullptr);
    int vx = 0, vy = 0;
    pixelOf(v->GetX(), v->GetY(), vx, vy);
    press(CAD_BUTTON_RIGHT, c.keys, vx, vy);
    EXPECT_EQ(rangeFromVessel, c.fromVessel);
    // 100 pixels east at 185.2 units per pixel is 18520 units, the 10 NM in the expected texts.
    move(CAD_BUTTON_RIGHT, vx + 100, vy);
    timerTick();
    EXPECT_EQ(rangeText, QString::fromUtf8(c.text));
    if (c.fromVessel) {
      EXPECT_EQ(rangeEtaText, QString::fromUtf8(c.eta));
      // The course line runs east along the course, as long as the circle's radius.
      double x2 = 0, y2 = 0, z = 0;
      ASSERT_TRUE(CadPointGetCoord(rangeEtaMarker, &x2, &y2, &z));
      // The course given in centredVessel is 90, so the marker lies due east, one circle radius
      // from the vessel.
      EXPECT_NEAR(x2, v->GetX() + CadArcGetRadius(rangeCircle), 1e-6);
      EXPECT_NEAR(y2, v->GetY(), 1e-6);
    }
    // Released so that the tool is not held when the next case presses.
    release(CAD_BUTTON_RIGHT, 0, vx + 100, vy);
  }
}

TEST_F(MouseTools, MeasuringLineFollowsClicksNotDrags) {
  CVessel* v = centredVessel(100);
  ASSERT_NE(v, nullptr);
  int vx = 0, vy = 0;
  pixelOf(v->GetX(), v->GetY(), vx, vy);

  // Measuring starts from the vessel under the cursor, so the start vertex is the vessel's own
  // position.
  click(CAD_BUTTON_LEFT, CAD_KEY_CTRL, vx, vy);
  ASSERT_TRUE(measuring);
  const std::pair<double, double> start{v->GetX(), v->GetY()};

  // The free end follows the mouse.
  move(0, 150, 30);
  // Moving alone adds no vertex; it moves only the free end.
  auto vs = vertices();
  ASSERT_EQ(vs.size(), 2u);
  EXPECT_EQ(vs[1], chartPointOf(150, 30));
  double mx = 0, my = 0, mz = 0;
  ASSERT_TRUE(CadPointGetCoord(measureMarker, &mx, &my, &mz));
  EXPECT_EQ(std::make_pair(mx, my), chartPointOf(150, 30));

  // A click fixes that end and starts the next leg.
  click(CAD_BUTTON_LEFT, 0, 150, 30);
  const auto p1 = chartPointOf(150, 30);
  move(0, 40, 120);
  click(CAD_BUTTON_LEFT, 0, 40, 120);
  const auto p2 = chartPointOf(40, 120);
  vs = vertices();
  ASSERT_EQ(vs.size(), 4u);
  EXPECT_EQ(vs[0], start);
  EXPECT_EQ(vs[1], p1);
  EXPECT_EQ(vs[2], p2);
  EXPECT_EQ(vs[3], p2);
  EXPECT_EQ(measureVertexIndex, 3);

  // A drag pans the chart and adds nothing, even though the grabbed point stays under the cursor.
  move(0, 100, 100);
  press(CAD_BUTTON_LEFT, 0, 100, 100);
  // 30 one-pixel steps with the button held make a pan, so neither a vertex is added nor measuring
  // ended.
  for (int i = 1; i <= 30; ++i) move(CAD_BUTTON_LEFT, 100 + i, 100);
  release(CAD_BUTTON_LEFT, 0, 130, 100);
  EXPECT_EQ(vertices().size(), 4u);
  EXPECT_TRUE(measuring);

  // A short jiggle is still a click.
  move(0, 60, 60);
  press(CAD_BUTTON_LEFT, 0, 60, 60);
  // A 2 by 1 pixel move under the button still counts as a click and fixes one more vertex, from 4
  // to 5.
  move(CAD_BUTTON_LEFT, 62, 61);
  release(CAD_BUTTON_LEFT, 0, 62, 61);
  EXPECT_EQ(vertices().size(), 5u);

  // The right button ends measuring.
  click(CAD_BUTTON_RIGHT, 0, 60, 60);
  EXPECT_FALSE(measuring);
  EXPECT_EQ(measureLine, 0u);
  EXPECT_EQ(measureVertexIndex, 0);
  EXPECT_EQ(CadLayerGetEntityCount(measureLayer), 0);
  EXPECT_TRUE(menus.empty());
}

TEST_F(MouseTools, MeasuringLabelTexts) {
  struct Case {
    const char* what;
    bool fromVessel;  // else from the press point through the Route Calculator item
    double speed;
    bool utc;
    const char* eta;
  };
  // The ?\? escapes keep runs of question marks from being read as trigraphs; a stopped vessel or
  // no vessel gives no ETA, only placeholders with a trailing space.
  const Case cases[] = {
      {"moving vessel, UTC", true, 10, true, "ETA 14-Nov-2023 23:13 UTC"},
      {"half the speed, two hours", true, 5, true, "ETA 15-Nov-2023 00:13 UTC"},
      {"stopped vessel", true, 0.5, true, "ETA ?\?-?\?\?-?\?\?\? ?\?:?\? "},
      {"no vessel", false, 10, true, "ETA ?\?-?\?\?-?\?\?\? ?\?:?\? "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearShips();
    ResetMouseTools();
    settings.utcTime = c.utc;
    CVessel* v = centredVessel(18520.0 / 100, 0, 0, c.speed);
    ASSERT_NE(v, nullptr);
    int vx = 0, vy = 0;
    pixelOf(v->GetX(), v->GetY(), vx, vy);
    if (c.fromVessel) {
      click(CAD_BUTTON_LEFT, CAD_KEY_CTRL, vx, vy);
    } else {
      // A plain click on the sea starts no line, so AddMeasureVertex starts one by hand, as the
      // Route Calculator item does.
      click(CAD_BUTTON_LEFT, 0, vx, vy + 20);  // the sea
      ASSERT_EQ(measureVessel, -1);
      AddMeasureVertex(0, 0);
    }
    ASSERT_TRUE(measuring);
    // The cursor moves 100 pixels east on the start's row, 10 NM at this scale.
    move(0, vx + 100, c.fromVessel ? vy : vy + 20);
    QString eta, distance;
    ASSERT_TRUE(MeasureLabelTexts(eta, distance));
    EXPECT_EQ(eta, QString::fromUtf8(c.eta));
    EXPECT_EQ(distance, QStringLiteral("10 NM (18.5 KM) "));
    if (c.fromVessel) {
      // The label stops when the vessel it starts from leaves the store.
      clearShips();
      EXPECT_FALSE(MeasureLabelTexts(eta, distance));
    }
    ClearMeasure();
  }
}

TEST_F(MouseTools, AtonClickShowsTheFrameAndPaintPlacesIt) {
  // The frame depends on this switch: turning it off at the end makes the paint hide and dismiss
  // the frame.
  chartSwitches.chkRouteing.checked = true;
  CVessel* v = centredVessel(100);
  ASSERT_NE(v, nullptr);
  clearShips();
  aton_s aton;
  aton.MMSI = 992111111;
  aton.atonType = 31;
  aton.epfd = 8;
  std::snprintf(aton.name, sizeof aton.name, "%s", "NORTH PIER");
  // Entry 0 is left empty. The entity placed below carries 1 in its image id and in its user data,
  // and the frame is expected to show this second entry.
  vessels->atonCopy = {aton_s{}, aton};
  // Erases the AtoN from the last case so that only one can be hit. Returns its chart point for
  // the AtonX/AtonY checks.
  const auto place = [&](int px, int py) {
    CadLayerEraseEntities(atonLayer);
    CadSetCurLayer(cadDrawing, atonLayer);
    const auto [x, y] = chartPointOf(px, py);
    const CadHandle e = CadAddImagePlace(cadDrawing, kAtonIdFirst + 1, x, y);
    CadEntityPutUserData(e, 1);
    return std::make_pair(x, y);
  };
  ASSERT_NE(frameAtonDetails, nullptr);

  struct Case {
    int panMoves;
    int dx;        // press this far right of the AtoN
    bool checked;  // the click looks for an AtoN (a frame shown before is hidden on a miss)
    bool shown;
  };
  const Case cases[] = {
      {0, 0, true, true}, {0, 6, true, true}, {0, 7, true, false}, {1, 0, true, true}, {2, 0, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.panMoves << " moves, " << c.dx << " px");
    setView(v->GetX(), v->GetY(), 100);
    const auto at = place(80, 60);
    // The frame is hidden and then shown, as a frame left over from an earlier click, so the test
    // can see whether the new click hides it.
    HideAtonDetailsFrame();
    frameAtonDetails->show();  // a frame from before: a miss hides it
    const int x0 = 80 + c.dx;
    move(0, x0, 60);
    press(CAD_BUTTON_LEFT, 0, x0, 60);
    for (int i = 1; i <= c.panMoves; ++i) move(CAD_BUTTON_LEFT, x0 + i, 60);
    release(CAD_BUTTON_LEFT, 0, x0 + c.panMoves, 60);
    EXPECT_EQ(frameAtonDetails->Dismissed, !c.shown);
    // Shown by the next paint; a miss hides the old frame, a drag leaves it alone.
    EXPECT_EQ(frameAtonDetails->isHidden(), c.checked);
    if (c.shown) {
      EXPECT_EQ(frameAtonDetails->AtonX, at.first);
      EXPECT_EQ(frameAtonDetails->AtonY, at.second);
      EXPECT_EQ(frameAtonDetails->lblAtonName->text(), QStringLiteral("NORTH PIER"));
      // These labels come from the numeric type and EPFD codes set above.
      EXPECT_EQ(frameAtonDetails->lblAtonType->text(), QStringLiteral("Light Vessel / LANBY / Rigs"));
      EXPECT_EQ(frameAtonDetails->lblAtonEPFD->text(), QStringLiteral("Galileo"));
    }
  }

  // Placement by the paint: beside the AtoN, to its left near the right edge, above it near the
  // bottom; hidden (not dismissed) while it is out of view.
  struct Placement {
    int px, py;
    int left, top;
  };
  // The expected positions below depend on this fixed frame size.
  const int fw = frameAtonDetails->width(), fh = frameAtonDetails->height();
  ASSERT_EQ(fw, 276);
  ASSERT_EQ(fh, 130);
  // A larger host and a 400 by 300 window leave room for AtoNs near the right and bottom edges.
  host->resize(800, 600);
  CadWndResize(cadWindow, 0, 0, 400, 300);
  setView(v->GetX(), v->GetY(), 100);
  const Placement placements[] = {
      {20, 30, 21, 31}, {200, 30, 201 - fw, 31}, {20, 200, 21, 201 - fh}, {300, 250, 301 - fw, 251 - fh}};
  for (const Placement& p : placements) {
    SCOPED_TRACE(testing::Message() << p.px << "," << p.py);
    place(p.px, p.py);
    click(CAD_BUTTON_LEFT, 0, p.px, p.py);
    ASSERT_FALSE(frameAtonDetails->Dismissed);
    render();
    EXPECT_FALSE(frameAtonDetails->isHidden());
    EXPECT_EQ(frameAtonDetails->pos(), QPoint(p.left, p.top));
  }
  const double cx = CadGetWinLeft(cadDrawing) / 2 + CadGetWinRight(cadDrawing) / 2;
  const double cy = CadGetWinBottom(cadDrawing) / 2 + CadGetWinTop(cadDrawing) / 2;
  // 1000 * 100 units is 1000 pixels at scale 100, far outside the window, so the AtoN leaves the
  // view. The frame is hidden but stays undismissed, and it returns when the view comes back.
  setView(cx + 1000 * 100, cy, 100);
  render();
  EXPECT_TRUE(frameAtonDetails->isHidden());
  EXPECT_FALSE(frameAtonDetails->Dismissed);
  setView(cx, cy, 100);
  render();
  EXPECT_FALSE(frameAtonDetails->isHidden());
  // Routeing off: the paint hides and dismisses it.
  chartSwitches.chkRouteing.checked = false;
  render();
  EXPECT_TRUE(frameAtonDetails->isHidden());
  EXPECT_TRUE(frameAtonDetails->Dismissed);
}

TEST_F(MouseTools, WheelRefusesZoomAtTheLimits) {
  struct Case {
    const char* what;
    bool tiles;
    int zoom;
    double scale;
    int delta;
    bool refused;
  };
  const Case cases[] = {
      {"tiles: out at the widest zoom", true, MinTileZoom, 0, -120, true},
      {"tiles: in at the widest zoom", true, MinTileZoom, 0, 120, false},
      {"tiles: in at the closest zoom", true, MaxTileZoom, 0, 120, true},
      {"tiles: out at the closest zoom", true, MaxTileZoom, 0, -120, false},
      {"tiles: in between", true, 10, 0, 120, false},
      {"vector: in below 0.02", false, 0, 0.019, 120, true},
      {"vector: in at 0.021", false, 0, 0.021, 120, false},
      {"vector: out below 0.02", false, 0, 0.019, -120, false},
      {"vector: out above 50000", false, 0, 50001, -120, true},
      {"vector: out at 49999", false, 0, 49999, -120, false},
      {"vector: in above 50000", false, 0, 50001, 120, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tileMode = c.tiles;
    TileZoom = c.zoom;
    setView(0, 0, 100);
    viewScale = c.scale;
    // An accepted zoom sets the counter to 0; a refused one leaves the 7, which gives a second
    // sign besides the unchanged scale.
    tickCounter = 7;
    // The view scale is read after setView; viewScale, set just above, is what the wheel limits
    // are tested against.
    const double before = CadGetViewScale(cadDrawing);
    // A delta of +120 zooms in and -120 zooms out; each limit refuses only the direction that
    // would pass it.
    CadWndFeedMouseWheel(cadWindow, 0, 100, 75, c.delta);
    EXPECT_EQ(CadGetViewScale(cadDrawing) == before, c.refused);
    EXPECT_EQ(tickCounter, c.refused ? 7 : 0);
  }
  // tileMode is global, so it is reset for the tests that follow.
  tileMode = false;
}

TEST_F(MouseTools, CursorAndReferencePointTextsOnBothChartKinds) {
  // A reference point loaded at start (Mercator metres), then a tile chart: the bearing must not
  // mix the two projections.
  TREFPOINT ref;
  ref.name = QStringLiteral("HOME");
  ref.point.SetLat(10);
  ref.point.SetLon(20);
  refPoints = {ref};
  currentRefPoint = 0;
  for (const bool tiles : {false, true}) {
    SCOPED_TRACE(tiles ? "tile chart" : "vector chart");
    tileMode = tiles;
    bearingText.clear();
    // The cursor is one degree east of the point on the same latitude: bearing 90 and 60 * cos 10
    // degrees, about 59.09, shown as 59.1 NM. The expected texts are the same on both chart kinds.
    OnCadMouseMove(cadDrawing, 0, 0, 10, 10, LonToX(21, 0), LatToY(10, 0), 0);
    EXPECT_EQ(latText, LatToDMS(10, settings.coordinates));
    EXPECT_EQ(lonText, LonToDMS(21, settings.coordinates));
    EXPECT_EQ(bearingText, QStringLiteral("90\u00B0"));
    EXPECT_EQ(rangeTextShown, QStringLiteral("59.1 NM"));
    // The status bar bearing must match the label the host received.
    EXPECT_EQ(statusBearingText, bearingText);
  }
  tileMode = false;
  currentRefPoint = -1;
  bearingText.clear();
  OnCadMouseMove(cadDrawing, 0, 0, 10, 10, LonToX(22, 0), LatToY(11, 0), 0);
  EXPECT_TRUE(bearingText.isEmpty());  // no active point: the labels are left alone
}

TEST_F(MouseTools, ChartTakesTheKeyboardUnlessItBelongsElsewhere) {
  for (const bool elsewhere : {true, false}) {
    // Only a mouse move is needed to take the focus when the keyboard does not belong elsewhere.
    chartMouseHost.keyboardElsewhere = [elsewhere] { return elsewhere; };
    move(0, 50, 50);
    EXPECT_EQ(CadWndHasFocus(cadWindow), !elsewhere);
  }
}

TEST_F(MouseTools, GridStepsAndLines) {
  struct Case {
    double span;
    bool longitude;
    double step;
  };
  const Case cases[] = {
      {0.005, false, 0.1 / 60}, {0.01, false, 0.5 / 60}, {0.4 / 60, false, 0.1 / 60}, {0.5 / 60, false, 0.5 / 60}, {1.0, false, 20.0 / 60},
      {2.0, false, 0.5},      {2.01, false, 1.0},          {80, false, 20},          {160, false, 20},
      {80.01, true, 40},      {200, true, 40},             {360, true, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.span << (c.longitude ? " of longitude" : " of latitude"));
    EXPECT_DOUBLE_EQ(GridStep(c.span, c.longitude), c.step);
  }

  // About 1.5 degrees of latitude and 2 of longitude in view around 0, 0: lines every 30 minutes,
  // none within 10 pixels of the top and bottom (or 20 of the right).
  chartSwitches.chkGrid.checked = true;
  // Scale chosen so that 2 degrees of longitude fill the window width, so lines fall every 30
  // minutes.
  const double scale = LonToX(2, 0) / kWidth;
  setView(0, 0, scale);
  const QImage frame = render();
  const double top = CadGetWinTop(cadDrawing), left = CadGetWinLeft(cadDrawing);
  const QRgb grey = qRgb(0x80, 0x80, 0x80);
  for (const double lat : {-0.5, 0.0, 0.5}) {
    // Rows count down from the window's top, so y is the pixel distance below it, truncated the
    // same way as the drawing.
    const int y = static_cast<int>(std::trunc((top - LatToY(lat, 0)) / scale));
    SCOPED_TRACE(testing::Message() << "latitude " << lat << " at row " << y);
    EXPECT_EQ(frame.pixel(130, y), grey);
    // Three rows below the line the sea shows again, so the test sees a line and not a filled
    // band.
    EXPECT_EQ(frame.pixel(130, y + 3), seaArgb());
  }
  for (const double lon : {-0.5, 0.0, 0.5}) {
    const int x = static_cast<int>(std::trunc((LonToX(lon, 0) - left) / scale));
    SCOPED_TRACE(testing::Message() << "longitude " << lon << " at column " << x);
    EXPECT_EQ(frame.pixel(x, 20), grey);
  }
  // -1 and +1 degree fall on the left and right margins: not drawn.
  EXPECT_EQ(frame.pixel(0, 20), seaArgb());
  EXPECT_EQ(frame.pixel(kWidth - 1, 20), seaArgb());
}

TEST_F(MouseTools, HullOutlineCorners) {
  struct Case {
    const char* what;
    bool tiles;
    int heading;
    double course;
    double speed;
    bool drawn;
    std::array<double, 5> dx, dy;  // from the vessel, chart units
  };
  // On tiles every offset is the vector result multiplied by this one factor.
  const double t = 1.666666666;
  const Case cases[] = {
      {"heading 0", false, 0, 90, 10, true, {5, 15, 15, -5, -5}, {100, 70, -20, -20, 70}},
      {"heading 90", false, 90, 0, 10, true, {100, 70, -20, -20, 70}, {-5, -15, -15, 5, 5}},
      {"no heading: the course", false, 511, 90, 10, true, {100, 70, -20, -20, 70}, {-5, -15, -15, 5, 5}},
      {"heading 0 on tiles", true, 0, 90, 10, true, {5 * t, 15 * t, 15 * t, -5 * t, -5 * t},
       {100 * t, 70 * t, -20 * t, -20 * t, 70 * t}},
      {"no heading, stopped", false, 511, 90, 0.5, false, {}, {}},
      {"no heading, no course", false, 511, 400, 10, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tileMode = c.tiles;
    // MakeRecord leaves course and speed unset; the course-400 case never calls SetCourse, so that
    // vessel has no course at all.
    CVessel vessel = CVessel::MakeRecord();  // course and speed not given until set
    vessel.SetLat(0);
    vessel.SetLon(0);
    if (c.course < 360) vessel.SetCourse(c.course);
    vessel.SetSpeed(c.speed);
    // stopped is set from the speed by hand, so that the 0.5 knot case also counts as stopped.
    vessel.stopped = c.speed < 1;
    vessel.heading = static_cast<std::uint16_t>(c.heading);
    vessel.dimA = 100;
    vessel.dimB = 20;
    vessel.dimC = 5;
    vessel.dimD = 15;
    const CVessel* v = &vessel;
    std::array<double, 5> xs{}, ys{};
    ASSERT_EQ(HullOutlineCorners(*v, xs, ys), c.drawn);
    if (!c.drawn) continue;
    for (std::size_t i = 0; i < 5; ++i) {
      EXPECT_NEAR(xs[i] - v->GetX(), c.dx[i], 1e-6) << i;
      EXPECT_NEAR(ys[i] - v->GetY(), c.dy[i], 1e-6) << i;
    }
  }
  tileMode = false;

  // Drawn under the vessel symbol when the scale is below 25: the hull reaches past the symbol.
  clearShips();
  CVessel* v = addVessel(211000003, 54, 10, 0, 10);
  ASSERT_NE(v, nullptr);
  v->heading = 0;
  v->dimA = 100;
  v->dimB = 20;
  v->dimC = 5;
  v->dimD = 15;
  // At scale 2 the bow, 100 units ahead, lies 50 pixels north, inside the box from y-60 to y-40.
  // At scale 25 it would be only 4 pixels out, and the box is expected to stay sea.
  setView(v->GetX(), v->GetY(), 2);
  const QImage frame = render();
  int x = 0, y = 0;
  pixelOf(v->GetX(), v->GetY(), x, y);
  EXPECT_GT(nonSeaPixels(frame, x - 3, y - 60, x + 8, y - 40), 20);  // the bow, north of the symbol
  setView(v->GetX(), v->GetY(), 25);
  EXPECT_EQ(nonSeaPixels(render(), x - 3, y - 60, x + 8, y - 40), 0);
}

}  // namespace

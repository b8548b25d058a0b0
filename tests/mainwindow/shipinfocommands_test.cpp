// The commands of the ship particulars window, opened as the viewer opens it and filled from the
// stand-in server: the position on the chart (live or as a history marker with its track), the
// port-call and track exports read back by xlrd and ogrinfo, My Ships, the notifications window and
// the note.
#include "viewer_fixture.h"

#include "chart/chartglobals.h"
#include "chart/trackexport.h"
#include "chart/tracks.h"
#include "core/datatables.h"
#include "core/mercator.h"
#include "core/translator.h"
#include "mainwindow/detailspanel.h"
#include "mainwindow/frmmain.h"
#include "platform/cad/cad.h"
#include "platform/gcctime.h"
#include "platform/safepath.h"
#include "platform/textformat.h"
#include "support/containers.h"
#include "support/fakedialogs.h"
#include "support/fakemodal.h"
#include "support/ogrkml.h"
#include "support/skinsheet.h"
#include "support/xlsreaders.h"
#include "tools/frmmanagemyships.h"
#include "tools/frmshipinfo.h"
#include "tools/frmtriggers.h"
#include "widgets/floatingframe.h"
#include "widgets/framenotes.h"
#include "widgets/wraplabel.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTabWidget>
#include <QTextLayout>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

using tdw::test::FakeDialogs;
using tdw::test::FakeModal;

// Fixture for the particulars window's commands. SetUp picks the vessel `sim_` from the
// simulation, and each test opens the window on it through `withWindow`, then checks the chart,
// the dialogs or the written files once the window has closed. Tests that change shared state
// (clock, tile mode, tracks, My Ships file, style sheet, notes) put it back at their end so later
// tests start from the usual state.
class ShipInfoCommands : public tdw::test::ViewerFixture {
 protected:
  void SetUp() override {
    ViewerFixture::SetUp();
    ASSERT_NE(frmShipInfo, nullptr);
    // A vessel that is under way, so the window has a position, a track and port calls to work
    // with.
    sim_ = sailingVessel();
  }

  // Opens the particulars of a vessel as the details panel does, runs `inside` while the window is
  // shown and filled, and closes it when `inside` left it open.
  void withWindow(const tdw::SimVessel& v, const std::function<void()>& inside) {
    // The script is taken by the modal dialog that ShowVessel opens. ShowVessel returns only after
    // that dialog has ended, so `inside` may safely be captured by reference. The FakeModal lives
    // only for this call, so its scripts never reach a later test.
    FakeModal modal;
    modal.scripts.push_back([&](QDialog&) { inside(); });
    frmShipInfo->ShowVessel(v.mmsi, v.imo);
  }
  static QPointF viewCentre() {
    // Midpoint of the view's rectangle in drawing coordinates: l = 100 and r = 300 give x = 200.
    double l = 0, b = 0, r = 0, t = 0;
    CadGetWinRect(cadDrawing, &l, &b, &r, &t);
    return {(l + r) / 2, (b + t) / 2};
  }
  static double viewWidth() {
    // Width of the view in drawing units, which tracks the zoom: the smaller it is, the closer the
    // view.
    double l = 0, b = 0, r = 0, t = 0;
    CadGetWinRect(cadDrawing, &l, &b, &r, &t);
    return r - l;
  }

  // Copied once per test from the simulation; tests may change their copy without touching the
  // server's vessel.
  tdw::SimVessel sim_;
};

TEST_F(ShipInfoCommands, ShowPositionSelectsALiveVesselAndMovesTheViewToIt) {
  // Stored as being in the chart, so Show position takes the live path and not the history marker.
  ASSERT_NE(storeSimVessel(sim_, true), nullptr);
  withWindow(sim_, [&] {
    ASSERT_TRUE(frmShipInfo->btnShowPosition->isEnabled());
    frmShipInfo->btnShowPosition->click();
  });
  EXPECT_TRUE(frmShipInfo->PositionShown);
  EXPECT_FALSE(frmShipInfo->isVisible());
  EXPECT_FALSE(trackHistoryMode);
  // The vessel is selected, and the details panel shows its MMSI.
  EXPECT_EQ(selectedMmsi, static_cast<std::int32_t>(sim_.mmsi));
  EXPECT_EQ(frmMain->lblD_MMSI->text(), QString::number(sim_.mmsi));
  EXPECT_FALSE(TracksShown()) << "a live vessel gets no track from here";
  // The window holds its position in 1/600000 degree (AIS units of 1/10000 minute), so 32700000
  // becomes 54.5 degrees before it is projected.
  const double x = LonToX(frmShipInfo->AisLon / 600000.0, 0), y = LatToY(frmShipInfo->AisLat / 600000.0, 0);
  EXPECT_NEAR(viewCentre().x(), x, 1);
  EXPECT_NEAR(viewCentre().y(), y, 1);
  // Moving the view only asks for a redraw; the flag shows that the request was made.
  EXPECT_TRUE(chartRedrawPending);
}

TEST_F(ShipInfoCommands, ShowPositionOfAVesselOffTheChartMarksItsPastPositionWithTheTrack) {
  struct Case {
    const char* what;
    bool inStore;
    bool inChart;
  };
  // Both cases end on the history path: the vessel either is not known at all or is known but not
  // in the chart.
  const Case cases[] = {{"not in the store", false, false}, {"in the store, outside the chart", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty store and no tracks, so a track left by the first case cannot
    // satisfy the second.
    vessels->Clear();
    ClearTracks();
    if (c.inStore) {
      ASSERT_NE(storeSimVessel(sim_, c.inChart), nullptr);
    }
    // Another vessel is selected: the history path unselects it.
    const tdw::SimVessel other = simVessel([&](const tdw::SimVessel& s) { return s.mmsi != sim_.mmsi && !s.sart; });
    // A selected vessel that is not `sim_`, so `selectedMmsi == -1` below proves that the history
    // path unselected it.
    ASSERT_NE(storeSimVessel(other), nullptr);
    frmMain->ShowVesselDetails(static_cast<std::int32_t>(other.mmsi));
    QString date, name;
    // Date and name are read while the window is filled, to compare them with what the history
    // marker took over.
    withWindow(sim_, [&] {
      date = frmShipInfo->lblAISDate->text();
      name = frmShipInfo->lblAISName->text();
      frmShipInfo->btnShowPosition->click();
    });
    EXPECT_TRUE(frmShipInfo->PositionShown);
    EXPECT_TRUE(trackHistoryMode);
    EXPECT_EQ(historyLat, frmShipInfo->AisLat);
    EXPECT_EQ(historyLon, frmShipInfo->AisLon);
    EXPECT_EQ(historyDateText, date);
    EXPECT_EQ(historyNameText, name);
    EXPECT_FALSE(name.isEmpty());
    EXPECT_EQ(selectedMmsi, -1);
    // With nothing selected, the Track button has no vessel to act on.
    EXPECT_FALSE(frmMain->btnTrack->isEnabled());
    // The track of the vessel is kept: at least two points, ending at the report's time, and drawn
    // as a polyline on the chart (nonzero handle).
    ASSERT_EQ(trackedShips.count(sim_.mmsi), 1u);
    const auto& points = trackedShips.at(sim_.mmsi).points;
    ASSERT_GE(points.size(), 2u);
    EXPECT_EQ(points.back().time, historyTime) << "the track runs up to the report";
    EXPECT_NE(trackedShips.at(sim_.mmsi).polyline, 0u);
    EXPECT_EQ(historyMmsi, sim_.mmsi);
    EXPECT_EQ(historyMarkTime, historyTime);
  }
}

TEST_F(ShipInfoCommands, AReportOf31DaysOrMoreShowsTheMarkerWithoutATrack) {
  // 31 days are 31 * 86400 = 2678400 seconds; one second less still draws the track, exactly 31
  // days does not.
  for (const std::uint32_t age : {2678399u, 2678400u}) {
    SCOPED_TRACE(age);
    ClearTracks();
    withWindow(sim_, [&] {
      const std::uint32_t report = historyTime;
      // The clock is set relative to the report, so "now minus report" equals `age` exactly when
      // the button is clicked.
      tdw::setClockForTesting([report, age] { return static_cast<std::int64_t>(report) + age; });
      frmShipInfo->btnShowPosition->click();
    });
    // Back to the fixed test time, so later tests see the usual clock.
    tdw::setClockForTesting([] { return static_cast<std::int64_t>(Now); });
    EXPECT_TRUE(trackHistoryMode);
    EXPECT_EQ(TracksShown(), age < 2678400u);
  }
}

TEST_F(ShipInfoCommands, OnATileChartTheViewCentresOnThePositionAtZoom11) {
  tileMode = true;
  withWindow(sim_, [&] { frmShipInfo->btnShowPosition->click(); });
  int width = 0, height = 0;
  ASSERT_TRUE(CadGetWindowSize(cadWindow, &width, &height));
  // A view of 128 zoom-18 units per screen pixel is zoom 11, so a 1000-pixel-wide window gives a
  // view 128000 wide.
  EXPECT_DOUBLE_EQ(viewWidth(), 128.0 * width) << "2^(18 - 11) zoom-18 pixels a screen pixel";
  // The tolerance of 128 is one screen pixel at that zoom.
  EXPECT_NEAR(viewCentre().x(), LonToX(frmShipInfo->AisLon / 600000.0, 0), 128);
  // Tile mode and the track drawn here would otherwise carry over into the next test.
  tileMode = false;
  ClearTracks();
}

TEST_F(ShipInfoCommands, TheTrackExportWritesTheReportsTrackAndLeavesNoHistoryMode) {
  const fs::path xls = programDir() / "exports" / "track.xls";
  const fs::path chosenForKml = programDir() / "exports" / "track2.xls";
  // Two save answers, one for each click: the first picks the workbook (filter 1), the second
  // picks KML (filter 2) under a ".xls" name.
  FakeDialogs dialogs;
  dialogs.saveAnswers.push_back(tdw::FileDialogResult{QString::fromStdString(xls.string()), 1});
  dialogs.saveAnswers.push_back(tdw::FileDialogResult{QString::fromStdString(chosenForKml.string()), 2});
  QString expectedName;
  std::uint32_t report = 0;
  // The answers point into this folder, so it must exist before the export writes there.
  fs::create_directories(xls.parent_path());
  withWindow(sim_, [&] {
    ASSERT_FALSE(frmShipInfo->btnExportTrack->isHidden());
    report = historyTime;
    // The proposed name is the vessel's name plus the report's UTC time (year, month, day, hour,
    // minute; "nn" is minutes) and "UTC.xls".
    expectedName = frmShipInfo->lblAISName->text() +
                   tdw::FormatDateTime(QStringLiteral("-yyyymmddhhnn"), UnixToDateTime(report, true)) + "UTC.xls";
    frmShipInfo->btnExportTrack->click();
    // The export loads the report's track without turning the chart to history mode.
    EXPECT_FALSE(trackHistoryMode);
    frmShipInfo->btnExportTrack->click();
    EXPECT_TRUE(frmShipInfo->isVisible()) << "the window stays open";
  });
  ASSERT_EQ(dialogs.saveRequests.size(), 2u);
  // The proposal passes through cleanFileName, so characters a file name cannot hold do not reach
  // the dialog.
  EXPECT_EQ(dialogs.saveRequests[0].fileName, tdw::cleanFileName(expectedName));
  EXPECT_EQ(dialogs.saveRequests[0].filterIndex, 1);
  EXPECT_EQ(dialogs.saveRequests[0].defaultSuffix, QStringLiteral("xls"));
  // The streamed message is read only when the expectation fails, and then `messages[0]` exists.
  EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
  // The export's working file is gone afterwards.
  EXPECT_FALSE(fs::exists(tdw::track::ExportFile()));

  // xlrd's reading comes back as JSON; each cell is an array of row, column, a third field and the
  // text at index 3.
  const QJsonObject book = tdw::test::readWithXlrd(xls);
  ASSERT_FALSE(book.contains("error")) << book["error"].toString().toStdString();
  const QJsonObject sheet = book["sheets"].toArray()[0].toObject();
  EXPECT_EQ(sheet["name"].toString(), QStringLiteral("Timeline"));
  const QString first = tdw::FormatDateTime(QStringLiteral("ddd mmm dd yyyy hh:nn"), UnixToDateTime(report, true)) + " UTC";
  for (const auto& cell : sheet["cells"].toArray()) {
    const QJsonArray c = cell.toArray();
    // Row 1, column 0 is the first line under the heading and holds the report's own time.
    if (c[0].toInt() == 1 && c[1].toInt() == 0) {
      EXPECT_EQ(c[3].toString(), first) << "the report first";
    }
  }
  EXPECT_GT(sheet["nrows"].toInt(), 10);

  // KML chosen under the proposed ".xls" name: the document gets its own extension.
  EXPECT_FALSE(fs::exists(chosenForKml));
  const tdw::test::OgrKml kml = tdw::test::readKmlWithOgr(programDir() / "exports" / "track2.kml");
  ASSERT_TRUE(kml.error.isEmpty()) << kml.error.toStdString();
  EXPECT_EQ(kml.names, QStringList{QStringLiteral("Path")});
  EXPECT_GT(kml.points.size(), 10u);
}

TEST_F(ShipInfoCommands, ATrackExportThatGetsNoTrackSaysSo) {
  FakeDialogs dialogs;
  const fs::path target = programDir() / "exports" / "none.xls";
  // Both files hold known bytes: the target must stay unchanged, and the working file must be
  // removed even when no track comes.
  tdw::test::writeFileBytes(target, "kept");
  tdw::test::writeFileBytes(tdw::track::ExportFile(), "left by an earlier export");
  dialogs.saveAnswers.push_back(tdw::FileDialogResult{QString::fromStdString(target.string()), 1});
  withWindow(sim_, [&] {
    // Changed after the window was filled, so only the export asks the server for this MMSI.
    frmShipInfo->MMSI = 211999999;  // the server has no track of it
    frmShipInfo->btnExportTrack->click();
  });
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, translateText(QStringLiteral("eTrackExportNoTrack")));
  EXPECT_EQ(tdw::test::readFileBytes(target), "kept");
  EXPECT_FALSE(fs::exists(tdw::track::ExportFile()));
}

TEST_F(ShipInfoCommands, ThePortCallWorkbookHoldsTheListAndAFailedSaveSaysWhy) {
  FakeDialogs dialogs;
  const fs::path xls = programDir() / "exports" / "ports.xls";
  fs::create_directories(xls.parent_path());
  // Three endings for three clicks: a valid path, a path inside a folder that does not exist (the
  // save fails), and a cancelled dialog (nullopt).
  dialogs.saveAnswers.push_back(tdw::FileDialogResult{QString::fromStdString(xls.string()), 1});
  dialogs.saveAnswers.push_back(
      tdw::FileDialogResult{QString::fromStdString((programDir() / "no such folder" / "p.xls").string()), 1});
  dialogs.saveAnswers.push_back(std::nullopt);
  int rows = 0;
  QString name;
  withWindow(sim_, [&] {
    rows = frmShipInfo->lvPorts->topLevelItemCount();
    ASSERT_GT(rows, 0);
    ASSERT_TRUE(frmShipInfo->btnExportHistory->isEnabled());
    name = frmShipInfo->lblAISName->text();
    for (int i = 0; i < 3; ++i) {
      frmShipInfo->btnExportHistory->click();
      EXPECT_TRUE(frmShipInfo->btnExportHistory->isEnabled()) << "enabled again after every ending";
    }
  });
  ASSERT_EQ(dialogs.saveRequests.size(), 3u);
  // Every character outside `[_A-Za-z0-9]` becomes "_": "POLAR STAR" is proposed as
  // "POLAR_STAR-history-" plus the day and ".xls".
  EXPECT_EQ(dialogs.saveRequests[0].fileName,
            QString(name).replace(QRegularExpression(QStringLiteral("[^_A-Za-z0-9]")), QStringLiteral("_")) +
                QStringLiteral("-history") + tdw::FormatDateTime(QStringLiteral("-yyyymmdd"), UnixToDateTime(Now, false)) +
                QStringLiteral(".xls"));
  // The filter is one description and one pattern, joined by "|".
  EXPECT_EQ(dialogs.saveRequests[0].filter, QStringLiteral("Microsoft Excel - Spreadsheet (*.xls)|*.xls"));
  // Only the failed save reports; the cancel says nothing.
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].text.startsWith(QStringLiteral("EXPORT FAILED: ")));
  // "EXPORT FAILED: " has 15 characters, so more than 16 means at least two characters of reason
  // follow.
  EXPECT_GT(dialogs.messages[0].text.size(), 16);

  const QJsonObject book = tdw::test::readWithXlrd(xls);
  ASSERT_FALSE(book.contains("error")) << book["error"].toString().toStdString();
  const QJsonObject sheet = book["sheets"].toArray()[0].toObject();
  EXPECT_EQ(sheet["name"].toString(), frmShipInfo->groupBoxPortHistory->title());
  // Title in row 0, column headings in row 2, the port calls from row 3 on: nrows is the list's
  // rows plus 3.
  EXPECT_EQ(sheet["nrows"].toInt(), rows + 3);
  for (const auto& cell : sheet["cells"].toArray()) {
    const QJsonArray c = cell.toArray();
    if (c[0].toInt() == 0 && c[1].toInt() == 0) {
      EXPECT_EQ(c[3].toString(), frmShipInfo->groupBoxPortHistory->title() + " - " + name);
    }
    if (c[0].toInt() == 2 && c[1].toInt() == 0) {
      EXPECT_EQ(c[3].toString(), frmShipInfo->lvPorts->headerItem()->text(0));
    }
    if (c[0].toInt() == 3 && c[1].toInt() == 0) {
      EXPECT_EQ(c[3].toString(), frmShipInfo->lvPorts->topLevelItem(0)->text(0));
    }
  }
}

TEST_F(ShipInfoCommands, MyShipsAddsAndRemovesOnlyOnAnExplicitYes) {
  // A file with one enabled group, so the vessel has somewhere to be added.
  tdw::test::writeFileBytes(programDir() / "myships",
                            R"([{"Text":"Fleet","Enabled":1,"Data":null,"Childs":null}])");
  frmManageMyShips->ReloadTree();
  FakeDialogs dialogs;
  // Adding asks nothing. The first removal is answered No and keeps the vessel; the second is
  // answered Yes and removes it.
  dialogs.yesNoAnswers = {false, true};
  std::vector<int> images;
  std::vector<int> member;
  withWindow(sim_, [&] {
    const auto look = [&] {
      images.push_back(frmShipInfo->btnAddToMyShips->property("imageIndex").toInt());
      member.push_back(frmManageMyShips->IsMyShip(sim_.mmsi, false));
    };
    look();
    for (int i = 0; i < 3; ++i) {
      frmShipInfo->btnAddToMyShips->click();
      look();
    }
  });
  // The button's image follows membership: 31 when the vessel is not one of My Ships, 45 when it
  // is.
  EXPECT_EQ(images, (std::vector<int>{31, 45, 45, 31}));
  EXPECT_EQ(member, (std::vector<int>{0, 1, 1, 0}));
  ASSERT_EQ(dialogs.questions.size(), 2u);
  EXPECT_EQ(dialogs.questions[0].title, QStringLiteral("Remove vessel"));
  EXPECT_EQ(dialogs.questions[0].text, QStringLiteral("Do you want to remove selected vessel from My Ships list?"));
  EXPECT_EQ(dialogs.questions[0].kind, tdw::MessageKind::Warning);
  // The empty list is put back for the tests that follow.
  tdw::test::writeFileBytes(programDir() / "myships", "[]");
  frmManageMyShips->ReloadTree();
}

TEST_F(ShipInfoCommands, TheNotificationWindowOpensWithTheVesselsImo) {
  ASSERT_NE(frmTriggers, nullptr);
  // A different IMO beforehand, so the check proves that the window fills in the vessel's own.
  frmTriggers->edtIMO->setText(QStringLiteral("1234567"));
  QString shownImo;
  QDialog* shown = nullptr;
  {
    FakeModal modal;
    // The first script runs in the particulars window; the click there opens the notifications
    // window, which takes the second script.
    modal.scripts.push_back([&](QDialog&) {
      ASSERT_TRUE(frmShipInfo->btnAddNotification->isEnabled());
      frmShipInfo->btnAddNotification->click();
    });
    modal.scripts.push_back([&](QDialog& w) {
      shown = &w;
      shownImo = frmTriggers->edtIMO->text();
    });
    frmShipInfo->ShowVessel(sim_.mmsi, sim_.imo);
  }
  EXPECT_EQ(shown, frmTriggers);
  EXPECT_EQ(shownImo, QString::number(sim_.imo));
}

// A screen narrower than the window's one width (CTest runs this also on a 1024 x 768 screen) cuts the
// port list, which scrolls sideways, before the General page: each word of its values stays whole.
TEST_F(ShipInfoCommands, ANarrowScreenCutsThePortListBeforeTheValues) {
  withWindow(sim_, [&] {
    QCoreApplication::processEvents();
    // Positive only when the screen made the window narrower than its widest size.
    const int cut = frmShipInfo->maximumWidth() - frmShipInfo->width();
    if (cut <= 0) GTEST_SKIP() << "the screen takes the whole window";
    // Below the smallest screen the viewer is made for (the default offscreen one is 800 x 600) the
    // pages are cut too.
    if (QGuiApplication::primaryScreen()->availableGeometry().width() < 1024) GTEST_SKIP() << "a screen under 1024 pixels";
    int words = 0;
    // Each space-separated word of each shown value must fit the label's inner width, so no word
    // is broken across lines.
    for (QLabel* value : frmShipInfo->SheetGeneral->findChildren<QLabel*>()) {
      if (!value->isVisible() || !value->isEnabled() || value->text().isEmpty()) continue;
      for (const QString& word : value->text().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        ++words;
        EXPECT_GE(value->contentsRect().width(), value->fontMetrics().horizontalAdvance(word))
            << value->objectName().toStdString() << ": " << word.toStdString();
      }
    }
    // Guards against a page whose labels were all skipped, which would pass without checking
    // anything.
    EXPECT_GT(words, 10);
  });
}

// The lines a value label paints: a plain word-wrapped label puts its words on lines of its width and
// cuts a word that is wider.
QStringList paintedLines(const QLabel& label) {
  // A TWrapLabel reports its own lines; any other label is laid out here as a word-wrapped QLabel
  // lays it out.
  if (const auto* wrap = dynamic_cast<const tdw::TWrapLabel*>(&label)) return wrap->shownLines();
  QStringList lines;
  QTextLayout layout(label.text(), label.font());
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // Each line gets the label's inner width, so the breaks fall where the label would put them.
    line.setLineWidth(label.contentsRect().width());
    // Lines are taken as spans of the text, so joined again they give the whole text back.
    lines << label.text().mid(line.textStart(), line.textLength());
  }
  layout.endLayout();
  return lines;
}

// Every value, the managers' and owners' e-mail and web addresses too, is shown whole in every skin at
// the width the screen leaves the window (CTest runs this on a 1024 x 768 and a 1366 x 768 screen): no
// line is wider than its label, the label is as tall as its lines and lies inside the window.
TEST_F(ShipInfoCommands, EveryValueIsShownWholeInEverySkin) {
  // Below 1024 pixels the pages themselves are cut, so whole values cannot be expected.
  if (QGuiApplication::primaryScreen()->availableGeometry().width() < 1024) GTEST_SKIP() << "a screen under 1024 pixels";
  std::vector<tdw::SimVessel> picked;
  for (const tdw::SimVessel& v : server().withSimulation([](tdw::Simulation& s) { return s.vessels(); }))
    if (v.imo != 0 && !v.sart && picked.size() < 4) picked.push_back(v);
  ASSERT_EQ(picked.size(), 4u);
  // Each skin replaces the application's style sheet; the one in use before is put back at the
  // end.
  const QString savedSheet = qApp->styleSheet();
  int addresses = 0;
  for (const char* skin : {"Classic", "Modern - Blue", "Modern - Sliver"}) {
    qApp->setStyleSheet(tdw::test::SkinSheet(skin));
    for (const auto& v : picked) {
      withWindow(v, [&] {
        for (QWidget* page : {frmShipInfo->SheetGeneral, frmShipInfo->SheetManagement, frmShipInfo->SheetTechnical}) {
          frmShipInfo->PageControl->setCurrentWidget(page);
          QCoreApplication::processEvents();
          for (QLabel* label : page->findChildren<QLabel*>()) {
            const QString name = label->objectName();
            // Only the labels the window names as value labels; captions and empty or hidden
            // labels are skipped.
            if (frmShipInfo->valueLabel(name) != label || !label->isVisible() || label->text().isEmpty()) continue;
            SCOPED_TRACE(std::string(skin) + " " + std::to_string(v.mmsi) + " " + name.toStdString() + ": " +
                         label->text().toStdString());
            const QStringList lines = paintedLines(*label);
            // Nothing of the text is dropped or elided on the way to the lines.
            EXPECT_EQ(lines.join(QString()), label->text());
            const QFontMetrics metrics(label->font());
            for (const QString& line : lines)
              EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), label->contentsRect().width()) << line.toStdString();
            // The label must be tall enough for every line: three lines of 15 pixels need 45.
            EXPECT_GE(label->contentsRect().height(), static_cast<int>(lines.size()) * metrics.height());
            // The label's rectangle in the window's coordinates must lie wholly inside the window.
            const QRect inWindow(label->mapTo(frmShipInfo, QPoint(0, 0)), label->size());
            EXPECT_TRUE(frmShipInfo->rect().contains(inWindow));
            if (name.endsWith(QLatin1String("_Email")) || name.endsWith(QLatin1String("_Web"))) ++addresses;
          }
        }
        // Screenshots are saved only when the environment names a folder.
        if (const char* dir = std::getenv("TDW_SCREENSHOT_DIR")) {
          frmShipInfo->PageControl->setCurrentWidget(frmShipInfo->SheetManagement);
          QCoreApplication::processEvents();
          frmShipInfo->grab().save(QDir(QString::fromLocal8Bit(dir))
                                       .filePath(QStringLiteral("shipinfo-%1-%2.png").arg(QLatin1String(skin)).arg(v.mmsi)));
        }
      });
    }
  }
  qApp->setStyleSheet(savedSheet);
  EXPECT_GT(addresses, 0);  // the fleet's managers and owners have their addresses
}

TEST_F(ShipInfoCommands, TheNoteOpensOnTheWindowBesideItsButton) {
  vesselNotes[sim_.mmsi] = QStringLiteral("Calls at Hamburg on Mondays");
  withWindow(sim_, [&] {
    // Image 37 marks a vessel with a note, 36 one without.
    EXPECT_EQ(frmShipInfo->btnNotes->property("imageIndex").toInt(), 37);
    frmShipInfo->btnNotes->click();
    ASSERT_TRUE(frameNotes->Shown());
    EXPECT_EQ(frameNotes->parentWidget(), frmShipInfo);
    EXPECT_EQ(frameNotes->Text(), vesselNotes[sim_.mmsi]);
    // "Calls at Hamburg on Mondays" has 27 characters, out of at most 1024.
    EXPECT_EQ(frameNotes->lblChars->text(), QStringLiteral("27 / 1024"));
    const QPoint button = frmShipInfo->btnNotes->mapTo(frmShipInfo, QPoint(0, 0));
    // 5 pixels left of the button; where the window is cut to a narrow screen (the default offscreen
    // screen is 800 x 600) and that would leave the window, at its left edge. CTest runs this test also
    // on a 1024 x 768 screen, where the whole frame fits beside the button.
    const int besideButton = button.x() - 5 - frameNotes->width();
    if (QGuiApplication::primaryScreen()->availableGeometry().width() >= 1024) {
      EXPECT_GE(besideButton, 0);
    }
    EXPECT_EQ(frameNotes->x(), std::max(0, besideButton));
    EXPECT_EQ(frameNotes->y(), frmShipInfo->SheetGeneral->mapTo(frmShipInfo, QPoint(0, 0)).y());
    // The text cursor stands after the last character.
    EXPECT_EQ(frameNotes->sMemo1->textCursor().position(), 27);
    if (const char* dir = std::getenv("TDW_SCREENSHOT_DIR"))
      frmShipInfo->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("shipinfo-note.png")));
    // Emptied and saved as the message filter saves it: the note is gone and the button says so.
    frameNotes->SetText(QStringLiteral("  "));
    frmMain->SaveUserNote(static_cast<std::int32_t>(sim_.mmsi));
    EXPECT_FALSE(frameNotes->Shown());
    EXPECT_EQ(vesselNotes.count(sim_.mmsi), 0u);
    EXPECT_EQ(frmShipInfo->btnNotes->property("imageIndex").toInt(), 36);
  });
  // A vessel without a note: an empty memo, "0 / 1024".
  vesselNotes.clear();
  withWindow(sim_, [&] {
    EXPECT_EQ(frmShipInfo->btnNotes->property("imageIndex").toInt(), 36);
    frmShipInfo->btnNotes->click();
    EXPECT_EQ(frameNotes->Text(), QString());
    EXPECT_EQ(frameNotes->lblChars->text(), QStringLiteral("0 / 1024"));
    // The frame is hidden again before the window closes, so it is not left shown for later tests.
    tdw::HideFloatingFrame(frameNotes);
  });
}

}  // namespace

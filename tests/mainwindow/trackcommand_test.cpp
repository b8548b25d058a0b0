// The main window's track command against the stand-in server: the period menu and its setting, the
// track drawn with the route to the destination and extended by live positions, the exports read back
// by xlrd and ogrinfo, what a failed export tells, the history position's vessel, and the thumbnail
// that opens the particulars.
#include "viewer_fixture.h"

#include "chart/chartglobals.h"
#include "chart/trackexport.h"
#include "chart/tracks.h"
#include "core/datatables.h"
#include "core/inifiles.h"
#include "core/translator.h"
#include "mainwindow/detailspanel.h"
#include "mainwindow/frmmain.h"
#include "platform/cad/cad.h"
#include "platform/inifile.h"
#include "platform/textformat.h"
#include "support/containers.h"
#include "support/fakedialogs.h"
#include "support/ogrkml.h"
#include "support/xlsreaders.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using tdw::test::FakeDialogs;

class TrackCommand : public tdw::test::ViewerFixture {
 protected:
  // The fleet's vessel under way, in the store and selected, with its destination port in the port list.
  CVessel* selectSailing() {
    sim_ = sailingVessel();
    CVessel* v = storeSimVessel(sim_);
    if (!v) return nullptr;
    TPortInfo port;
    port.code = v->DestPort().isEmpty() ? QStringLiteral("XXAAA") : v->DestPort();
    v->SetDestPort(port.code);
    port.lat = sim_.lat + (sim_.lat > 0 ? -1.0 : 1.0);
    port.lon = sim_.lon + (sim_.lon > 0 ? -1.0 : 1.0);
    portList = {port};
    frmMain->ShowVesselDetails(static_cast<std::int32_t>(sim_.mmsi));
    return v;
  }
  static QString dateSuffix() {
    return tdw::FormatDateTime(QStringLiteral("-yyyymmdd"), UnixToDateTime(Now, false));
  }
  tdw::SimVessel sim_;
};

TEST_F(TrackCommand, ThePeriodMenuIsARadioGroupThatTheSettingsKeepAsTrackDays) {
  ASSERT_NE(selectSailing(), nullptr);
  EXPECT_TRUE(frmMain->chkTrack3Day->isChecked()) << "ticked at start";
  EXPECT_FALSE(frmMain->chkTrack1Month->isVisible());
  EXPECT_EQ(frmMain->btnTrack->menu(), frmMain->dropdownTrack);
  struct Case {
    QAction* entry;
    TTrackPeriod period;
    int trackDays;  // as the settings keep it
  };
  const Case cases[] = {
      {frmMain->chkTrackLast12, TTrackPeriod::Last12Hours, 0}, {frmMain->chkTrack1Day, TTrackPeriod::Day1, 1},
      {frmMain->chkTrack1Week, TTrackPeriod::Week1, 7},        {frmMain->chkTrack2Weeks, TTrackPeriod::Weeks2, 14},
      {frmMain->chkTrack3Day, TTrackPeriod::Days3, 3},
  };
  const tdw::IniFile ini(ProgramFilePath(QStringLiteral("tdw.ini")));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry->objectName().toStdString());
    c.entry->trigger();
    for (const Case& other : cases) EXPECT_EQ(other.entry->isChecked(), other.entry == c.entry);
    EXPECT_EQ(trackPeriod, c.period);
    // The command ran with the entry: the track of that period is drawn.
    ASSERT_EQ(trackedShips.count(sim_.mmsi), 1u);
    const auto& points = trackedShips.at(sim_.mmsi).points;
    ASSERT_GE(points.size(), 2u);
    EXPECT_NE(trackedShips.at(sim_.mmsi).polyline, 0u);
    EXPECT_LE(points.back().time - points.front().time, TrackPeriodMaxAge(c.period));
    EXPECT_GE(points.back().time - points.front().time, TrackPeriodMaxAge(c.period) * 9 / 10);
    SaveLayerSwitches();
    EXPECT_EQ(ini.readInteger(QStringLiteral("Details"), QStringLiteral("TrackDays"), -1), c.trackDays);
  }

  // At the next start the stored period is the ticked one.
  tdw::IniFile(ProgramFilePath(QStringLiteral("tdw.ini"))).writeInteger(QStringLiteral("Details"), QStringLiteral("TrackDays"), 14);
  LoadLayerSwitches();
  frmMain->applyTrackSwitches();
  EXPECT_TRUE(frmMain->chkTrack2Weeks->isChecked());
  EXPECT_FALSE(frmMain->chkTrack3Day->isChecked());
  EXPECT_EQ(trackPeriod, TTrackPeriod::Weeks2);
  frmMain->chkTrack3Day->trigger();
}

TEST_F(TrackCommand, TheButtonDrawsTheTrackWithTheRouteAndLivePositionsExtendIt) {
  CVessel* v = selectSailing();
  ASSERT_NE(v, nullptr);
  frmMain->btnTrack->click();
  ASSERT_EQ(trackedShips.size(), 1u);
  const CadHandle pline = trackedShips.at(sim_.mmsi).polyline;
  ASSERT_NE(pline, 0u);
  EXPECT_NE(RouteLine, 0u) << "the route to the destination port";
  EXPECT_GT(routeDistance, 0);

  // A new position of the selected vessel extends the drawn track.
  const int vertices = CadPlineGetNumVers(pline);
  v->SetLat(v->GetLat() + 0.01);
  frmMain->ShowVesselDetails(static_cast<std::int32_t>(sim_.mmsi));
  EXPECT_EQ(CadPlineGetNumVers(pline), vertices + 1);

  // The chart menu's entry draws it afresh; without a selection the command does nothing.
  frmMain->popupRB_ShipTrack->setEnabled(true);
  frmMain->popupRB_ShipTrack->trigger();
  ASSERT_EQ(trackedShips.count(sim_.mmsi), 1u);
  EXPECT_NE(trackedShips.at(sim_.mmsi).polyline, pline);
  ClearTracks();
  selectedMmsi = -1;
  frmMain->actShipTrackExecute(frmMain->btnTrack);
  EXPECT_FALSE(TracksShown());
}

TEST_F(TrackCommand, TheExportOffersTheCleanedNameAndWritesTheChosenFileInBothFormats) {
  CVessel* v = selectSailing();
  ASSERT_NE(v, nullptr);
  v->SetName(QStringLiteral("../NORD 7/A"));
  frmMain->ShowVesselDetails(static_cast<std::int32_t>(sim_.mmsi));
  const fs::path xls = programDir() / "out" / "track.xls";
  const fs::path kml = programDir() / "out" / "track.kml";
  tdw::test::writeFileBytes(xls, "an older file");
  tdw::test::writeFileBytes(tdw::track::ExportFile(), "left by an export whose move failed");

  FakeDialogs dialogs;
  dialogs.saveAnswers.push_back(tdw::FileDialogResult{QString::fromStdString(xls.string()), 1});
  dialogs.saveAnswers.push_back(tdw::FileDialogResult{QString::fromStdString(kml.string()), 2});
  frmMain->ddmTimeLine->trigger();
  ASSERT_EQ(dialogs.saveRequests.size(), 1u);
  const tdw::FileDialogRequest& asked = dialogs.saveRequests[0];
  EXPECT_EQ(asked.fileName, QStringLiteral("___NORD 7_A") + dateSuffix()) << "no folder from the server's name";
  EXPECT_EQ(asked.filter, QStringLiteral("Microsoft Excel - Spreadsheet (*.xls)|*.xls|Keyhole Markup Language (*.kml)|*.kml"));
  EXPECT_EQ(asked.filterIndex, 1);
  EXPECT_EQ(asked.defaultSuffix, QStringLiteral("xls"));
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_FALSE(fs::exists(tdw::track::ExportFile()));
  EXPECT_EQ(trackedShips.at(sim_.mmsi).polyline, 0u) << "exported, not drawn";

  const QJsonObject book = tdw::test::readWithXlrd(xls);
  ASSERT_FALSE(book.contains("error")) << book["error"].toString().toStdString();
  const QJsonObject sheet = book["sheets"].toArray()[0].toObject();
  EXPECT_EQ(sheet["name"].toString(), QStringLiteral("Timeline"));
  const int rows = sheet["nrows"].toInt();
  EXPECT_GT(rows, 10);
  const QString newest = tdw::FormatDateTime(QStringLiteral("ddd mmm dd yyyy hh:nn"), UnixToDateTime(sim_.reportTime, true)) +
                         QStringLiteral(" UTC");
  bool found = false;
  for (const auto& cell : sheet["cells"].toArray()) {
    const QJsonArray c = cell.toArray();
    if (c[0].toInt() == 1 && c[1].toInt() == 0) {
      EXPECT_EQ(c[3].toString(), newest) << "the present report first";
      found = true;
    }
  }
  EXPECT_TRUE(found);

  frmMain->ddmTimeLine->trigger();
  EXPECT_TRUE(dialogs.messages.empty());
  const tdw::test::OgrKml read = tdw::test::readKmlWithOgr(kml);
  ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
  EXPECT_EQ(read.names, QStringList{QStringLiteral("Path")});
  EXPECT_EQ(static_cast<int>(read.points.size()), rows - 1) << "the same points as the workbook";
  EXPECT_NEAR(read.points.front().first, sim_.lon, 1e-3);
  EXPECT_NEAR(read.points.front().second, sim_.lat, 1e-3);

  // A cancelled dialog writes nothing.
  fs::remove(kml);
  frmMain->ddmTimeLine->trigger();
  EXPECT_FALSE(fs::exists(kml));
  EXPECT_FALSE(fs::exists(tdw::track::ExportFile()));
}

TEST_F(TrackCommand, AFailedExportSaysSoAndLeavesNoFileBehind) {
  // A vessel the server has no track of: the old target and a stale tl.tmp are not passed off as its track.
  tdw::SimVessel unknown = sailingVessel();
  unknown.mmsi = 211999999;
  ASSERT_NE(storeSimVessel(unknown), nullptr);
  frmMain->ShowVesselDetails(static_cast<std::int32_t>(unknown.mmsi));
  const fs::path target = programDir() / "out" / "none.xls";
  tdw::test::writeFileBytes(target, "an older file");
  tdw::test::writeFileBytes(tdw::track::ExportFile(), "left by an export whose move failed");
  FakeDialogs dialogs;
  dialogs.saveAnswers.push_back(tdw::FileDialogResult{QString::fromStdString(target.string()), 1});
  frmMain->ddmTimeLine->trigger();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, translateText(QStringLiteral("eTrackExportNoTrack")));
  EXPECT_NE(dialogs.messages[0].text, QStringLiteral("not translated"));
  EXPECT_EQ(tdw::test::readFileBytes(target), "an older file");
  EXPECT_FALSE(fs::exists(tdw::track::ExportFile()));

  // A track that cannot be moved onto the chosen name: the system's reason, and no tl.tmp left over.
  ASSERT_NE(selectSailing(), nullptr);
  dialogs.saveAnswers.push_back(
      tdw::FileDialogResult{QString::fromStdString((programDir() / "no such folder" / "x.xls").string()), 1});
  frmMain->ddmTimeLine->trigger();
  ASSERT_EQ(dialogs.messages.size(), 2u);
  EXPECT_EQ(dialogs.messages[1].kind, tdw::MessageKind::Error);
  EXPECT_FALSE(dialogs.messages[1].text.isEmpty());
  EXPECT_FALSE(fs::exists(tdw::track::ExportFile()));
}

TEST_F(TrackCommand, InHistoryModeTheTrackIsTheHistoryVesselsUpToItsPosition) {
  // The panel still shows a live vessel; the chart marks another vessel's position of five days ago.
  ASSERT_NE(selectSailing(), nullptr);
  const tdw::SimVessel past = simVessel([&](const tdw::SimVessel& s) {
    return s.mmsi != sim_.mmsi && !s.sart && !s.satellite && s.speed > 8 && s.role == tdw::SimVessel::Role::Roaming;
  });
  trackHistoryMode = true;
  historyMmsi = past.mmsi;
  historyMarkTime = past.reportTime - 5 * 86400;
  historyTime = 0;  // the particulars window has moved on to another vessel meanwhile
  historyLat = static_cast<std::int32_t>(past.lat * 600000);
  historyLon = static_cast<std::int32_t>(past.lon * 600000);
  historyNameText = QStringLiteral("PAST NAME");

  frmMain->actShipTrackExecute(frmMain->btnTrack);
  ASSERT_EQ(trackedShips.size(), 1u);
  ASSERT_EQ(trackedShips.count(past.mmsi), 1u) << "not the vessel of the panel";
  const auto& points = trackedShips.at(past.mmsi).points;
  ASSERT_GE(points.size(), 2u);
  EXPECT_EQ(points.back().time, historyMarkTime) << "up to the history position";
  EXPECT_LE(historyMarkTime - points.front().time, 14u * 86400);
  EXPECT_EQ(RouteLine, 0u) << "no route from a past position";

  const fs::path kml = programDir() / "history" / "history.kml";
  fs::create_directories(kml.parent_path());
  FakeDialogs dialogs;
  dialogs.saveAnswers.push_back(tdw::FileDialogResult{QString::fromStdString(kml.string()), 2});
  frmMain->ddmTimeLine->trigger();
  ASSERT_EQ(dialogs.saveRequests.size(), 1u);
  EXPECT_EQ(dialogs.saveRequests[0].fileName, QStringLiteral("PAST NAME") + dateSuffix());
  EXPECT_TRUE(dialogs.messages.empty());
  const tdw::test::OgrKml read = tdw::test::readKmlWithOgr(kml);
  ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
  ASSERT_GE(read.points.size(), 1u);
  EXPECT_NEAR(read.points.front().second, past.lat, 1e-3) << "newest first: the history position";
}

TEST_F(TrackCommand, TheThumbnailOpensTheParticularsLikeInfo) {
  const TToolWindowCalls saved = toolWindowCalls;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> opened;
  toolWindowCalls.shipInfo = [&](std::uint32_t mmsi, std::uint32_t imo) { opened.emplace_back(mmsi, imo); };
  ASSERT_NE(selectSailing(), nullptr);
  frmMain->imgThumb->show();
  QTest::mouseClick(frmMain->imgThumb, Qt::RightButton);
  EXPECT_TRUE(opened.empty());
  QTest::mouseClick(frmMain->imgThumb, Qt::LeftButton);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], std::make_pair(sim_.mmsi, sim_.imo));
  frmMain->imgThumb->setEnabled(false);  // as for a SART
  QTest::mouseClick(frmMain->imgThumb, Qt::LeftButton);
  EXPECT_EQ(opened.size(), 1u);
  frmMain->imgThumb->setEnabled(true);
  toolWindowCalls = saved;
}

}  // namespace

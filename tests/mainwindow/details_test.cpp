// The details panel on the real main window: filling it, the notes frame, the destination link, the
// clipboard, centring, the My Ships sheet, and what the chart's mouse shows there.
#include "chart/chartglobals.h"
#include "chart/mousetools.h"
#include "core/datatables.h"
#include "core/globals.h"
#include "core/protocols.h"
#include "core/startup.h"
#include "core/vessels.h"
#include "mainwindow/detailspanel.h"
#include "mainwindow/formlist.h"
#include "mainwindow/framesearchresult.h"
#include "mainwindow/frmmain.h"
#include "mainwindow/mainstate.h"
#include "mainwindow/vesseldetails.h"
#include "platform/cad/cad.h"
#include "support/fakedialogs.h"
#include "support/mainwindowforms.h"
#include "core/translator.h"
#include "mainwindow/myshipslist.h"
#include "tools/frmmanagemyships.h"
#include "tools/frmselection.h"
#include "tools/myshiprecord.h"
#include "widgets/alphaimages.h"
#include "widgets/framenotes.h"
#include "widgets/nophoto.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QCheckBox>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

class Details : public tdw::test::MainWindowSuite {
 protected:
  static void SetUpTestSuite() {
    // The list's pictures are read once: these are the ones of this suite's program folder.
    tdw::ResetAlphaImages16();
    // A second language with a few texts of its own, for the language switch; the notes button's two
    // pictures, told apart by their colour.
    StartForms([](tdw::test::Members& members) {
      tdw::test::AddTestLanguage(members, R"("hBtnZoomIn": "Closer", "fBtnSelection": "Picked %1",
                                           "tEdtGlobalSearch": "Look for")");
      members.emplace_back("res/ICON16_36.png", tdw::test::pngBytes(16, 16, 0xFF008080));
      members.emplace_back("res/ICON16_37.png", tdw::test::pngBytes(16, 16, 0xFF800000));
    });
  }
  static void TearDownTestSuite() {
    EndForms();
    tdw::ResetAlphaImages16();
  }

  static QImage imageOf(const QIcon& icon) {
    return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
  }

  // A left click on the vessel as the window system delivers it, on a view around it.
  static void clickOn(const CVessel* v) {
    CadViewRect(cadDrawing, cadWindow, v->GetX() - 20000, v->GetY() - 20000, v->GetX() + 20000, v->GetY() + 20000);
    ASSERT_TRUE(CadWndRender(cadWindow));
    double wx = 0, wy = 0;
    CadCoordModelToWin(cadDrawing, v->GetX(), v->GetY(), &wx, &wy);
    const QPoint at = CadWndGetWidget(cadWindow)->mapTo(frmMain, QPoint(static_cast<int>(wx), static_cast<int>(wy)));
    QTest::mouseClick(frmMain->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
  }

  void SetUp() override {
    ASSERT_NE(frmMain, nullptr);
    ASSERT_NE(vessels, nullptr);
    vessels->Clear();
    vesselNotes.clear();
    portList.clear();
    selectedMmsi = -1;
    frmMain->selectedMid = 0;
    thumbRequest = TThumbPair{};

    toolWindowCalls = TToolWindowCalls{};
    settings.utcTime = true;
    tileMode = false;
    if (shipsLayer == 0 || CadLayerGetName(shipsLayer).empty())
      shipsLayer = CadAddLayer(cadDrawing, kShipsLayerName, 1, 0, 1);
    SetChartExtent(-85, -180, 85, 180);
    if (frameNotes) frameNotes->hide();
  }
  void TearDown() override {
    toolWindowCalls = TToolWindowCalls{};
    if (vessels) vessels->Clear();
    CadLayerEraseEntities(shipsLayer);
    vesselNotes.clear();
    portList.clear();
  }

  static CVessel* addVessel(std::uint32_t mmsi, double lat, double lon, std::uint32_t imo = 9123456) {
    CVessel r = CVessel::MakeRecord();
    r.SetLat(lat);
    r.SetLon(lon);
    r.SetCourse(45);
    r.SetSpeed(11);
    r.heading = 44;
    r.IMO = imo;
    r.shipType = 70;
    r.dimA = 90;
    r.dimB = 10;
    r.dimC = 8;
    r.dimD = 8;
    r.SetName(QStringLiteral("SHIP %1").arg(mmsi));
    r.SetDestination(QStringLiteral("ROTTERDAM"));
    r.SetDestPort(QStringLiteral("NLRTM"));
    r.reportTime = 1700000000;
    if (!vessels->AddOrUpdate(mmsi, r, true)) return nullptr;
    CVessel* v = vessels->Find(mmsi);
    CadSetCurLayer(cadDrawing, shipsLayer);
    v->chartEntity = CadAddImagePlace(cadDrawing, v->slot, v->GetX(), v->GetY());
    return v;
  }
};

TEST_F(Details, FillingThePanelAndItsCommands) {
  CVessel* v = addVessel(211000001, 54.5, 10.25);
  ASSERT_NE(v, nullptr);
  frmMain->imgThumb->show();
  frmMain->ShowVesselDetails(211000001);
  EXPECT_EQ(selectedMmsi, 211000001);
  EXPECT_EQ(frmMain->selectedMid, 211);
  EXPECT_EQ(frmMain->lblD_Name->text(), QStringLiteral("SHIP 211000001"));
  EXPECT_EQ(frmMain->lblD_Size->text(), QStringLiteral("100 x 16"));
  EXPECT_EQ(frmMain->lblD_Dest->text(), QStringLiteral("ROTTERDAM"));
  EXPECT_EQ(frmMain->lblTimeStamp->text(), ReportTimeText(v->reportTime, params.lastUpdate));
  EXPECT_EQ(frmMain->lblSBRG->text(), QStringLiteral("N/A"));
  EXPECT_EQ(frmMain->lblD_Name->textFormat(), Qt::PlainText);
  EXPECT_EQ(thumbRequest.load().thumbImo, 9123456);
  EXPECT_EQ(thumbRequest.load().thumbMmsi, -1);
  EXPECT_TRUE(frmMain->btnInfo->isEnabled());
  EXPECT_TRUE(frmMain->btnTrack->isEnabled());
  EXPECT_TRUE(frmMain->popupRB_DefineTrigger->isEnabled());
  EXPECT_FALSE(frmMain->btnNotes->isHidden());
  EXPECT_EQ(frmMain->btnNotes->property("imageIndex").toInt(), 36);

  // The same vessel again asks for no new thumbnail; a live position updates the texts.
  thumbRequest = TThumbPair{};
  v->SetSpeed(3);
  frmMain->ShowVesselDetails(211000001);
  EXPECT_EQ(thumbRequest.load().thumbImo, -1);
  EXPECT_EQ(frmMain->lblSSSOG->text(), QStringLiteral("3 kn"));

  // The sea, or a vessel the store does not hold: the texts stay, the pop-up entries go grey.
  for (const std::int32_t other : {-1, 999999999}) {
    SCOPED_TRACE(other);
    frmMain->ShowVesselDetails(other);
    EXPECT_EQ(selectedMmsi, 211000001);
    EXPECT_EQ(frmMain->lblD_Name->text(), QStringLiteral("SHIP 211000001"));
    EXPECT_TRUE(frmMain->btnInfo->isEnabled());
    EXPECT_EQ(frmMain->popupRB_UserNote->isEnabled(), other > 0);
    EXPECT_FALSE(frmMain->popupRB_DefineTrigger->isEnabled());
  }

  // A SART: no Info, no thumbnail; a vessel without a real IMO number asks by MMSI.
  CVessel* sart = addVessel(970123456, 54, 10, 0);
  ASSERT_NE(sart, nullptr);
  sart->sart = true;
  frmMain->ShowVesselDetails(970123456);
  EXPECT_EQ(frmMain->lblD_Type->text(), QStringLiteral("SART"));
  EXPECT_EQ(frmMain->selectedMid, kSartMid);
  EXPECT_FALSE(frmMain->btnInfo->isEnabled());
  EXPECT_FALSE(frmMain->imgThumb->isEnabled());
  EXPECT_EQ(thumbRequest.load().thumbMmsi, 970123456);
  EXPECT_EQ(thumbRequest.load().thumbImo, -1);

  // My Ships: the entry to add is grey for a vessel that is one already.
  toolWindowCalls.isMyShip = [](std::uint32_t mmsi) { return mmsi == 211000001; };
  frmMain->ShowVesselDetails(211000001);
  EXPECT_FALSE(frmMain->popupRB_AddToMyShips->isEnabled());
  frmMain->ShowVesselDetails(970123456);
  EXPECT_TRUE(frmMain->popupRB_AddToMyShips->isEnabled());
}

// Info and the chart menu's "Ship info" open the particulars for the MMSI and IMO the panel shows.
TEST_F(Details, InfoOpensTheParticularsOfTheShownVessel) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> opened;
  toolWindowCalls.shipInfo = [&](std::uint32_t mmsi, std::uint32_t imo) { opened.emplace_back(mmsi, imo); };
  ASSERT_NE(addVessel(211000001, 54.5, 10.25), nullptr);
  frmMain->ShowVesselDetails(211000001);
  frmMain->btnInfo->click();
  frmMain->popupRB_ShipInfo->trigger();
  frmMain->lblD_IMO->setText(QStringLiteral("N/A"));  // not a number: 0
  frmMain->btnInfo->click();
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[0], std::make_pair(211000001u, 9123456u));
  EXPECT_EQ(opened[1], opened[0]);
  EXPECT_EQ(opened[2], std::make_pair(211000001u, 0u));
}

TEST_F(Details, NotesFrameFromTheButtonAndFromTheChartMenu) {
  CVessel* v = addVessel(211000002, 54.5, 10.25);
  ASSERT_NE(v, nullptr);
  frmMain->ShowVesselDetails(211000002);
  ASSERT_NE(frameNotes, nullptr);

  frmMain->btnNotesClick();
  ASSERT_TRUE(frameNotes->Shown());
  EXPECT_EQ(frameNotes->parentWidget(), frmMain);
  EXPECT_FALSE(frmMain->noteFromMenu);
  const QPoint button = frmMain->btnNotes->mapTo(frmMain, QPoint(0, 0));
  EXPECT_EQ(frameNotes->x() + frameNotes->width(), button.x() - 5);
  EXPECT_EQ(frameNotes->y() + frameNotes->height() / 2, button.y());
  EXPECT_EQ(frameNotes->Text(), QString());

  const QString note = QStringLiteral("  ") + QString(250, QLatin1Char('n')) + QStringLiteral("\n");
  frameNotes->SetText(note);
  frmMain->SaveUserNote(selectedMmsi);
  EXPECT_FALSE(frameNotes->Shown());
  ASSERT_EQ(vesselNotes.count(211000002), 1u);
  EXPECT_EQ(vesselNotes[211000002], QString(250, QLatin1Char('n')));
  EXPECT_EQ(frmMain->btnNotes->property("imageIndex").toInt(), 37);
  EXPECT_EQ(frmMain->btnNotes->toolTip(), QString(200, QLatin1Char('n')));
  std::ifstream file(programFile("notes"));
  const std::string saved((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(saved.find("211000002"), std::string::npos);

  // From the chart's menu: beside the vessel, kept inside the chart panel; blanks delete the note.
  CadViewRect(cadDrawing, cadWindow, v->GetX() - 50000, v->GetY() - 50000, v->GetX() + 50000, v->GetY() + 50000);
  frmMain->popupRB_UserNoteClick();
  ASSERT_TRUE(frameNotes->Shown());
  EXPECT_TRUE(frmMain->noteFromMenu);
  EXPECT_EQ(frameNotes->lblVesselName->text(), frmMain->popupRB_UserNote->text());
  EXPECT_EQ(frameNotes->Text(), QString(250, QLatin1Char('n')));
  double wx = 0, wy = 0;
  CadCoordModelToWin(cadDrawing, v->GetX(), v->GetY(), &wx, &wy);
  const QRect panel(frmMain->pnlChart->mapTo(frmMain, QPoint(0, 0)), frmMain->pnlChart->size());
  const int expectedLeft = panel.left() + static_cast<int>(wx) - frameNotes->width() - 5;
  EXPECT_EQ(frameNotes->x(), expectedLeft >= 1 ? expectedLeft : panel.left() + static_cast<int>(wx) + 15);
  EXPECT_GT(frameNotes->y(), panel.top());
  EXPECT_LE(frameNotes->y() + frameNotes->height(), panel.top() + panel.height());
  frameNotes->SetText(QStringLiteral("   "));
  frmMain->SaveUserNote(selectedMmsi);
  EXPECT_EQ(vesselNotes.count(211000002), 0u);
  EXPECT_EQ(frmMain->btnNotes->property("imageIndex").toInt(), 36);
  EXPECT_FALSE(frameNotes->NoteEntry);
}

TEST_F(Details, DestinationLinkColoursAndCentresOnThePort) {
  CVessel* v = addVessel(211000003, 51.9, 4.4);
  ASSERT_NE(v, nullptr);
  TPortInfo port;
  port.code = QStringLiteral("NLRTM");
  port.name = QStringLiteral("Rotterdam");
  port.lat = 51.95;
  port.lon = 4.13;
  port.x = LonToX(port.lon, 0);
  port.y = LatToY(port.lat, 0);
  portList = {port};
  frmMain->ShowVesselDetails(211000003);
  QLabel* dest = frmMain->lblD_Dest;
  const auto colour = [dest] { return dest->palette().color(QPalette::WindowText); };
  EXPECT_EQ(colour(), QColor(0, 0, 255));
  QEvent enter(QEvent::Enter), leave(QEvent::Leave);
  QCoreApplication::sendEvent(dest, &enter);
  EXPECT_EQ(colour(), QColor(255, 0, 0));
  EXPECT_TRUE(dest->font().underline());
  QCoreApplication::sendEvent(dest, &leave);
  EXPECT_EQ(colour(), QColor(0, 0, 255));
  EXPECT_FALSE(dest->font().underline());

  frmMain->lblD_DestClick();
  double l = 0, b = 0, r = 0, t = 0;
  ASSERT_TRUE(CadGetWinRect(cadDrawing, &l, &b, &r, &t));
  EXPECT_NEAR((l + r) / 2, port.x, 1e-6 * std::abs(port.x) + 1);
  EXPECT_NEAR((b + t) / 2, port.y, 1e-6 * std::abs(port.y) + 1);
  EXPECT_NEAR(std::min(r - l, t - b), 30000, 1);

  // Without a known port code the label is no link and a click does nothing.
  v->SetDestPort(QString());
  frmMain->ShowVesselDetails(211000003);
  EXPECT_EQ(colour(), QColor(0x24, 0x2C, 0x35));  // 3484708 as 0x00BBGGRR
  QCoreApplication::sendEvent(dest, &enter);
  EXPECT_EQ(colour(), QColor(0x24, 0x2C, 0x35));
  CadViewRect(cadDrawing, cadWindow, 0, 0, 1000000, 1000000);
  ASSERT_TRUE(CadGetWinRect(cadDrawing, &l, &b, &r, &t));
  frmMain->lblD_DestClick();
  double l2 = 0, b2 = 0, r2 = 0, t2 = 0;
  ASSERT_TRUE(CadGetWinRect(cadDrawing, &l2, &b2, &r2, &t2));
  EXPECT_EQ(l2, l);
  EXPECT_EQ(t2, t);
}

TEST_F(Details, ClipboardCommands) {
  ASSERT_NE(addVessel(211000004, 54.5, 10.25), nullptr);
  frmMain->ShowVesselDetails(211000004);
  frmMain->actCopyAllToClipboardExecute();
  const QString all = QGuiApplication::clipboard()->text();
  EXPECT_TRUE(all.startsWith(QStringLiteral("Name:       \tSHIP 211000004\r\n")));
  EXPECT_NE(all.indexOf(QStringLiteral("\r\nDestination:\tROTTERDAM\r\n")), -1);
  EXPECT_EQ(all.count(QStringLiteral("\r\n")), 16);
  EXPECT_TRUE(all.endsWith(QStringLiteral("\r\n")));

  emit frmMain->lblD_MMSI->customContextMenuRequested(QPoint(1, 1));
  frmMain->popupCopyToClipboard->hide();
  frmMain->actCopyToClipboard->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("211000004"));
}

TEST_F(Details, CentringKeepsTheScale) {
  CVessel* v = addVessel(211000005, 40, -20);
  ASSERT_NE(v, nullptr);
  CadEntityPutVisible(v->chartEntity, false);
  CadViewRect(cadDrawing, cadWindow, 0, 0, 400000, 400000);
  const double scale = CadGetViewScale(cadDrawing);
  frmMain->CenterOnVessel(v);
  double l = 0, b = 0, r = 0, t = 0;
  ASSERT_TRUE(CadGetWinRect(cadDrawing, &l, &b, &r, &t));
  EXPECT_NEAR((l + r) / 2, v->GetX(), scale);
  EXPECT_NEAR((b + t) / 2, v->GetY(), scale);
  EXPECT_NEAR(CadGetViewScale(cadDrawing), scale, scale * 1e-9);
  EXPECT_TRUE(CadEntityGetVisible(v->chartEntity));
  EXPECT_EQ(selectedMmsi, 211000005);
}

// The panel's labels carry the names translations and tools address them by.
TEST_F(Details, LabelsCarryTheirNames) {
  CVessel* v = addVessel(211000011, 54.5, 10.25);
  ASSERT_NE(v, nullptr);
  clickOn(v);
  ASSERT_EQ(selectedMmsi, 211000011);
  const TVesselDetailsTexts t = VesselDetailsTexts(*v);
  const struct {
    const char* name;
    QString text;
  } labels[] = {{"lblD_Country", t.country}, {"lblD_Dest", t.destination}, {"lblD_Size", t.size},
                {"lblSSLat", t.latitude},    {"lblSSLon", t.longitude},    {"lblSSCOG", t.course},
                {"lblSSSOG", t.speed},       {"lblSSHeading", t.heading},  {"lblTimeStamp", t.timeStamp}};
  for (const auto& l : labels) {
    SCOPED_TRACE(l.name);
    const auto* label = frmMain->sheetShipInfo->findChild<QLabel*>(QString::fromLatin1(l.name));
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->text().isEmpty());
    EXPECT_EQ(label->text(), l.text);
  }
}

// The notes button shows picture 36, greyed, while the vessel has no note, and picture 37 once it has one.
TEST_F(Details, NotesButtonShowsItsTwoPictures) {
  const QImage without = tdw::AlphaImage16(36).toImage().convertToFormat(QImage::Format_ARGB32);
  const QImage with = tdw::AlphaImage16(37).toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(without.isNull());
  ASSERT_FALSE(with.isNull());
  const QImage greyed = imageOf(QIcon(QPixmap::fromImage(without)).pixmap(QSize(16, 16), QIcon::Disabled));
  ASSERT_NE(greyed, without);

  CVessel* plain = addVessel(211000012, 54.5, 10.25);
  CVessel* noted = addVessel(211000013, 54.6, 10.35);
  ASSERT_TRUE(plain && noted);
  vesselNotes[211000013] = QStringLiteral("pilot on board at the fairway buoy");
  clickOn(plain);
  ASSERT_EQ(selectedMmsi, 211000012);
  EXPECT_EQ(imageOf(frmMain->btnNotes->icon()), greyed);
  clickOn(noted);
  ASSERT_EQ(selectedMmsi, 211000013);
  EXPECT_EQ(imageOf(frmMain->btnNotes->icon()), with);

  // A note written in the frame turns the button of the vessel without one.
  clickOn(plain);
  QTest::mouseClick(frmMain->btnNotes, Qt::LeftButton);
  ASSERT_TRUE(frameNotes->Shown());
  frameNotes->SetText(QStringLiteral("anchored"));
  frmMain->SaveUserNote(selectedMmsi);
  EXPECT_EQ(imageOf(frmMain->btnNotes->icon()), with);
}

// The action list holds the two actions that have no command of their own; they do nothing.
TEST_F(Details, ActionsWithoutACommandAreListed) {
  CadViewRect(cadDrawing, cadWindow, 0, 0, 400000, 400000);
  double l0 = 0, b0 = 0, r0 = 0, t0 = 0;
  ASSERT_TRUE(CadGetWinRect(cadDrawing, &l0, &b0, &r0, &t0));
  for (const char* name : {"actShipSearch", "actShowMyShipsOnly"}) {
    SCOPED_TRACE(name);
    auto* action = frmMain->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(frmMain->actions().contains(action));
    EXPECT_TRUE(action->isEnabled());
    action->trigger();
    double l = 0, b = 0, r = 0, t = 0;
    ASSERT_TRUE(CadGetWinRect(cadDrawing, &l, &b, &r, &t));
    EXPECT_EQ(l, l0);
    EXPECT_EQ(t, t0);
    EXPECT_TRUE(frmMain->chkAllShips->isChecked());
  }
}

// A vessel seen without a position yet has only a placeholder point (0 N 0 E): centring on it from the My
// Ships sheet or the selection window keeps the view and says why.
TEST_F(Details, CentringOnAVesselWithoutAPositionKeepsTheView) {
  CVessel r = CVessel::MakeRecord();
  r.SetName(QStringLiteral("NO FIX YET"));
  ASSERT_TRUE(vessels->AddOrUpdate(211000014, r, true));
  CVessel* lost = vessels->Find(211000014);
  ASSERT_NE(lost, nullptr);
  ASSERT_FALSE(lost->hasPosition);
  CVessel* seen = addVessel(211000015, 54.5, 10.25);
  ASSERT_NE(seen, nullptr);

  tdw::test::FakeDialogs dialogs;
  const auto view = [] {
    std::array<double, 4> v{};
    CadGetWinRect(cadDrawing, &v[0], &v[1], &v[2], &v[3]);
    return v;
  };
  const struct {
    const char* how;
    std::function<void()> centre;
  } ways[] = {
      {"the selection window", [] { frmSelection->CenterOnVessel(211000014); }},
      {"the My Ships sheet", [] {
         auto* item = new QListWidgetItem(QStringLiteral("NO FIX YET"), frmMain->lstMyShips);
         item->setData(kMyShipsListMmsiRole, 211000014u);
         item->setData(kMyShipsListInStoreRole, 1u);
         frmMain->pnlShipInfo->setCurrentWidget(frmMain->sheetMyShips);
         QCoreApplication::processEvents();
         const QRect row = frmMain->lstMyShips->visualItemRect(item);
         QTest::mouseClick(frmMain->lstMyShips->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
         QTest::mouseDClick(frmMain->lstMyShips->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
         frmMain->pnlShipInfo->setCurrentIndex(0);
       }},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.how);
    frmMain->lstMyShips->clear();
    CadViewRect(cadDrawing, cadWindow, seen->GetX() - 20000, seen->GetY() - 20000, seen->GetX() + 20000,
                seen->GetY() + 20000);
    const auto before = view();
    dialogs.messages.clear();
    w.centre();
    EXPECT_EQ(view(), before);
    EXPECT_EQ(selectedMmsi, 211000014);
    EXPECT_EQ(frmMain->lblD_Name->text(), QStringLiteral("NO FIX YET"));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, translateText(QStringLiteral("tNoPosition")));
  }
  frmMain->lstMyShips->clear();
}

// A live position that comes while a snapshot is merged is dropped (the snapshot holds the vessel's
// position too), and a dropped one neither flashes the receive light nor redraws the chart.
TEST_F(Details, ALivePositionDroppedDuringADownloadNeitherFlashesNorRedraws) {
  CVessel* v = addVessel(211000016, 54.5, 10.25);
  ASSERT_NE(v, nullptr);
  CadViewRect(cadDrawing, cadWindow, v->GetX() - 20000, v->GetY() - 20000, v->GetX() + 20000, v->GetY() + 20000);
  // Every time the light is lit, however soon the timer dims it again.
  struct Flashes : QObject {
    int count = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::DynamicPropertyChange && watched->property("lit").toBool()) ++count;
      return false;
    }
  } flashes;
  frmMain->sbData->installEventFilter(&flashes);
  CVessel record = *v;
  record.SetLat(54.6);
  for (const bool busy : {true, false}) {
    SCOPED_TRACE(busy ? "during a download" : "between downloads");
    frmMain->sbData->setProperty("lit", false);
    flashes.count = 0;
    ASSERT_TRUE(CadWndRender(cadWindow));
    ASSERT_FALSE(CadWndRenderPending(cadWindow));
    downloadBusy = busy;
    frmMain->OnNotify(ncVesselMoved, -1, record);  // as the live thread posts it
    downloadBusy = false;
    EXPECT_EQ(flashes.count, busy ? 0 : 1);
    EXPECT_EQ(CadWndRenderPending(cadWindow), !busy);
    EXPECT_NEAR(v->GetLat(), busy ? 54.5 : 54.6, 1e-6);
  }
  frmMain->sbData->removeEventFilter(&flashes);
}

// The tool windows reach the window only through mainWindowCalls: each entry lands on the window itself.
TEST_F(Details, ToolWindowsReachTheWindowThroughItsCalls) {
  EXPECT_EQ(tdw::MainWindow(), frmMain);
  ASSERT_TRUE(mainWindowCalls.myShipsGroups);
  EXPECT_EQ(mainWindowCalls.myShipsGroups(), frmMain->cbMyShipsGroups);

  CVessel* v = addVessel(211000007, 40, -20);
  ASSERT_NE(v, nullptr);
  CadViewRect(cadDrawing, cadWindow, 0, 0, 400000, 400000);
  const double scale = CadGetViewScale(cadDrawing);
  ASSERT_NE(frmSelection, nullptr);
  frmSelection->CenterOnVessel(211000007);
  double l = 0, b = 0, r = 0, t = 0;
  ASSERT_TRUE(CadGetWinRect(cadDrawing, &l, &b, &r, &t));
  EXPECT_NEAR((l + r) / 2, v->GetX(), scale);
  EXPECT_EQ(selectedMmsi, 211000007);
  EXPECT_EQ(frmMain->lblD_MMSI->text(), QStringLiteral("211000007"));
  frmSelection->CenterOnVessel(244000001);  // not in the store: nothing changes
  EXPECT_EQ(selectedMmsi, 211000007);

  ASSERT_NE(addVessel(211000008, 41, -21), nullptr);
  mainWindowCalls.showVesselDetails(211000008);
  EXPECT_EQ(selectedMmsi, 211000008);
  EXPECT_EQ(frmMain->lblD_MMSI->text(), QStringLiteral("211000008"));

  ASSERT_NE(frameSearchResult, nullptr);
  frameSearchResult->Place(frmMain, QPoint(10, 40));
  ASSERT_TRUE(frameSearchResult->Shown());
  mainWindowCalls.hideSearchResult();
  EXPECT_FALSE(frameSearchResult->Shown());
}

TEST_F(Details, MyShipsSheet) {
  CVessel* stored = addVessel(211000006, 54, 10, 9555555);
  ASSERT_NE(stored, nullptr);
  ASSERT_NE(frmManageMyShips, nullptr);
  ASSERT_EQ(frmManageMyShips->MyShipsTree->topLevelItemCount(), 1);  // the default group: no picker
  frmManageMyShips->AddShips({{211000006, 0, QStringLiteral("STORED")}, {244000001, 9333333, QStringLiteral("AWAY")}});

  // The save read the tree back and refilled the group box, whose first group fills the list.
  QComboBox* combo = frmMain->cbMyShipsGroups;
  ASSERT_EQ(combo->count(), 1);
  EXPECT_EQ(combo->itemText(0), QStringLiteral("My Ships (default)"));
  EXPECT_FALSE(combo->isEnabled());  // one group: nothing to choose
  ASSERT_EQ(frmMain->lstMyShips->count(), 2);
  EXPECT_EQ(frmMain->lstMyShips->item(0)->text(), QStringLiteral("AWAY"));
  EXPECT_EQ(MyShipsListRecord(frmMain->lstMyShips, 0)->inStore, 0);
  EXPECT_EQ(MyShipsListRecord(frmMain->lstMyShips, 1)->inStore, 1);
  EXPECT_EQ(MyShipsListRecord(frmMain->lstMyShips, 1)->IMO, 9555555u);  // from the store
  EXPECT_EQ(MyShipRecordOf(frmManageMyShips->MyShipsTree->topLevelItem(0)->child(1))->IMO, 9555555u);

  std::vector<std::pair<std::uint32_t, std::uint32_t>> opened;
  toolWindowCalls.shipInfo = [&](std::uint32_t mmsi, std::uint32_t imo) { opened.emplace_back(mmsi, imo); };
  frmMain->lstMyShips->setCurrentRow(1);
  frmMain->lstMyShipsDblClick();
  EXPECT_EQ(selectedMmsi, 211000006);
  EXPECT_TRUE(opened.empty());
  frmMain->lstMyShips->setCurrentRow(0);
  frmMain->lstMyShipsDblClick();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], std::make_pair(244000001u, 9333333u));

  // A reload (a restore, the filter's Cancel) leaves the sheet with rows of the new tree, not of the old.
  frmManageMyShips->ReloadTree();
  ASSERT_EQ(frmMain->lstMyShips->count(), 2);
  EXPECT_EQ(MyShipsListRecord(frmMain->lstMyShips, 0)->MMSI, 244000001u);

  int managed = 0;
  toolWindowCalls.manageMyShips = [&] { ++managed; };
  frmMain->btnManageMyShipsClick();
  EXPECT_EQ(managed, 1);
  frmManageMyShips->RemoveShip(211000006);
  frmManageMyShips->RemoveShip(244000001);
  EXPECT_EQ(frmMain->lstMyShips->count(), 0);
}

TEST_F(Details, ChartMouseReachesThePanelAndTheStatusBar) {
  CVessel* v = addVessel(211000007, 54.5, 10.25);
  ASSERT_NE(v, nullptr);
  CadViewRect(cadDrawing, cadWindow, v->GetX() - 20000, v->GetY() - 20000, v->GetX() + 20000, v->GetY() + 20000);
  ASSERT_TRUE(CadWndRender(cadWindow));
  double wx = 0, wy = 0;
  CadCoordModelToWin(cadDrawing, v->GetX(), v->GetY(), &wx, &wy);
  const int px = static_cast<int>(wx), py = static_cast<int>(wy);

  CadWndFeedMouseMove(cadWindow, 0, 0, px, py);
  EXPECT_FALSE(frmMain->lblLatitude->text().isEmpty());
  EXPECT_EQ(frmMain->lblLatitude->text(), statusLatitudeText);
  EXPECT_EQ(frmMain->lblLongitude->text(), statusLongitudeText);

  // A left click as the window system delivers it: to the main window's surface at the vessel's
  // pixel, from where Qt finds the widget under it. So nothing may lie over the chart there, and
  // the chart widget's pixels must be the kit window's.
  QWidget* chart = CadWndGetWidget(cadWindow);
  ASSERT_NE(chart, nullptr);
  QWindow* surface = frmMain->windowHandle();
  ASSERT_NE(surface, nullptr);
  const auto inWindow = [&](int x, int y) { return chart->mapTo(frmMain, QPoint(x, y)); };
  EXPECT_EQ(frmMain->childAt(inWindow(px, py)), chart);
  frmMain->imgThumb->show();
  QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, inWindow(px, py));
  EXPECT_EQ(selectedMmsi, 211000007);
  EXPECT_EQ(frmMain->lblD_Name->text(), QStringLiteral("SHIP 211000007"));
  EXPECT_EQ(frmMain->lblD_MMSI->text(), QStringLiteral("211000007"));
  EXPECT_EQ(thumbRequest.load().thumbImo, 9123456);  // the new selection asks for its thumbnail
  EXPECT_TRUE(frmMain->popupRB_ShipInfo->isEnabled());
  EXPECT_EQ(CadGetCommand(cadWindow), 0);

  // A drag that starts on the sea pans the view with the pointer and selects nothing.
  thumbRequest = TThumbPair{};
  const QPoint from(px - 60, py + 50), to(px - 20, py + 30);
  double grabbedX = 0, grabbedY = 0;
  CadCoordWinToModel(cadDrawing, from.x(), from.y(), &grabbedX, &grabbedY);
  QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, inWindow(from.x(), from.y()));
  for (int step = 1; step <= 4; ++step) {
    const QPoint at = from + (to - from) * step / 4;
    QTest::mouseMove(surface, inWindow(at.x(), at.y()));
  }
  QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, inWindow(to.x(), to.y()));
  double underX = 0, underY = 0;
  CadCoordWinToModel(cadDrawing, to.x(), to.y(), &underX, &underY);
  const double pixel = CadGetViewScale(cadDrawing);
  EXPECT_NEAR(underX, grabbedX, pixel);
  EXPECT_NEAR(underY, grabbedY, pixel);
  EXPECT_FALSE(panning);
  EXPECT_EQ(CadGetCommand(cadWindow), 0);
  EXPECT_EQ(selectedMmsi, 211000007);
  EXPECT_EQ(frmMain->lblD_Name->text(), QStringLiteral("SHIP 211000007"));
  EXPECT_EQ(thumbRequest.load().thumbImo, -1);
  EXPECT_FALSE(frmMain->popupRB_ShipInfo->isEnabled());  // the press was on the sea
  CadCoordModelToWin(cadDrawing, v->GetX(), v->GetY(), &wx, &wy);
  EXPECT_NEAR(wx, px + 40, 1.5);  // rounding to whole pixels on the way
  EXPECT_NEAR(wy, py - 20, 1.5);

  // A right click on the sea opens the chart's menu with the coordinates to copy.
  CadWndFeedMouseMove(cadWindow, 0, 0, px + 40, py + 40);
  CadWndFeedMouseDown(cadWindow, CAD_BUTTON_RIGHT, 0, px + 40, py + 40);
  CadWndFeedMouseUp(cadWindow, CAD_BUTTON_RIGHT, 0, px + 40, py + 40);
  EXPECT_TRUE(frmMain->popupRB->isVisible());
  EXPECT_EQ(frmMain->coordinatesText, frmMain->lblLatitude->text() + QStringLiteral("  ") + frmMain->lblLongitude->text());
  frmMain->popupRB->hide();

  std::vector<std::pair<int, bool>> shown;
  toolWindowCalls.trafficAnalysis = [&](int index, bool move) { shown.emplace_back(index, move); };
  ShowPort(3);
  ShowPort(-1);
  EXPECT_EQ(shown, (std::vector<std::pair<int, bool>>{{3, false}, {-1, false}}));
}

}  // namespace

TEST_F(Details, HintsLanguageMenuAndItsSwitch) {
  EXPECT_EQ(frmMain->btnZoomIn->toolTip(), translateText(QStringLiteral("hBtnZoomIn")));
  EXPECT_EQ(frmMain->sbData->toolTip(), translateText(QStringLiteral("hSbData")));
  EXPECT_EQ(frmMain->lblRange->toolTip(), translateText(QStringLiteral("hLblNoRefPoint")));
  EXPECT_EQ(frmMain->btnSelection->text(), QStringLiteral("Selection (0)"));
  EXPECT_EQ(frmMain->edtGlobalSearch->placeholderText(), translateText(QStringLiteral("tEdtGlobalSearch")));

  // One item per language, the current one bold, a separator after the first.
  QAction* english = nullptr;
  QAction* testish = nullptr;
  for (QAction* a : frmMain->ddmLanguage->actions()) {
    if (a->objectName() == QLatin1String("en")) english = a;
    if (a->objectName() == QLatin1String("xx")) testish = a;
  }
  ASSERT_NE(english, nullptr);
  ASSERT_NE(testish, nullptr);
  ASSERT_EQ(frmMain->ddmLanguage->actions().size(), 3);
  EXPECT_TRUE(frmMain->ddmLanguage->actions().at(1)->isSeparator());
  EXPECT_TRUE(english->font().bold());
  EXPECT_FALSE(testish->font().bold());

  frmSelection->SelectedCount = 7;
  testish->trigger();
  EXPECT_EQ(settings.language, QStringLiteral("xx"));
  EXPECT_TRUE(testish->font().bold());
  EXPECT_FALSE(english->font().bold());
  EXPECT_EQ(frmMain->btnZoomIn->toolTip(), QStringLiteral("Closer"));
  EXPECT_EQ(frmMain->btnSelection->text(), QStringLiteral("Picked 7"));
  EXPECT_EQ(frmMain->edtGlobalSearch->placeholderText(), QStringLiteral("Look for"));

  // The current language again changes nothing; back to English for the other tests.
  frmSelection->SelectedCount = 8;
  testish->trigger();
  EXPECT_EQ(frmMain->btnSelection->text(), QStringLiteral("Picked 7"));
  english->trigger();
  frmSelection->SelectedCount = 0;
  frmMain->TranslateHints();
  EXPECT_EQ(settings.language, QStringLiteral("en"));
  EXPECT_EQ(frmMain->btnZoomIn->toolTip(), translateText(QStringLiteral("hBtnZoomIn")));
  EXPECT_EQ(frmMain->btnSelection->text(), QStringLiteral("Selection (0)"));
}

TEST_F(Details, CoordinateFormatFromTheStatusBarMenu) {
  CVessel* v = addVessel(211000002, 54.5, 10.25);
  ASSERT_NE(v, nullptr);
  frmMain->ShowVesselDetails(211000002);
  const int saved = settings.coordinates;
  const struct {
    QAction* entry;
    int format;
  } cases[] = {{frmMain->popupCoordinates2, 2}, {frmMain->popupCoordinates1, 1}, {frmMain->popupCoordinates0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    c.entry->trigger();
    EXPECT_EQ(settings.coordinates, c.format);
    EXPECT_TRUE(c.entry->isChecked());
    EXPECT_EQ(frmMain->lblSSLat->text(), v->LatText(c.format));
  }
  // The setting read at start ticks its entry; an unknown value ticks the first.
  for (const int format : {2, 7}) {
    settings.coordinates = format;
    frmMain->CheckCoordinatesEntry();
    EXPECT_TRUE((format == 2 ? frmMain->popupCoordinates2 : frmMain->popupCoordinates0)->isChecked());
  }
  settings.coordinates = saved;
}

TEST_F(Details, ThumbnailIsShownOnlyForTheSelectionThatAskedForIt) {
  frmMain->imgThumb->show();
  ASSERT_NE(addVessel(211000003, 54.5, 10.25, 9300001), nullptr);
  ASSERT_NE(addVessel(211000004, 54.6, 10.35, 0), nullptr);  // no real IMO: asked for by MMSI
  QImage photo(160, 100, QImage::Format_RGB32);
  photo.fill(Qt::darkCyan);
  const auto reply = [&](std::int32_t imo, std::int32_t mmsi, bool withPicture = true) {
    TThumbnailReply r;
    if (withPicture) r.picture = photo;
    r.imo = imo;
    r.mmsi = mmsi;
    frmMain->imgThumb->clear();
    frmMain->OnNotify(ncThumbnail, withPicture ? 1 : 0, r);
    return frmMain->imgThumb->pixmap();
  };
  frmMain->ShowVesselDetails(211000003);
  EXPECT_EQ(thumbRequest.load().thumbImo, 9300001);
  frmMain->ShowVesselDetails(211000004);  // chosen while the first picture is on its way
  EXPECT_EQ(thumbRequest.load().thumbMmsi, 211000004);
  EXPECT_TRUE(reply(9300001, -1).isNull());
  EXPECT_FALSE(reply(-1, 211000004).isNull());
  // No photograph for the current selection: the no-photo picture (when the program has one).
  EXPECT_EQ(reply(-1, 211000004, false).isNull(), noPhotoThumb.isNull());
}

TEST_F(Details, PlacingTheVesselsLeavesNoHandleToAnErasedPicture) {
  CVessel* inside = addVessel(211000005, 54.5, 10.25);
  CVessel* outside = addVessel(211000006, 54.6, 10.35);
  ASSERT_NE(inside, nullptr);
  ASSERT_NE(outside, nullptr);
  outside->inChart = false;  // left the chart's extent since it was drawn
  const CadHandle old = outside->chartEntity;
  ASSERT_NE(old, 0);
  frmMain->OnNotify(ncPlaceVessels, 0);
  EXPECT_EQ(outside->chartEntity, 0);
  ASSERT_NE(inside->chartEntity, 0);
  EXPECT_EQ(CadEntityGetLayer(inside->chartEntity), shipsLayer);
  CadPurge(cadDrawing, 3);
  frmMain->OnNotify(ncVesselMoved, outside->slot);  // moves nothing that is gone
  EXPECT_EQ(outside->chartEntity, 0);
}

TEST_F(Details, ShowFilterChainAndTheSelectedVesselLast) {
  // 1: plain; 2: by satellite; 3: selected by the selection window; 4: a My Ship of type 80;
  // 5: the vessel of the details panel, which no filter hides.
  CVessel* v[6] = {};
  for (std::uint32_t i = 1; i <= 5; ++i) {
    v[i] = addVessel(211000010 + i, 54 + i * 0.1, 10);
    ASSERT_NE(v[i], nullptr);
  }
  v[2]->satellite = true;
  v[3]->selected = true;
  v[4]->shipType = 80;
  toolWindowCalls.isShownMyShip = [](std::uint32_t mmsi) { return mmsi == 211000014; };
  toolWindowCalls.isTypeShown = [](std::uint8_t type) { return type == 80; };
  frmMain->ShowVesselDetails(211000015);
  const struct {
    QRadioButton* radio;
    bool sat;
    bool shown[6];
  } cases[] = {
      {frmMain->chkAllShips, true, {false, true, true, true, true, true}},
      {frmMain->chkAllShips, false, {false, true, false, true, true, true}},
      {frmMain->chkSelection, true, {false, false, false, true, false, true}},
      {frmMain->chkMyShips, true, {false, false, false, false, true, true}},
      {frmMain->chkFilter, true, {false, false, false, false, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radio->objectName().toStdString() + (c.sat ? " sat" : ""));
    {
      const QSignalBlocker b1(c.radio), b2(frmMain->chkSat);
      c.radio->setChecked(true);
      frmMain->chkSat->setChecked(c.sat);
    }
    frmMain->OnNotify(ncPlaceVessels, 0);
    for (int i = 1; i <= 5; ++i) {
      ASSERT_NE(v[i]->chartEntity, 0) << i;  // hidden ones are placed too
      EXPECT_EQ(CadEntityGetVisible(v[i]->chartEntity), c.shown[i]) << i;
    }
    // The selected vessel's place comes last in the drawing order, so it is drawn above the others.
    for (int i = 1; i <= 4; ++i) EXPECT_LT(CadImageGetOrder(v[i]->chartEntity), CadImageGetOrder(v[5]->chartEntity)) << i;
  }
  const QSignalBlocker b1(frmMain->chkAllShips), b2(frmMain->chkSat);
  frmMain->chkAllShips->setChecked(true);
  frmMain->chkSat->setChecked(true);
}

TEST_F(Details, MyShipsRefreshAfterAPoll) {
  frmMain->cbMyShipsGroups->clear();
  frmMain->btnManageMyShips->setEnabled(false);
  int fills = 0;
  toolWindowCalls.fillGroupsCombo = [&] {
    ++fills;
    frmMain->cbMyShipsGroups->addItem(QStringLiteral("Fleet"));
  };
  frmMain->OnNotify(ncRefreshMyShips, 0);
  EXPECT_EQ(fills, 1);
  EXPECT_TRUE(frmMain->btnManageMyShips->isEnabled());
  // With groups in the box, the list is refilled from the chosen group instead.
  frmMain->OnNotify(ncRefreshMyShips, 0);
  EXPECT_EQ(fills, 1);
  frmMain->cbMyShipsGroups->clear();
}

namespace {

// True when the whole of the widget lies inside each of its ancestors up to its window: nothing of it is
// clipped away by a panel, a scrolled viewport or the window's edge.
bool shownWhole(const QWidget* w) {
  const QWidget* window = w->window();
  const QRect rect(w->mapTo(window, QPoint(0, 0)), w->size());
  for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    const QRect area(p->mapTo(window, QPoint(0, 0)), p->size());
    if (!area.contains(rect)) return false;
    if (p == window) break;
  }
  return true;
}

TEST_F(Details, LongValuesWrapInsideThePanelWhichKeepsItsWidth) {
  const int panelWidth = frmMain->pnlTools->width();
  CVessel* v = addVessel(375000001, 13.15, -61.23);  // MID 375: Saint Vincent and the Grenadines
  ASSERT_NE(v, nullptr);
  v->SetName(QStringLiteral("KAPITAN ALEKSANDR VLADIMIROVICH SHCHERBAKOV"));
  v->SetDestination(QStringLiteral("KINGSTOWN SAINT VINCENT VIA BRIDGETOWN"));
  frmMain->ShowVesselDetails(375000001);
  ASSERT_EQ(frmMain->lblD_Country->text(), QStringLiteral("Saint Vincent and the Grenadines"));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();

  auto* scroll = frmMain->findChild<QScrollArea*>(QStringLiteral("scrollShipInfo"));
  ASSERT_NE(scroll, nullptr);
  QWidget* viewport = scroll->viewport();
  EXPECT_EQ(frmMain->pnlTools->width(), panelWidth);
  EXPECT_LE(frmMain->sheetShipInfo->width(), viewport->width());
  // The long values lie within what the panel shows, and so do the buttons below them.
  for (QWidget* w : std::initializer_list<QWidget*>{frmMain->lblD_Country, frmMain->lblD_Name, frmMain->lblD_Dest}) {
    SCOPED_TRACE(w->objectName().toStdString());
    const QPoint at = w->mapTo(viewport, QPoint(0, 0));
    EXPECT_GE(at.x(), 0);
    EXPECT_LE(at.x() + w->width(), viewport->width());
  }
  for (QWidget* w : std::initializer_list<QWidget*>{frmMain->btnInfo, frmMain->btnTrack}) {
    SCOPED_TRACE(w->objectName().toStdString());
    EXPECT_TRUE(shownWhole(w));
  }
  // The flag's name takes a second line rather than the room of the next column.
  EXPECT_GT(frmMain->lblD_Country->height(), frmMain->lblD_MMSI->height());
  thumbRequest = TThumbPair{};  // the thumbnail this selection asked for is not fetched by the next window
}

// The panel's commands stay in view, below the rows, at the window's smallest size (the thumbnail shown
// from 720 pixels of height on), on this screen and at the size the window asks for on a larger one.
TEST_F(Details, TheCommandsStayInViewAtTheSmallestWindow) {
  const QSize saved = frmMain->size();
  CVessel* v = addVessel(211000077, 54.3, 10.1);
  ASSERT_NE(v, nullptr);
  frmMain->ShowVesselDetails(211000077);
  for (const QSize size : {frmMain->minimumSize(), QSize(993, 720)}) {
    SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
    frmMain->resize(size);
    frmMain->FitThumbnail();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(frmMain->size(), size.expandedTo(frmMain->minimumSize()));
    for (QWidget* w : std::initializer_list<QWidget*>{frmMain->btnInfo, frmMain->btnTrack}) {
      SCOPED_TRACE(w->objectName().toStdString());
      EXPECT_TRUE(w->isVisible());
      EXPECT_TRUE(shownWhole(w));
    }
  }
  frmMain->resize(saved);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  thumbRequest = TThumbPair{};
}

TEST(DetailsAtStart, VesselButtonsAreOffUntilAVesselIsChosen) {
  thumbRequest = TThumbPair{};

  tdw::test::MainWindowForms forms;
  ASSERT_TRUE(forms.created());
  ASSERT_LT(selectedMmsi, 1);
  EXPECT_FALSE(frmMain->btnInfo->isEnabled());
  EXPECT_FALSE(frmMain->btnTrack->isEnabled());
  EXPECT_FALSE(frmMain->imgThumb->isEnabled());
  EXPECT_FALSE(frmMain->popupRB_ShipTrack->isEnabled());
  EXPECT_FALSE(frmMain->popupRB_ShipInfo->isEnabled());
}

}  // namespace

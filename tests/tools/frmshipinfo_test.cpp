// The ship particulars window and the Inmarsat details, filled through the viewer's own queries from the
// in-process stand-in server.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include "chart/chartglobals.h"
#include "core/datatables.h"
#include "core/translator.h"
#include "dataserver/infocontext.h"
#include "dataserver/infokinds_fixture.h"
#include "dataserver/snapshotwriter.h"
#include "platform/gcctime.h"
#include "support/fakedialogs.h"
#include "support/qt_printers.h"
#include "support/recordinginfoscript.h"
#include "support/skinsheet.h"
#include "tools/framehistory.h"
#include "tools/frminmarsatdetails.h"
#include "tools/frmshipinfo.h"
#include "tools/shipinforeply.h"
#include "widgets/nophoto.h"
#include "widgets/windowcalls.h"

namespace {

using infotest::InfoKinds;

// Windows that show themselves without blocking.
class ShipInfoUnderTest : public TfrmShipInfo {
 public:
  // Counts calls to runModal; the tests expect exactly 1 after one ShowVessel or one
  // toolWindowCalls.shipInfo call, so a second modal run from a single showing would show up here.
  int modalRuns = 0;

 protected:
  // Replaces the blocking run: it counts the run, shows the window and calls runActivateForTest,
  // so ShowVessel returns with the window already filled and the tests can read labels, buttons
  // and pages straight after Open.
  void runModal() override {
    ++modalRuns;
    show();
    runActivateForTest();
  }
};

// Records each would-be showing of the Inmarsat details window instead of showing it. The tests
// count `shown` to tell whether a click opened the window or only produced a message.
class InmarsatUnderTest : public TfrmInmarsatDetails {
 public:
  // One entry per runModal call: the window title and the memo text as they were at that moment.
  std::vector<std::pair<QString, QString>> shown;  // caption, memo text

 protected:
  // Captures title and memo when the window would open, before btnOKClick empties the memo, so the
  // texts stay available after OK is pressed.
  void runModal() override { shown.emplace_back(windowTitle(), memoInmarSat->toPlainText()); }
};

class ShipInfoWindow : public InfoKinds {
 protected:
  // The base SetUp runs first. The clock then follows infotest::serverTime, so report ages are
  // measured against the server's time. UTC and coordinate format 0 keep texts independent of the
  // machine. CountryTable is saved before any entry is replaced, and both windows are built last,
  // after every table they read is ready.
  void SetUp() override {
    InfoKinds::SetUp();
    tdw::setClockForTesting([] { return static_cast<std::int64_t>(infotest::serverTime.load()); });
    settings.utcTime = true;
    settings.coordinates = 0;
    // Copies the array of pointers, not the countries, so TearDown can put back exactly the
    // entries this fixture overwrote.
    savedCountries_ = CountryTable;
    // Every country of the fleet, with a flag of its own colour.
    for (const auto& v : Fleet()) addCountry(static_cast<int>(v.mmsi / 1000000));
    // Four more codes that do not come from the fleet; addCountry skips any code already added by
    // the loop above.
    for (int mid : {211, 226, 244, 205}) addCountry(mid);
    LoadEriShipTypes();
    // An 80×52 picture; the failed-query test recognises the window's no-photo image by this size.
    noPhotoImage = QImage(80, 52, QImage::Format_RGB32);
    noPhotoImage.fill(Qt::lightGray);
    window_ = std::make_unique<ShipInfoUnderTest>();
    inmarsat_ = std::make_unique<InmarsatUnderTest>();
  }
  // Undoes SetUp in reverse. The windows go first, then CountryTable, the no-photo image and the
  // clock, so the next test starts from the saved table and the default clock.
  void TearDown() override {
    window_.reset();
    inmarsat_.reset();
    CountryTable = savedCountries_;
    noPhotoImage = QImage();
    tdw::setClockForTesting({});
    InfoKinds::TearDown();
  }

  // Ignores codes outside the table and codes already present. The entry lives in the std::map,
  // whose nodes do not move on later inserts, so the pointer stored in CountryTable stays valid
  // until the fixture is destroyed. The hue is mid modulo 360: 211 gives hue 211, and 400 would
  // give 40.
  void addCountry(int mid) {
    if (mid < 0 || mid >= kCountryCount || countries_.count(mid)) return;
    auto& c = countries_[mid];
    c.name = QStringLiteral("Country %1").arg(mid);
    c.iso = QString();
    c.flag = QImage(23, 13, QImage::Format_RGB32);
    c.flag.fill(QColor::fromHsv(mid % 360, 200, 200));
    CountryTable[static_cast<std::size_t>(mid)] = &c;
  }

  // A visible window is closed first, so every call is a new showing. The Inmarsat test relies on
  // this when it expects the numbers from the previous showing to be forgotten.
  void Open(std::uint32_t mmsi, std::uint32_t imo) {
    if (window_->isVisible()) window_->close();
    window_->ShowVessel(mmsi, imo);
  }

  // The EXPECT records a missing label under its name, but an empty string is still returned, so
  // the calling test keeps going instead of dereferencing null.
  QString Text(const char* label) const {
    QLabel* l = window_->valueLabel(QString::fromLatin1(label));
    EXPECT_NE(l, nullptr) << label;
    return l ? l->text() : QString();
  }
  // Counts the TframeHistory frames anywhere under the scroll area's content widget, because
  // findChildren searches recursively.
  int HistoryRows() const {
    return static_cast<int>(window_->scrlbxHistory->widget()->findChildren<TframeHistory*>().size());
  }
  // The History page counts as enabled when its tab in PageControl is enabled.
  bool HistoryEnabled() const {
    return window_->PageControl->isTabEnabled(window_->PageControl->indexOf(window_->SheetHistory));
  }

  // Saves a picture of every page when TDW_SCREENSHOT_DIR names a folder.
  void Screenshots(const QString& prefix) {
    // Without TDW_SCREENSHOT_DIR nothing is saved. Otherwise each enabled page is made current,
    // laid out by processEvents and grabbed as prefix plus page index, such as "seagoing-0.png".
    // The window is left on page 0.
    const char* dir = std::getenv("TDW_SCREENSHOT_DIR");
    if (!dir) return;
    for (int i = 0; i < window_->PageControl->count(); ++i) {
      if (!window_->PageControl->isTabEnabled(i)) continue;
      window_->PageControl->setCurrentIndex(i);
      QCoreApplication::processEvents();
      window_->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(prefix + QString::number(i) + ".png"));
    }
    window_->PageControl->setCurrentIndex(0);
  }

  // Value-initialised to null pointers until SetUp copies the global table in.
  std::array<TCountryInfo*, kCountryCount> savedCountries_{};
  // Owns every TCountryInfo that CountryTable points to during a test; it is keyed by code, so
  // each code has one entry.
  std::map<int, TCountryInfo> countries_;
  std::unique_ptr<ShipInfoUnderTest> window_;
  std::unique_ptr<InmarsatUnderTest> inmarsat_;
};

// A vessel with an IMO number that is not a SART, so every page has something from the server to
// show.
TEST_F(ShipInfoWindow, ASeaGoingVesselFillsEveryPageFromTheServer) {
  const auto v = Pick([](const tdw::SimVessel& s) { return s.imo != 0 && !s.sart; });
  Open(v.mmsi, v.imo);
  EXPECT_EQ(window_->modalRuns, 1);
  // The particulars show the vessel's name in upper case.
  EXPECT_EQ(Text("lblShipName"), QString::fromStdString(v.name).toUpper());
  EXPECT_EQ(Text("lblIMO"), QString::number(v.imo));
  EXPECT_EQ(Text("lblMMSI"), QString::number(v.mmsi));
  EXPECT_NE(Text("lblShipType"), "");
  EXPECT_NE(Text("lblManager_Name"), "");
  EXPECT_NE(Text("lblGT"), "");
  EXPECT_EQ(Text("lblAISMMSI"), QString::number(v.mmsi));
  // The flag text comes from addCountry with the code mmsi / 1000000; MMSI 244123456 gives
  // "Country 244".
  EXPECT_EQ(Text("lblAISFlag"), QStringLiteral("Country %1").arg(v.mmsi / 1000000));
  EXPECT_FALSE(window_->findChild<QLabel*>("imgAISFlag")->pixmap().isNull());
  EXPECT_FALSE(window_->findChild<QLabel*>("imgFlag")->pixmap().isNull());
  // The window keeps the position in the server's wire form, so it is compared after
  // tdw::WireDegrees, not as raw degrees.
  EXPECT_EQ(window_->AisLat, tdw::WireDegrees(v.lat));
  EXPECT_EQ(window_->AisLon, tdw::WireDegrees(v.lon));
  // historyTime is a shared global that the showing sets to the vessel's report time; the
  // failed-query test expects it to be 0.
  EXPECT_EQ(historyTime, v.reportTime);
  EXPECT_TRUE(window_->btnShowPosition->isEnabled());
  EXPECT_FALSE(window_->btnExportTrack->isHidden());
  EXPECT_TRUE(window_->btnAddNotification->isEnabled());
  EXPECT_FALSE(window_->lblInmarsat->isHidden());
  EXPECT_TRUE(window_->groupBoxInland->isHidden());
  // A report a minute old is current: dark blue, no suffix.
  EXPECT_EQ(window_->lblAISDate->palette().color(QPalette::WindowText), QColor(0, 64, 128));
  EXPECT_FALSE(window_->lblAISDate->text().contains("older"));
  // The former names, the newest on top, and the port calls.
  EXPECT_TRUE(HistoryEnabled());
  ASSERT_GE(HistoryRows(), 1);
  EXPECT_NE(window_->scrlbxHistory->findChild<TframeHistory*>("frameHistory_0"), nullptr);
  EXPECT_GT(window_->lvPorts->topLevelItemCount(), 0);
  // Export on the History page is enabled exactly when the port-call list has rows.
  EXPECT_EQ(window_->btnExportHistory->isEnabled(), window_->lvPorts->topLevelItemCount() > 0);
  EXPECT_EQ(window_->lvPorts->headerItem()->text(0), translateText("tFrmShipInfoHistoryPort"));
  // The photo is the server's picture at 640×416, not the 80×52 no-photo image from SetUp.
  EXPECT_FALSE(window_->photo().isNull());
  EXPECT_EQ(window_->photo().size(), QSize(640, 416));

  // The History page fits its rows to their texts.
  window_->PageControl->setCurrentWidget(window_->SheetHistory);
  // Once the History page is current, each frame shows its name and grows at most 10 pixels beyond
  // its design height.
  for (auto* frame : window_->scrlbxHistory->findChildren<TframeHistory*>()) {
    EXPECT_TRUE(frame->pnlName->isVisibleTo(frame));
    EXPECT_LE(frame->height(), TframeHistory::kDesignHeight + 10);
  }
  Screenshots("seagoing-");
}

// Vessels with texts short and long open the window at one width, centred (on the screen here, where
// there is no main window), from its first showing on.
TEST_F(ShipInfoWindow, OpensCentredAtOneWidthForEveryVessel) {
  // The first four fleet vessels that have an IMO number and are not SARTs; the assertion below
  // makes sure the fleet has that many.
  std::vector<tdw::SimVessel> picked;
  for (const auto& v : Fleet())
    if (v.imo != 0 && !v.sart && picked.size() < 4) picked.push_back(v);
  ASSERT_EQ(picked.size(), 4u);
  // With no main window the reference point is the centre of the primary screen's available area.
  const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
  std::set<int> widths;
  for (const auto& v : picked) {
    Open(v.mmsi, v.imo);
    QCoreApplication::processEvents();
    widths.insert(window_->width());
    // Allows 4 pixels of rounding, counted as a Manhattan distance: an offset of (3, 1) passes,
    // and (3, 2) fails.
    const QPoint off = window_->frameGeometry().center() - screenCentre;
    EXPECT_LE(off.manhattanLength(), 4) << v.mmsi << ": " << off.x() << "," << off.y();
  }
  // A single width in the set means that no vessel's texts widened or narrowed the window.
  EXPECT_EQ(widths.size(), 1u);
}

// One width a skin: the same on every page and every showing, and again after another skin; never wider
// than the screen, centred.
TEST_F(ShipInfoWindow, KeepsOneWidthPerSkinOnEveryPage) {
  // Two qualifying vessels, each opened under every skin in the list.
  std::vector<tdw::SimVessel> picked;
  for (const auto& v : Fleet())
    if (v.imo != 0 && !v.sart && picked.size() < 2) picked.push_back(v);
  ASSERT_EQ(picked.size(), 2u);
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  // Keyed by skin. The set holds (width, maximumWidth) pairs, so it stays at size 1 only if both
  // match on every page, vessel and repeat of that skin.
  std::map<std::string, std::set<std::pair<int, int>>> widths;  // skin: (width, fixed width)
  // "Classic" and "Modern - Blue" come again after another skin, so their single width must also
  // survive a change of skin.
  for (const char* skin : {"Classic", "Modern - Blue", "Modern - Sliver", "Classic", "Modern - Blue"}) {
    qApp->setStyleSheet(tdw::test::SkinSheet(skin));
    for (const auto& v : picked) {
      Open(v.mmsi, v.imo);
      for (int i = 0; i < window_->PageControl->count(); ++i) {
        if (!window_->PageControl->isTabEnabled(i)) continue;
        window_->PageControl->setCurrentIndex(i);
        QCoreApplication::processEvents();
        widths[skin].insert({window_->width(), window_->maximumWidth()});
        // The whole frame, title bar included, must fit inside the screen's available area.
        EXPECT_TRUE(available.contains(window_->frameGeometry())) << skin << " page " << i;
        const QPoint off = window_->frameGeometry().center() - available.center();
        EXPECT_LE(off.manhattanLength(), 4) << skin << " page " << i;
      }
      window_->close();
    }
  }
  // Clears the application style sheet so later tests do not run under the last skin.
  qApp->setStyleSheet(QString());
  for (const auto& [skin, seen] : widths) EXPECT_EQ(seen.size(), 1u) << skin;
}

// Enter runs the default button, Show Position (bold), also with the focus on the port list's Export.
TEST_F(ShipInfoWindow, EnterShowsThePosition) {
  // Any Export call would land in dialogs.saveRequests, so an empty list proves that Enter did not
  // run Export.
  tdw::test::FakeDialogs dialogs;
  const auto v = Pick([](const tdw::SimVessel& s) { return s.imo != 0 && !s.sart; });
  Open(v.mmsi, v.imo);
  ASSERT_TRUE(window_->btnShowPosition->isEnabled());
  ASSERT_TRUE(window_->btnExportHistory->isEnabled());
  EXPECT_TRUE(window_->btnShowPosition->isDefault());
  EXPECT_TRUE(window_->btnShowPosition->font().bold());
  // The cast gives the initializer list a single element type. Enter is tried once with the tab
  // widget focused and once with Export focused.
  for (QWidget* focus : {static_cast<QWidget*>(window_->PageControl), static_cast<QWidget*>(window_->btnExportHistory)}) {
    // The first Enter may leave the window closed, so it is shown again before the second key
    // press.
    if (!window_->isVisible()) Open(v.mmsi, v.imo);
    int shown = 0;
    // Counts clicks on Show Position for this key press only; the connection is removed before the
    // next pass so the counts stay separate.
    const auto connection = QObject::connect(window_->btnShowPosition, &QPushButton::clicked, [&] { ++shown; });
    focus->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(focus, &enter);
    QObject::disconnect(connection);
    EXPECT_EQ(shown, 1) << focus->objectName().toStdString();
    EXPECT_TRUE(dialogs.saveRequests.empty()) << focus->objectName().toStdString();
  }
}

TEST_F(ShipInfoWindow, AnInlandCraftShowsItsInlandData) {
  // Inland craft are opened with IMO 0, so no registry particulars can be asked for by IMO number.
  const auto v = Pick([](const tdw::SimVessel& s) { return tdw::info::IsInlandCraft(s); });
  Open(v.mmsi, 0);
  EXPECT_FALSE(window_->groupBoxInland->isHidden());
  const QString ein = Text("lblHullEIN");
  // The EIN text must be 8 characters long. It is kept so the clipboard check further down can
  // look for it.
  ASSERT_EQ(ein.size(), 8) << ein.toStdString();
  EXPECT_EQ(Text("lblHullCountry"), QStringLiteral("Country %1").arg(v.mmsi / 1000000));
  EXPECT_FALSE(window_->findChild<QLabel*>("imgHullFlag")->pixmap().isNull());
  EXPECT_NE(Text("lblHullFullType"), "");
  // A length is either a number of metres ending in " m" or the word "Unknown".
  EXPECT_TRUE(Text("lblHullLength").endsWith(" m") || Text("lblHullLength") == "Unknown");
  EXPECT_TRUE(Text("lblHullQHI") == "High" || Text("lblHullQHI") == "Low");
  EXPECT_EQ(window_->lblHullTime->palette().color(QPalette::WindowText), QColor(0, 64, 128));
  // No registry record and no IMO number: no particulars, no Inmarsat link, no notification.
  EXPECT_EQ(Text("lblShipName"), "");
  EXPECT_TRUE(window_->lblInmarsat->isHidden());
  EXPECT_FALSE(window_->btnAddNotification->isEnabled());
  EXPECT_FALSE(HistoryEnabled());
  EXPECT_EQ(Text("lblAISMMSI"), QString::number(v.mmsi));
  Screenshots("inland-");

  // Copy ALL: the AIS report and the inland data, without the particulars.
  window_->CopyALLtoclipboard1Click();
  const QString copied = QGuiApplication::clipboard()->text();
  // Lines end in CRLF. A heading is followed by 47 '=' characters, and each caption is padded to
  // 21 characters before ":\t" ("Time" plus 17 spaces).
  EXPECT_TRUE(copied.startsWith("Last AIS Data\r\n" + QString(47, '=') + "\r\nTime                 :\t"));
  EXPECT_TRUE(copied.contains("\r\n\r\nInland AIS data\r\n"));
  EXPECT_TRUE(copied.contains("EIN                  :\t" + ein + " (Country "));
  EXPECT_FALSE(copied.contains("General data"));
}

TEST_F(ShipInfoWindow, TheInlandValuesCarryTheirHintsFromTheLanguageFile) {
  // CTranslator reads its language file from params.exeFolder, so the folder is pointed at the
  // program directory before the translator is built. It is put back after the translator is gone.
  const QString savedFolder = params.exeFolder;
  params.exeFolder = QStringLiteral(TDW_PROGRAM_DIR "/");
  auto language = std::make_unique<CTranslator>();
  const auto v = Pick([](const tdw::SimVessel& s) { return tdw::info::IsInlandCraft(s); });
  Open(v.mmsi, 0);
  // Each inland value whose word needs explaining carries the same hint on its value label and on
  // its caption.
  const struct {
    const char* label;
    const char* hint;
  } cases[] = {
      {"lblHullFullType", "ERI Classification"},
      {"lblHullHazard", "Number of blue cones/lights"},
      {"lblHullQHI", "Quality of heading information"},
      {"lblHullQCI", "Quality of course information"},
      {"lblHullQSI", "Quality of speed information"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(window_->valueLabel(QString::fromLatin1(c.label))->toolTip(), QString::fromLatin1(c.hint));
    EXPECT_EQ(window_->captionOf(QString::fromLatin1(c.label))->toolTip(), QString::fromLatin1(c.hint));
  }
  EXPECT_EQ(window_->valueLabel(QStringLiteral("lblHullLength"))->toolTip(), QString()) << "a plain word needs none";
  language.reset();
  params.exeFolder = savedFolder;
}

TEST_F(ShipInfoWindow, AFailedQueryShowsNothingOfTheVesselBefore) {
  // The sea-going vessel is opened after the inland craft to show that a full showing also hides
  // the inland group left from before.
  const auto first = Pick([](const tdw::SimVessel& s) { return s.imo != 0 && !s.sart; });
  const auto inland = Pick([](const tdw::SimVessel& s) { return tdw::info::IsInlandCraft(s); });
  Open(inland.mmsi, 0);
  ASSERT_FALSE(window_->groupBoxInland->isHidden());
  Open(first.mmsi, first.imo);
  ASSERT_NE(Text("lblShipName"), "");
  ASSERT_TRUE(window_->btnShowPosition->isEnabled());
  EXPECT_TRUE(window_->groupBoxInland->isHidden());  // nothing of the inland craft either
  window_->close();

  // The server is gone: every query of the next showing fails.
  server.reset();
  // Every query fails after server.reset(), whichever numbers are passed.
  Open(inland.mmsi, 9000007);
  // Walks every label that any particulars group defines, so a field added later is also checked
  // for being emptied.
  for (const auto& group : tdw::ShipInfoGroups())
    for (const auto& field : group.fields) EXPECT_EQ(Text(field.label), "") << field.label;
  for (const char* flag : tdw::ShipInfoFlagImages())
    EXPECT_TRUE(window_->findChild<QLabel*>(flag)->pixmap().isNull()) << flag;
  EXPECT_EQ(window_->AisLat, 0);
  EXPECT_EQ(window_->AisLon, 0);
  EXPECT_FALSE(window_->btnShowPosition->isEnabled());
  EXPECT_TRUE(window_->btnExportTrack->isHidden());
  EXPECT_EQ(historyTime, 0u);
  EXPECT_EQ(window_->lvPorts->topLevelItemCount(), 0);
  EXPECT_FALSE(window_->btnExportHistory->isEnabled());
  EXPECT_EQ(HistoryRows(), 0);
  EXPECT_FALSE(HistoryEnabled());
  EXPECT_TRUE(window_->groupBoxInland->isHidden());
  EXPECT_TRUE(window_->InmarsatText.isEmpty());
  // The photo query failed too: the "No photo" picture.
  EXPECT_TRUE(window_->photo().isNull());
  // The photo itself is null, and the label shows the no-photo image, which is recognised by its
  // 80×52 size.
  EXPECT_EQ(window_->imgPhoto->pixmap().size(), noPhotoImage.size());
}

TEST_F(ShipInfoWindow, AVesselWithoutNumbersAsksOnlyForItsParticulars) {
  // MMSI and IMO both 0: the server answers the particulars query with an empty array, and the
  // window does not ask for a photo.
  Open(0, 0);
  // The server knows no vessel 0: an empty array, nothing shown, and no photo asked for.
  EXPECT_EQ(Text("lblAISMMSI"), "");
  EXPECT_TRUE(window_->imgPhoto->pixmap().isNull());
  EXPECT_EQ(window_->lvPorts->topLevelItemCount(), 0);
  EXPECT_TRUE(window_->lblInmarsat->isHidden());
}

TEST_F(ShipInfoWindow, InmarsatNumbersAreFetchedOncePerShowing) {
  tdw::test::FakeDialogs dialogs;
  // A vessel with numbers on record.
  tdw::SimVessel v;
  // Looks for the first fleet vessel with an IMO number whose Inmarsat query returns an object
  // with at least one child, meaning there are details to show.
  for (const auto& s : Fleet()) {
    if (!s.imo) continue;
    cJSON* q = cJSON_CreateObject();
    cJSON_AddNumberToObject(q, "IMO", s.imo);
    const infotest::JsonPtr r = Query(rkInmarsatDetails, q);
    if (r && r.get()->child) {
      v = s;
      break;
    }
  }
  ASSERT_NE(v.imo, 0u);
  Open(v.mmsi, v.imo);
  window_->lblInmarsatClick();
  ASSERT_EQ(inmarsat_->shown.size(), 1u);
  // The caption is the ship's name label followed by the IMO number in brackets.
  EXPECT_EQ(inmarsat_->shown[0].first, Text("lblShipName") + " (" + QString::number(v.imo) + ")");
  EXPECT_FALSE(window_->InmarsatText.isEmpty());
  EXPECT_TRUE(window_->InmarsatText.endsWith("\r\n"));
  // The memo has no final line break and its lines end in "\n", while InmarsatText ends in CRLF.
  // For example, "A\r\nB\r\n" becomes "A\nB\n", which equals the memo "A\nB" plus "\n".
  EXPECT_EQ(inmarsat_->shown[0].second + "\n", QString(window_->InmarsatText).replace("\r\n", "\n"));

  // Copy All: the caption, an empty line, the text as it came.
  inmarsat_->btnCopyAllClick();
  // The clipboard gets the caption, two CRLFs, and InmarsatText unchanged, still with its CRLF
  // line ends.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), inmarsat_->shown[0].first + "\r\n\r\n" + window_->InmarsatText);
  inmarsat_->btnOKClick();
  EXPECT_TRUE(inmarsat_->memoInmarSat->toPlainText().isEmpty());

  // The second click of the showing asks nobody: it works without the server.
  server.reset();
  // The text is kept on the window for the rest of the showing, so this click opens the details
  // again with no server and no message.
  window_->lblInmarsatClick();
  ASSERT_EQ(inmarsat_->shown.size(), 2u);
  EXPECT_EQ(inmarsat_->shown[1].second, inmarsat_->shown[0].second);
  EXPECT_TRUE(dialogs.messages.empty());

  // A new showing forgets the numbers; without the server there are none.
  Open(v.mmsi, v.imo);
  EXPECT_TRUE(window_->InmarsatText.isEmpty());
  window_->lblInmarsatClick();
  EXPECT_EQ(inmarsat_->shown.size(), 2u);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, "Currently there are no details available in our database");
}

// What the server receives of the window's four queries, to the byte: the particulars, the port calls and
// the photograph of a showing, then the Inmarsat numbers.
TEST_F(ShipInfoWindow, ItsQueriesAsTheServerReceivesThem) {
  // `script` records each request it receives, and params.serverHost sends the window's queries
  // there.
  tdw::test::FakeDialogs dialogs;
  tdw::test::RecordingInfoScript script;  // answers nothing the window can show
  params.serverHost = QString::fromStdString(script.hostPort());
  Open(211000123, 9123456);
  window_->lblInmarsatClick();
  // Closes the HTTP clients before the recorded requests are read.
  DestroyHttpClients();  // no kept-alive connection holds up the script's shut-down
  const std::string info = ClientInfo.get().toStdString();
  // Each body starts with the same account fields; the query_type and query objects follow.
  const std::string account = R"({"username":"demo","userkey":")" + std::string(tdw::build::UserKey) + R"(",)";
  using Script = tdw::test::RecordingInfoScript;
  // Order matters. Particulars (type 2), port calls (7) and photo (9, THUMB 0) each send both
  // numbers. The Inmarsat query (13) is sent only by the click and carries only the IMO.
  const std::vector<std::string> expected = {
      Script::posted(info, "Full vessel info", account + R"("query_type":2,"query":{"IMO":9123456,"MMSI":211000123}})"),
      Script::posted(info, "Sail Histroy", account + R"("query_type":7,"query":{"IMO":9123456,"MMSI":211000123}})"),
      Script::posted(info, "Vessel photo",
                     account + R"("query_type":9,"query":{"IMO":9123456,"MMSI":211000123,"THUMB":0}})"),
      Script::posted(info, "Inmarsat Details", account + R"("query_type":13,"query":{"IMO":9123456}})"),
  };
  EXPECT_EQ(script.requests(), expected);
}

TEST_F(ShipInfoWindow, AVesselWithoutInmarsatNumbersGetsTheMessage) {
  tdw::test::FakeDialogs dialogs;
  // No showing takes place: only the IMO is set, and the click works from that alone.
  window_->IMO = 1234567;  // no vessel of the fleet: an empty object
  window_->lblInmarsatClick();
  EXPECT_TRUE(inmarsat_->shown.empty());
  ASSERT_EQ(dialogs.messages.size(), 1u);
  // An empty answer is not kept, so a later click in the same showing would ask again.
  EXPECT_TRUE(window_->InmarsatText.isEmpty());
}

TEST_F(ShipInfoWindow, WebLabelsOpenOnlyWebAddressesAndCopyTakesTheLabel) {
  tdw::test::FakeDialogs dialogs;
  const auto v = Pick([](const tdw::SimVessel& s) { return s.imo != 0 && !s.sart; });
  Open(v.mmsi, v.imo);
  QLabel* web = window_->lblManager_Web;
  ASSERT_NE(web->text(), "");
  // A left-button release at (2, 2), sent directly to the web label.
  QMouseEvent press(QEvent::MouseButtonRelease, QPointF(2, 2), web->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                    Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(web, &press);
  ASSERT_EQ(dialogs.openedAddresses.size(), 1u);
  // The label opened one address, and it starts with "http".
  EXPECT_TRUE(dialogs.openedAddresses[0].startsWith("http"));

  // A text that is no web address is shown, but opens nothing.
  web->setProperty("linkAddress", QString());
  // With the linkAddress property cleared, the label still shows its text but the release opens
  // nothing. The label opens its property, not its text.
  QApplication::sendEvent(web, &press);
  EXPECT_EQ(dialogs.openedAddresses.size(), 1u);

  // Copy takes the text of the label chosen as the menu's source, here the IMO number.
  window_->setCopyMenuSource(window_->valueLabel("lblIMO"));
  window_->Copytoclipboard1Click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::number(v.imo));
}

TEST_F(ShipInfoWindow, EscapeClosesAndTheCloseDropsTheHistoryRows) {
  const auto v = Pick([](const tdw::SimVessel& s) { return s.imo != 0 && !s.sart; });
  Open(v.mmsi, v.imo);
  ASSERT_GE(HistoryRows(), 1);
  // A page other than General is made current so the test can see the close go back to General.
  window_->PageControl->setCurrentWidget(window_->SheetTechnical);
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(window_.get(), &esc);
  EXPECT_FALSE(window_->isVisible());
  // Closing removes the history frames; the next showing builds them again.
  EXPECT_EQ(HistoryRows(), 0);
  EXPECT_EQ(window_->PageControl->currentWidget(), window_->SheetGeneral);
  // The labels keep the last vessel's texts until the next showing.
  EXPECT_EQ(Text("lblIMO"), QString::number(v.imo));
}

TEST_F(ShipInfoWindow, TheOpenersReachTheWindowThroughTheToolWindowCalls) {
  const auto v = Pick([](const tdw::SimVessel& s) { return s.imo != 0 && !s.sart; });
  // The window registers itself in toolWindowCalls, and callers elsewhere reach it through that
  // entry.
  ASSERT_TRUE(toolWindowCalls.shipInfo);
  toolWindowCalls.shipInfo(v.mmsi, v.imo);
  EXPECT_EQ(window_->modalRuns, 1);
  EXPECT_EQ(window_->MMSI, static_cast<std::int32_t>(v.mmsi));
  EXPECT_EQ(Text("lblIMO"), QString::number(v.imo));
  // Destroying the window empties toolWindowCalls.shipInfo, so no caller can reach a deleted
  // window.
  window_.reset();
  EXPECT_FALSE(toolWindowCalls.shipInfo);
}

TEST_F(ShipInfoWindow, TheNotesButtonTellsWhetherTheVesselHasANote) {
  const auto v = Pick([](const tdw::SimVessel& s) { return s.imo != 0 && !s.sart; });
  // vesselNotes is shared state, so it is cleared here and again at the end so other tests see no
  // notes.
  vesselNotes.clear();
  Open(v.mmsi, v.imo);
  EXPECT_EQ(window_->btnNotes->toolTip(), "Add new note");
  EXPECT_TRUE(window_->btnNotes->property("grayed").toBool());
  vesselNotes[v.mmsi] = QString(300, 'n');
  Open(v.mmsi, v.imo);
  // A 300-character note is shortened to its first 200 characters in the tooltip.
  EXPECT_EQ(window_->btnNotes->toolTip(), QString(200, 'n'));
  EXPECT_FALSE(window_->btnNotes->property("grayed").toBool());
  vesselNotes.clear();
}

}  // namespace

// The application's message filter on the real main window, fed the user's input as the window system
// delivers it: which floating frame Esc dismisses and whether the key goes on, which click outside a
// frame dismisses it and whether the click goes on, the search box's placeholder, the show filter's
// two dialogs, the reversed wheel and the keypad's zoom keys.
#include "maincommands_fixture.h"

#include "chart/chartengine.h"
#include "chart/chartframes.h"
#include "chart/chartglobals.h"
#include "chart/frameatondetails.h"
#include "chart/mousetools.h"
#include "core/datatables.h"
#include "core/tilecoords.h"
#include "core/vessels.h"
#include "mainwindow/detailspanel.h"
#include "mainwindow/framedimscreen.h"
#include "mainwindow/framesearchresult.h"
#include "mainwindow/mainstate.h"
#include "platform/cad/cad.h"
#include "platform/guarded.h"
#include "support/fakedialogs.h"
#include "support/fakemodal.h"
#include "tools/frmfilteraistypes.h"
#include "tools/frmmanagemyships.h"
#include "tools/frmmyshipsfilter.h"
#include "tools/frmshipinfo.h"
#include "widgets/floatingframe.h"
#include "widgets/framenotes.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <fstream>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

using tdw::test::MainCommands;

constexpr std::int32_t kMmsi = 211000042;

// What reaches a widget after the application's filter: presses, Esc releases and wheel turns.
class Probe : public QObject {
 public:
  explicit Probe(QWidget* widget) : widget_(widget) { widget_->installEventFilter(this); }
  ~Probe() override {
    if (widget_) widget_->removeEventFilter(this);
  }
  int presses = 0;
  int escapes = 0;
  struct Turn {
    QPoint angle, pixel;
    Qt::KeyboardModifiers modifiers;
    Qt::MouseButtons buttons;
  };
  std::vector<Turn> turns;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        ++presses;
        break;
      case QEvent::KeyRelease:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) ++escapes;
        break;
      case QEvent::Wheel: {
        auto* w = static_cast<QWheelEvent*>(event);
        turns.push_back({w->angleDelta(), w->pixelDelta(), w->modifiers(), w->buttons()});
        break;
      }
      default:
        break;
    }
    return false;
  }

 private:
  QPointer<QWidget> widget_;
};

enum class Notes { None, Button, Menu };
enum class Search { None, Closable, NotClosable };

class MessageFilter : public MainCommands {
 protected:
  void SetUp() override {
    ASSERT_NE(frmMain, nullptr);
    ASSERT_NE(chart(), nullptr);
    dismissAll();
    settings.invertedWheel = false;
    vesselNotes.clear();
    selectedMmsi = kMmsi;
    frmMain->noteFromMenu = false;
    emptySearchBox();
    frmMain->chkAllShips->setChecked(true);
    frmMain->activateWindow();
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    dismissAll();
    settings.invertedWheel = false;
    vesselNotes.clear();
    selectedMmsi = -1;
    vessels->Clear();
    emptySearchBox();
    frmMain->chkAllShips->setChecked(true);
  }

  static QWidget* chart() { return CadWndGetWidget(cadWindow); }

  static void dismissAll() {
    if (frameNotes) tdw::HideFloatingFrame(frameNotes);
    frameSearchResult->Close();
    frameSearchResult->SetResults({});
    frameSearchResult->RefreshList();
    frameSearchResult->Closable = true;
    frameSearchResult->MouseInside = false;
    tdw::HideFloatingFrame(frameDimScreen);
    HideAtonDetailsFrame();
    ClearMeasure();
  }
  // The box as at start: empty, its placeholder shown.
  static void emptySearchBox() {
    const QSignalBlocker quiet(frmMain->edtGlobalSearch);
    frmMain->edtGlobalSearch->clear();
    searchPlaceholder = true;
    tdw::CancelPendingSearch();
  }

  static void openNotes(Notes how, QWidget* host = frmMain) {
    if (how == Notes::None) return;
    frmMain->noteFromMenu = how == Notes::Menu;
    frameNotes->NoteEntry.reset();
    tdw::ShowFloatingFrame(frameNotes, host, QPoint(60, 120));
    frameNotes->SetText(QStringLiteral("pilot at Kiel"));
  }
  static void openSearch(Search how) {
    if (how == Search::None) return;
    frameSearchResult->Place(frmMain, frmMain->edtGlobalSearch->mapTo(frmMain, QPoint(0, 0)) + QPoint(-2, 33));
    frameSearchResult->Closable = how == Search::Closable;
  }
  static void openAton() {
    frameAtonDetails->Dismissed = false;
    frameAtonDetails->move(700, 300);
    frameAtonDetails->show();
  }
  static void openDim() { frmMain->btnDimClick(); }
  static void startMeasuring() {
    measureVessel = -1;
    pressPointX = 1000;
    pressPointY = 2000;
    AddMeasureVertex(5000, 6000);
  }

  static bool notesShown() { return frameNotes->Shown(); }
  static bool searchShown() { return frameSearchResult->Shown(); }
  static bool atonShown() { return AtonDetailsFrameVisible(); }
  static bool dimShown() { return frameDimScreen->Shown(); }
  static bool noteSaved() { return vesselNotes.count(static_cast<std::uint32_t>(kMmsi)) == 1; }

  // A spontaneous wheel turn, as the window system delivers one.
  static void turnWheel(QWidget* target, QPoint angle, Qt::KeyboardModifiers modifiers,
                        Qt::MouseButtons buttons = Qt::NoButton) {
    const QPointF at = QPointF(target->rect().center());
    QWheelEvent wheel(at, target->mapToGlobal(at), angle / 4, angle, buttons, modifiers, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(target, &wheel);
  }

  static CVessel* addVessel(std::uint32_t mmsi, std::uint8_t shipType) {
    CVessel r = CVessel::MakeRecord();
    r.SetLat(54.5);
    r.SetLon(10.25);
    r.shipType = shipType;
    if (!vessels->AddOrUpdate(mmsi, r, true)) return nullptr;
    CVessel* v = vessels->Find(mmsi);
    v->inChart = true;
    return v;
  }

  tdw::test::FakeModal modal;
  tdw::test::FakeDialogs dialogs;
};

// ---- Esc ------------------------------------------------------------------------------------------

TEST_F(MessageFilter, EscDismissesOneThingByPrecedence) {
  const struct Row {
    const char* name;
    Notes notes;
    Search search;
    bool aton, measure;
    // afterwards
    bool notesShown, searchShown, atonShown, delivered, noteSaved;
  } table[] = {
      {"notes from the button, first", Notes::Button, Search::Closable, true, false, false, true, true, false, true},
      {"notes from the menu hand the key on", Notes::Menu, Search::Closable, true, false, false, true, true, true, true},
      {"search results next", Notes::None, Search::Closable, true, false, false, false, true, false, false},
      {"results that may not close are passed over", Notes::None, Search::NotClosable, true, false, false, true,
       false, true, false},
      {"the AtoN frame last", Notes::None, Search::None, true, false, false, false, false, true, false},
      {"nothing open", Notes::None, Search::None, false, false, false, false, false, true, false},
      {"measuring: only the line goes", Notes::Button, Search::Closable, true, true, true, true, true, true, false},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    dismissAll();
    vesselNotes.clear();
    openNotes(row.notes);
    openSearch(row.search);
    if (row.aton) openAton();
    if (row.measure) {
      startMeasuring();
      ASSERT_TRUE(measuring);
      ASSERT_NE(CadPlineGetNumVers(measureLine), 0);
    }
    Probe probe(chart());
    QTest::keyClick(chart(), Qt::Key_Escape);
    EXPECT_EQ(notesShown(), row.notesShown);
    EXPECT_EQ(searchShown(), row.searchShown);
    EXPECT_EQ(atonShown(), row.atonShown);
    EXPECT_EQ(probe.escapes, row.delivered ? 1 : 0);
    EXPECT_EQ(noteSaved(), row.noteSaved);
    EXPECT_FALSE(measuring);
    if (row.measure) {
      EXPECT_EQ(CadLayerGetEntityCount(measureLayer), 0);
    }
    // A frame Esc hid is dismissed: the chart's paint does not bring it back.
    if (row.aton && !row.atonShown) {
      EXPECT_TRUE(frameAtonDetails->Dismissed);
    }
  }
}

TEST_F(MessageFilter, EachEscDismissesTheNextFrame) {
  openNotes(Notes::Button);
  openSearch(Search::Closable);
  openAton();
  QTest::keyClick(chart(), Qt::Key_Escape);
  EXPECT_TRUE(noteSaved());
  EXPECT_EQ(vesselNotes[static_cast<std::uint32_t>(kMmsi)], QStringLiteral("pilot at Kiel"));
  EXPECT_FALSE(notesShown());
  EXPECT_TRUE(searchShown());
  QTest::keyClick(chart(), Qt::Key_Escape);
  EXPECT_FALSE(searchShown());
  EXPECT_TRUE(atonShown());
  QTest::keyClick(chart(), Qt::Key_Escape);
  EXPECT_FALSE(atonShown());
}

TEST_F(MessageFilter, EscPressedInAnotherWindowDismissesNothingHere) {
  // The Esc that closed a menu or a dialog is released over the main window.
  openSearch(Search::Closable);
  QWidget other;
  other.resize(100, 100);
  other.show();
  QTest::keyPress(&other, Qt::Key_Escape);
  QTest::keyRelease(chart(), Qt::Key_Escape);
  EXPECT_TRUE(searchShown());
  // A release without its press (the press went before the filter saw it) does nothing either.
  QTest::keyRelease(chart(), Qt::Key_Escape);
  EXPECT_TRUE(searchShown());
  QTest::keyClick(chart(), Qt::Key_Escape);
  EXPECT_FALSE(searchShown());
}

TEST_F(MessageFilter, EscSavesTheNoteOnTheParticularsWindowBeforeTheWindowCloses) {
  ASSERT_NE(frmShipInfo, nullptr);
  constexpr std::int32_t kOther = 244000077;
  frmShipInfo->MMSI = kOther;
  QSignalSpy closed(frmShipInfo, &QDialog::finished);
  frmShipInfo->show();
  openNotes(Notes::Button, frmShipInfo);
  ASSERT_EQ(frameNotes->window(), frmShipInfo);
  // The memo passes Esc on to the window, which closes on the press: the note goes first.
  QTest::keyClick(frameNotes->sMemo1, Qt::Key_Escape);
  EXPECT_FALSE(notesShown());
  EXPECT_EQ(closed.count(), 0);
  EXPECT_EQ(vesselNotes.count(static_cast<std::uint32_t>(kOther)), 1u);
  EXPECT_FALSE(noteSaved());  // not the vessel selected on the main window
  // The next Esc is the window's own.
  QTest::keyClick(frameNotes->sMemo1, Qt::Key_Escape);
  EXPECT_EQ(closed.count(), 1);
}

// ---- clicks outside the frames --------------------------------------------------------------------

TEST_F(MessageFilter, ClickOutsideAFrameDismissesIt) {
  enum class At { Chart, DimTrackBar, DimButton, Memo, ResultList, RadioAll, SearchBox };
  const auto widgetAt = [](At at) -> QWidget* {
    switch (at) {
      case At::Chart: return chart();
      case At::DimTrackBar: return frameDimScreen->trackBar;
      case At::DimButton: return frameDimScreen->btnLight;
      case At::Memo: return frameNotes->sMemo1->viewport();
      case At::ResultList: return frameSearchResult->lstSearchResult->viewport();
      case At::RadioAll: return frameSearchResult->radioAll;
      case At::SearchBox: return frmMain->edtGlobalSearch;
    }
    return nullptr;
  };
  const struct Row {
    const char* name;
    bool dim;
    Notes notes;
    Search search;
    At at;
    Qt::MouseButton button;
    // afterwards
    bool dimShown, notesShown, searchShown, delivered;
  } table[] = {
      {"dimming: its track bar keeps it", true, Notes::None, Search::None, At::DimTrackBar, Qt::LeftButton, true, false,
       false, true},
      {"dimming: a button inside keeps it", true, Notes::None, Search::None, At::DimButton, Qt::LeftButton, true, false,
       false, true},
      {"dimming: elsewhere takes it and the click", true, Notes::None, Search::None, At::Chart, Qt::LeftButton, false,
       false, false, false},
      {"dimming goes alone", true, Notes::Menu, Search::Closable, At::Chart, Qt::LeftButton, false, true, true, false},
      {"notes from the button keep the click", false, Notes::Button, Search::None, At::Chart, Qt::LeftButton, false,
       false, false, false},
      {"notes from the menu let the chart have it", false, Notes::Menu, Search::None, At::Chart, Qt::LeftButton, false,
       false, false, true},
      {"notes: the memo keeps them", false, Notes::Button, Search::None, At::Memo, Qt::LeftButton, false, true, false,
       true},
      {"results: elsewhere", false, Notes::None, Search::Closable, At::Chart, Qt::LeftButton, false, false, false,
       false},
      {"results: the right button too", false, Notes::None, Search::Closable, At::Chart, Qt::RightButton, false, false,
       false, false},
      {"results that may not close stay", false, Notes::None, Search::NotClosable, At::Chart, Qt::LeftButton, false,
       false, true, true},
      {"results: their list", false, Notes::None, Search::Closable, At::ResultList, Qt::LeftButton, false, false, true,
       true},
      {"results: their radio button", false, Notes::None, Search::Closable, At::RadioAll, Qt::LeftButton, false, false,
       true, true},
      {"results: the search box", false, Notes::None, Search::Closable, At::SearchBox, Qt::LeftButton, false, false,
       true, true},
      {"notes and results both go", false, Notes::Menu, Search::Closable, At::Chart, Qt::LeftButton, false, false, false,
       false},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    dismissAll();
    vesselNotes.clear();
    emptySearchBox();
    if (row.dim) openDim();
    openNotes(row.notes);
    openSearch(row.search);
    ASSERT_EQ(dimShown(), row.dim);
    QWidget* target = widgetAt(row.at);
    Probe probe(target);
    QTest::mouseClick(target, row.button);
    EXPECT_EQ(dimShown(), row.dimShown);
    EXPECT_EQ(notesShown(), row.notesShown);
    EXPECT_EQ(searchShown(), row.searchShown);
    EXPECT_EQ(probe.presses, row.delivered ? 1 : 0);
    // A notes frame dismissed by a click has its note saved.
    if (row.notes != Notes::None && !row.notesShown) {
      EXPECT_TRUE(noteSaved());
    }
  }
}

TEST_F(MessageFilter, APressHandedOnToTheParentsRunsTheRulesOnce) {
  // The dimming frame's own background ignores the press, so Qt hands it on to the main window: that
  // copy must not count as a click outside the frame.
  openDim();
  QTest::mouseClick(frameDimScreen, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
  EXPECT_TRUE(dimShown());
  // Sent by the program, not by the user: left alone.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), chart()->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(chart(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), chart()->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(chart(), &release);
  EXPECT_TRUE(dimShown());
  QTest::mouseClick(chart(), Qt::LeftButton);
  EXPECT_FALSE(dimShown());
}

// ---- the search box -------------------------------------------------------------------------------

TEST_F(MessageFilter, SearchBoxPlaceholderFollowsTheClicks) {
  // A click into the box takes the placeholder away.
  QTest::mouseClick(frmMain->edtGlobalSearch, Qt::LeftButton);
  EXPECT_FALSE(searchPlaceholder);
  // Emptied by the user, the box gets it back at a click elsewhere, and that click opens no dialog.
  Probe probe(frmMain->chkFilter);
  QTest::mouseClick(frmMain->chkFilter, Qt::LeftButton);
  EXPECT_TRUE(searchPlaceholder);
  EXPECT_TRUE(modal.shown.empty());
  EXPECT_EQ(probe.presses, 1);
  // The next click on the radio button opens its dialog.
  modal.scripts.push_back([](QDialog&) { frmFilterAISTypes->btnCancelClick(); });
  QTest::mouseClick(frmMain->chkFilter, Qt::LeftButton);
  ASSERT_EQ(modal.shown.size(), 1u);
  EXPECT_EQ(modal.shown[0], frmFilterAISTypes);

  // A box with text shows the results again at a click into it.
  {
    const QSignalBlocker quiet(frmMain->edtGlobalSearch);
    frmMain->edtGlobalSearch->setText(QStringLiteral("nordic"));
  }
  searchPlaceholder = false;
  ASSERT_FALSE(searchShown());
  QTest::mouseClick(frmMain->edtGlobalSearch, Qt::LeftButton);
  EXPECT_TRUE(searchShown());
  // With text in it, a click elsewhere leaves the box as it is.
  frameSearchResult->Closable = false;
  QTest::mouseClick(chart(), Qt::LeftButton);
  EXPECT_FALSE(searchPlaceholder);
  EXPECT_EQ(frmMain->edtGlobalSearch->text(), QStringLiteral("nordic"));
}

TEST_F(MessageFilter, SearchBoxFocusAndKeysReachItsHandlers) {
  // The box's own events pass through the filter whoever causes them.
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
  QCoreApplication::sendEvent(frmMain->edtGlobalSearch, &in);
  EXPECT_FALSE(searchPlaceholder);
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(frmMain->edtGlobalSearch, &out);
  EXPECT_TRUE(searchPlaceholder);
  // A click moves the focus before the filter sees the press: the click's rule decides then.
  QCoreApplication::sendEvent(frmMain->edtGlobalSearch, &in);
  QFocusEvent byClick(QEvent::FocusOut, Qt::MouseFocusReason);
  QCoreApplication::sendEvent(frmMain->edtGlobalSearch, &byClick);
  EXPECT_FALSE(searchPlaceholder);
}

// While the user types in the search box or the notes memo, the pointer over the chart stays the arrow
// the chart shows at any time: nothing hides it while keys are typed, so no pass over the chart has to
// bring it back.
TEST_F(MessageFilter, PointerOverTheChartStaysWhileTheUserTypes) {
  QWidget* const surface = chart();
  const Qt::CursorShape shown = surface->cursor().shape();
  ASSERT_NE(shown, Qt::BlankCursor);
  const struct {
    const char* where;
    std::function<QWidget*()> focus;
  } fields[] = {
      {"search box", [] { return static_cast<QWidget*>(frmMain->edtGlobalSearch); }},
      {"notes memo", [] {
         openNotes(Notes::Button);
         return static_cast<QWidget*>(frameNotes->findChild<QPlainTextEdit*>());
       }},
  };
  for (const auto& f : fields) {
    SCOPED_TRACE(f.where);
    QWidget* field = f.focus();
    ASSERT_NE(field, nullptr);
    QTest::mouseClick(field, Qt::LeftButton);
    field->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("nor"));
    for (const QPoint at : {QPoint(40, 40), QPoint(120, 90), surface->rect().center()}) {
      QTest::mouseMove(surface, at);
      EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
      EXPECT_EQ(surface->cursor().shape(), shown);
    }
    EXPECT_TRUE(field->hasFocus());  // moving over the chart takes no focus from the field
    dismissAll();
    emptySearchBox();
  }
}

// ---- the show filter's dialogs --------------------------------------------------------------------

TEST_F(MessageFilter, AisTypeRadioOpensItsFilterFirst) {
  ASSERT_NE(frmFilterAISTypes, nullptr);
  ASSERT_NE(addVessel(211000001, 70), nullptr);
  // Every placing of the vessels with the filter on asks the window once for the one vessel.
  const auto realShown = toolWindowCalls.isTypeShown;
  ASSERT_TRUE(realShown);
  int applied = 0;
  toolWindowCalls.isTypeShown = [&](std::uint8_t type) {
    ++applied;
    return realShown(type);
  };
  const auto click = [&](std::function<void(TfrmFilterAISTypes&)> answer) {
    applied = 0;
    modal.shown.clear();
    modal.scripts.push_back([answer](QDialog&) { answer(*frmFilterAISTypes); });
    QTest::mouseClick(frmMain->chkFilter, Qt::LeftButton);
    ASSERT_EQ(modal.shown.size(), 1u);
    EXPECT_EQ(modal.shown[0], frmFilterAISTypes);
  };
  const auto toggleFirst = [](TfrmFilterAISTypes& f) {
    QListWidgetItem* item = f.SelectedTypes->item(0);
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    if (f.SelectedTypes->item(1)->checkState() != Qt::Checked) f.SelectedTypes->item(1)->setCheckState(Qt::Checked);
  };

  // Cancelled: the choice stays where it was and nothing is applied.
  click([](TfrmFilterAISTypes& f) { f.btnCancelClick(); });
  EXPECT_EQ(frmFilterAISTypes->pos(),
            frmMain->grpShowOnly->mapToGlobal(frmMain->grpShowOnly->contentsRect().topLeft()));
  EXPECT_TRUE(frmMain->chkAllShips->isChecked());
  EXPECT_FALSE(frmMain->chkFilter->isChecked());
  EXPECT_EQ(applied, 0);

  // Confirmed: "AIS Type" is chosen and the filter applied once.
  click([&](TfrmFilterAISTypes& f) {
    toggleFirst(f);
    f.btnOKClick();
  });
  EXPECT_TRUE(frmMain->chkFilter->isChecked());
  EXPECT_EQ(applied, 1);

  // Already chosen: applied again only when the choice changed.
  click([](TfrmFilterAISTypes& f) { f.btnOKClick(); });
  EXPECT_TRUE(frmMain->chkFilter->isChecked());
  EXPECT_EQ(applied, 0);
  click([&](TfrmFilterAISTypes& f) {
    toggleFirst(f);
    f.btnOKClick();
  });
  EXPECT_EQ(applied, 1);
  click([](TfrmFilterAISTypes& f) { f.btnCancelClick(); });
  EXPECT_TRUE(frmMain->chkFilter->isChecked());
  EXPECT_EQ(applied, 0);
  // The type filter does not pause the polls.
  EXPECT_FALSE(filterDialogOpen);
  toolWindowCalls.isTypeShown = realShown;
}

TEST_F(MessageFilter, MyShipsRadioPausesThePollsWhileItsFilterIsOpen) {
  ASSERT_NE(frmMyShipsFilter, nullptr);
  ASSERT_NE(frmManageMyShips, nullptr);
  std::ofstream(programFile("myships")) << R"([{"Text":"Mine","Enabled":1,"Data":null,"Childs":[]}])";
  frmManageMyShips->ReloadTree();
  bool pausedWhileOpen = false;
  const auto click = [&](std::function<void(TfrmMyShipsFilter&)> answer) {
    pausedWhileOpen = false;
    modal.shown.clear();
    modal.scripts.push_back([&, answer](QDialog&) {
      pausedWhileOpen = filterDialogOpen;
      answer(*frmMyShipsFilter);
    });
    QTest::mouseClick(frmMain->chkMyShips, Qt::LeftButton);
    ASSERT_EQ(modal.shown.size(), 1u);
    EXPECT_EQ(modal.shown[0], frmMyShipsFilter);
    EXPECT_TRUE(pausedWhileOpen);
    EXPECT_FALSE(filterDialogOpen);
  };

  click([](TfrmMyShipsFilter& f) { f.btnCancelClick(); });
  EXPECT_TRUE(frmMain->chkAllShips->isChecked());
  EXPECT_EQ(frmMyShipsFilter->pos(),
            frmMain->grpShowOnly->mapToGlobal(frmMain->grpShowOnly->contentsRect().topLeft()));
  click([](TfrmMyShipsFilter& f) { f.btnOKClick(); });
  EXPECT_TRUE(frmMain->chkMyShips->isChecked());

  // However the dialog ends, the polls go on.
  std::vector<QString> reports;
  const tdw::ExceptionReporter previous =
      tdw::setExceptionReporter([&](const QString& message) { reports.push_back(message); });
  click([](TfrmMyShipsFilter&) { throw std::runtime_error("the dialog failed"); });
  tdw::setExceptionReporter(previous);
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_TRUE(frmMain->chkMyShips->isChecked());

  std::remove(programFile("myships").c_str());
  frmManageMyShips->ReloadTree();
}

// ---- the wheel and the keys -----------------------------------------------------------------------

TEST_F(MessageFilter, ReversedWheelKeepsItsModifiersAndButtons) {
  const struct Row {
    bool inverted;
    QPoint angle;
    Qt::KeyboardModifiers modifiers;
    Qt::MouseButtons buttons;
  } table[] = {
      {false, QPoint(0, 120), Qt::NoModifier, Qt::NoButton},
      {true, QPoint(0, 120), Qt::NoModifier, Qt::NoButton},
      {true, QPoint(0, -240), Qt::ControlModifier, Qt::NoButton},
      {true, QPoint(0, 120), Qt::ShiftModifier | Qt::ControlModifier, Qt::LeftButton},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(testing::Message() << "inverted " << row.inverted << " delta " << row.angle.y() << " modifiers "
                                    << row.modifiers.toInt());
    settings.invertedWheel = row.inverted;
    Probe probe(chart());
    turnWheel(chart(), row.angle, row.modifiers, row.buttons);
    ASSERT_EQ(probe.turns.size(), 1u);
    const QPoint expected = row.inverted ? -row.angle : row.angle;
    EXPECT_EQ(probe.turns[0].angle, expected);
    EXPECT_EQ(probe.turns[0].pixel, expected / 4);
    EXPECT_EQ(probe.turns[0].modifiers, row.modifiers);
    EXPECT_EQ(probe.turns[0].buttons, row.buttons);
  }
  // Only the chart's wheel is reversed.
  settings.invertedWheel = true;
  Probe list(frmMain->lstMyShips->viewport());
  turnWheel(frmMain->lstMyShips->viewport(), QPoint(0, 120), Qt::NoModifier);
  ASSERT_EQ(list.turns.size(), 1u);
  EXPECT_EQ(list.turns[0].angle, QPoint(0, 120));
}

TEST_F(MessageFilter, ReversedWheelZoomsTheChartTheOtherWay) {
  // A view from which the chart lets the wheel zoom either way (the paint would set the zoom and the
  // scale from it).
  const double scale = viewScale;
  const int zoom = TileZoom;
  const auto midView = [] {
    if (tileMode) {
      ZoomToTileRect(54.0, 10.0, 8);
      TileZoom = 8;
    } else {
      viewScale = 100;
      ASSERT_TRUE(CadViewRect(cadDrawing, cadWindow, -2e6, -2e6, 2e6, 2e6));
    }
  };
  const auto width = [] {
    double l = 0, b = 0, r = 0, t = 0;
    CadGetWinRect(cadDrawing, &l, &b, &r, &t);
    return r - l;
  };
  midView();
  const double before = width();
  turnWheel(chart(), QPoint(0, 120), Qt::NoModifier);
  const double normal = width();
  ASSERT_NE(normal, before);
  midView();
  ASSERT_EQ(width(), before);
  settings.invertedWheel = true;
  turnWheel(chart(), QPoint(0, 120), Qt::NoModifier);
  const double reversed = width();
  EXPECT_EQ(normal < before, reversed > before);
  EXPECT_NE(reversed, before);
  viewScale = scale;
  TileZoom = zoom;
}

TEST_F(MessageFilter, WheelOverTheResultsGivesTheirListTheFocus) {
  // The list shows only with something in it: without results the frame holds just its label.
  SSearchResult found;
  found.name = QStringLiteral("NORDIC STAR");
  found.MMSI = kMmsi;
  frameSearchResult->SetResults({found});
  frameSearchResult->RefreshList();
  openSearch(Search::Closable);
  QListView* list = frameSearchResult->lstSearchResult;
  ASSERT_TRUE(list->isVisible());
  frmMain->btnRefresh->setFocus();
  QCoreApplication::processEvents();
  if (!frmMain->btnRefresh->hasFocus()) GTEST_SKIP() << "the platform gives no keyboard focus";
  frameSearchResult->MouseInside = false;
  turnWheel(list->viewport(), QPoint(0, -120), Qt::NoModifier);
  EXPECT_TRUE(frmMain->btnRefresh->hasFocus());
  frameSearchResult->MouseInside = true;
  turnWheel(list->viewport(), QPoint(0, -120), Qt::NoModifier);
  EXPECT_TRUE(list->hasFocus());
}

TEST_F(MessageFilter, KeypadPlusAndMinusZoomAndCtrlASelectsAll) {
  if (QApplication::activeWindow() != frmMain) GTEST_SKIP() << "the platform activates no window";
  QSignalSpy zoomIn(frmMain->actZoomIn, &QAction::triggered);
  QSignalSpy zoomOut(frmMain->actZoomOut, &QAction::triggered);
  QTest::keyClick(chart(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
  QTest::keyClick(chart(), Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
  QTest::keyClick(chart(), Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
  EXPECT_EQ(zoomIn.count(), 1);
  EXPECT_EQ(zoomOut.count(), 2);

  {
    const QSignalBlocker quiet(frmMain->edtGlobalSearch);
    frmMain->edtGlobalSearch->setText(QStringLiteral("nordic star"));
  }
  frmMain->edtGlobalSearch->deselect();
  QTest::keyClick(frmMain->edtGlobalSearch, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(frmMain->edtGlobalSearch->selectedText(), QStringLiteral("nordic star"));
  openNotes(Notes::Button);
  QTest::keyClick(frameNotes->sMemo1, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(frameNotes->sMemo1->textCursor().selectedText(), QStringLiteral("pilot at Kiel"));
}

}  // namespace

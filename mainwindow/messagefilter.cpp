#include "mainwindow/messagefilter.h"

#include "chart/chartframes.h"
#include "chart/chartglobals.h"
#include "chart/mousetools.h"
#include "core/globals.h"
#include "mainwindow/detailspanel.h"
#include "mainwindow/framedimscreen.h"
#include "mainwindow/framesearchresult.h"
#include "mainwindow/frmmain.h"
#include "mainwindow/mainstate.h"
#include "platform/cad/cad.h"
#include "platform/guarded.h"
#include "tools/frmshipinfo.h"
#include "widgets/floatingframe.h"
#include "widgets/framenotes.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QRadioButton>
#include <QWheelEvent>

#include <initializer_list>

namespace tdw {

namespace {

// The target is the widget itself or lies inside it (a label, a scroll bar, a viewport of it).
bool within(const QWidget* target, const QWidget* area) {
  return target && area && (target == area || area->isAncestorOf(target));
}

bool withinAny(const QWidget* target, std::initializer_list<const QWidget*> areas) {
  for (const QWidget* area : areas)
    if (within(target, area)) return true;
  return false;
}

bool notesShown() { return frameNotes && frameNotes->Shown(); }
bool searchResultsShown() { return frameSearchResult && frameSearchResult->Shown(); }

QWidget* chartWidget() { return cadWindow != 0 ? CadWndGetWidget(cadWindow) : nullptr; }

}  // namespace

AppMessageFilter::AppMessageFilter(TfrmMain& window) : QObject(&window), window_(window) {}

bool AppMessageFilter::eventFilter(QObject* watched, QEvent* event) {
  bool taken = false;
  guarded([&] { taken = filter(watched, event); });
  return taken;
}

bool AppMessageFilter::filter(QObject* target, QEvent* event) {
  if (target == window_.edtGlobalSearch) {
    if (searchBoxEvent(event)) return true;
  }
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
      break;
    default:
      return false;
  }
  // Input a program sends itself, and the copies of a press that Qt hands on to the parents of a
  // widget that ignored it, are not the user's and are left alone (the first delivery was seen).
  if (!event->spontaneous()) return false;
  // Events of the window system's windows come before the widget's own delivery: the rules run on that.
  auto* widget = qobject_cast<QWidget*>(target);
  if (!widget) return false;
  switch (event->type()) {
    case QEvent::KeyPress:
      return keyPressed(widget, static_cast<QKeyEvent*>(event));
    case QEvent::KeyRelease:
      return keyReleased(widget, static_cast<QKeyEvent*>(event));
    case QEvent::MouseButtonPress:
      return buttonPressed(widget, static_cast<QMouseEvent*>(event));
    case QEvent::Wheel:
      return wheelTurned(widget, static_cast<QWheelEvent*>(event));
    default:
      return false;
  }
}

// ---- the search box's own events ------------------------------------------------------------------

bool AppMessageFilter::searchBoxEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::FocusIn:
      window_.edtGlobalSearchEnter();
      return false;
    case QEvent::FocusOut:
      // Qt moves the focus before the press that moved it reaches this filter: a click leaves the
      // placeholder to the click's own rule below, which must still see the box as the user left it.
      if (static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason) window_.edtGlobalSearchExit();
      return false;
    case QEvent::KeyPress:
      return window_.edtGlobalSearchKeyDown(static_cast<QKeyEvent*>(event));
    default:
      return false;
  }
}

// ---- keys -----------------------------------------------------------------------------------------

bool AppMessageFilter::keyPressed(QWidget* target, QKeyEvent* key) {
  if (key->key() != Qt::Key_Escape || key->isAutoRepeat()) return false;
  escapeWindow_ = target->window();
  // The notes frame is saved on the release; a window that closes on the press (the ship particulars
  // window the frame may sit on) must not go first.
  return notesShown() && frameNotes->window() == target->window();
}

bool AppMessageFilter::keyReleased(QWidget* target, QKeyEvent* key) {
  if (key->key() != Qt::Key_Escape || key->isAutoRepeat()) return false;
  const bool pressedHere = escapeWindow_ && escapeWindow_ == target->window();
  escapeWindow_ = nullptr;
  if (!pressedHere) return false;
  return escapeReleased();
}

bool AppMessageFilter::escapeReleased() {
  if (measuring) {
    if (measureLayer != 0) {
      ClearMeasure();
      CadUpdate(cadDrawing);
    }
    return false;
  }
  if (notesShown()) {
    window_.SaveNotesFrame();
    // A frame opened from the chart's pop-up menu hands the key on; one opened by its button keeps it.
    return !window_.noteFromMenu;
  }
  if (searchResultsShown() && frameSearchResult->Closable) {
    frameSearchResult->Close();
    CadWndSetFocus(cadWindow);
    return true;
  }
  if (AtonDetailsFrameVisible()) HideAtonDetailsFrame();
  return false;
}

// ---- mouse buttons --------------------------------------------------------------------------------

bool AppMessageFilter::buttonPressed(QWidget* target, QMouseEvent* mouse) {
  if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::RightButton) return false;
  // A menu or a drop-down list that is open takes the clicks (and closes on one outside it) by itself.
  if (QApplication::activePopupWidget()) return false;

  if (frameDimScreen && frameDimScreen->Shown() && !within(target, frameDimScreen)) {
    HideFloatingFrame(frameDimScreen);
    return true;
  }

  bool taken = false;
  if (notesShown() && !within(target, frameNotes)) {
    window_.SaveNotesFrame();
    taken = !window_.noteFromMenu;
  }

  if (searchResultsShown() && frameSearchResult->Closable &&
      !withinAny(target, {frameSearchResult->lstSearchResult, window_.edtGlobalSearch,
                          frameSearchResult->pnlCheckBoxes, frameSearchResult->radioAll,
                          frameSearchResult->radioInRange})) {
    frameSearchResult->Close();
    CadWndSetFocus(cadWindow);
    return true;
  }

  if (within(target, window_.edtGlobalSearch)) {
    window_.edtGlobalSearchEnter();
    return taken;
  }
  // A box the user emptied gets its placeholder back on any click elsewhere, and that click does
  // nothing else here (not even open a filter dialog).
  if (!searchPlaceholder && window_.edtGlobalSearch->text().isEmpty()) {
    window_.edtGlobalSearchExit();
    return taken;
  }

  if (target == window_.chkFilter || target == window_.chkMyShips) {
    if (window_.ShowFilterPressed(static_cast<QRadioButton*>(target))) return true;
  }
  return taken;
}

// ---- the wheel ------------------------------------------------------------------------------------

bool AppMessageFilter::wheelTurned(QWidget* target, QWheelEvent* wheel) {
  if (searchResultsShown()) {
    QListView* list = frameSearchResult->lstSearchResult;
    if (!list->hasFocus() && frameSearchResult->MouseInside) list->setFocus(Qt::MouseFocusReason);
  }
  if (!settings.invertedWheel || !within(target, chartWidget())) return false;
  // The same turn the other way round, with the keys and buttons that were down: the chart reads Ctrl
  // and Shift from it as from any turn. Sent, not spontaneous, so this filter lets it pass.
  QWheelEvent reversed(wheel->position(), wheel->globalPosition(), -wheel->pixelDelta(), -wheel->angleDelta(),
                       wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source(),
                       wheel->pointingDevice());
  reversed.setTimestamp(wheel->timestamp());
  QCoreApplication::sendEvent(target, &reversed);
  wheel->setAccepted(reversed.isAccepted());
  return true;
}

}  // namespace tdw

// ---- the main window's side -----------------------------------------------------------------------

bool TfrmMain::AppMessage(QObject* target, QEvent* event) {
  return appMessageFilter_ ? appMessageFilter_->filter(target, event) : false;
}

void TfrmMain::SaveNotesFrame() {
  if (!frameNotes) return;
  // On the main window the frame edits the selected vessel's note, on the ship particulars window
  // that window's vessel's.
  if (frameNotes->window() == this)
    SaveUserNote(selectedMmsi);
  else
    SaveUserNote(frmShipInfo ? frmShipInfo->MMSI : -1);
}

bool TfrmMain::ShowFilterPressed(QRadioButton* radio) {
  const QPoint topLeft = grpShowOnly->mapToGlobal(grpShowOnly->contentsRect().topLeft());
  if (radio == chkFilter) {
    if (!toolWindowCalls.typeFilter) return false;
    bool changed = false;
    const bool accepted = toolWindowCalls.typeFilter(topLeft, changed);
    QCoreApplication::processEvents();
    if (!accepted) return true;
    // The press is taken and the choice made here, so a press the dialog interrupted never half-clicks.
    if (!chkFilter->isChecked()) {
      chkFilter->setChecked(true);  // applies the filter
    } else if (changed) {
      actShowSelectedOnlyExecute(chkFilter);
    }
    return true;
  }
  if (radio == chkMyShips) {
    if (!toolWindowCalls.myShipsFilter) return false;
    const tdw::PausedPolls paused;  // the countdown waits until the choice is applied, however it ends
    const bool accepted = toolWindowCalls.myShipsFilter(topLeft);
    QCoreApplication::processEvents();
    if (!accepted) return true;
    if (!chkMyShips->isChecked()) {
      chkMyShips->setChecked(true);  // applies the filter
    } else {
      actShowSelectedOnlyExecute(chkMyShips);
    }
    return true;
  }
  return false;
}

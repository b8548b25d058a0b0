// The show filter's "AIS Type" and "My Ships" radio buttons: a press opens the filter dialog first, at
// the top-left corner of the show-filter group's client area. A cancelled dialog swallows the press,
// so the radio keeps its state; otherwise the radio is chosen (or, already chosen, the filter is
// applied again). While the My Ships filter is open the poll countdown pauses.
#include "mainwindow/frmmain.h"

#include "mainwindow/detailspanel.h"
#include "mainwindow/mainstate.h"
#include "platform/guarded.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QMouseEvent>
#include <QRadioButton>

namespace {

class ShowFilterPress final : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) {
      return false;
    }
    bool handled = false;
    tdw::guarded([&] {
      if (frmMain) handled = frmMain->ShowFilterPressed(static_cast<QRadioButton*>(watched));
    });
    return handled;
  }
};

}  // namespace

void TfrmMain::InstallShowFilterDialogs() {
  auto* press = new ShowFilterPress(this);
  chkFilter->installEventFilter(press);
  chkMyShips->installEventFilter(press);
}

bool TfrmMain::ShowFilterPressed(QRadioButton* radio) {
  const QPoint topLeft = grpShowOnly->mapToGlobal(grpShowOnly->contentsRect().topLeft());
  if (radio == chkFilter) {
    if (!toolWindowCalls.typeFilter) return false;
    bool changed = false;
    const bool accepted = toolWindowCalls.typeFilter(topLeft, changed);
    QCoreApplication::processEvents();
    if (!accepted) return true;
    if (!chkFilter->isChecked()) {
      chkFilter->setChecked(true);  // applies the filter
    } else if (changed) {
      actShowSelectedOnlyExecute(chkFilter);
    }
    return true;
  }
  if (radio == chkMyShips) {
    if (!toolWindowCalls.myShipsFilter) return false;
    const tdw::PausedPolls paused;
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

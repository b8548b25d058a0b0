// Enter in each dialog runs the dialog's default button (its bold button, else its OK), wherever the
// focus is: in a field or list, or on another push button. A dialog with no such button runs none.
#include "mainwindow/frmchangelog.h"
#include "mainwindow/frmmain.h"
#include "mainwindow/frmpersonalmessage.h"
#include "support/fakedialogs.h"
#include "support/fakemodal.h"
#include "support/mainwindowforms.h"
#include "tools/frmabout.h"
#include "tools/frmconnectionsettings.h"
#include "tools/frmfavorites.h"
#include "tools/frmfilteraistypes.h"
#include "tools/frminmarsatdetails.h"
#include "tools/frmmanagemyships.h"
#include "tools/frmmyshipsfilter.h"
#include "tools/frmmyshipsselectgroup.h"
#include "tools/frmportimage.h"
#include "tools/frmquickhelp.h"
#include "tools/frmrefpointedit.h"
#include "tools/frmrefpoints.h"
#include "tools/frmselection.h"
#include "tools/frmshipinfo.h"
#include "tools/frmtrafficanalysis.h"
#include "tools/frmtriggers.h"
#include "tools/frmvisualizationsettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

class DialogEnter : public tdw::test::MainWindowSuite {};

struct Row {
  const char* what;
  std::function<QDialog*()> dialog;
  std::function<QPushButton*()> enterRuns;  // null: Enter runs no button
};

// The first control that takes the focus and is no button: where a user types or picks before Enter.
QWidget* firstControl(QDialog* d) {
  for (QWidget* w = d->nextInFocusChain(); w && w != d; w = w->nextInFocusChain()) {
    if (w->window() != d || qobject_cast<QAbstractButton*>(w)) continue;
    if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) return w;
  }
  return d;
}

// Each button of d clicked on one Enter sent to `focus`, by object name.
std::map<std::string, int> clickedOnEnter(QDialog* d, QWidget* focus) {
  std::map<std::string, int> clicked;
  std::vector<QMetaObject::Connection> spies;
  for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
    spies.push_back(QObject::connect(b, &QAbstractButton::clicked,
                                     [&clicked, b] { ++clicked[b->objectName().toStdString()]; }));
  focus->setFocus();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(focus, &enter);
  for (const auto& c : spies) QObject::disconnect(c);
  return clicked;
}

TEST_F(DialogEnter, EnterRunsTheDefaultButtonOfEveryDialog) {
  tdw::test::FakeDialogs dialogs;  // what a handler asks or reports never blocks
  tdw::test::FakeModal modal;      // nor a window it opens
  const std::vector<Row> rows = {
      {"Traffic Analysis", [] { return frmTrafficAnalysis; }, [] { return frmTrafficAnalysis->btnOK; }},
      {"Notifications", [] { return frmTriggers; }, nullptr},
      {"Port image", [] { return frmPortImage; }, [] { return frmPortImage->btnClose; }},
      {"Connection Settings", [] { return frmConnectionSettings; }, [] { return frmConnectionSettings->btnOK; }},
      {"Visualization Settings", [] { return frmVisualizationSettings; },
       [] { return frmVisualizationSettings->btnOK; }},
      {"Quick Help", [] { return frmQuickHelp; }, [] { return frmQuickHelp->btnOK; }},
      {"Change log", [] { return frmChangeLog; }, [] { return frmChangeLog->btnClose; }},
      {"About", [] { return frmAbout; }, [] { return frmAbout->btnClose; }},
      {"Favourite views", [] { return frmFavorites; }, nullptr},
      {"Ship Info", [] { return frmShipInfo; }, [] { return frmShipInfo->btnShowPosition; }},
      {"Vessels Selection", [] { return frmSelection; }, [] { return frmSelection->btnSearch; }},
      {"Reference points", [] { return frmRefPoints; }, nullptr},
      {"Reference point", [] { return frmRefPointEdit; }, [] { return frmRefPointEdit->btnOK; }},
      {"My Ships group", [] { return frmMyshipsSelectGroup; }, [] { return frmMyshipsSelectGroup->btnOK; }},
      {"My Ships manager", [] { return frmManageMyShips; }, [] { return frmManageMyShips->btnOK; }},
      {"Ship-type filter", [] { return frmFilterAISTypes; }, [] { return frmFilterAISTypes->btnOK; }},
      {"Inmarsat details", [] { return frmInmarsatDetails; }, [] { return frmInmarsatDetails->btnOK; }},
      {"My Ships filter", [] { return frmMyShipsFilter; }, [] { return frmMyShipsFilter->btnOK; }},
      {"Personal message", [] { return frmPersonalMessage; }, [] { return frmPersonalMessage->btnClose; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    QDialog* d = row.dialog();
    ASSERT_NE(d, nullptr);
    QPushButton* runs = row.enterRuns ? row.enterRuns() : nullptr;
    // Where the focus is when Enter comes: a control that is no button, then each other push button.
    d->show();
    QCoreApplication::processEvents();
    std::vector<QWidget*> focuses = {firstControl(d)};
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (b != runs && b->isVisible() && b->isEnabled()) focuses.push_back(b);
    for (QWidget* focus : focuses) {
      SCOPED_TRACE("focus on " + focus->objectName().toStdString());
      if (!d->isVisible()) d->show();
      // The default button may wait for data (Show Position waits for a position).
      const bool wasEnabled = runs && runs->isEnabled();
      if (runs) runs->setEnabled(true);
      const std::map<std::string, int> clicked = clickedOnEnter(d, focus);
      if (runs && !wasEnabled) runs->setEnabled(false);
      std::map<std::string, int> wanted;
      if (runs) wanted[runs->objectName().toStdString()] = 1;
      EXPECT_EQ(clicked, wanted);
    }
    d->hide();
    QCoreApplication::processEvents();
  }
}

}  // namespace

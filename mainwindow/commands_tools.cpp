// The Tools menu: traffic analysis, notifications and the entry of the old port database, and the chart
// pop-up menu's notification for the selected vessel.
#include "mainwindow/frmmain.h"

#include "chart/chartglobals.h"
#include "core/datatables.h"
#include "core/vessels.h"
#include "mainwindow/detailspanel.h"
#include "mainwindow/mainlayoutkit.h"
#include "platform/dialogs.h"
#include "platform/guarded.h"
#include "platform/modal.h"
#include "tools/frmtriggers.h"
#include "tools/triggersdata.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>

// Creates the three Tools entries and connects them, together with the chart pop-up menu's
// notification entry, to their handlers. The port database entry is added to the dropdown but
// hidden. popupRB_DefineTrigger is connected here but created in SetupDetailsPanel, so that setup
// has to run first.
void TfrmMain::SetupToolsCommands() {
  actTrafficAnalysis = tdw::makeAction(this, "actTrafficAnalysis", QStringLiteral("Traffic Analysis"));
  // ddmTrafficAnalysis and actTrafficAnalysis are the same QAction, so the dropdown entry and the
  // action share one triggered signal and one handler. ddmPortDataBase and actPortDatabase are
  // paired the same way below.
  ddmTrafficAnalysis = actTrafficAnalysis;
  ddmTriggers = tdw::makeAction(this, "ddmTriggers", QStringLiteral("Notifications"));
  actPortDatabase = tdw::makeAction(this, "actPortDatabase", QStringLiteral("Port Database"));
  ddmPortDataBase = actPortDatabase;
  ddmPortDataBase->setVisible(false);
  for (QAction* a : {ddmTrafficAnalysis, ddmTriggers, ddmPortDataBase}) dropdownTools->addAction(a);

  // Each pair maps an action to a member handler. The loop below connects each pair and runs the
  // handler inside tdw::guarded.
  const std::pair<QAction*, void (TfrmMain::*)()> commands[] = {
      {actTrafficAnalysis, &TfrmMain::actTrafficAnalysisExecute},
      {ddmTriggers, &TfrmMain::ddmTriggersClick},
      {actPortDatabase, &TfrmMain::actPortDatabaseExecute},
      {popupRB_DefineTrigger, &TfrmMain::popupRB_DefineTriggerClick}};
  for (const auto& [action, handler] : commands) {
    // The handler is copied into an init-capture because the structured binding names an element
    // of a local array that is gone by the time the signal fires.
    connect(action, &QAction::triggered, this, [this, h = handler] { tdw::guarded([this, h] { (this->*h)(); }); });
  }
}

void TfrmMain::actTrafficAnalysisExecute() {
  // Runs under tdw::swallowed with its own label, inside the outer guard, so a failing tool window
  // does not abort the command.
  tdw::swallowed("traffic analysis", [this] { ShowPort(-1); });  // the window's last port
}

void TfrmMain::ddmTriggersClick() {
  if (!frmTriggers) return;
  // The IMO field is cleared, so the dialog opens without a preset vessel, unlike the pop-up path,
  // which fills the field in.
  frmTriggers->edtIMO->clear();
  tdw::ShowModal(*frmTriggers);
}

void TfrmMain::popupRB_DefineTriggerClick() {
  // A negative selectedMmsi stops here, before it is cast to unsigned.
  if (!frmTriggers || !vessels || selectedMmsi < 0) return;
  const CVessel* v = vessels->Find(static_cast<std::uint32_t>(selectedMmsi));
  if (!v || !tdw::triggers::ImoIsValid(v->IMO)) return;
  // The port fields are set only when the destination text is non-empty and its code gives an
  // index inside portList. Otherwise PortCountry and PortLocode keep their earlier values.
  if (!v->texts.Bytes(VesselTexts::DestPort).empty()) {
    const int index = FindPortByCode(v->DestPort());
    if (index >= 0 && index < static_cast<int>(portList.size())) {
      const TPortInfo& port = portList[static_cast<std::size_t>(index)];
      frmTriggers->PortCountry = port.mid;
      frmTriggers->PortLocode = port.code;
    }
  }
  frmTriggers->edtIMO->setText(QString::number(v->IMO));
  tdw::ShowModal(*frmTriggers);
}

void TfrmMain::actPortDatabaseExecute() {
  // The entry runs no tool; it only shows this notice.
  tdw::dialogs().message(this, tdw::MessageKind::Information,
                         QStringLiteral("Please use new version of Tools > Traffic Analysis.\r\n"
                                        "It includes all features of Port Database."));
}

// Notification rules that the data server keeps for the account, and the contact data.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
//
// Openers preset up to three public members and then show the window modally (exec()):
//   frmTriggers->edtIMO->setText(QString::number(imo));   // or clear() for a blank form
//   frmTriggers->PortCountry = port.mid;                  // both from one TPortInfo of portList,
//   frmTriggers->PortLocode = port.code;                  // or leave them at -1 / empty
//   frmTriggers->exec();
// Closing the window sets PortCountry back to -1 and PortLocode to empty; the IMO text stays until an
// opener replaces it.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;

class TfrmTriggers : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmTriggers(QWidget* owner = nullptr);
  ~TfrmTriggers() override;

  // The IMO number of the rule's vessel (digits only).
  QLineEdit* edtIMO = nullptr;
  // Country (index into CountryTable) of the port whose zone is to be preselected, -1 none.
  int PortCountry = -1;
  // Code of the port whose zone is to be preselected, empty none.
  QString PortLocode;
};

extern TfrmTriggers* frmTriggers;

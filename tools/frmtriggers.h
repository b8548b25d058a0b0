// Notification rules that the data server keeps for the account, and the contact data.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
#pragma once

#include <QDialog>

class TfrmTriggers : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmTriggers(QWidget* owner = nullptr);
  ~TfrmTriggers() override;
};

extern TfrmTriggers* frmTriggers;

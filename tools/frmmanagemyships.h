// The user's My Ships groups and vessels.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
#pragma once

#include <QDialog>

class TfrmManageMyShips : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmManageMyShips(QWidget* owner = nullptr);
  ~TfrmManageMyShips() override;
};

extern TfrmManageMyShips* frmManageMyShips;

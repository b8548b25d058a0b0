#include "tools/frmmanagemyships.h"

TfrmManageMyShips* frmManageMyShips = nullptr;

TfrmManageMyShips::TfrmManageMyShips(QWidget* owner) : QDialog(owner) {
  frmManageMyShips = this;
  setObjectName(QStringLiteral("frmManageMyShips"));
  setWindowTitle(QStringLiteral("Manage My Ships"));
}

TfrmManageMyShips::~TfrmManageMyShips() {
  if (frmManageMyShips == this) frmManageMyShips = nullptr;
}

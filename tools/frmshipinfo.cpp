#include "tools/frmshipinfo.h"

TfrmShipInfo* frmShipInfo = nullptr;

TfrmShipInfo::TfrmShipInfo(QWidget* owner) : QDialog(owner) {
  frmShipInfo = this;
  setObjectName(QStringLiteral("frmShipInfo"));
  setWindowTitle(QStringLiteral("Ship Info"));
}

TfrmShipInfo::~TfrmShipInfo() {
  if (frmShipInfo == this) frmShipInfo = nullptr;
}

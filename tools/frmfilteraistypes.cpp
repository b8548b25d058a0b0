#include "tools/frmfilteraistypes.h"

TfrmFilterAISTypes* frmFilterAISTypes = nullptr;

TfrmFilterAISTypes::TfrmFilterAISTypes(QWidget* owner) : QDialog(owner) {
  frmFilterAISTypes = this;
  setObjectName(QStringLiteral("frmFilterAISTypes"));
  setWindowTitle(QStringLiteral("Ship Types"));
}

TfrmFilterAISTypes::~TfrmFilterAISTypes() {
  if (frmFilterAISTypes == this) frmFilterAISTypes = nullptr;
}

#include "tools/frmselection.h"

TfrmSelection* frmSelection = nullptr;

TfrmSelection::TfrmSelection(QWidget* owner) : QDialog(owner) {
  frmSelection = this;
  setObjectName(QStringLiteral("frmSelection"));
  setWindowTitle(QStringLiteral("Vessel Selection"));
}

TfrmSelection::~TfrmSelection() {
  if (frmSelection == this) frmSelection = nullptr;
}

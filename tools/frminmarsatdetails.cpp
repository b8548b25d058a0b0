#include "tools/frminmarsatdetails.h"

TfrmInmarsatDetails* frmInmarsatDetails = nullptr;

TfrmInmarsatDetails::TfrmInmarsatDetails(QWidget* owner) : QDialog(owner) {
  frmInmarsatDetails = this;
  setObjectName(QStringLiteral("frmInmarsatDetails"));
  setWindowTitle(QStringLiteral("Inmarsat Details"));
}

TfrmInmarsatDetails::~TfrmInmarsatDetails() {
  if (frmInmarsatDetails == this) frmInmarsatDetails = nullptr;
}

#include "tools/frmrefpoints.h"

TfrmRefPoints* frmRefPoints = nullptr;

TfrmRefPoints::TfrmRefPoints(QWidget* owner) : QDialog(owner) {
  frmRefPoints = this;
  setObjectName(QStringLiteral("frmRefPoints"));
  setWindowTitle(QStringLiteral("Reference Points"));
}

TfrmRefPoints::~TfrmRefPoints() {
  if (frmRefPoints == this) frmRefPoints = nullptr;
}

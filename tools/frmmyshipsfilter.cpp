#include "tools/frmmyshipsfilter.h"

TfrmMyShipsFilter* frmMyShipsFilter = nullptr;

TfrmMyShipsFilter::TfrmMyShipsFilter(QWidget* owner) : QDialog(owner) {
  frmMyShipsFilter = this;
  setObjectName(QStringLiteral("frmMyShipsFilter"));
  setWindowTitle(QStringLiteral("My Ships Filter"));
}

TfrmMyShipsFilter::~TfrmMyShipsFilter() {
  if (frmMyShipsFilter == this) frmMyShipsFilter = nullptr;
}

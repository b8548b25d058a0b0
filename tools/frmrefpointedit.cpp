#include "tools/frmrefpointedit.h"

TfrmRefPointEdit* frmRefPointEdit = nullptr;

TfrmRefPointEdit::TfrmRefPointEdit(QWidget* owner) : QDialog(owner) {
  frmRefPointEdit = this;
  setObjectName(QStringLiteral("frmRefPointEdit"));
  setWindowTitle(QStringLiteral("Reference Point"));
}

TfrmRefPointEdit::~TfrmRefPointEdit() {
  if (frmRefPointEdit == this) frmRefPointEdit = nullptr;
}

#include "tools/frmmyshipsselectgroup.h"

TfrmMyshipsSelectGroup* frmMyshipsSelectGroup = nullptr;

TfrmMyshipsSelectGroup::TfrmMyshipsSelectGroup(QWidget* owner) : QDialog(owner) {
  frmMyshipsSelectGroup = this;
  setObjectName(QStringLiteral("frmMyshipsSelectGroup"));
  setWindowTitle(QStringLiteral("Select Group"));
}

TfrmMyshipsSelectGroup::~TfrmMyshipsSelectGroup() {
  if (frmMyshipsSelectGroup == this) frmMyshipsSelectGroup = nullptr;
}

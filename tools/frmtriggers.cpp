#include "tools/frmtriggers.h"

TfrmTriggers* frmTriggers = nullptr;

TfrmTriggers::TfrmTriggers(QWidget* owner) : QDialog(owner) {
  frmTriggers = this;
  setObjectName(QStringLiteral("frmTriggers"));
  setWindowTitle(QStringLiteral("Event Notifications"));
}

TfrmTriggers::~TfrmTriggers() {
  if (frmTriggers == this) frmTriggers = nullptr;
}

#include "tools/frmquickhelp.h"

TfrmQuickHelp* frmQuickHelp = nullptr;

TfrmQuickHelp::TfrmQuickHelp(QWidget* owner) : QDialog(owner) {
  frmQuickHelp = this;
  setObjectName(QStringLiteral("frmQuickHelp"));
  setWindowTitle(QStringLiteral("Quick Help"));
}

TfrmQuickHelp::~TfrmQuickHelp() {
  if (frmQuickHelp == this) frmQuickHelp = nullptr;
}

#include "tools/frmconnectionsettings.h"

TfrmConnectionSettings* frmConnectionSettings = nullptr;

TfrmConnectionSettings::TfrmConnectionSettings(QWidget* owner) : QDialog(owner) {
  frmConnectionSettings = this;
  setObjectName(QStringLiteral("frmConnectionSettings"));
  setWindowTitle(QStringLiteral("Connection Settings"));
}

TfrmConnectionSettings::~TfrmConnectionSettings() {
  if (frmConnectionSettings == this) frmConnectionSettings = nullptr;
}

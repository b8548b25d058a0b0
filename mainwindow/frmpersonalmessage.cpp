#include "mainwindow/frmpersonalmessage.h"

TfrmPersonalMessage* frmPersonalMessage = nullptr;

TfrmPersonalMessage::TfrmPersonalMessage(QWidget* owner) : QDialog(owner) {
  frmPersonalMessage = this;
  setObjectName(QStringLiteral("frmPersonalMessage"));
  setWindowTitle(QStringLiteral("Tidewise Message"));
}

TfrmPersonalMessage::~TfrmPersonalMessage() {
  if (frmPersonalMessage == this) frmPersonalMessage = nullptr;
}

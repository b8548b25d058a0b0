#include "mainwindow/frmchangelog.h"

TfrmChangeLog* frmChangeLog = nullptr;

TfrmChangeLog::TfrmChangeLog(QWidget* owner) : QDialog(owner) {
  frmChangeLog = this;
  setObjectName(QStringLiteral("frmChangeLog"));
  setWindowTitle(QStringLiteral("Revision History"));
}

TfrmChangeLog::~TfrmChangeLog() {
  if (frmChangeLog == this) frmChangeLog = nullptr;
}

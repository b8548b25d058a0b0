#include "mainwindow/frmsplash.h"

TfrmSplash::TfrmSplash(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmSplash"));
}

TfrmSplash::~TfrmSplash() = default;

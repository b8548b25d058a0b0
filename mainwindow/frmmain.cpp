#include "mainwindow/frmmain.h"

#include "core/startup.h"

#include <exception>

TfrmMain* frmMain = nullptr;

TfrmMain::TfrmMain(QWidget* owner) : QMainWindow(owner) {
  frmMain = this;
  setObjectName(QStringLiteral("frmMain"));
  OnStartup();
}

TfrmMain::~TfrmMain() {
  if (frmMain == this) frmMain = nullptr;
}

void TfrmMain::OnStartup() {
  setWindowTitle(ApplicationTitle());
  try {
    StartupInit();
  } catch (const std::exception& e) {
    tdw::SetStartupFailure(QString::fromUtf8(e.what()));
  } catch (...) {
    tdw::SetStartupFailure(QString());
  }
}

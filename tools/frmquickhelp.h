// Quick help: a fixed page of the mouse and keyboard commands of the chart and the colour key of the ship
// types. OK and Esc close it.
// The window is created once at start and lives until the program ends; its global pointer is set first thing
// in the constructor and cleared by the destructor. UI thread only.
#pragma once

#include "tools/toolwindow.h"

class QLabel;
class QPushButton;

class TfrmQuickHelp : public TToolWindow {
  Q_OBJECT
 public:
  explicit TfrmQuickHelp(QWidget* owner = nullptr);
  ~TfrmQuickHelp() override;

  void btnOKClick();

  QLabel* pnlCargo = nullptr;
  QLabel* pnlTanker = nullptr;
  QLabel* pnlAuxiliary = nullptr;
  QLabel* pnlFishing = nullptr;
  QLabel* pnlPassenger = nullptr;
  QLabel* pnlWiG_HSC = nullptr;
  QLabel* pnlHazMat = nullptr;
  QLabel* pnlUnknown = nullptr;
  QPushButton* btnOK = nullptr;

 protected:
  void DismissRequested(Dismiss how) override;
};

extern TfrmQuickHelp* frmQuickHelp;

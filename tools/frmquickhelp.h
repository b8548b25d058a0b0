// Short help on the mouse and keyboard commands of the chart.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
#pragma once

#include <QDialog>

class TfrmQuickHelp : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmQuickHelp(QWidget* owner = nullptr);
  ~TfrmQuickHelp() override;
};

extern TfrmQuickHelp* frmQuickHelp;

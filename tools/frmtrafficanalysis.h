// Traffic of one port or transit zone: expected vessels, arrivals, departures and vessels in port.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
#pragma once

#include <QDialog>

class TfrmTrafficAnalysis : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmTrafficAnalysis(QWidget* owner = nullptr);
  ~TfrmTrafficAnalysis() override;
};

extern TfrmTrafficAnalysis* frmTrafficAnalysis;

// Display settings of the chart and the vessels.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
#pragma once

#include <QDialog>

class TfrmVisualizationSettings : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmVisualizationSettings(QWidget* owner = nullptr);
  ~TfrmVisualizationSettings() override;
};

extern TfrmVisualizationSettings* frmVisualizationSettings;

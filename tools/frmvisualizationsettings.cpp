#include "tools/frmvisualizationsettings.h"

TfrmVisualizationSettings* frmVisualizationSettings = nullptr;

TfrmVisualizationSettings::TfrmVisualizationSettings(QWidget* owner) : QDialog(owner) {
  frmVisualizationSettings = this;
  setObjectName(QStringLiteral("frmVisualizationSettings"));
  setWindowTitle(QStringLiteral("Visualization Settings"));
}

TfrmVisualizationSettings::~TfrmVisualizationSettings() {
  if (frmVisualizationSettings == this) frmVisualizationSettings = nullptr;
}

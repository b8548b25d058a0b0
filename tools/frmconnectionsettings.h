// Data servers, poll interval and proxy.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
#pragma once

#include <QDialog>

class TfrmConnectionSettings : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmConnectionSettings(QWidget* owner = nullptr);
  ~TfrmConnectionSettings() override;
};

extern TfrmConnectionSettings* frmConnectionSettings;

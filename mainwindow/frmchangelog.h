// Revision history shown after an update and from the Help menu.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
#pragma once

#include <QDialog>

class TfrmChangeLog : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmChangeLog(QWidget* owner = nullptr);
  ~TfrmChangeLog() override;
};

extern TfrmChangeLog* frmChangeLog;

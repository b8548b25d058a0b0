// Editor of one reference point.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
#pragma once

#include <QDialog>

class TfrmRefPointEdit : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmRefPointEdit(QWidget* owner = nullptr);
  ~TfrmRefPointEdit() override;
};

extern TfrmRefPointEdit* frmRefPointEdit;

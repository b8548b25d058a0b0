// Selection of vessels by criteria.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
#pragma once

#include <QDialog>

class TfrmSelection : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmSelection(QWidget* owner = nullptr);
  ~TfrmSelection() override;

  // Vessels selected by the searches since the last reset.
  int SelectedCount = 0;
};

extern TfrmSelection* frmSelection;

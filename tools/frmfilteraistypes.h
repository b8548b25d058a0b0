// Filter of the vessels shown by ship type.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
#pragma once

#include <QDialog>

class TfrmFilterAISTypes : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmFilterAISTypes(QWidget* owner = nullptr);
  ~TfrmFilterAISTypes() override;
};

extern TfrmFilterAISTypes* frmFilterAISTypes;

// Choice of the My Ships group a vessel goes into.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
#pragma once

#include <QDialog>

class TfrmMyshipsSelectGroup : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmMyshipsSelectGroup(QWidget* owner = nullptr);
  ~TfrmMyshipsSelectGroup() override;
};

extern TfrmMyshipsSelectGroup* frmMyshipsSelectGroup;

// Filter of the vessels shown by My Ships group.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
#pragma once

#include <QDialog>

class TfrmMyShipsFilter : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmMyShipsFilter(QWidget* owner = nullptr);
  ~TfrmMyShipsFilter() override;
};

extern TfrmMyShipsFilter* frmMyShipsFilter;

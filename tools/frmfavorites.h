// The user's favourite views of the chart.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
#pragma once

#include <QDialog>

class TfrmFavorites : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmFavorites(QWidget* owner = nullptr);
  ~TfrmFavorites() override;
};

extern TfrmFavorites* frmFavorites;

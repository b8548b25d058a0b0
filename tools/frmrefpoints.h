// The user's reference points.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
#pragma once

#include <QDialog>

class TfrmRefPoints : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmRefPoints(QWidget* owner = nullptr);
  ~TfrmRefPoints() override;
};

extern TfrmRefPoints* frmRefPoints;

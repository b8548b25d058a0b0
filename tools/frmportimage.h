// Map picture of a port zone or a transit zone.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
#pragma once

#include <QDialog>

class TfrmPortImage : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmPortImage(QWidget* owner = nullptr);
  ~TfrmPortImage() override;
};

extern TfrmPortImage* frmPortImage;

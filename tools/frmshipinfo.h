// Particulars, ownership history and port calls of one vessel.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
#pragma once

#include <QDialog>

class TfrmShipInfo : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmShipInfo(QWidget* owner = nullptr);
  ~TfrmShipInfo() override;
};

extern TfrmShipInfo* frmShipInfo;

// Inmarsat numbers of a vessel.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
#pragma once

#include <QDialog>

class TfrmInmarsatDetails : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmInmarsatDetails(QWidget* owner = nullptr);
  ~TfrmInmarsatDetails() override;
};

extern TfrmInmarsatDetails* frmInmarsatDetails;

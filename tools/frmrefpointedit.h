// Editor of the active reference point (refPoints[currentRefPoint]): its name, and its latitude and longitude
// in degrees and decimal minutes with the hemisphere. OK checks the fields (tools/refpointinput.h) and stores
// them; there is no Cancel, and closing the window by its title bar (or Esc) keeps the point as it was.
// The window is created once at start and lives until the program ends; its global pointer is set first thing
// in the constructor and cleared by the destructor. UI thread only.
#pragma once

#include "tools/toolwindow.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

class TfrmRefPointEdit : public TToolWindow {
  Q_OBJECT
 public:
  explicit TfrmRefPointEdit(QWidget* owner = nullptr);
  ~TfrmRefPointEdit() override;

  void btnOKClick();

  QLineEdit* txtName = nullptr;
  QLineEdit* txtLatD = nullptr;
  QLineEdit* txtLatM = nullptr;
  QRadioButton* radioN = nullptr;
  QRadioButton* radioS = nullptr;
  QLineEdit* txtLonD = nullptr;
  QLineEdit* txtLonM = nullptr;
  QRadioButton* radioE = nullptr;
  QRadioButton* radioW = nullptr;
  QPushButton* btnOK = nullptr;

 protected:
  void FormActivate() override;
};

extern TfrmRefPointEdit* frmRefPointEdit;

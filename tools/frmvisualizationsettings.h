// Display settings of the chart and the vessels: edits the display fields of the settings record. The skin
// list changes the skin at once while the window is open; everything else reaches the record only by OK, after
// the speed vector's length is checked. The main window saves and applies the settings afterwards when
// Accepted is set, and gives the skin back when it is not. Esc and the title bar cancel.
// The window is created once at start and lives until the program ends; its global pointer is set first thing
// in the constructor and cleared by the destructor. UI thread only.
#pragma once

#include "tools/toolwindow.h"

#include <cstdint>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class TColorPreview;

class TfrmVisualizationSettings : public TToolWindow {
  Q_OBJECT
 public:
  explicit TfrmVisualizationSettings(QWidget* owner = nullptr);
  ~TfrmVisualizationSettings() override;

  void btnOKClick();
  void btnCancelClick();
  void pnlSeaColorClick();
  void pnlCoastLineColorClick();
  void pnlCoastFillColorClick();
  void btnDefaultENCDayClick();
  void btnDefaultTDWClick();
  void lblC_SlowClick();
  void lblC_FastClick();
  void cboxSkinsChange();

  // The colours the three panels show (0x00BBGGRR).
  std::uint32_t SeaColor() const { return sea_; }
  std::uint32_t CoastLineColor() const { return coastLine_; }
  std::uint32_t CoastFillColor() const { return coastFill_; }

  bool Accepted = false;

  QGroupBox* groupBoxVesselSpeed = nullptr;
  QLineEdit* txtVectorLen = nullptr;
  QRadioButton* radioKnots = nullptr;
  QRadioButton* radioKMH = nullptr;
  QGroupBox* groupBoxZoomAutoDisplay = nullptr;
  QCheckBox* chkAutoCaptions = nullptr;
  QCheckBox* chkAutoFlags = nullptr;
  QGroupBox* groupBoxCoordinates = nullptr;
  QGroupBox* groupBoxAntialiasing = nullptr;
  QGroupBox* groupBoxShipVisualization = nullptr;
  QGroupBox* groupBoxMouseWheel = nullptr;
  QCheckBox* chkInverted = nullptr;
  QSlider* trackZoomSpeed = nullptr;
  QLabel* lblC_Slow = nullptr;
  QLabel* lblC_Fast = nullptr;
  QGroupBox* groupBoxTime = nullptr;
  QGroupBox* groupBoxColors = nullptr;
  QFrame* pnlSeaColor = nullptr;
  QFrame* pnlCoastLineColor = nullptr;
  QFrame* pnlCoastFillColor = nullptr;
  TColorPreview* preview = nullptr;  // Shape1 (the sea) and Shape2 (the coast) in one picture
  QPushButton* btnDefaultENCDay = nullptr;
  QPushButton* btnDefaultTDW = nullptr;
  QGroupBox* groupBoxSatDelay = nullptr;
  QGroupBox* groupBoxSkins = nullptr;
  QComboBox* cboxSkins = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  // The radio groups' items, by item index.
  QButtonGroup* coordinatesItems = nullptr;
  QButtonGroup* antialiasingItems = nullptr;
  QButtonGroup* shipVisItems = nullptr;
  QButtonGroup* timeItems = nullptr;
  QButtonGroup* satDelayItems = nullptr;

 protected:
  void FormActivate() override;
  void DismissRequested(Dismiss how) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  void showColors(std::uint32_t sea, std::uint32_t coastLine, std::uint32_t coastFill);
  void pickColor(std::uint32_t& colour);

  std::uint32_t sea_ = 0;
  std::uint32_t coastLine_ = 0;
  std::uint32_t coastFill_ = 0;
};

extern TfrmVisualizationSettings* frmVisualizationSettings;

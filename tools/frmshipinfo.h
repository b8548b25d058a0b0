// Particulars, ownership history and port calls of one vessel.
//
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor. An opener writes IMO and MMSI and
// shows it modally; each showing clears the window and loads the vessel once, at its first
// activation: the particulars (kind 2), the port calls (kind 7) and the photograph (kind 9), each
// asked synchronously on the UI thread and each failing on its own (a failed load leaves its part of
// the window empty). What the replies mean is tools/shipinforeply.h.
//
// The value labels carry the component names the language files address ("lblShipName", ...); the
// labels that the code touches besides clearing and filling are members, the others are reached by
// name (valueLabel).
#pragma once

#include <QHash>
#include <QImage>
#include <QString>

#include <cstdint>

#include "tools/toolwindow.h"

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QVBoxLayout;
class QWidget;

namespace tdw {
struct ShipDetails;
}

class TfrmShipInfo : public TToolWindow {
  Q_OBJECT
 public:
  explicit TfrmShipInfo(QWidget* owner = nullptr);
  ~TfrmShipInfo() override;

  // Written by the opener.
  std::int32_t IMO = 0;
  std::int32_t MMSI = 0;
  // The position of the last AIS report of the reply, 1/600000 degree; 0 when none.
  std::int32_t AisLat = 0;
  std::int32_t AisLon = 0;
  // Result: the window was closed by its show-position command.
  bool PositionShown = false;
  // The text of the last Inmarsat reply of this showing; empty until fetched.
  QString InmarsatText;

  // Opens the window for a vessel, modally (what the main window's openers call).
  void ShowVessel(std::uint32_t mmsi, std::uint32_t imo);

  void ClearDetails();
  void LoadDetails();
  void LoadPortCalls();
  void LoadPhoto();
  void SheetHistoryShow();
  void Copytoclipboard1Click();
  void CopyALLtoclipboard1Click();
  void lblInmarsatClick();
  void btnCloseClick();

  // The commands that reach beyond the window (tools/frmshipinfocommands.cpp).
  // Shows the vessel on the chart: its live symbol, or (not in the store, or outside the chart) the
  // history marker with the track up to the report when it is under 31 days old; closes the window.
  void btnShowPositionClick();
  // The port calls as an Excel workbook.
  void btnExportHistoryClick();
  // The track up to the last report as an Excel workbook or a KML document.
  void btnExportTrackClick();
  // Adds the vessel to My Ships, or removes it after an explicit Yes.
  void btnAddToMyShipsClick();
  // The notifications window with this vessel's IMO number.
  void btnAddNotificationClick();
  // The notes frame with the vessel's note, on this window.
  void btnNotesClick();

  // A value label of the particulars, the AIS report or the inland data by its component name; null
  // for another name.
  QLabel* valueLabel(const QString& name) const;
  // The caption label beside a value label; null for a value without one.
  QLabel* captionOf(const QString& valueName) const;
  // The label the copy menu was opened on last.
  void setCopyMenuSource(QLabel* label) { copyMenuSource_ = label; }
  // The photograph as decoded (null when the "No photo" picture or nothing is shown).
  const QImage& photo() const { return photo_; }
  // Loads of a showing that ended in an exception (each load fails on its own, without a message).
  static int failedLoads() { return failedLoads_; }

  QTabWidget* PageControl = nullptr;
  QWidget* SheetGeneral = nullptr;
  QWidget* SheetManagement = nullptr;
  QWidget* SheetTechnical = nullptr;
  QWidget* SheetHistory = nullptr;
  QScrollArea* scrlbxHistory = nullptr;
  QGroupBox* groupBoxPhoto = nullptr;
  QLabel* imgPhoto = nullptr;
  QGroupBox* groupBoxPortHistory = nullptr;
  QTreeWidget* lvPorts = nullptr;
  QPushButton* btnExportHistory = nullptr;
  QPushButton* btnShowPosition = nullptr;
  QPushButton* btnAddToMyShips = nullptr;
  QPushButton* btnAddNotification = nullptr;
  QPushButton* btnClose = nullptr;
  QToolButton* btnExportTrack = nullptr;
  QToolButton* btnNotes = nullptr;
  QGroupBox* groupBoxAISData = nullptr;
  QGroupBox* groupBoxInland = nullptr;
  QLabel* lblInmarsat = nullptr;
  QLabel* lblShipName = nullptr;
  QLabel* lblAISDate = nullptr;
  QLabel* lblAISName = nullptr;
  QLabel* lblHullTime = nullptr;
  QLabel* lblManager_Web = nullptr;
  QLabel* lblOwner_Web = nullptr;
  QMenu* popupCopyToClipboard = nullptr;
  QAction* Copytoclipboard1 = nullptr;
  QAction* CopyALLtoclipboard1 = nullptr;

 protected:
  // Shows the window modally (tests show it without blocking).
  virtual void runModal();
  void showEvent(QShowEvent* event) override;
  void FormActivate() override;
  void FormClose() override;
  void DismissRequested(Dismiss how) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  void buildForm();
  QWidget* buildGroups(const char* page);
  void fillDetails(const tdw::ShipDetails& details);
  void setWebLabel(QLabel* label, const QString& text);
  void setNotesButton();
  void setMyShipsButton(bool mine);
  void connectCommands();
  void clearHistory();
  void showPhoto();
  void fitAndCentre();

  QHash<QString, QLabel*> values_;    // value labels by name
  QHash<QString, QLabel*> captions_;  // their caption labels, by the value label's name
  QHash<QString, QLabel*> flags_;     // flag pictures by name
  QHash<QString, QGroupBox*> groups_;
  QVBoxLayout* historyRows_ = nullptr;
  QLabel* copyMenuSource_ = nullptr;
  QImage photo_;
  int formWidth_ = 0;             // the window's one width under the skin in use
  int portsMinWidth_ = 0;         // the port list with every column whole
  QHash<QString, int> formWidths_;  // the one width of each skin, by its style sheet, taken once
  static inline int failedLoads_ = 0;
};

extern TfrmShipInfo* frmShipInfo;

// Selection of vessels by criteria ("Vessels Selection"): the user fills in criteria and presses
// Search; the window sets the selected flag of every vessel of the store that meets them, counts
// them in SelectedCount and lists them in its result grid, whose rows offer the particulars, the
// chart centred on the vessel, My Ships and a notification preset.
//
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor. Between showings it keeps its
// criteria, SelectedCount, the grid and the vessels' flags. Its one server query (kind 0) runs
// synchronously on the UI thread; the store is read and its flags written there too, inside one
// handler at a time, and grid rows hold MMSI numbers, never vessels.
//
// The destination port box holds port codes, not indexes into portList: a chart load rebuilds that
// table, and the next showing rebuilds the country and port boxes from the new table, keeping the
// chosen country and port where the new table still has them.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include "core/datatables.h"
#include "tools/myshipsbook.h"
#include "tools/selectioncriteria.h"
#include "tools/selectiongrid.h"
#include "tools/toolwindow.h"

struct ServerRequest;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class TSelectionGridView;

class TfrmSelection : public TToolWindow {
  Q_OBJECT
 public:
  explicit TfrmSelection(QWidget* owner = nullptr);
  ~TfrmSelection() override;

  // Vessels selected by the searches since the last reset: after a search, the vessels of the store
  // that carry the selected flag. The grid lists this many rows.
  int SelectedCount = 0;
  TSearchFor Criteria;

  // --- Components ---
  QLineEdit* lblVesselName = nullptr;
  QComboBox* cbFlag = nullptr;         // item data: the country index (item 0: "All", -1)
  QComboBox* cbTypeL2 = nullptr;       // item data: the type code (item 0: "All", empty)
  QComboBox* cbTypeL3 = nullptr;
  QComboBox* cbTypeL4 = nullptr;
  QComboBox* cbDestCountry = nullptr;  // item data: the country index (item 0: all countries, -1)
  QComboBox* cbDestPort = nullptr;     // item data: the port code (item 0: all ports, empty)
  QLineEdit* txtDraughtFrom = nullptr;
  QLineEdit* txtDraughtTo = nullptr;
  QLineEdit* txtLengthFrom = nullptr;
  QLineEdit* txtLengthTo = nullptr;
  QLineEdit* txtBeamFrom = nullptr;
  QLineEdit* txtBeamTo = nullptr;
  QLineEdit* txtDeadweightFrom = nullptr;
  QLineEdit* txtDeadweightTo = nullptr;
  QLineEdit* txtGrossFrom = nullptr;
  QLineEdit* txtGrossTo = nullptr;
  QLineEdit* txtOOM = nullptr;
  QLineEdit* txtPI = nullptr;
  QLineEdit* txtCS = nullptr;
  QCheckBox* chkAppend = nullptr;
  QPushButton* btnSearch = nullptr;
  QPushButton* btnReset = nullptr;
  QPushButton* btnOK = nullptr;
  QLabel* lblT_VesselsCnt = nullptr;
  // The "from" and "to" labels of the five ranges; the first of each gives its caption to the others.
  std::vector<QLabel*> fromLabels;
  std::vector<QLabel*> toLabels;
  TSelectionGridView* resultGrid = nullptr;
  QMenu* gridMenu = nullptr;
  QAction* gridMenuCopyRow = nullptr;
  QAction* gridMenuCopyAll = nullptr;
  QAction* gridMenuInfo = nullptr;
  QAction* gridAddToMyShips = nullptr;
  QAction* gridAllAddToMyShips = nullptr;
  QAction* gridAddNotification = nullptr;

  // --- What the window calls of others (tests put their own in) ---
  std::function<bool(ServerRequest&)> Query;  // ServerQuery
  std::function<void(std::uint32_t mmsi, std::uint32_t imo)> ShowShipInfo;
  std::function<void(std::uint32_t mmsi)> CenterOnVessel;
  std::function<void()> ShowTriggers;  // once the notification presets are set
  std::function<bool(std::uint32_t mmsi)> IsMyShip;
  std::function<void(std::uint32_t mmsi, std::uint32_t imo, const QString& name)> AddShip;
  std::function<void(const std::vector<tdw::MyShipToAdd>& list)> AddShips;
  std::function<void(const QString& text)> SetClipboardText;

  // --- Handlers ---
  void btnSearchClick();
  void btnResetClick();
  void btnOKClick();
  void cbDestCountryChange();
  void cbTypeL2Change();
  void cbTypeL3Change();
  // A left press on a header section, a press on a viewport point (the grid's own handlers).
  void resultGridHeaderPress(int column);
  // False when no menu opens (not a listed row).
  bool resultGridMouseDown(Qt::MouseButton button, const QPoint& viewportPoint);
  void resultGridDblClick();
  void gridMenuCopyRowClick();
  void gridMenuCopyAllClick();
  void gridMenuInfoClick();
  void gridAddToMyShipsClick();
  void gridAllAddToMyShipsClick();
  void gridAddNotificationClick();

  // --- Operations ---
  bool ReadCriteria();
  // The server query; false (and the user told) when it gave no list of IMO numbers.
  bool QueryParticulars();
  void ApplySelection();
  void FillGrid();
  void SortGrid(int column);
  void ClearAll();
  // Where the grid's rows come from.
  const tdw::selection::SelectionGrid& Grid() const { return grid_; }

 protected:
  void FormActivate() override;
  void DismissRequested(Dismiss how) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildLayout();
  void buildGridMenu();
  void buildFlagList();
  void buildDestinationCountries();
  void buildTypeList();
  void refreshDestinations();
  tdw::selection::LocalChoice localChoice() const;
  // The store vessel of the grid's current row, or null.
  CVessel* currentVessel() const;

  tdw::selection::SelectionGrid grid_;
  JsonPtr vesselTypeTree;
  std::uint32_t destinationsGeneration_ = 0;  // portListGeneration of the country and port boxes
  bool pressOnDataRow_ = false;
};

extern TfrmSelection* frmSelection;

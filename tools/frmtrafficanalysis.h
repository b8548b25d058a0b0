// Traffic of one port or transit zone: expected vessels, arrivals, departures and vessels in port.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
//
// Openers name the port with SetPort (an index into portList; -1 keeps the port of the last showing),
// clear MoveMapToPort so that the port they open for is not moved to, and show the window modally.
// The main window's ShowPort does exactly that through toolWindowCalls.trafficAnalysis
// (widgets/windowcalls.h), which this window sets.
//
// The window keeps its port by code as well as by index: a chart load rebuilds portList, and at the
// next showing the port is found again by its code (or none is chosen when it is gone), and the
// country list is rebuilt from the new port table.
//
// List rows hold MMSI and IMO numbers, never pointers into the vessel store; the store is read on the
// UI thread only (it owns the store), inside one handler at a time. Requests run synchronously.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

#include "tools/toolwindow.h"
#include "tools/trafficdata.h"

struct ServerRequest;
struct TPortInfo;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QWidget;

class TfrmTrafficAnalysis : public TToolWindow {
  Q_OBJECT
 public:
  using TTrafficRows = tdw::traffic::TTrafficRows;

  explicit TfrmTrafficAnalysis(QWidget* owner = nullptr);
  ~TfrmTrafficAnalysis() override;

  // --- Presets of the openers ---
  // Index of the chosen port in portList, -1 none. Set it through SetPort.
  int PortIndex = -1;
  // Choosing a port moves the chart to it; openers clear it so that their port is not moved to.
  bool MoveMapToPort = true;
  // Names the port of the next showing (index into portList); -1 keeps the last one.
  void SetPort(int index);

  // --- Components ---
  QTabWidget* pControlPT = nullptr;        // "Ports", "Transits"
  QComboBox* cbDestCountry = nullptr;      // item data: the country index (item 0: the prompt)
  QComboBox* cbDestPort = nullptr;         // item data: index in portList, -1 for the prompt
  QTabWidget* pageControlShips = nullptr;  // "Expected", "Arrivals", "In Port", "Departures"
  QTreeWidget* lstExpected = nullptr;
  QTreeWidget* lstArrivals = nullptr;
  QTreeWidget* lstInPorts = nullptr;
  QTreeWidget* lstDepartures = nullptr;
  QComboBox* cbTransits = nullptr;         // item data: the zone's ID (item 0: the prompt, 0)
  QTabWidget* pControlTransits = nullptr;  // "Enter", "Exit"
  QTreeWidget* lstEnter = nullptr;
  QTreeWidget* lstExit = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnExport = nullptr;
  QMenu* pmGridPopUp = nullptr;
  QAction* gridAddNotification = nullptr;

  // --- State ---
  tdw::traffic::TGtDwtCache GtDwtCache;
  std::uint32_t PopupImo = 0;  // IMO number of the row under the last context menu

  // How the window asks the server; ServerQuery unless a test puts another in.
  std::function<bool(ServerRequest&)> Query;
  // Moves the chart to a port (tile zoom 13, or 15000 chart units around it on the vector chart).
  std::function<void(const TPortInfo& port)> MoveMap;
  // Shows the particulars window for a vessel; true when it showed the vessel's position, which closes
  // this window.
  std::function<bool(std::uint32_t mmsi, std::uint32_t imo)> ShowShipInfo;
  // Shows the notifications window once its presets are set.
  std::function<void()> ShowTriggers;

  // --- Handlers and operations ---
  void btnOKClick();
  void btnExportClick();
  void cbDestCountryChange();
  void cbDestPortChange();
  void pageControlShipsChange();
  void pControlPTChange();
  void cbTransitsChange();
  void gridAddNotificationClick();
  // A double click on a row of a list (row in list order).
  void listDblClick(QTreeWidget* list, int row);
  // The context menu of a list at a point of its viewport; false when none opens (no row there).
  bool lstContextPopup(QTreeWidget* list, const QPoint& position);

  void FillExpected();
  void FillGtDwt(QTreeWidget* list);
  void FillInPort();
  void FillPortCalls();
  void LoadTransits();
  void FillTransitEvents(int transitId);

  // The rows of a list as the window holds them.
  const TTrafficRows& Rows(QTreeWidget* list) const;

 protected:
  void FormActivate() override;
  void FormClose() override;
  void DismissRequested(Dismiss how) override;

 private:
  void buildLayout();
  void buildCountryList();
  TTrafficRows& rowsOf(QTreeWidget* list);
  void showRows(QTreeWidget* list);
  void clearList(QTreeWidget* list);
  bool send(ServerRequest& request);
  const TPortInfo* chosenPort() const;
  void rememberPort();

  TTrafficRows expected_, arrivals_, inPort_, departures_, enter_, exit_;
  QString portCode_;                   // code of the port at PortIndex when it was set
  std::uint32_t portGeneration_ = 0;   // portListGeneration when PortIndex was set
  std::uint32_t countryGeneration_ = 0;  // portListGeneration when the country list was built
};

extern TfrmTrafficAnalysis* frmTrafficAnalysis;

// The room below the main window and the tool windows: what both of them use, one concern a file.
//   windowcalls.h    the calls each side makes into the other (this file)
//   floatingframe.h  frames that float over a window, shown on it and hidden again
//   framenotes.h     the frame of the user's note about a vessel
//   alphaimages.h    the 16-pixel pictures of buttons and lists
//   nophoto.h        the pictures of a vessel without a photograph
//   skins.h          the skin manager: one style sheet for every window
//   centre.h         centring a modal window on the main window
// mainwindow/ and tools/ may include any of them; they include nothing of mainwindow/ or tools/,
// only chart/, core/ and platform/.
//
// The two sets of calls below let the main window and the tool windows reach each other without an
// include upward. The tool windows fill TToolWindowCalls and the main window calls it; the main window
// fills TMainWindowCalls and the tool windows call it (as TChartMouseHost in chart/mousetools.h does
// for the chart). Both are filled and called on the UI thread only; a call through an entry that is
// not set yet does nothing (answers "no", or null).
#pragma once

#include <QPoint>

#include <cstdint>
#include <functional>

class QComboBox;
class QWidget;

// The tool windows that the details panel opens. Each window sets its entry once it exists; until
// then a call does nothing and isMyShip answers "no".
struct TToolWindowCalls {
  // TfrmManageMyShips::IsMyShip with the plain answer.
  std::function<bool(std::uint32_t mmsi)> isMyShip;
  // The My Ships manager, shown modally.
  std::function<void()> manageMyShips;
  // The ship particulars window for a vessel, shown modally.
  std::function<void(std::uint32_t mmsi, std::uint32_t imo)> shipInfo;
  // Whether the last showing of the particulars window ended with its show-position command.
  std::function<bool()> shipInfoPositionShown;
  // The traffic analysis window: its port (-1 keeps the last one), whether it moves the map to the
  // port, shown modally.
  std::function<void(int portIndex, bool moveMapToPort)> trafficAnalysis;
  // The show filter: TfrmManageMyShips::IsMyShip with the group-enabled answer (the vessel is in an
  // enabled group), and TfrmFilterAISTypes::IsTypeShown. Unset, the filter shows every vessel.
  std::function<bool(std::uint32_t mmsi)> isShownMyShip;
  std::function<bool(std::uint8_t aisType)> isTypeShown;
  // TfrmManageMyShips::FillGroupsCombo: the group box of the My Ships sheet from the My Ships tree.
  std::function<void()> fillGroupsCombo;
  // Whether any group of My Ships is enabled (as the manager's tree stands now).
  std::function<bool()> anyMyShipsGroupEnabled;
  // The show filter's two dialogs, shown modally with their top-left corner at `topLeft` (screen
  // coordinates). False when the user cancelled; the ship-type filter also tells whether its choice
  // changed.
  std::function<bool(QPoint topLeft)> myShipsFilter;
  std::function<bool(QPoint topLeft, bool& changed)> typeFilter;
};
extern TToolWindowCalls toolWindowCalls;

// What the tool windows ask of the main window. The main window fills the entries when it is built;
// they reach it through its global pointer, so they are harmless once it is gone.
struct TMainWindowCalls {
  // The main window, or null while there is none.
  std::function<QWidget*()> window;
  // TfrmMain::ShowVesselDetails: a vessel of the store into the details panel, selected; for any
  // other number (-1) only the panel's commands are set again.
  std::function<void(std::int32_t mmsi)> showVesselDetails;
  // TfrmMain::CenterOnVessel for the vessel of the store with this MMSI; nothing when the store has none.
  std::function<void(std::uint32_t mmsi)> centerOnVessel;
  // The group box of the My Ships sheet (cbMyShipsGroups), or null; and its change handler, which
  // fills the sheet's list with the chosen group.
  std::function<QComboBox*()> myShipsGroups;
  std::function<void()> myShipsGroupsChange;
  // Hides the frame of the global search's results.
  std::function<void()> hideSearchResult;
};
extern TMainWindowCalls mainWindowCalls;

namespace tdw {
// The main window (mainWindowCalls.window), or null while there is none.
QWidget* MainWindow();
}  // namespace tdw

// Role of a cbMyShipsGroups item's group id (MyShipNodeId of the group node).
inline constexpr int kMyShipsGroupRole = 0x0100 + 3;  // Qt::UserRole + 3

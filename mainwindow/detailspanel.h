// What the details panel offers beside the main window's methods: the port's traffic, and the calls
// into the tool windows that the panel and the chart open.
#pragma once

#include <QPoint>

#include <cstdint>
#include <functional>

// Opens the traffic analysis window for a port of portList (-1 keeps the window's last port) without
// moving the map, then redraws the chart.
void ShowPort(int index);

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

// Role of a cbMyShipsGroups item's group id (MyShipNodeId of the group node).
inline constexpr int kMyShipsGroupRole = 0x0100 + 3;  // Qt::UserRole + 3

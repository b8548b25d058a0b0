// What the chart code asks of the main window beside the mouse (TChartMouseHost in chart/mousetools.h):
// the start-up splash's progress text and the count of vessels drawn in the status bar. The main
// window fills chartHost when it is made and empties it when it goes; unset entries do nothing.
#pragma once

#include <QString>

#include <functional>

struct TChartHost {
  // Shows a text in the start-up splash while that exists.
  std::function<void(const QString& text)> splashProgress;
  // lblSeparator and lblVisibleShips of the status bar.
  std::function<void(const QString& separator, const QString& count)> visibleShipsLabels;
};
extern TChartHost chartHost;

// The chart code's calls: through chartHost, nothing when it is unset.
void ShowSplashProgress(const QString& text);
void SetVisibleShipsLabels(const QString& separator, const QString& count);

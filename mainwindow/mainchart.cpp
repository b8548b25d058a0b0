// Stand-in of the main window's side of the chart until the main window is built: no splash, no
// status bar.
#include "mainwindow/mainchart.h"

void ShowSplashProgress(const QString& /*text*/) {}

void SetVisibleShipsLabels(const QString& /*separator*/, const QString& /*count*/) {}

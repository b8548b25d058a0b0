// What the chart code asks of the main window: the start-up splash's progress text and the
// count of vessels drawn in the status bar.
#pragma once

#include <QString>

// Shows text in the start-up splash while that exists; does nothing otherwise.
void ShowSplashProgress(const QString& text);
// lblSeparator and lblVisibleShips of the status bar.
void SetVisibleShipsLabels(const QString& separator, const QString& count);

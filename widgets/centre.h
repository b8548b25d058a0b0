// Where the viewer's modal windows open, and the minimum size that keeps a window on its screen.
#pragma once

#include <QSize>

class QWidget;

// Centres window on the main window, or on the screen while there is no visible main window.
void CentreOnMainWindow(QWidget* window);

// The minimum size `wanted` cut, side by side, to the screen's `available` area less the window's `frame`
// (title bar and borders), so that the whole window fits on a screen smaller than the minimum.
QSize MinimumSizeOnScreen(QSize wanted, QSize available, QSize frame);
// Gives window that minimum on the screen it is on, and again when it is shown and when it moves to
// another screen.
void KeepMinimumSizeOnScreen(QWidget* window, QSize wanted);

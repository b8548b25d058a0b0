// Where the viewer's modal windows open, and the minimum size that keeps a window on its screen.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Cuts window (and its minimum) to the available area of the main window's screen, less the window's frame,
// growing it first to what its layout needs where the screen allows, and centres it on the main window (on
// the screen while there is no visible main window) inside that area.
void CentreOnMainWindow(QWidget* window);

// Where a window of `size` (its frame included) goes: centred on `centre`, then moved as little as needed
// to lie inside `available`; a window larger than `available` starts at its top-left corner.
QPoint PlaceInside(QSize size, QPoint centre, const QRect& available);
// From now on every dialog is fitted and centred so (CentreOnMainWindow) each time it is shown, wherever the
// main window is by then, and again when its showing makes it larger before anyone moved it; one its opener
// moved since its last showing is only fitted.
void FitEveryDialogOnShow();

// The minimum size `wanted` cut, side by side, to the screen's `available` area less the window's `frame`
// (title bar and borders), so that the whole window fits on a screen smaller than the minimum.
QSize MinimumSizeOnScreen(QSize wanted, QSize available, QSize frame);
// Gives window that minimum on the screen it is on, and again when it is shown and when it moves to
// another screen; then, while it is not maximised, cuts it to that screen and moves it onto it (so that
// the size it returns to from maximised fits too).
void KeepMinimumSizeOnScreen(QWidget* window, QSize wanted);

// Where the viewer's modal windows open.
#pragma once

class QWidget;

// Centres window on the main window, or on the screen while there is no visible main window.
void CentreOnMainWindow(QWidget* window);

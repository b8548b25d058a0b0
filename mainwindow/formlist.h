// The viewer's windows and frames as a whole: created once at start in a fixed order, destroyed at exit.
#pragma once

#include <QString>

class QWidget;

namespace tdw {

// Creates the five frames, the main window (whose constructor runs the whole start-up) and the tool
// windows, in that order, each without a parent. When the start fails inside the main window
// (tdw::StartupFailed) nothing after it is created and the result is false.
bool CreateForms();

// True once every window of CreateForms exists.
bool FormsCreated();

// Destroys what CreateForms made, in reverse order. The frames are taken off the main window first,
// so they outlive it as they outlived its creation.
void DestroyForms();

// The window a language-file section translates ("MainForm" is frmMain, "ShipInfoForm" frmShipInfo...);
// null for an unknown section or a window that does not exist.
QWidget* FormOfSection(const QString& section);

}  // namespace tdw

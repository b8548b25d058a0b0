/*
 * Defines both global call tables and finds the main window through them.
 */
#include "widgets/windowcalls.h"

TToolWindowCalls toolWindowCalls;
TMainWindowCalls mainWindowCalls;

namespace tdw {

QWidget* MainWindow() { return mainWindowCalls.window ? mainWindowCalls.window() : nullptr; }

}  // namespace tdw

// The real main window with every form, on a program folder of its own with the shipped language texts, for
// the tests of the main window's commands. The worker threads are stopped: the tests play their part.
#pragma once

#include "support/mainwindowforms.h"

namespace tdw::test {

using MainCommands = MainWindowSuite;

}  // namespace tdw::test

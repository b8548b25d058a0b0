// Showing a window modally. The program runs the window's own event loop (exec()); tests install a hook that
// drives the window without one (show it, run its load, click its buttons, close it), so that no test waits
// in a nested loop for a user. Openers call ShowModal instead of exec() where a test must look inside.
#pragma once

#include <functional>

class QDialog;

namespace tdw {

// What ShowModal does with a window; returns the window's result code as exec() does.
using ModalHook = std::function<int(QDialog& window)>;

// Shows `window` modally through the installed hook, or exec() when none is installed.
int ShowModal(QDialog& window);

// Installs `hook` (an empty one restores exec()) and returns the one installed before.
ModalHook SetModalHook(ModalHook hook);

}  // namespace tdw

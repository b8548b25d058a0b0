// Keeps the desktop from blanking the screen or sleeping while the viewer runs (the session bus's
// screen-saver inhibit when there is one; nothing otherwise).
#pragma once

namespace tdw {

void InhibitScreenSaver(bool inhibit);

}  // namespace tdw

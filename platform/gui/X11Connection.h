#pragma once

#include <xcb/xcb.h>

namespace corvina {

namespace platform::gui {

// Qt's connection to the X server, or null when the application does not run on X11 (offscreen,
// Wayland and others). Needs a QGuiApplication.
xcb_connection_t* X11Connection();

// Whether the X server named by DISPLAY accepts a connection; needs no application object. Qt
// aborts the process when it cannot open the display it is told to use.
bool X11DisplayReachable();

} // namespace platform::gui

} // namespace corvina

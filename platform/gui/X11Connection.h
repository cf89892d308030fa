#pragma once

#include <xcb/xcb.h>

namespace platform::gui {

// Qt's connection to the X server, or null when the application does not run on X11 (offscreen,
// Wayland and others). Needs a QGuiApplication.
xcb_connection_t* X11Connection();

} // namespace platform::gui

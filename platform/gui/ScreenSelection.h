#pragma once

#include <xcb/xcb.h>

namespace corvina {

namespace platform::gui {

// Whether some client owns the selection `<prefix><screen>` of the display Qt opened (such as
// _NET_WM_CM_S0 or WM_S0): the way X11 desktop services announce that they run.
bool ScreenSelectionOwned(xcb_connection_t* conn, const char* prefix);

} // namespace platform::gui

} // namespace corvina

/*
 * Asks the X server whether the compositing selection has an owner; without an X11 connection it
 * answers yes unasked.
 */
#include "platform/gui/CompositingManager.h"

#include "platform/gui/ScreenSelection.h"
#include "platform/gui/X11Connection.h"

namespace corvina {

namespace platform::gui {

bool IsCompositingManagerRunning() {
    xcb_connection_t* conn = X11Connection();
    return conn == nullptr || ScreenSelectionOwned(conn, "_NET_WM_CM_S");
}

} // namespace platform::gui

} // namespace corvina

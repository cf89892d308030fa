#include "platform/gui/WindowManager.h"

#include "platform/gui/ScreenSelection.h"
#include "platform/gui/X11Connection.h"

namespace corvina {

namespace platform::gui {

bool CanMinimizeWindows() {
    xcb_connection_t* conn = X11Connection();
    return conn == nullptr || ScreenSelectionOwned(conn, "WM_S");
}

} // namespace platform::gui

} // namespace corvina

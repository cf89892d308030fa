/*
 * Finds out whether a window manager is there to minimize windows, and whether it left a window
 * open that Qt holds to be minimized. CanMinimizeWindows tries the WM_S selection first and the
 * _NET_SUPPORTING_WM_CHECK property second; without an X11 connection it says yes.
 */
#include "platform/gui/WindowManager.h"

#include "platform/gui/ScreenSelection.h"
#include "platform/gui/X11Connection.h"
#include "platform/gui/XProperty.h"

#include <QWindow>
#include <cstdlib>
#include <memory>

namespace corvina {

namespace platform::gui {

namespace {
constexpr std::uint32_t IconicState = 3; // ICCCM WM_STATE

bool Viewable(xcb_connection_t* conn, xcb_window_t window) {
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attrs(
        xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, window), nullptr),
        &std::free);
    return attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
}
} // namespace

// The root's property names a window, and that window must name itself in the same property. An id
// left behind by a manager that has gone does not pass the second reading.
bool SupportingWmCheckValid(xcb_connection_t* conn) {
    const char* name = "_NET_SUPPORTING_WM_CHECK";
    const auto child = FirstPropertyValue(conn, FirstRoot(conn), name, XCB_ATOM_WINDOW);
    return child && *child != XCB_NONE &&
           FirstPropertyValue(conn, *child, name, XCB_ATOM_WINDOW) == child;
}

bool CanMinimizeWindows() {
    xcb_connection_t* conn = X11Connection();
    return conn == nullptr || ScreenSelectionOwned(conn, "WM_S") || SupportingWmCheckValid(conn);
}

// Sets Qt's record against the server's: declined means that Qt has the window minimized while it
// is still viewable and not marked iconic. Being viewable is not enough, since a manager may keep
// an iconic window mapped.
bool MinimizeDeclined(QWindow* window) {
    xcb_connection_t* conn = X11Connection();
    if (conn == nullptr || window == nullptr ||
        (window->windowStates() & Qt::WindowMinimized) == 0 || window->winId() == 0) {
        return false;
    }
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t wmState = ExistingAtom(conn, "WM_STATE");
    // Without a WM_STATE atom there is no iconic mark to read, so being viewable decides alone.
    return Viewable(conn, id) && (wmState == XCB_NONE ||
                                  FirstPropertyValue(conn, id, "WM_STATE", wmState) != IconicState);
}

} // namespace platform::gui

} // namespace corvina

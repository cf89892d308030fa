/*
 * Restacks one window against another with an X11 configure request, or by raising the sibling
 * where there is no X connection. TopLevelAncestor supplies the reference window, because X11
 * stacks a window only against one with the same parent.
 */
#include "platform/gui/StackWindowBelow.h"

#include "platform/gui/X11Connection.h"

#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <memory>

namespace corvina {

namespace platform::gui {

// Climbs one parent per query until the parent is the root. For a client inside a frame, the first
// query moves up to the frame and the second returns it. After 16 steps, or when a query fails,
// the window reached so far is the answer.
xcb_window_t TopLevelAncestor(xcb_connection_t* conn, xcb_window_t window) {
    for (int depth = 0; depth < 16; ++depth) {
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(conn, xcb_query_tree(conn, window), nullptr), &std::free);
        if (!tree || tree->parent == tree->root || tree->parent == XCB_NONE) {
            return window;
        }
        window = tree->parent;
    }
    return window;
}

bool StackWindowBelow(QWindow* window, QWindow* sibling) {
    if (window == nullptr || sibling == nullptr) {
        return false;
    }
    xcb_connection_t* conn = X11Connection();
    if (conn == nullptr) {
        // No sibling request here: raising the sibling leaves the window beneath it, if not
        // directly. Platforms without a stacking order at all have nothing to do.
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal") ||
            platform.startsWith(QLatin1String("wayland"))) {
            return false;
        }
        sibling->raise();
        return true;
    }
    const auto target = static_cast<xcb_window_t>(window->winId());
    // The values must stand in the order of their mask bits: the sibling before the stack mode.
    const uint32_t values[] = {TopLevelAncestor(conn, static_cast<xcb_window_t>(sibling->winId())),
                               XCB_STACK_MODE_BELOW};
    // The checked request lets xcb_request_check wait for the verdict and return a refusal here,
    // for instance when the two windows have different parents. Unchecked, the error would turn up
    // in the event queue.
    const xcb_void_cookie_t cookie = xcb_configure_window_checked(
        conn, target, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
        xcb_request_check(conn, cookie), &std::free);
    return !error;
}

} // namespace platform::gui

} // namespace corvina

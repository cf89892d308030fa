/*
 * Reaches the X server either through the connection Qt already holds, which stays Qt's to close,
 * or through a short-lived one of its own.
 */
#include "platform/gui/X11Connection.h"

#include <QGuiApplication>
#include <memory>

namespace corvina {

namespace platform::gui {

xcb_connection_t* X11Connection() {
    auto* app = qGuiApp;
    if (app == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

bool X11DisplayReachable() {
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> conn(xcb_connect(nullptr, nullptr),
                                                                      &xcb_disconnect);
    // xcb_connect reports failure through a connection object in an error state, so a non-null
    // pointer alone proves nothing.
    return conn && xcb_connection_has_error(conn.get()) == 0;
}

} // namespace platform::gui

} // namespace corvina

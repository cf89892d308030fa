#include "platform/gui/X11Connection.h"

#include <QGuiApplication>

namespace platform::gui {

xcb_connection_t* X11Connection() {
    auto* app = qGuiApp;
    if (app == nullptr || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

} // namespace platform::gui

#include "platform/gui/TopLevelPlacement.h"

#include <QGuiApplication>
#include <cstdlib>

namespace platform::gui {

bool CanPlaceTopLevelWindows() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace platform::gui

namespace platform::gui {

void PreferPlaceableWindowSystem() {
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    if (set("WAYLAND_DISPLAY") && set("DISPLAY") && !set("QT_QPA_PLATFORM")) {
        ::setenv("QT_QPA_PLATFORM", "xcb", 0);
    }
}

} // namespace platform::gui

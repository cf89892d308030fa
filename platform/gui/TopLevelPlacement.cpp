#include "platform/gui/TopLevelPlacement.h"

#include "platform/gui/PlatformChoice.h"
#include "platform/gui/X11Connection.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cstdlib>

namespace corvina {

namespace platform::gui {

bool CanPlaceTopLevelWindows() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace platform::gui

namespace platform::gui {

std::string PreferPlaceableWindowSystem() {
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    if (chosen != nullptr && *chosen == '\0') {
        ::unsetenv("QT_QPA_PLATFORM"); // Qt would take an empty choice for none as well
        chosen = nullptr;
    }
    if (chosen != nullptr) {
        return chosen;
    }
    const char* display = std::getenv("DISPLAY");
    const bool x11Live = display != nullptr && *display != '\0' && X11DisplayReachable();
    const std::string plugin =
        ChooseWindowSystem(nullptr, x11Live, !x11Live && WaylandDisplayReachable());
    if (!plugin.empty()) {
        ::setenv("QT_QPA_PLATFORM", plugin.c_str(), 1);
    }
    return plugin;
}

} // namespace platform::gui

namespace platform::gui {

QPoint FitInto(const QRect& designed, const QRect& area) {
    const int x =
        std::max(area.left(), std::min(designed.left(), area.right() + 1 - designed.width()));
    const int y =
        std::max(area.top(), std::min(designed.top(), area.bottom() + 1 - designed.height()));
    return {x, y};
}

QPoint FitOnScreen(const QRect& designed) {
    const QScreen* screen = QGuiApplication::screenAt(designed.center());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen == nullptr ? designed.topLeft() : FitInto(designed, screen->availableGeometry());
}

void UseWholeScaleFactors() {
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Round);
}

} // namespace platform::gui

} // namespace corvina

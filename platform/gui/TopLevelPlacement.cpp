#include "platform/gui/TopLevelPlacement.h"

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

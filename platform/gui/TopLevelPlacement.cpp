/*
 * Chooses the window system before Qt starts, and later works out where windows go on the screens.
 * CentredOn and PlacedOn turn a wish into a rectangle and leave it to FitInto to keep it inside
 * the area; the functions for the main window's screen supply them with Qt's current screen
 * geometries. The choice of window system travels to Qt through the process environment.
 */
#include "platform/gui/TopLevelPlacement.h"

#include "platform/gui/MainWindow.h"
#include "platform/gui/PlatformChoice.h"
#include "platform/gui/X11Connection.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cstdlib>

namespace corvina {

namespace platform::gui {

// The prefix also covers plugin names such as "wayland-egl".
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
    // Wayland is probed only when X11 does not answer, since ChooseWindowSystem would ignore the
    // result otherwise.
    const std::string plugin =
        ChooseWindowSystem(nullptr, x11Live, !x11Live && WaylandDisplayReachable());
    // Qt reads the variable when the application object is built. With no answer from either
    // system it stays unset.
    if (!plugin.empty()) {
        ::setenv("QT_QPA_PLATFORM", plugin.c_str(), 1);
    }
    return plugin;
}

} // namespace platform::gui

namespace platform::gui {

// QRect::right() is left + width - 1, hence the + 1. In an area 1920 wide from 0, a window 300
// wide designed at 1800 gets min(1800, 1620) = 1620. The maximum is taken last so that the left
// and top edges win when the window is too large: a width of 2000 gives -80, raised to 0.
QPoint FitInto(const QRect& designed, const QRect& area) {
    const int x =
        std::max(area.left(), std::min(designed.left(), area.right() + 1 - designed.width()));
    const int y =
        std::max(area.top(), std::min(designed.top(), area.bottom() + 1 - designed.height()));
    return {x, y};
}

// The centre of the designed place decides the screen. A centre outside them all falls back to the
// primary screen; with no screen at all the place is returned unchanged.
QPoint FitOnScreen(const QRect& designed) {
    const QScreen* screen = QGuiApplication::screenAt(designed.center());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen == nullptr ? designed.topLeft() : FitInto(designed, screen->availableGeometry());
}

int ScreenHolding(const QRect& window, const QList<QRect>& screens) {
    int best = screens.isEmpty() ? -1 : 0;
    long long bestArea = 0;
    for (int i = 0; i < screens.size(); ++i) {
        const QRect shared = window.intersected(screens[i]);
        // The factor 1LL makes the multiplication 64 bits wide, so a large area cannot overflow
        // int.
        const long long area = shared.isEmpty() ? 0 : 1LL * shared.width() * shared.height();
        // The strict comparison keeps the earlier screen on a tie, and index 0 when nothing
        // overlaps.
        if (area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    return best;
}

// Centres on the full geometry, so a panel shifts the window only where the two would overlap. On
// a screen 1920 wide that starts at 1920, a window 400 wide goes to 1920 + 760 = 2680.
QPoint CentredOn(const QSize& size, const QRect& geometry, const QRect& available) {
    const QRect centred(geometry.left() + (geometry.width() - size.width()) / 2,
                        geometry.top() + (geometry.height() - size.height()) / 2, size.width(),
                        size.height());
    return FitInto(centred, available);
}

// A place of (100, 50) on a screen whose corner is (1920, 0) becomes (2020, 50) before fitting.
QPoint PlacedOn(const QRect& designed, const QRect& geometry, const QRect& available) {
    return FitInto(designed.translated(geometry.topLeft()), available);
}

namespace {
const QScreen* MainWindowScreen() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QWindow* main = MainWindow();
    if (main == nullptr || screens.isEmpty()) {
        return QGuiApplication::primaryScreen();
    }
    QList<QRect> areas;
    for (const QScreen* screen : screens) {
        areas.append(screen->geometry());
    }
    // The areas were appended in the order of the screens, so the index fits both lists; it cannot
    // be -1, as an empty list has returned above.
    return screens[ScreenHolding(main->frameGeometry(), areas)];
}
} // namespace

QPoint CentreOnMainWindowScreen(const QSize& size) {
    const QScreen* screen = MainWindowScreen();
    return screen == nullptr ? QPoint()
                             : CentredOn(size, screen->geometry(), screen->availableGeometry());
}

QPoint PlaceOnMainWindowScreen(const QRect& designed) {
    const QScreen* screen = MainWindowScreen();
    return screen == nullptr ? designed.topLeft()
                             : PlacedOn(designed, screen->geometry(), screen->availableGeometry());
}

void UseWholeScaleFactors() {
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Round);
}

} // namespace platform::gui

} // namespace corvina

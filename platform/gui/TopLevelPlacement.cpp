#include "platform/gui/TopLevelPlacement.h"

#include <QGuiApplication>

namespace platform::gui {

bool CanPlaceTopLevelWindows() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace platform::gui

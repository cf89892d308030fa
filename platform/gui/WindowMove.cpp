#include "platform/gui/WindowMove.h"

#include <QWindow>

namespace platform {

bool StartWindowMove(QWindow* window) {
    if (window == nullptr) {
        return false;
    }
    const Qt::WindowStates states = window->windowStates();
    if (states & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) {
        return false;
    }
    return window->startSystemMove();
}

} // namespace platform

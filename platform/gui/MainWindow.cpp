/*
 * Finds the window a dialog should belong to and, where the program cannot place windows itself,
 * makes it the dialog's transient parent. The focused window is tried first, then the top-level
 * windows in Qt's order, both through the same test.
 */
#include "platform/gui/MainWindow.h"

#include "platform/gui/TopLevelPlacement.h"

#include <QGuiApplication>
#include <QWindow>

namespace corvina {

namespace platform::gui {

namespace {
// The type is compared as a whole, so Qt::Dialog and Qt::Tool fail although their values contain
// the Qt::Window bit.
bool PlainTopLevel(const QWindow* window, const QWindow* except) {
    return window != nullptr && window != except && window->isTopLevel() &&
           window->type() == Qt::Window && window->isVisible();
}
} // namespace

QWindow* MainWindow(const QWindow* except) {
    QWindow* focused = QGuiApplication::focusWindow();
    if (PlainTopLevel(focused, except)) {
        return focused;
    }
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (PlainTopLevel(window, except)) {
            return window;
        }
    }
    return nullptr;
}

void AttachToMainWindow(QWindow* dialog) {
    if (dialog == nullptr || CanPlaceTopLevelWindows()) {
        return;
    }
    // The dialog is excepted because it may itself be a plain visible window and must not become
    // its own parent.
    if (QWindow* main = MainWindow(dialog); main != nullptr) {
        dialog->setTransientParent(main);
    }
}

} // namespace platform::gui

} // namespace corvina

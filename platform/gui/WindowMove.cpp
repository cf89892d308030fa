#include "platform/gui/WindowMove.h"

#include "platform/gui/WindowManager.h"

#include <QMouseEvent>
#include <QObject>
#include <QPoint>
#include <QWindow>

namespace corvina {

namespace platform::gui {

namespace {

// Moves its window along with the mouse until a button is released, then removes itself. It sees
// the window's mouse events before the widget that took the press.
class TWindowFollowsMouse : public QObject {
public:
    TWindowFollowsMouse(QWindow* window, const QPoint& pressGlobalPos)
        : QObject(window), FWindow(window), FPressGlobalPos(pressGlobalPos),
          FStartPos(window->position()) {
        // A move that never saw its release gives way to the new one.
        for (QObject* earlier : window->findChildren<QObject*>(Name, Qt::FindDirectChildrenOnly)) {
            delete earlier;
        }
        setObjectName(Name);
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched != FWindow) {
            return false;
        }
        switch (e->type()) {
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(e);
            FWindow->setPosition(FStartPos + (mouse->globalPosition().toPoint() - FPressGlobalPos));
            return false;
        }
        case QEvent::MouseButtonRelease:
        case QEvent::Hide:
            Finish();
            return false;
        default:
            return false;
        }
    }

private:
    void Finish() {
        FWindow->removeEventFilter(this);
        deleteLater();
    }

    inline static const QString Name = QStringLiteral("windowFollowsMouse");

    QWindow* FWindow;
    QPoint FPressGlobalPos;
    QPoint FStartPos;
};

} // namespace

bool StartWindowMove(QWindow* window, const QPoint& pressGlobalPos, Qt::MouseButton button) {
    if (window == nullptr) {
        return false;
    }
    Qt::WindowStates states = window->windowStates();
    if (MinimizeDeclined(window)) {
        states &= ~Qt::WindowMinimized;
    }
    if (states & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) {
        return false;
    }
    if (button != Qt::LeftButton || !window->startSystemMove()) {
        new TWindowFollowsMouse(window, pressGlobalPos);
    }
    return true;
}

} // namespace platform::gui

} // namespace corvina

#pragma once

#include <QAbstractNativeEventFilter>
#include <QPoint>
#include <functional>
#include <optional>

class QWindow;

namespace corvina {

namespace platform::gui {

// Tells when a top-level window of the screen moves, changes size, is restacked or mapped,
// whoever did it: this program or the window manager, which moves and restacks the frames it put
// the program's windows in without telling the windows inside (some not even at the end of an
// interactive move). On X11 only; elsewhere it never calls back.
class TTopLevelWatch : public QAbstractNativeEventFilter {
public:
    explicit TTopLevelWatch(std::function<void()> changed);
    ~TTopLevelWatch() override;
    TTopLevelWatch(const TTopLevelWatch&) = delete;
    TTopLevelWatch& operator=(const TTopLevelWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<void()> FChanged;
    bool FInstalled = false;
};

// Where the top-left corner of `window` is on the screen now, in the window's device-independent
// pixels, asked of the X server (Qt's own idea lags behind moves made by a window manager). Empty
// off X11 or when the server cannot tell.
std::optional<QPoint> ScreenPosition(QWindow* window);

// Whether `window` lies directly beneath the top-level ancestor of `sibling` (its frame under a
// window manager). True off X11, where there is nothing to check.
bool IsDirectlyBelow(QWindow* window, QWindow* sibling);

} // namespace platform::gui

} // namespace corvina

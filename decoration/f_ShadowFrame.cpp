#include "decoration/f_ShadowFrame.h"

#include "decoration/ShadowWindow.h"
#include "platform/gui/CompositingManager.h"
#include "platform/gui/StackWindowBelow.h"
#include "platform/gui/TopLevelPlacement.h"
#include "platform/gui/TopLevelWatch.h"
#include "platform/gui/WindowManager.h"

#include <QEvent>
#include <QImage>
#include <QWindow>
#include <cstdio>
#include <exception>

namespace corvina {

namespace {
constexpr int ActivationDelayMs = 20;
constexpr int RefreshDelayMs = 200;
constexpr int WatchIntervalMs = 5000;
// How long a window manager gets to act on a request to minimise before the form counts as left
// in its place.
constexpr int MinimizeCheckMs = 500;

TShadowRgb ToRgb(const QColor& c) {
    return {static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
            static_cast<std::uint8_t>(c.blue())};
}

void ReportError(const char* where, const std::exception& e) {
    std::fprintf(stderr, "TFormShadow::%s: %s\n", where, e.what());
}
} // namespace

TFormShadow::TFormShadow(QWidget* owner) : QObject(owner) {
    FTimer.setInterval(1000);
    connect(&FTimer, &QTimer::timeout, this, &TFormShadow::TimerFired);
}

TFormShadow::~TFormShadow() {
    FTimer.stop();
    SetOwnerForm(nullptr);
    FShadowWindow.reset();
}

QWidget* TFormShadow::ShadowWindow() const {
    return FShadowWindow.get();
}

// --- public settings -------------------------------------------------------------------------

void TFormShadow::SetOwnerForm(QWidget* form) {
    if (form == FOwnerForm) {
        return;
    }
    if (FOwnerForm != nullptr) {
        FOwnerForm->removeEventFilter(this);
        Detach();
    }
    FOwnerForm = form;
    FOwnerObject = form;
    if (form != nullptr) {
        form->installEventFilter(this);
        // The form's native window is not forced into being here: it is recorded when it appears.
        FOwnerHandle = form->internalWinId();
        FTracking = true;
        FOwnerDestroyed = connect(form, &QObject::destroyed, this, &TFormShadow::OwnerDestroyed);
        FWatch = std::make_unique<platform::gui::TTopLevelWatch>([this] { TopLevelChanged(); });
    }
    FPixels.MarkDirty();
    // A working shadow shows up at once under a newly attached form.
    NudgeOwner(SwpShowWindow);
}

// Forgets the attached form without touching it (it may be half destroyed) and hides the shadow.
void TFormShadow::Detach() {
    disconnect(FOwnerDestroyed);
    FWatch.reset();
    FOwnerForm = nullptr;
    FOwnerObject = nullptr;
    FOwnerHandle = 0;
    FTracking = false;
    FTimer.stop();
    // A start still waiting for its timer takes effect now, so that a form attached later is
    // served without another SetActive.
    FActive = FRequested;
    PlaceShadow(false);
}

void TFormShadow::OwnerDestroyed(QObject* object) {
    if (object == FOwnerObject) {
        Detach();
        FPixels.MarkDirty();
    }
}

void TFormShadow::SetActive(bool value) {
    if (value == FRequested) {
        return;
    }
    if (!value) {
        FRequested = false;
        FActive = false;
        FTimer.stop();
        PlaceShadow(false);
        return;
    }
    FRequested = true;
    StartTimer(ActivationDelayMs, TTimerHandler::Activation);
}

void TFormShadow::SetOffset(int value) {
    if (value == FOffset) {
        return;
    }
    FOffset = value;
    NudgeOwner(0);
}

void TFormShadow::SetShadowColor(const QColor& value) {
    if (value == FShadowColor) {
        return;
    }
    FShadowColor = value;
    FPixels.SetShadowColor(ToRgb(value));
    PresentShadow();
}

void TFormShadow::SetBlurPasses(int value) {
    FPixels.SetBlurPasses(value);
}

// --- the form's events ------------------------------------------------------------------------

bool TFormShadow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != FOwnerObject || FOwnerForm == nullptr) {
        return false;
    }
    if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange) {
        FOwnerHandle = FOwnerForm->internalWinId();
    }
    if (FActive) {
        try {
            OwnerEvent(event);
        } catch (const std::exception& e) {
            ReportError("eventFilter", e);
        }
    }
    return false; // the form always gets the event too
}

void TFormShadow::OwnerEvent(QEvent* event) {
    const bool showing = FOwnerForm->isVisible();
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        if (showing) {
            OwnerPosChanged(event->type() == QEvent::Move, 0);
        } else {
            PlaceShadow(false);
        }
        break;
    case QEvent::Show:
        OwnerPosChanged(false, SwpShowWindow);
        PlaceShadow(true);
        break;
    case QEvent::Hide:
        PlaceShadow(false);
        break;
    case QEvent::WindowStateChange:
        // Minimised, maximised and full-screen forms cast no shadow; a restored one does again.
        PlaceShadow(OwnerInNormalState());
        if ((FOwnerForm->windowState() & Qt::WindowMinimized) != 0) {
            // A window manager without iconic windows leaves the form where it was.
            StartTimer(MinimizeCheckMs, TTimerHandler::MinimizeCheck);
        }
        break;
    case QEvent::ActivationChange:
        // Re-stack beneath the form, which may just have been raised.
        PlaceShadow(true);
        break;
    default:
        break;
    }
}

// A move with the image already fitting the form only repositions the shadow window; anything
// else rebuilds the image when the form's size differs from the size it was built for.
void TFormShadow::OwnerPosChanged(bool moved, std::uint32_t flags) {
    const QSize size = FOwnerForm->size();
    const TBitmap32& image = FPixels.Image();
    if (moved && image.Width == size.width() + 2 * TShadowImage::Margin &&
        image.Height == size.height() + 2 * TShadowImage::Margin) {
        FPendingFlags |= flags & SwpHideWindow;
        if (FPendingFlags == 0) {
            FPendingFlags = SwpShowWindow;
        }
        ApplyPendingFlags();
        FTracking = true;
        FPendingFlags = 0;
        return;
    }
    if (size.width() == FPixels.BuiltWidth() && size.height() == FPixels.BuiltHeight()) {
        return;
    }
    if (OwnerInNormalState()) {
        BuildRectShadow(size.width(), size.height());
    }
    FPendingFlags |= flags & SwpHideWindow;
    if (FPendingFlags == 0) {
        FPendingFlags |= flags & SwpShowWindow;
    }
    ApplyPendingFlags();
    ScheduleRefresh();
    FTracking = true;
    FPendingFlags = 0;
}

// Lets the shadow react as if the form had been repositioned where it is, with `Extra` asking
// for the shadow to be shown or hidden.
void TFormShadow::NudgeOwner(std::uint32_t extra) {
    if (FOwnerForm == nullptr || !OwnerHasWindow() || !FActive) {
        return;
    }
    if (!FOwnerForm->isVisible()) {
        PlaceShadow(false);
        return;
    }
    if (!OwnerInNormalState() || (extra & SwpHideWindow) != 0) {
        PlaceShadow(false);
    } else {
        const TBitmap32& image = FPixels.Image();
        if (image.Width > 5 && image.Height > 5) {
            PlaceShadow(true);
            FTracking = true;
        }
    }
    OwnerPosChanged(false, extra);
}

// --- the shadow window ------------------------------------------------------------------------

TShadowWindow& TFormShadow::EnsureShadowWindow() {
    if (!FShadowWindow) {
        FShadowWindow = std::make_unique<TShadowWindow>(FPixels.Image());
    }
    return *FShadowWindow;
}

bool TFormShadow::OwnerHasWindow() const {
    return FOwnerForm != nullptr && FOwnerForm->internalWinId() != 0;
}

// Qt's record of the state, less a minimised state that the window manager never brought about.
bool TFormShadow::OwnerInNormalState() const {
    if (FOwnerForm == nullptr) {
        return false;
    }
    Qt::WindowStates states = FOwnerForm->windowState();
    if ((states & Qt::WindowMinimized) != 0 &&
        platform::gui::MinimizeDeclined(FOwnerForm->windowHandle())) {
        states &= ~Qt::WindowMinimized;
    }
    return (states & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) == 0;
}

bool TFormShadow::ShadowShowable() const {
    const TBitmap32& image = FPixels.Image();
    return FActive && OwnerHasWindow() && FOwnerForm->isWindow() && FOwnerForm->isVisible() &&
           OwnerInNormalState() && image.Width > 5 && image.Height > 5 &&
           platform::gui::CanPlaceTopLevelWindows() && platform::gui::IsCompositingManagerRunning();
}

// Some top-level window moved or changed its place in the stacking order: the form's frame
// perhaps, moved or raised by the window manager, or another window put between the two.
void TFormShadow::TopLevelChanged() {
    if (!FShadowWindow || !FShadowWindow->isVisible() || FOwnerForm == nullptr || !FActive) {
        return;
    }
    try {
        MoveShadow();
        QWindow* shadow = FShadowWindow->windowHandle();
        QWindow* form = FOwnerForm->windowHandle();
        // Restacking only what is out of order keeps shadows from answering each other's moves.
        if (!platform::gui::IsDirectlyBelow(shadow, form)) {
            platform::gui::StackWindowBelow(shadow, form);
        }
    } catch (const std::exception& e) {
        ReportError("TopLevelChanged", e);
    }
}

void TFormShadow::MoveShadow() {
    if (!FShadowWindow || FOwnerForm == nullptr) {
        return;
    }
    // The server's answer: Qt learns of moves the window manager makes late or not at all.
    const QPoint formPos = platform::gui::ScreenPosition(FOwnerForm->windowHandle())
                               .value_or(FOwnerForm->geometry().topLeft());
    const QRect target(formPos.x() - TShadowImage::Margin + FOffset,
                       formPos.y() - TShadowImage::Margin + FOffset, FPixels.Image().Width,
                       FPixels.Image().Height);
    if (FShadowWindow->geometry() != target) {
        FShadowWindow->setGeometry(target);
    }
}

void TFormShadow::PlaceShadow(bool show) {
    if (!show || !ShadowShowable()) {
        if (FShadowWindow && FShadowWindow->isVisible()) {
            FShadowWindow->hide();
        }
        return;
    }
    TShadowWindow& window = EnsureShadowWindow();
    MoveShadow();
    if (!window.isVisible()) {
        window.show();
    }
    platform::gui::StackWindowBelow(window.windowHandle(), FOwnerForm->windowHandle());
}

void TFormShadow::ApplyPendingFlags() {
    if ((FPendingFlags & SwpHideWindow) != 0) {
        PlaceShadow(false);
    } else if ((FPendingFlags & SwpShowWindow) != 0) {
        PlaceShadow(true);
    } else {
        MoveShadow();
    }
}

void TFormShadow::PresentShadow() {
    TShadowWindow& window = EnsureShadowWindow();
    const TBitmap32& image = FPixels.Image();
    if (!image.Empty() && window.size() != QSize(image.Width, image.Height)) {
        window.resize(image.Width, image.Height);
    }
    window.update();
}

// --- the image --------------------------------------------------------------------------------

void TFormShadow::BuildRectShadow(int w, int h) {
    FPixels.EnsureTemplate();
    if (!FActive || FOwnerForm == nullptr || !OwnerHasWindow() || !FOwnerForm->isWindow()) {
        return;
    }
    if (FPixels.BuildRect(w, h)) {
        PresentShadow();
    }
}

// --- the timer --------------------------------------------------------------------------------

void TFormShadow::StartTimer(int interval, TTimerHandler handler) {
    FTimer.stop();
    FTimer.setInterval(interval);
    FTimerHandler = handler;
    FTimer.start();
}

void TFormShadow::TimerFired() {
    switch (FTimerHandler) {
    case TTimerHandler::Activation:
        ActivationTimer();
        break;
    case TTimerHandler::Refresh:
        RefreshTimer();
        break;
    case TTimerHandler::Watch:
        WatchOwnerTimer();
        break;
    case TTimerHandler::MinimizeCheck:
        FTimer.stop();
        WatchOwnerTimer(); // shows the shadow again under a form that stayed
        StartTimer(WatchIntervalMs, TTimerHandler::Watch);
        break;
    }
}

void TFormShadow::ScheduleRefresh() {
    StartTimer(RefreshDelayMs, TTimerHandler::Refresh);
}

void TFormShadow::ActivationTimer() {
    FTimer.stop();
    FActive = FRequested;
    try {
        if (FOwnerForm != nullptr && OwnerHasWindow() && FOwnerForm->isVisible()) {
            NudgeOwner(FActive ? SwpShowWindow : SwpHideWindow);
        }
    } catch (const std::exception& e) {
        ReportError("ActivationTimer", e);
    }
    ScheduleRefresh();
}

// The image needs no copy of the form; what remains is to make sure that the settled shadow lies
// where it belongs.
void TFormShadow::RefreshTimer() {
    FTimer.stop();
    TopLevelChanged();
    StartTimer(WatchIntervalMs, TTimerHandler::Watch);
}

void TFormShadow::WatchOwnerTimer() {
    try {
        // A compositing manager that went away would leave an opaque black frame on screen; one
        // that came back can blend the shadow again.
        const bool shown = FShadowWindow && FShadowWindow->isVisible();
        if (shown && !ShadowShowable()) {
            PlaceShadow(false);
        } else if (!shown && FTracking && ShadowShowable()) {
            PlaceShadow(true);
        }
        if (!FTracking || FOwnerHandle == 0) {
            return;
        }
        if (FOwnerForm == nullptr || !OwnerHasWindow() || !FOwnerForm->isVisible()) {
            PlaceShadow(false);
            FTracking = false;
        }
    } catch (const std::exception& e) {
        ReportError("WatchOwnerTimer", e);
        FTimer.stop();
    }
}

} // namespace corvina

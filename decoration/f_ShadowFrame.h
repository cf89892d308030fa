#pragma once

#include "decoration/ShadowImage.h"

#include <QColor>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>

namespace corvina {

class TShadowWindow;
namespace platform::gui {
class TTopLevelWatch;
}

// Casts a soft drop shadow under a borderless top-level form. The shadow is a second, translucent
// window 16 pixels larger than the form on every side and stacked directly beneath it; an event
// filter on the form keeps it in place. A form uses it like this:
//
//     FShadow = new TFormShadow(this);   // in the constructor; freed with the form
//     FShadow->SetOwnerForm(this);
//     ...
//     void showEvent(QShowEvent*) override { FShadow->SetActive(true); }
//
// The shadow window shows only the soft edge; it is transparent under the form, so that a shadow
// out of place never shows a stale copy of the form. Besides the form's own events, it follows
// every move and restack of the form's top-level window (the window manager's frame) on the
// screen. One timer drives the deferred start (20 ms), a deferred re-check after changes (200 ms),
// a check after the form was minimised (500 ms) that brings the shadow back when the window
// manager left the form in place (tiling ones have no iconic windows), and a watchdog (every 5 s)
// that hides the shadow when its form vanished without telling or the compositing manager went
// away, and shows it again when the compositing manager is back. Where
// translucent windows cannot be blended (X11 without a compositing manager) or a program cannot
// place its own windows (native Wayland), the shadow window is never shown; the rest works the
// same.
class TFormShadow : public QObject {
    Q_OBJECT
public:
    // `owner` (may be null) owns the shadow object, which then dies with it.
    explicit TFormShadow(QWidget* owner);
    ~TFormShadow() override;
    TFormShadow(const TFormShadow&) = delete;
    TFormShadow& operator=(const TFormShadow&) = delete;

    // Attaches to a top-level form, or detaches (hiding the shadow) with nullptr.
    void SetOwnerForm(QWidget* form);
    // On: the shadow starts working 20 ms later. Off: it stops and hides at once.
    void SetActive(bool value);
    // Displacement of the shadow window in both axes, in pixels.
    void SetOffset(int value);
    // Colour and blur passes enter the shadow when it is first built; later changes do not
    // recolour an existing shadow.
    void SetShadowColor(const QColor& value);
    void SetBlurPasses(int value);

    QWidget* OwnerForm() const { return FOwnerForm; }
    bool Active() const { return FActive; }
    int Offset() const { return FOffset; }
    QColor ShadowColor() const { return FShadowColor; }
    int BlurPasses() const { return FPixels.BlurPasses(); }
    // The pixels shown, and the window showing them (null until first needed).
    const TShadowImage& Image() const { return FPixels; }
    QWidget* ShadowWindow() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum TPosFlags : std::uint32_t { SwpShowWindow = 0x40, SwpHideWindow = 0x80 };
    enum class TTimerHandler { Activation, Refresh, Watch, MinimizeCheck };

    void OwnerEvent(QEvent* event);
    void OwnerPosChanged(bool moved, std::uint32_t flags);
    void OwnerDestroyed(QObject* object);
    void Detach();

    void NudgeOwner(std::uint32_t extra);
    void PlaceShadow(bool show);
    void MoveShadow();
    void ApplyPendingFlags();
    void PresentShadow();
    void BuildRectShadow(int w, int h);
    void TopLevelChanged();

    void ScheduleRefresh();
    void StartTimer(int interval, TTimerHandler handler);
    void TimerFired();
    void ActivationTimer();
    void RefreshTimer();
    void WatchOwnerTimer();

    bool OwnerHasWindow() const;
    bool OwnerInNormalState() const;
    bool ShadowShowable() const;
    TShadowWindow& EnsureShadowWindow();

    QWidget* FOwnerForm = nullptr;
    // The same object as FOwnerForm, kept as what remains of it in its destroyed() signal.
    QObject* FOwnerObject = nullptr;
    QMetaObject::Connection FOwnerDestroyed;
    std::uint32_t FPendingFlags = SwpShowWindow;
    bool FActive = false;
    bool FRequested = false;
    QTimer FTimer;
    TTimerHandler FTimerHandler = TTimerHandler::Activation;
    int FOffset = 0;
    QColor FShadowColor = Qt::black;
    bool FTracking = false;
    WId FOwnerHandle = 0;
    TShadowImage FPixels;
    std::unique_ptr<TShadowWindow> FShadowWindow;
    std::unique_ptr<platform::gui::TTopLevelWatch> FWatch;
};

} // namespace corvina

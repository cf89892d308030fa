#pragma once

#include <QPoint>
#include <QRect>

namespace corvina {

namespace platform::gui {

// Whether a program may place its own top-level windows at screen positions and stack them
// relative to each other. Wayland compositors keep that to themselves.
bool CanPlaceTopLevelWindows();

} // namespace platform::gui

namespace platform::gui {

// Chooses X11 (XWayland) over native Wayland where both are there and the user chose neither, so
// that windows keep their fixed places and shadows stay beneath their forms. Call before the
// application object exists.
void PreferPlaceableWindowSystem();

} // namespace platform::gui

namespace platform::gui {

// Where a window meant for `designed` goes inside `area`: at its designed place where it fits,
// otherwise moved just enough to fit (to the area's top-left corner where it is larger).
QPoint FitInto(const QRect& designed, const QRect& area);

// FitInto the available area (without panels and docks) of the screen at the designed place.
QPoint FitOnScreen(const QRect& designed);

// Scales windows only by whole factors (a 125% desktop stays at 1, 200% is 2), so that pixel
// sizes and pictures stay exact. Call before the application object exists.
void UseWholeScaleFactors();

} // namespace platform::gui

} // namespace corvina

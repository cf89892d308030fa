#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <string>

namespace corvina {

namespace platform::gui {

// Whether a program may place its own top-level windows at screen positions and stack them
// relative to each other. Wayland compositors keep that to themselves.
bool CanPlaceTopLevelWindows();

} // namespace platform::gui

namespace platform::gui {

// Sets QT_QPA_PLATFORM to the window system a start should use where the user chose none (an
// empty QT_QPA_PLATFORM counts as none): X11 where its display answers, so that windows keep their
// fixed places and shadows stay beneath their forms; else Wayland where a compositor answers (Qt
// would abort on a dead X display). Returns the plugin that Qt will be asked for, empty where no
// window system answers. Call before the application object exists.
std::string PreferPlaceableWindowSystem();

} // namespace platform::gui

namespace platform::gui {

// Where a window meant for `designed` goes inside `area`: at its designed place where it fits,
// otherwise moved just enough to fit (to the area's top-left corner where it is larger).
QPoint FitInto(const QRect& designed, const QRect& area);

// FitInto the available area (without panels and docks) of the screen at the designed place.
QPoint FitOnScreen(const QRect& designed);

// Of the screens given by their geometries, the one that holds the largest part of `window`
// (the first of equals); 0 where none holds any of it, -1 where there are none.
int ScreenHolding(const QRect& window, const QList<QRect>& screens);

// Where a window of `size` goes centred on a screen of `geometry`, kept inside its `available`
// area.
QPoint CentredOn(const QSize& size, const QRect& geometry, const QRect& available);

// Where a window goes whose place `designed` is given relative to the top-left corner of a screen
// of `geometry`, kept inside its `available` area.
QPoint PlacedOn(const QRect& designed, const QRect& geometry, const QRect& available);

// CentredOn and PlacedOn for the screen that holds the largest part of the main window (the
// primary screen where there is none).
QPoint CentreOnMainWindowScreen(const QSize& size);
QPoint PlaceOnMainWindowScreen(const QRect& designed);

// Scales windows only by whole factors (a 125% desktop stays at 1, 200% is 2), so that pixel
// sizes and pictures stay exact. Call before the application object exists.
void UseWholeScaleFactors();

} // namespace platform::gui

} // namespace corvina

#pragma once

#include <string>

namespace corvina {

namespace platform::gui {

// The Qt platform plugin a start asks for. `qtPlatform` is the user's QT_QPA_PLATFORM (null or
// empty: no choice made), `x11Live` whether the X display named by DISPLAY answers,
// `waylandLive` whether a Wayland compositor's socket answers. The user's choice stands; else X11
// ("xcb"), where windows can be placed and stacked; else Wayland ("wayland"); else empty (no
// window system answers, Qt's default stays).
std::string ChooseWindowSystem(const char* qtPlatform, bool x11Live, bool waylandLive);

// Where the Wayland socket of `waylandDisplay` (WAYLAND_DISPLAY) lies: an absolute name as it is,
// a relative one (or "wayland-0" when none is named) inside `runtimeDir` (XDG_RUNTIME_DIR). Empty
// when a relative name has no runtime folder.
std::string WaylandSocketPath(const char* waylandDisplay, const char* runtimeDir);

// Whether a Wayland compositor accepts a connection on the socket of the environment.
bool WaylandDisplayReachable();

} // namespace platform::gui

} // namespace corvina

#pragma once

#include <xcb/xcb.h>

class QWindow;

namespace corvina {

namespace platform::gui {

// Whether something can minimise the program's windows: on X11 a window manager, found by either
// of the two ways they announce themselves (some use only one): a _NET_SUPPORTING_WM_CHECK window
// on the root, or the selection WM_S<screen>. Other platforms always can.
bool CanMinimizeWindows();

// Whether the root of `conn` names a live _NET_SUPPORTING_WM_CHECK window: a window whose own
// property of that name points to itself (a stale one left by a window manager that died does
// not exist any more, or points elsewhere).
bool SupportingWmCheckValid(xcb_connection_t* conn);

// Whether Qt records `window` as minimised while the window system still shows it as a normal
// window: on X11 a mapped window whose WM_STATE is not iconic. Window managers without iconic
// windows (tiling ones) never act on a request to minimise, and nothing tells Qt that the state
// it recorded never came about. False off X11, where Qt's record stands.
bool MinimizeDeclined(QWindow* window);

} // namespace platform::gui

} // namespace corvina

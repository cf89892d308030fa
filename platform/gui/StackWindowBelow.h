#pragma once

#include <xcb/xcb.h>

class QWindow;

namespace corvina {

namespace platform::gui {

// Puts `window` directly beneath `sibling` in the stacking order of top-level windows. On X11 the
// sibling's top-level ancestor (the window manager's frame, if any) is the reference, so `window`
// should bypass the window manager. Where a platform has no such request but stacks windows, the
// sibling is raised instead. Returns false where nothing was done (offscreen, Wayland) or the
// server refused the request.
bool StackWindowBelow(QWindow* window, QWindow* sibling);

// The ancestor of `window` that is a direct child of the root window: the window manager's frame
// of a managed window, or the window itself.
xcb_window_t TopLevelAncestor(xcb_connection_t* conn, xcb_window_t window);

} // namespace platform::gui

} // namespace corvina

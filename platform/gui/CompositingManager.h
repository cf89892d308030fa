#pragma once

namespace corvina {

namespace platform::gui {

// Whether translucent top-level windows are blended with what lies beneath them. On X11 that
// takes a compositing manager, which owns the selection _NET_WM_CM_S<screen>; without one a
// translucent window paints opaque. Other platforms composite always.
bool IsCompositingManagerRunning();

} // namespace platform::gui

} // namespace corvina

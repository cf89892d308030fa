#pragma once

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

#pragma once

namespace platform::gui {

// Whether a program may place its own top-level windows at screen positions and stack them
// relative to each other. Wayland compositors keep that to themselves.
bool CanPlaceTopLevelWindows();

} // namespace platform::gui

#pragma once

class QWindow;

namespace platform {

// Starts an interactive move of a top-level window: it follows the mouse until the button is
// released. Refused (returns false) while the window is minimised, maximised or full screen, and
// when the windowing system cannot move it.
bool StartWindowMove(QWindow* window);

} // namespace platform

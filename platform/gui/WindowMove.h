#pragma once

class QPoint;
class QWindow;

namespace platform::gui {

// Starts an interactive move of a top-level window from a mouse press at `pressGlobalPos` (screen
// coordinates): the window follows the mouse until the button is released. The windowing system
// runs the move where it can; where it cannot (no window manager, offscreen), the window follows
// the mouse by itself. Refused (returns false) while the window is minimised, maximised or full
// screen.
bool StartWindowMove(QWindow* window, const QPoint& pressGlobalPos);

} // namespace platform::gui

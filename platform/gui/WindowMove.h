#pragma once

#include <Qt>

class QPoint;
class QWindow;

namespace corvina {

namespace platform::gui {

// Starts an interactive move of a top-level window from a mouse press at `pressGlobalPos` (screen
// coordinates): the window follows the mouse until the button is released. The windowing system
// runs the move where it can; where it cannot (no window manager, offscreen), the window follows
// the mouse by itself. Window managers run their move only for the left button and would keep it
// going after the release of any other, so other buttons always use the window's own move, which
// ends on the release of any button. Refused (returns false) while the window is minimised,
// maximised or full screen; a window that Qt records as minimised but that the window manager
// left as it was (MinimizeDeclined) still moves.
bool StartWindowMove(QWindow* window, const QPoint& pressGlobalPos,
                     Qt::MouseButton button = Qt::LeftButton);

} // namespace platform::gui

} // namespace corvina

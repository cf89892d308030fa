#pragma once

namespace corvina {

namespace platform::gui {

// Whether something can minimise the program's windows: on X11 a window manager, which owns the
// selection WM_S<screen>. Other platforms always can.
bool CanMinimizeWindows();

} // namespace platform::gui

} // namespace corvina

#pragma once

class QIcon;

namespace corvina {

// The program's icon in every size the desktop files carry, for the windows (_NET_WM_ICON) and
// the taskbar.
QIcon ProgramIcon();

} // namespace corvina

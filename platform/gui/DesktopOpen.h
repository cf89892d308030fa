#pragma once

#include <string>

namespace corvina {

namespace platform::gui {

// Opens a URL ("scheme://...") or a local file with the program the desktop associates with it
// (xdg-open on Linux desktops). False when nothing could be started.
bool OpenWithDesktop(const std::string& fileOrUrl);

} // namespace platform::gui

} // namespace corvina

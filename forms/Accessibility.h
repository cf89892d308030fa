#pragma once

namespace corvina {

// Tells assistive tools (screen readers, through Qt's accessibility and AT-SPI) what the
// windows' own controls are: picture buttons and title glyphs are push buttons with a Press
// action, the download progress is a progress bar with its value, the main window is a frame and
// the message dialog an alert. Installs the interface factory once; later calls do nothing.
void InstallAccessibility();

} // namespace corvina

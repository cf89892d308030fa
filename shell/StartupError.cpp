#include "shell/StartupError.h"

#include "platform/gui/PlatformChoice.h"
#include "platform/gui/TopLevelPlacement.h"
#include "platform/gui/X11Connection.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <string>

namespace corvina {

namespace {

// A display is available when the window system that Qt will be asked for answers: Qt aborts the
// process when it cannot open it. Off-screen and other plugins show no message box.
bool DisplayAvailable() {
    const std::string plugin = platform::gui::PreferPlaceableWindowSystem();
    if (plugin == "xcb") {
        return platform::gui::X11DisplayReachable();
    }
    return plugin.starts_with("wayland") && platform::gui::WaylandDisplayReachable();
}

} // namespace

void ReportStartupError(int argc, char** argv, const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    if (!DisplayAvailable()) {
        return;
    }
    QApplication app(argc, argv);
    QMessageBox::critical(nullptr, QStringLiteral("Corvina"), QString::fromStdString(text));
}

} // namespace corvina

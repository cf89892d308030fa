#include "shell/StartupError.h"

#include "platform/gui/X11Connection.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace corvina {

namespace {

// A display is available when one is named, Qt is not told to draw off screen, and a named X
// display answers.
bool DisplayAvailable() {
    const char* platformName = std::getenv("QT_QPA_PLATFORM");
    if (platformName != nullptr) {
        std::string_view name(platformName);
        if (name.starts_with("offscreen") || name.starts_with("minimal")) {
            return false;
        }
    }
    auto named = [](const char* var) {
        const char* value = std::getenv(var);
        return value != nullptr && *value != '\0';
    };
    if (named("WAYLAND_DISPLAY")) {
        return true;
    }
    return named("DISPLAY") && platform::gui::X11DisplayReachable();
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

/*
 * Picks a Qt platform plugin from facts handed in, and finds out one such fact: whether a Wayland
 * socket takes a connection. ChooseWindowSystem and WaylandSocketPath work on their arguments
 * alone; WaylandDisplayReachable reads the environment, gets the path from WaylandSocketPath and
 * tries to connect.
 */
#include "platform/gui/PlatformChoice.h"

#include "platform/UniqueFd.h"

#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>

namespace corvina {

namespace platform::gui {

namespace {
bool Named(const char* value) {
    return value != nullptr && *value != '\0';
}
} // namespace

std::string ChooseWindowSystem(const char* qtPlatform, bool x11Live, bool waylandLive) {
    if (Named(qtPlatform)) {
        return qtPlatform;
    }
    if (x11Live) {
        return "xcb";
    }
    return waylandLive ? "wayland" : "";
}

std::string WaylandSocketPath(const char* waylandDisplay, const char* runtimeDir) {
    const std::string name = Named(waylandDisplay) ? waylandDisplay : "wayland-0";
    // The name has at least one character here, since Named turns an empty one down, so front() is
    // valid.
    if (name.front() == '/') {
        return name;
    }
    return Named(runtimeDir) ? std::string(runtimeDir) + "/" + name : std::string();
}

bool WaylandDisplayReachable() {
    const std::string path =
        WaylandSocketPath(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_RUNTIME_DIR"));
    sockaddr_un address{};
    // The path must fit together with its terminating null; a longer one counts as unreachable
    // instead of being cut short.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // The connection is a mere probe: it closes when fd goes out of scope.
    const platform::TUniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return fd.Valid() &&
           ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

} // namespace platform::gui

} // namespace corvina

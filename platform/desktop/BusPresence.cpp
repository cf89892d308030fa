/*
 * Looks only at environment variables and the file system, so a true result means that connecting
 * is worth a try, not that a bus answers.
 */
#include "platform/desktop/BusPresence.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace corvina {

namespace platform {

namespace desktop {

namespace {

bool IsSocket(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// A variable set to an empty string counts as unset, so both callers go on to the socket check.
bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

} // namespace

bool SessionBusMayAnswer() {
    if (Set("DBUS_SESSION_BUS_ADDRESS")) {
        return true;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime != nullptr && *runtime != '\0' && IsSocket(std::string(runtime) + "/bus");
}

bool SystemBusMayAnswer() {
    return Set("DBUS_SYSTEM_BUS_ADDRESS") || IsSocket("/run/dbus/system_bus_socket");
}

} // namespace desktop

} // namespace platform

} // namespace corvina

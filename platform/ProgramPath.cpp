/*
 * Finds the running executable through /proc and splits its path at the last slash.
 */
#include "platform/ProgramPath.h"

#include <filesystem>
#include <system_error>

namespace corvina {

namespace platform {

std::string ProgramPath() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

std::string ProgramDir() {
    std::string path = ProgramPath();
    // Without a slash, npos + 1 wraps to 0, so an unreadable path gives an empty folder.
    return path.substr(0, path.rfind('/') + 1);
}

std::string ProgramFileName() {
    std::string path = ProgramPath();
    return path.substr(path.rfind('/') + 1);
}

} // namespace platform

} // namespace corvina

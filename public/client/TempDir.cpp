#include "public/client/TempDir.h"

#include <cstdlib>

namespace corvina {

namespace {

// Read once when the module starts.
const std::string StartTempDir = TempDirFromEnvironment();

} // namespace

std::string TempDirFromEnvironment() {
    const char* temp = std::getenv("TEMP");
    std::string dir = temp != nullptr ? temp : "";
    if (dir.empty() || dir.back() != '/') {
        dir += '/';
    }
    return dir;
}

const std::string& TempDir() {
    return StartTempDir;
}

} // namespace corvina

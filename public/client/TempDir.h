#pragma once

// The folder of temporary file names: TEMP with a "/" appended.

#include <string>

namespace corvina {

// The folder as read once when the program started.
const std::string& TempDir();
// The same rule applied to the current environment.
std::string TempDirFromEnvironment();

} // namespace corvina

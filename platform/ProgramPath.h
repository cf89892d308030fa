#pragma once

#include <string>

namespace corvina {

namespace platform {

// Full path of the running executable, read from /proc/self/exe.
std::string ProgramPath();

// Folder of the running executable, ending in '/'.
std::string ProgramDir();

// File name of the running executable without folder.
std::string ProgramFileName();

} // namespace platform

} // namespace corvina

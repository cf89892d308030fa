#pragma once

#include <string>

namespace corvina {

// Reports an error that ends the program before its windows exist: on standard error always,
// and in a message box where a display is available.
void ReportStartupError(int argc, char** argv, const std::string& text);

} // namespace corvina

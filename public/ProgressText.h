#pragma once

// The texts of a progress report: the speed and the remaining time.

#include <cstdint>
#include <string>

namespace corvina {

std::string FormatSpeed(double bytesPerSecond);
std::string FormatRemainingTime(std::int64_t milliseconds);

} // namespace corvina

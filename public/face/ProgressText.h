#pragma once

// The texts of a progress report: the speed, the remaining time and a byte count.

#include <cstdint>
#include <string>

namespace corvina {

std::string FormatSpeed(double bytesPerSecond);
// A byte count with one decimal in the largest unit it reaches: "512B", "6.0MB".
std::string FormatSize(std::int64_t bytes);
std::string FormatRemainingTime(std::int64_t milliseconds);

} // namespace corvina

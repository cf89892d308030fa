#pragma once

// GetTickCount: a monotonic millisecond counter (std::chrono::steady_clock).

#include <chrono>
#include <cstdint>

namespace corvina {

namespace platform {

inline std::uint64_t TickCount() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

} // namespace platform

} // namespace corvina

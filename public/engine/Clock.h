#pragma once

// The time the download engine decides by, in milliseconds of a monotonic counter. Every time
// rule takes the time from here, so that a test can set it.

#include <cstdint>

namespace corvina {

class IClock {
public:
    virtual ~IClock() = default;
    virtual std::uint64_t NowMs() const = 0;
};

// The system's monotonic tick counter.
const IClock& SteadyClock();

} // namespace corvina

/*
 * Reads the platform's tick count through one shared clock without state, built on first use of
 * SteadyClock.
 */
#include "public/engine/Clock.h"

#include "platform/TickCount.h"

namespace corvina {

namespace {

class TSteadyClock final : public IClock {
public:
    std::uint64_t NowMs() const override { return platform::TickCount(); }
};

} // namespace

const IClock& SteadyClock() {
    static const TSteadyClock Clock;
    return Clock;
}

} // namespace corvina

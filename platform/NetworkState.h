#pragma once

namespace corvina {

namespace platform {

// True when some network interface other than loopback is up and running with an address.
bool IsNetworkConnected();

} // namespace platform

} // namespace corvina

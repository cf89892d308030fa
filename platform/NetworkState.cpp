#include "platform/NetworkState.h"

#include <ifaddrs.h>
#include <net/if.h>

namespace corvina {

namespace platform {

// Walks the system's interface list until one entry qualifies, then frees the list; a failed query
// counts as not connected.
bool IsNetworkConnected() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return false;
    }
    bool connected = false;
    for (ifaddrs* it = list; it != nullptr && !connected; it = it->ifa_next) {
        unsigned flags = it->ifa_flags;
        // getifaddrs gives a null ifa_addr for an entry without an address.
        connected = it->ifa_addr != nullptr && (flags & IFF_UP) && (flags & IFF_RUNNING) &&
                    !(flags & IFF_LOOPBACK);
    }
    ::freeifaddrs(list);
    return connected;
}

} // namespace platform

} // namespace corvina

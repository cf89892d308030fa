#pragma once

namespace corvina {

namespace platform {

namespace desktop {

// Whether a bus may be there, told without connecting: an address in the environment or the
// socket at its usual place. Where neither is, nothing may try to reach or launch a bus (libdbus
// would start one through the X server), and the desktop services stay silent at no cost.
bool SessionBusMayAnswer();
bool SystemBusMayAnswer();

} // namespace desktop

} // namespace platform

} // namespace corvina

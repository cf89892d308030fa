#pragma once

namespace corvina {

namespace platform {

// Ends the own process at once with exit status 255 (-1 as an unsigned byte): no destructors,
// no atexit handlers, no flushing of stdio buffers.
[[noreturn]] void TerminateSelf();

} // namespace platform

} // namespace corvina

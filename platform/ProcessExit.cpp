#include "platform/ProcessExit.h"

#include <unistd.h>

namespace corvina {

namespace platform {

void TerminateSelf() {
    ::_exit(255);
}

} // namespace platform

} // namespace corvina

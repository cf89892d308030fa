/*
 * Turns SIGINT and SIGTERM into a flag that StopRequested reads, because a signal handler may do
 * little more than set a sig_atomic_t.
 */
#include "cli/StopSignal.h"

#include <csignal>

namespace corvina {

namespace fetch {
namespace {

volatile std::sig_atomic_t StopFlag = 0;

void OnStopSignal(int) {
    StopFlag = 1;
}

} // namespace

void InstallStopHandlers() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    // SA_RESTART lets interrupted system calls resume, so the first signal shows through the flag.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() {
    return StopFlag != 0;
}

} // namespace fetch

} // namespace corvina

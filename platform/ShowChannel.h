#pragma once

#include "platform/UniqueFd.h"

#include <string>

namespace corvina {

namespace platform {

// How a later copy of the program asks the running one to show its window: a Unix socket at a
// path in the user's private runtime folder, so that only the user can reach it. Only the copy
// that holds the single-instance lock listens; a request is one line, "show".
class TShowChannel {
public:
    // Listens at `path`, replacing a socket a killed copy left there. Invalid (Fd() < 0) when
    // it cannot listen; the program then runs without the channel.
    explicit TShowChannel(std::string path);
    ~TShowChannel();
    TShowChannel(const TShowChannel&) = delete;
    TShowChannel& operator=(const TShowChannel&) = delete;

    // The listening socket, for the event loop to watch; -1 when invalid.
    int Fd() const { return FSocket.Get(); }
    // Takes the requests that are waiting; true when one of them asked to show the window.
    bool TakeRequests();

private:
    std::string FPath;
    TUniqueFd FSocket;
};

// Asks the copy listening at `path` to show its window; false when nobody listens there. Never
// waits longer than about a second.
bool SendShowRequest(const std::string& path);

} // namespace platform

} // namespace corvina

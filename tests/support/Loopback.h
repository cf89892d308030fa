#pragma once

#include "platform/UniqueFd.h"

#include <string>
#include <vector>

namespace corvina {

namespace testing {

// A port on 127.0.0.1 that was free a moment ago (bound, read, closed).
int FreeLoopbackPort();

// True when something accepts a connection on 127.0.0.1:port.
bool AcceptsConnections(int port);

// A loopback port that listens but whose accept queue is full: a further connect never completes.
class TBlackHole {
public:
    TBlackHole();
    int Port() const { return FPort; }
    std::string Url(const std::string& path = "/file") const;

private:
    platform::TUniqueFd FListen;
    std::vector<platform::TUniqueFd> FFillers;
    int FPort = 0;
};

// scheme://127.0.0.1:PORT followed by path as given.
std::string LoopbackUrl(int port, const std::string& path, const char* scheme = "http");

// Percent-encodes every byte of a UTF-8 path that is not an unreserved character or "/".
std::string PercentEncodePath(const std::string& path);

} // namespace testing

} // namespace corvina

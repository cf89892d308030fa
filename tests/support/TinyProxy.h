#pragma once

#include "tests/support/ChildProcess.h"

#include <memory>
#include <string>
#include <vector>

namespace corvina {

namespace testing {

// A real HTTP proxy for tests: tinyproxy in the foreground on a free loopback port, its
// configuration and log in a folder of the test's, with BasicAuth where a user is given.
class TTinyProxy {
public:
    // Waits up to 5 s for it to listen; false where it does not.
    bool Start(const std::string& folder, const std::string& user = {},
               const std::string& password = {});
    // The request lines it forwarded so far ("GET http://host:port/path HTTP/1.1"), from its log.
    std::vector<std::string> Requests() const;
    int Port = 0;

private:
    std::string FLog;
    std::unique_ptr<TChildProcess> FProcess; // stopped and reaped when it goes
};

} // namespace testing

} // namespace corvina

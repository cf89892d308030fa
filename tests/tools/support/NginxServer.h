#pragma once

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace corvina {

namespace testing {

// A real nginx serving DocRoot() on a free loopback port, with its own configuration, logs and
// pid file in a private folder; stopped (and the folder removed) when this object goes.
class TNginxServer {
public:
    // script: nginx-serve.sh; rate: bytes per second per response, 0 for no limit; perClient:
    // connections a client may have at once (more get 503 and Retry-After), 0 for no limit.
    explicit TNginxServer(const std::string& script, std::uint64_t rate = 0, int perClient = 0);
    ~TNginxServer();

    std::filesystem::path DocRoot() const { return FRoot.Path() / "html"; }
    std::filesystem::path AccessLog() const { return FRoot.Path() / "logs" / "access.log"; }
    int Port() const { return FPort; }
    // http://127.0.0.1:PORT followed by the percent-encoded path.
    std::string Url(const std::string& path) const;

private:
    TTempDir FRoot;
    std::unique_ptr<TChildProcess> FProcess;
    int FPort = 0;
};

} // namespace testing

} // namespace corvina

/*
 * Starts nginx through a bash script as a child process and holds the constructor until the port
 * accepts connections, so a finished object can be sent requests at once. Attempts differ only in
 * the port: they share one root folder, which also takes the child's output.
 */
#include "tests/tools/support/NginxServer.h"

#include "tests/support/Files.h"
#include "tests/support/Loopback.h"

#include <stdexcept>
#include <thread>

namespace corvina {

namespace testing {

TNginxServer::TNginxServer(const std::string& script, std::uint64_t rate, int perClient) {
    // Another process may take the port between the probe and nginx's bind: then try another.
    for (int attempt = 0; attempt < 5; ++attempt) {
        FPort = FreeLoopbackPort();
        TSpawnOptions options;
        options.StdoutFile = FRoot.Path() / "nginx.out";
        options.StderrFile = FRoot.Path() / "nginx.err";
        FProcess = std::make_unique<TChildProcess>(
            std::vector<std::string>{"/bin/bash", script, FRoot.Path().string(),
                                     std::to_string(FPort), std::to_string(rate),
                                     std::to_string(perClient)},
            options);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The zero wait only polls: a child that has already exited ends the loop early, so a lost
        // port does not cost the full ten seconds.
        while (std::chrono::steady_clock::now() < deadline &&
               !FProcess->Wait(std::chrono::milliseconds(0))) {
            if (AcceptsConnections(FPort)) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        FProcess->Stop();
    }
    throw std::runtime_error("nginx did not start: " + ReadFile(FRoot.Path() / "nginx.err") +
                             ReadFile(FRoot.Path() / "logs" / "error.log"));
}

// Stopping here, before the members are destroyed, keeps nginx from using the folder while FRoot
// removes it.
TNginxServer::~TNginxServer() {
    FProcess->Stop();
}

std::string TNginxServer::Url(const std::string& path) const {
    return LoopbackUrl(FPort, PercentEncodePath(path));
}

} // namespace testing

} // namespace corvina

/*
 * Starts tinyproxy with a configuration written for the test and reads the requests back from its
 * log. Start() picks the port, writes the configuration, launches the process and polls until the
 * port accepts connections. Requests() depends on the log path and the log level set there.
 */
#include "tests/support/TinyProxy.h"

#include "tests/support/Files.h"
#include "tests/support/Loopback.h"

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

namespace corvina {

namespace testing {

bool TTinyProxy::Start(const std::string& folder, const std::string& user,
                       const std::string& password) {
    Port = FreeLoopbackPort();
    FLog = folder + "/tinyproxy.log";
    const std::string config = folder + "/tinyproxy.conf";
    std::string text = "Port " + std::to_string(Port) +
                       "\nListen 127.0.0.1\nTimeout 30\nMaxClients 10\nAllow 127.0.0.1\n"
                       "LogLevel Connect\nLogFile \"" +
                       FLog + "\"\n";
    if (!user.empty()) {
        text += "BasicAuth " + user + " " + password + "\n";
    }
    WriteFile(config, text);
    FProcess = std::make_unique<TChildProcess>(
        std::vector<std::string>{"/usr/bin/tinyproxy", "-d", "-c", config});
    // 250 rounds with a 20 ms pause each make the 5 s.
    for (int i = 0; i < 250; ++i) { // up to 5 s
        if (AcceptsConnections(Port)) {
            return true;
        }
        // A zero wait just asks whether the process has ended, so a proxy that fails at once is
        // not waited for.
        if (FProcess->Wait(std::chrono::milliseconds(0))) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::vector<std::string> TTinyProxy::Requests() const {
    std::vector<std::string> requests;
    if (!std::filesystem::exists(FLog)) {
        return requests;
    }
    std::istringstream log(ReadFile(FLog));
    const std::string mark = "): ";
    for (std::string line; std::getline(log, line);) {
        if (line.find("Request (file descriptor") == std::string::npos) {
            continue;
        }
        const std::size_t at = line.find(mark);
        requests.push_back(at == std::string::npos ? line : line.substr(at + mark.size()));
    }
    return requests;
}

} // namespace testing

} // namespace corvina

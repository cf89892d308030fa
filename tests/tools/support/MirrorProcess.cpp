/*
 * Starts a mirror as a child process and learns its port from the first line it prints. The
 * constructor returns only once that line has arrived, so requests can be sent at once, and the
 * destructor stops the child.
 */
#include "tests/tools/support/MirrorProcess.h"

#include "tests/support/Loopback.h"

#include <stdexcept>

namespace corvina {

namespace testing {

TMirrorProcess::TMirrorProcess(const std::string& mirrorBinary, std::vector<std::string> args) {
    // Port 0 lets the system pick a free one, so parallel tests do not collide.
    std::vector<std::string> argv{mirrorBinary, "--port", "0"};
    argv.insert(argv.end(), args.begin(), args.end());
    TSpawnOptions options;
    options.PipeStdout = true;
    FProcess = std::make_unique<TChildProcess>(argv, options);
    auto line = FProcess->ReadLine(std::chrono::seconds(15));
    const std::string prefix = "listening on 127.0.0.1:";
    // A missing line means that nothing came within 15 seconds or the output ended.
    if (!line || line->rfind(prefix, 0) != 0) {
        throw std::runtime_error("corvina-mirror did not start: " + line.value_or("(no output)"));
    }
    FPort = std::stoi(line->substr(prefix.size()));
}

TMirrorProcess::~TMirrorProcess() {
    FProcess->Stop();
}

std::string TMirrorProcess::Url(const std::string& path) const {
    return LoopbackUrl(FPort, PercentEncodePath(path));
}

} // namespace testing

} // namespace corvina

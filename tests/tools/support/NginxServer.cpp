#include "tests/tools/support/NginxServer.h"

#include "platform/UniqueFd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>

namespace corvina {

namespace testsupport {
namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

bool Accepts(int port) {
    platform::TUniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr = Loopback(port);
    return fd.Valid() && ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

} // namespace

int FreeLoopbackPort() {
    platform::TUniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr = Loopback(0);
    socklen_t len = sizeof addr;
    if (!fd.Valid() || ::bind(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        throw std::runtime_error("no free loopback port");
    }
    return ntohs(addr.sin_port);
}

TNginxServer::TNginxServer(const std::string& script, std::uint64_t rate) {
    // Another process may take the port between the probe and nginx's bind: then try another.
    for (int attempt = 0; attempt < 5; ++attempt) {
        FPort = FreeLoopbackPort();
        TSpawnOptions options;
        options.StdoutFile = FRoot.Path() / "nginx.out";
        options.StderrFile = FRoot.Path() / "nginx.err";
        FProcess = std::make_unique<TChildProcess>(
            std::vector<std::string>{"/bin/bash", script, FRoot.Path().string(),
                                     std::to_string(FPort), std::to_string(rate)},
            options);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline &&
               !FProcess->Wait(std::chrono::milliseconds(0))) {
            if (Accepts(FPort)) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        FProcess->Stop();
    }
    throw std::runtime_error("nginx did not start: " + ReadFileText(FRoot.Path() / "nginx.err") +
                             ReadFileText(FRoot.Path() / "logs" / "error.log"));
}

TNginxServer::~TNginxServer() {
    FProcess->Stop();
}

std::string TNginxServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(FPort) + PercentEncodePath(path);
}

} // namespace testsupport

} // namespace corvina

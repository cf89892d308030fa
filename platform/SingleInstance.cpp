#include "platform/SingleInstance.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvina {

namespace platform {

std::string TSingleInstance::UserName(const std::string& name) {
    return name + "." + std::to_string(::getuid());
}

TSingleInstance::TSingleInstance(const std::string& baseName) {
    const std::string name = UserName(baseName);
    FSocket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FSocket < 0) {
        return;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Abstract namespace: a leading NUL, then the name; no file is created.
    std::size_t len = std::min(name.size(), sizeof(addr.sun_path) - 1);
    std::memcpy(addr.sun_path + 1, name.data(), len);
    auto addrLen = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + len);
    if (::bind(FSocket, reinterpret_cast<sockaddr*>(&addr), addrLen) != 0) {
        FAlreadyExists = (errno == EADDRINUSE);
        ::close(FSocket);
        FSocket = -1;
    }
}

TSingleInstance::~TSingleInstance() {
    if (FSocket >= 0) {
        ::close(FSocket);
    }
}

} // namespace platform

} // namespace corvina

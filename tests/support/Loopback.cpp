/*
 * Builds loopback sockets and URLs for tests. Binding to port 0 lets the system pick a port, which
 * getsockname then reads back, so parallel tests need no fixed numbers. The black hole goes
 * further: it listens, never accepts, and fills its own queue so that a client's connect hangs.
 */
#include "tests/support/Loopback.h"

#include "platform/UniqueFd.h"

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>

namespace corvina {

namespace testing {
namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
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
    // The socket closes on return, so another process may take the port before the caller binds
    // it.
    return ntohs(addr.sin_port);
}

bool AcceptsConnections(int port) {
    platform::TUniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr = Loopback(port);
    // The system completes the handshake for a listening socket, so true doesn't prove that the
    // server has called accept yet.
    return fd.Valid() && ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

TBlackHole::TBlackHole() : FListen(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr = Loopback(0);
    socklen_t len = sizeof addr;
    // The backlog of 0 keeps the accept queue as short as the system allows, so a few connects
    // fill it.
    if (!FListen.Valid() ||
        ::bind(FListen.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(FListen.Get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        ::listen(FListen.Get(), 0) != 0) {
        throw std::runtime_error("no listening loopback port");
    }
    FPort = ntohs(addr.sin_port);
    // Fill the queue: these connects complete (the queue holds one or two), later ones hang.
    for (int i = 0; i < 4; ++i) {
        platform::TUniqueFd filler(
            ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        // Non-blocking: the connect goes on in the background whatever it returns here.
        (void)::connect(filler.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        // The fillers live as long as this object; closing them would abandon the connects that
        // are still pending.
        FFillers.push_back(std::move(filler));
    }
}

std::string TBlackHole::Url(const std::string& path) const {
    return LoopbackUrl(FPort, path);
}

std::string LoopbackUrl(int port, const std::string& path, const char* scheme) {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + path;
}

// A "%" in the input is encoded too, as "%25", so the path must not be encoded already.
std::string PercentEncodePath(const std::string& path) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that bytes from 128 up give table indexes of 0 to 15: byte C3 becomes "%C3",
    // where a signed shift would go negative.
    for (unsigned char c : path) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += Hex[c >> 4];
            out += Hex[c & 15];
        }
    }
    return out;
}

} // namespace testing

} // namespace corvina

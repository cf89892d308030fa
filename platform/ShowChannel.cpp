/*
 * Carries the request to show the window between two copies over a Unix stream socket. The running
 * copy binds and listens in the TShowChannel constructor, and its event loop calls TakeRequests
 * when the socket is ready. A later copy calls SendShowRequest, which connects, sends the request
 * and gets no answer back.
 */
#include "platform/ShowChannel.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace corvina {

namespace platform {

namespace {

constexpr std::string_view Request = "show\n";
constexpr int RequestWaitMs = 1000;

// False when the path does not fit a socket address.
bool AddressOf(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too, since the copy below includes the closing null.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

TUniqueFd StreamSocket(int flags) {
    return TUniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0));
}

// Reads what one requester sent, within the wait; true when it asked to show.
bool ReadRequest(int fd) {
    char text[16] = {};
    std::size_t got = 0;
    pollfd watch{fd, POLLIN, 0};
    // A stream may deliver the request in pieces, such as "sh" and then "ow\n", so reading goes on
    // until its full length is there.
    while (got < Request.size() && ::poll(&watch, 1, RequestWaitMs) > 0) {
        const ssize_t n = ::read(fd, text + got, Request.size() - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return std::string_view(text, got) == Request;
}

} // namespace

TShowChannel::TShowChannel(std::string path) : FPath(std::move(path)) {
    sockaddr_un address{};
    // Non-blocking, so that accept4 in TakeRequests fails instead of waiting once the queue is
    // empty.
    TUniqueFd socket = StreamSocket(SOCK_NONBLOCK);
    if (!AddressOf(FPath, address) || !socket.Valid()) {
        return;
    }
    // Only the holder of the single-instance lock gets here: a socket left at the path belongs
    // to a copy that is gone.
    ::unlink(FPath.c_str());
    if (::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket.Get(), 4) != 0) {
        return;
    }
    // Set only after bind and listen succeed, so the destructor removes the path only if this
    // object listens there.
    FSocket = std::move(socket);
}

TShowChannel::~TShowChannel() {
    if (FSocket.Valid()) {
        ::unlink(FPath.c_str());
    }
}

bool TShowChannel::TakeRequests() {
    bool show = false;
    for (;;) {
        TUniqueFd peer(::accept4(FSocket.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!peer.Valid()) {
            return show;
        }
        // ReadRequest comes first so that each requester is read even when show is already true.
        show = ReadRequest(peer.Get()) || show;
    }
}

bool SendShowRequest(const std::string& path) {
    sockaddr_un address{};
    TUniqueFd socket = StreamSocket(0);
    if (!AddressOf(path, address) || !socket.Valid() ||
        ::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return false;
    }
    std::size_t sent = 0;
    pollfd watch{socket.Get(), POLLOUT, 0};
    while (sent < Request.size() && ::poll(&watch, 1, RequestWaitMs) > 0) {
        // With MSG_NOSIGNAL a peer that has gone gives an error here instead of a SIGPIPE that
        // could end the process.
        const ssize_t n =
            ::send(socket.Get(), Request.data() + sent, Request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return sent == Request.size();
}

} // namespace platform

} // namespace corvina

/*
 * Runs a test's handler on raw connections. An acceptor thread gives each connection a worker,
 * which reads one request head, records it, calls the handler and closes. FMutex guards the stop
 * flag, open descriptors, workers and recorded requests, but isn't held while the handler runs, so
 * handlers may sleep and may overlap with each other. Stop ends the acceptor first and the workers
 * second, so that no new worker can appear while it joins them.
 */
#include "tests/support/RawHttpServer.h"

#include "tests/support/Loopback.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace corvina {

namespace testing {
namespace {

// The request line and the header fields of one request head (without its empty line).
TRawHttpServer::TRequest Parse(const std::string& head) {
    TRawHttpServer::TRequest r;
    // Without header fields there is no line break, so the whole head is the request line and the
    // loop below is skipped.
    std::size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    const std::size_t sp1 = first.find(' ');
    const std::size_t sp2 = first.find(' ', sp1 + 1);
    r.Method = first.substr(0, sp1);
    // In "GET /file HTTP/1.1" the spaces are at 3 and 9, which gives 5 characters from position 4:
    // "/file".
    r.Target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    while (lineEnd != std::string::npos) {
        const std::size_t next = head.find("\r\n", lineEnd + 2);
        // On the last line next is npos; the huge count is clipped to the rest of the string, and
        // the loop then ends.
        const std::string line = head.substr(lineEnd + 2, next - lineEnd - 2);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            for (char& c : name) {
                // The cast matters because tolower is undefined for negative values.
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') {
                value.erase(0, 1);
            }
            // A repeated field replaces the earlier value.
            r.Headers[name] = value;
        }
        lineEnd = next;
    }
    return r;
}

} // namespace

std::string TRawHttpServer::TRequest::Header(const std::string& name) const {
    // The lookup is exact, so name must be given in lower case, as Parse stores it.
    auto it = Headers.find(name);
    return it == Headers.end() ? "" : it->second;
}

bool TRawHttpServer::TConnection::Send(const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a vanished peer
        // into an error instead of a SIGPIPE that would end the test process.
        const ssize_t n = ::send(FFd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool TRawHttpServer::TConnection::Trickle(const std::string& data, std::size_t piece, int ms) {
    // piece must be above 0 or the position never advances. The last piece may be shorter, and a
    // pause follows it too.
    for (std::size_t at = 0; at < data.size(); at += piece) {
        if (!Send(data.substr(at, piece)) || !Sleep(ms)) {
            return false;
        }
    }
    return true;
}

TRawHttpServer::TRawHttpServer(THandler handler, int backlog)
    : FHandler(std::move(handler)), FListen(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    int one = 1;
    ::setsockopt(FListen.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(FListen.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(FListen.Get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        ::listen(FListen.Get(), backlog) != 0) {
        throw std::runtime_error("the raw test server cannot listen on loopback");
    }
    FPort = ntohs(addr.sin_port);
    // Started last, when the port is known and nothing can throw any more: unwinding past a
    // running thread would terminate the process.
    FAcceptor = std::thread([this] { AcceptLoop(); });
}

TRawHttpServer::~TRawHttpServer() {
    Stop();
}

void TRawHttpServer::Stop() {
    {
        std::lock_guard<std::mutex> lock(FMutex);
        // A repeated call, such as the destructor after an explicit Stop, has nothing left to do.
        if (FStopping) {
            return;
        }
        FStopping = true;
    }
    FWake.notify_all();
    ::shutdown(FListen.Get(), SHUT_RDWR);
    // Shutting down the listener makes the blocked accept4 fail, which ends AcceptLoop.
    if (FAcceptor.joinable()) {
        FAcceptor.join();
    }
    // Closed only after the join, so its number can't be reused while the acceptor still passes it
    // to accept4.
    FListen.Reset();
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        // Wakes workers blocked in recv or send. Close removes and closes a descriptor under this
        // same lock, so each one listed here is still open and still ours.
        for (int fd : FOpen) {
            ::shutdown(fd, SHUT_RDWR);
        }
        workers.swap(FWorkers);
    }
    // Joined without the lock, since each worker needs FMutex in Close before it can finish.
    for (auto& t : workers) {
        t.join();
    }
}

std::string TRawHttpServer::Url(const std::string& path, const char* scheme) const {
    return LoopbackUrl(FPort, path, scheme);
}

std::vector<TRawHttpServer::TRequest> TRawHttpServer::Requests() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FRequests;
}

bool TRawHttpServer::Sleep(int ms) {
    std::unique_lock<std::mutex> lock(FMutex);
    FWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FStopping; });
    return !FStopping;
}

void TRawHttpServer::AcceptLoop() {
    for (;;) {
        const int fd = ::accept4(FListen.Get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        std::lock_guard<std::mutex> lock(FMutex);
        // A connection accepted just as Stop set the flag is closed here and gets no worker.
        if (FStopping) {
            ::close(fd);
            return;
        }
        // Listed before its worker starts, so that Stop can find and shut down each connection
        // being served.
        FOpen.push_back(fd);
        FWorkers.emplace_back([this, fd] { Serve(fd); });
    }
}

// One request per connection: the handler answers, then the connection closes (the simple and
// hostile default).
void TRawHttpServer::Serve(int fd) {
    std::string pending;
    char buffer[4096];
    std::size_t end = 0;
    // The head may arrive in several reads. Bytes after the empty line stay in pending and aren't
    // passed to the handler.
    while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            Close(fd);
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
    }
    TRequest request = Parse(pending.substr(0, end));
    {
        std::lock_guard<std::mutex> lock(FMutex);
        // The size before the push is the zero-based index. Recording comes before the handler, so
        // Requests also shows requests still being answered.
        request.Index = static_cast<int>(FRequests.size());
        FRequests.push_back(request);
    }
    TConnection connection(*this, fd);
    FHandler(connection, request);
    Close(fd);
}

void TRawHttpServer::Close(int fd) {
    std::lock_guard<std::mutex> lock(FMutex);
    FOpen.erase(std::remove(FOpen.begin(), FOpen.end(), fd), FOpen.end());
    ::close(fd);
}

} // namespace testing

} // namespace corvina

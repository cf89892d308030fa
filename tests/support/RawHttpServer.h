#pragma once

// A hostile HTTP server for tests, on raw sockets: each request is handed to a handler that
// writes whatever bytes it likes (broken status lines, lying lengths and ranges, early ends,
// stalls, trickles), so that it can send what a well-behaved server library would not.
// Listens on 127.0.0.1 and a port the system picked; one thread per connection.

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace corvina {

namespace testsupport {

class TRawHttpServer {
public:
    struct TRequest {
        int Index = 0; // 0 for the first request the server got
        std::string Method;
        std::string Target;
        std::map<std::string, std::string> Headers; // names in lower case
        std::string Header(const std::string& name) const {
            auto it = Headers.find(name);
            return it == Headers.end() ? "" : it->second;
        }
    };

    // What a handler can do on its connection.
    class TConnection {
    public:
        TConnection(TRawHttpServer& server, int fd) : FServer(server), FFd(fd) {}
        bool Send(const std::string& data) {
            std::size_t done = 0;
            while (done < data.size()) {
                const ssize_t n = ::send(FFd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
                if (n <= 0) {
                    return false;
                }
                done += static_cast<std::size_t>(n);
            }
            return true;
        }
        // Pieces of Piece bytes, one every Ms milliseconds; false once the peer has gone or the
        // server stops.
        bool Trickle(const std::string& data, std::size_t piece, int ms) {
            for (std::size_t at = 0; at < data.size(); at += piece) {
                if (!Send(data.substr(at, piece)) || !Sleep(ms)) {
                    return false;
                }
            }
            return true;
        }
        // False when the server stops meanwhile.
        bool Sleep(int ms) { return FServer.Sleep(ms); }

    private:
        TRawHttpServer& FServer;
        int FFd;
    };

    using THandler = std::function<void(TConnection&, const TRequest&)>;

    explicit TRawHttpServer(THandler handler, int backlog = 16) : FHandler(std::move(handler)) {
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&addr), &len);
        Port = ntohs(addr.sin_port);
        ::listen(FListen, backlog);
        FAcceptor = std::thread([this] { AcceptLoop(); });
    }
    ~TRawHttpServer() { Stop(); }

    void Stop() {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            if (FStopping) {
                return;
            }
            FStopping = true;
        }
        FWake.notify_all();
        ::shutdown(FListen, SHUT_RDWR);
        if (FAcceptor.joinable()) {
            FAcceptor.join();
        }
        ::close(FListen);
        std::vector<std::thread> workers;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            for (int fd : FOpen) {
                ::shutdown(fd, SHUT_RDWR);
            }
            workers.swap(FWorkers);
        }
        for (auto& t : workers) {
            t.join();
        }
    }

    std::string Url(const std::string& path = "/file", const char* scheme = "http") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(Port) + path;
    }

    // The requests seen so far (copies).
    std::vector<TRequest> Requests() {
        std::lock_guard<std::mutex> lock(FMutex);
        return FRequests;
    }

    bool Sleep(int ms) {
        std::unique_lock<std::mutex> lock(FMutex);
        FWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FStopping; });
        return !FStopping;
    }

    int Port = 0;

private:
    void AcceptLoop() {
        for (;;) {
            const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                return;
            }
            std::lock_guard<std::mutex> lock(FMutex);
            if (FStopping) {
                ::close(fd);
                return;
            }
            FOpen.push_back(fd);
            FWorkers.emplace_back([this, fd] { Serve(fd); });
        }
    }

    void Serve(int fd) {
        std::string pending;
        char buffer[4096];
        for (;;) {
            std::size_t end;
            while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    Close(fd);
                    return;
                }
                pending.append(buffer, static_cast<std::size_t>(n));
            }
            TRequest request = Parse(pending.substr(0, end));
            pending.erase(0, end + 4);
            {
                std::lock_guard<std::mutex> lock(FMutex);
                request.Index = static_cast<int>(FRequests.size());
                FRequests.push_back(request);
            }
            TConnection connection(*this, fd);
            FHandler(connection, request);
            // One request per connection unless the handler keeps it open with keep-alive
            // framing; closing is the simple and hostile default.
            Close(fd);
            return;
        }
    }

    void Close(int fd) {
        std::lock_guard<std::mutex> lock(FMutex);
        for (auto it = FOpen.begin(); it != FOpen.end(); ++it) {
            if (*it == fd) {
                FOpen.erase(it);
                break;
            }
        }
        ::close(fd);
    }

    static TRequest Parse(const std::string& head) {
        TRequest r;
        std::size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        const std::size_t sp1 = first.find(' ');
        const std::size_t sp2 = first.find(' ', sp1 + 1);
        r.Method = first.substr(0, sp1);
        r.Target = first.substr(sp1 + 1, sp2 - sp1 - 1);
        while (lineEnd != std::string::npos) {
            const std::size_t next = head.find("\r\n", lineEnd + 2);
            const std::string line = head.substr(lineEnd + 2, next - lineEnd - 2);
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                for (char& c : name) {
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                }
                std::string value = line.substr(colon + 1);
                while (!value.empty() && value.front() == ' ') {
                    value.erase(0, 1);
                }
                r.Headers[name] = value;
            }
            lineEnd = next;
        }
        return r;
    }

    THandler FHandler;
    int FListen = -1;
    std::thread FAcceptor;
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FStopping = false;
    std::vector<int> FOpen;
    std::vector<std::thread> FWorkers;
    std::vector<TRequest> FRequests;
};

} // namespace testsupport

} // namespace corvina

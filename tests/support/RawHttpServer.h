#pragma once

// A hostile HTTP server for tests, on raw sockets: each request is handed to a handler that
// writes whatever bytes it likes (broken status lines, lying lengths and ranges, early ends,
// stalls, trickles), so that it can send what a well-behaved server library would not.
// Listens on 127.0.0.1 and a port the system picked; one thread per connection.

#include "platform/UniqueFd.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvina {

namespace testing {

class TRawHttpServer {
public:
    struct TRequest {
        int Index = 0; // 0 for the first request the server got
        std::string Method;
        std::string Target;
        std::map<std::string, std::string> Headers; // names in lower case
        std::string Header(const std::string& name) const;
    };

    // What a handler can do on its connection.
    class TConnection {
    public:
        TConnection(TRawHttpServer& server, int fd) : FServer(server), FFd(fd) {}
        bool Send(const std::string& data);
        // Pieces of `piece` bytes, one every `ms` milliseconds; false once the peer has gone or
        // the server stops.
        bool Trickle(const std::string& data, std::size_t piece, int ms);
        // False when the server stops meanwhile.
        bool Sleep(int ms) { return FServer.Sleep(ms); }

    private:
        TRawHttpServer& FServer;
        int FFd;
    };

    using THandler = std::function<void(TConnection&, const TRequest&)>;

    explicit TRawHttpServer(THandler handler, int backlog = 16);
    ~TRawHttpServer();
    TRawHttpServer(const TRawHttpServer&) = delete;
    TRawHttpServer& operator=(const TRawHttpServer&) = delete;

    void Stop();

    int Port() const { return FPort; }
    std::string Url(const std::string& path = "/file", const char* scheme = "http") const;

    // The requests seen so far (copies).
    std::vector<TRequest> Requests();

    // False when the server stops meanwhile.
    bool Sleep(int ms);

private:
    void AcceptLoop();
    void Serve(int fd);
    void Close(int fd);

    THandler FHandler;
    platform::TUniqueFd FListen;
    int FPort = 0;
    std::thread FAcceptor;
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FStopping = false;
    std::vector<int> FOpen; // connections being served, closed by Close
    std::vector<std::thread> FWorkers;
    std::vector<TRequest> FRequests;
};

} // namespace testing

} // namespace corvina

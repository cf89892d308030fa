#pragma once

#include "tests/support/ChildProcess.h"

// Helpers of the client tests: an in-process cpp-httplib server on a random loopback port, a
// temporary folder, file helpers, free ports, and a file server whose faults the tests switch on.

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace corvina {

namespace testing_support {

// An HTTP server on 127.0.0.1 and a port the system picked, running on its own thread.
template <class TServer = httplib::Server> class TTestServer {
public:
    template <class... TArgs> explicit TTestServer(TArgs&&... args) : Server(args...) {}
    ~TTestServer() { Stop(); }

    void Start() {
        Port = Server.bind_to_any_port("127.0.0.1");
        Thread = std::thread([this] { Server.listen_after_bind(); });
        for (int i = 0; i < 500 && !Server.is_running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    void Stop() {
        Server.stop();
        if (Thread.joinable()) {
            Thread.join();
        }
    }
    std::string Url(const std::string& path, const char* scheme = "http") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(Port) + path;
    }

    TServer Server;
    int Port = 0;
    std::thread Thread;
};

// A loopback port that nothing listens on (bound, read, closed).
inline int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// A fresh folder under the system's temporary folder, removed with its content at the end.
using testsupport::TTempDir;

inline std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& name, const std::string& data) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Reproducible content that differs at every offset that matters.
inline std::string MakeContent(std::size_t size, unsigned seed = 1) {
    std::string data(size, '\0');
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        data[i] = static_cast<char>(x >> 24);
    }
    return data;
}

// Serves one file at "/file" (GET and HEAD) with its own handling of ranges, so that tests can
// switch faults on: no Content-Length, no Last-Modified, ranges ignored, a wrong Content-Range,
// a delay before the body, a dropped connection or a stall after some bytes.
class TFileServer {
public:
    struct TOptions {
        std::string Data;
        std::string LastModified = "Wed, 21 Oct 2015 07:28:00 GMT"; // empty: none
        bool SendLength = true;
        bool IgnoreRange = false;
        std::int64_t RangeStartError = 0; // added to the Content-Range start of a 206
        int DelayBeforeBodyMs = 0;        // before the first body byte of a GET
        std::int64_t DropAfter = -1;      // close the connection after so many body bytes
        std::int64_t StallAfter = -1;     // stop sending after so many body bytes ...
        int StallMs = 0;                  // ... for this long (cut short when stopping)
        std::size_t ChunkSize = 64 * 1024;
        int DelayBetweenChunksMs = 0; // before every chunk but the first
        std::int64_t VirtualSize = 0; // above 0: serve VirtualByte(i) instead of Data
    };

    // The content of a virtual file: cheap to compute at any offset.
    static char VirtualByte(std::int64_t offset) {
        const auto x = static_cast<std::uint64_t>(offset) * 0x9E3779B97F4A7C15ull;
        return static_cast<char>(x >> 56);
    }

    TFileServer() {
        Http.Server.Get("/file", [this](const httplib::Request& req, httplib::Response& res) {
            Handle(req, res);
        });
    }
    ~TFileServer() { Stop(); }

    void Start() { Http.Start(); }
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(Mutex);
            Stopping = true;
        }
        Wake.notify_all();
        Http.Stop();
    }
    std::string Url() const { return Http.Url("/file"); }

    // Options and the record of requests; lock-free use only between transfers.
    TOptions Options;
    std::vector<std::string> RangeHeaders; // "Range:" + value, one per GET ("" when none)
    std::atomic<int> Gets{0};
    std::atomic<int> Heads{0};

private:
    void Handle(const httplib::Request& req, httplib::Response& res) {
        const TOptions options = Options;
        const std::int64_t size = options.VirtualSize > 0
                                      ? options.VirtualSize
                                      : static_cast<std::int64_t>(options.Data.size());
        if (req.method == "HEAD") {
            ++Heads;
        } else {
            ++Gets;
            RangeHeaders.push_back(
                req.has_header("Range") ? "Range:" + req.get_header_value("Range") : "");
        }
        std::int64_t start = 0;
        const std::string range = req.get_header_value("Range");
        if (!options.IgnoreRange && range.rfind("bytes=", 0) == 0) {
            start = std::strtoll(range.c_str() + 6, nullptr, 10);
        }
        if (start > 0) {
            res.status = 206;
            res.set_header("Content-Range",
                           "bytes " + std::to_string(start + options.RangeStartError) + "-" +
                               std::to_string(size - 1) + "/" + std::to_string(size));
        } else {
            res.status = 200;
        }
        if (options.SendLength) {
            res.set_header("Content-Length", std::to_string(size - start));
        }
        if (!options.LastModified.empty()) {
            res.set_header("Last-Modified", options.LastModified);
        }
        if (req.method == "HEAD") {
            return;
        }
        // Without a Content-Length the body goes chunked, as real servers send it.
        auto provider = [this, options, start, size](std::size_t offset, httplib::DataSink& sink) {
            const auto sent = static_cast<std::int64_t>(offset);
            if (sent == 0 && options.DelayBeforeBodyMs > 0) {
                Sleep(options.DelayBeforeBodyMs);
            }
            if (sent > 0 && options.DelayBetweenChunksMs > 0) {
                Sleep(options.DelayBetweenChunksMs);
            }
            if (options.DropAfter >= 0 && sent >= options.DropAfter) {
                return false;
            }
            if (options.StallAfter >= 0 && sent >= options.StallAfter) {
                Sleep(options.StallMs);
                return false;
            }
            std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(options.ChunkSize),
                                                    size - start - sent);
            if (options.DropAfter >= 0) {
                n = std::min(n, options.DropAfter - sent);
            }
            if (options.StallAfter >= 0) {
                n = std::min(n, options.StallAfter - sent);
            }
            if (n > 0 && options.VirtualSize > 0) {
                std::string chunk(static_cast<std::size_t>(n), '\0');
                for (std::int64_t i = 0; i < n; ++i) {
                    chunk[static_cast<std::size_t>(i)] = VirtualByte(start + sent + i);
                }
                if (!sink.write(chunk.data(), chunk.size())) {
                    return false;
                }
            } else if (n > 0 && !sink.write(options.Data.data() + start + sent,
                                            static_cast<std::size_t>(n))) {
                return false;
            }
            if (start + sent + n >= size) {
                sink.done();
            }
            return true;
        };
        if (options.SendLength) {
            res.set_content_provider("application/octet-stream", provider);
        } else {
            res.set_chunked_content_provider("application/octet-stream", provider);
        }
    }

    void Sleep(int ms) {
        std::unique_lock<std::mutex> lock(Mutex);
        Wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return Stopping; });
    }

    TTestServer<> Http;
    std::mutex Mutex;
    std::condition_variable Wake;
    bool Stopping = false;
};

} // namespace testing_support

} // namespace corvina

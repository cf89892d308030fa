#include "tools/mirror/MirrorServer.h"

#include "public/request/HttpValues.h"
#include "tools/mirror/ByteRange.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace corvina {

namespace mirror {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t Piece = std::size_t{128} * 1024;
constexpr auto LongestStall = std::chrono::minutes(10);
constexpr const char* BodyType = "application/octet-stream";

} // namespace

// State of one response body while it is being sent.
struct TMirrorServer::TTransfer {
    std::uint64_t First = 0; // offset of the body's first byte in the source
    bool Cut = false;        // this response is dropped after DropAfter bytes
    Clock::time_point Start{};
    bool Started = false;
    std::vector<char> Buffer;
};

TMirrorServer::TMirrorServer(const TMirrorOptions& options, std::unique_ptr<TBodySource> body)
    : FOptions(options), FBody(std::move(body)) {
    // Generous: a test may pause its reader for a while without the server giving up on it.
    FServer.set_write_timeout(60, 0);
    // The library's default adds SO_REUSEPORT, which lets a second mirror bind the same port and
    // take half of the connections; SO_REUSEADDR alone refuses a port that is being listened on
    // and still allows a quick restart.
    FServer.set_socket_options([](int sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    FServer.Get(".*",
                [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); });
}

bool TMirrorServer::OpenLog(std::string& error) {
    if (FOptions.LogFile.empty()) {
        return true;
    }
    FLog.reset(std::fopen(FOptions.LogFile.c_str(), "a"));
    if (!FLog) {
        error = "cannot open " + FOptions.LogFile.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

int TMirrorServer::Bind() {
    if (FOptions.Port == 0) {
        return FServer.bind_to_any_port("127.0.0.1");
    }
    return FServer.bind_to_port("127.0.0.1", FOptions.Port) ? FOptions.Port : -1;
}

bool TMirrorServer::Run() {
    return FServer.listen_after_bind();
}

void TMirrorServer::Stop() {
    FStopping = true;
    FServer.stop();
}

void TMirrorServer::Nap(std::chrono::nanoseconds duration) const {
    auto until = Clock::now() + duration;
    while (!FStopping && Clock::now() < until) {
        auto left = until - Clock::now();
        std::this_thread::sleep_for(std::min<Clock::duration>(left, std::chrono::milliseconds(50)));
    }
}

void TMirrorServer::Record(const httplib::Request& req) {
    if (!FLog) {
        return;
    }
    std::string line = req.method + " " + req.path;
    if (req.has_header("Range")) {
        line += " Range:" + req.get_header_value("Range");
    }
    line += "\n";
    std::lock_guard lock(FLogLock);
    std::fputs(line.c_str(), FLog.get());
    std::fflush(FLog.get());
}

bool TMirrorServer::TakeDropTicket() {
    if (FOptions.DropCount == 0) {
        return true;
    }
    return FDropsDone.fetch_add(1) < FOptions.DropCount;
}

bool TMirrorServer::Down() const {
    return FOptions.DownAfter && FBodyBytes >= *FOptions.DownAfter;
}

void TMirrorServer::Handle(const httplib::Request& req, httplib::Response& res) {
    Record(req);
    // httplib would cut the body to the Range header itself; this server answers ranges on its
    // own (it can ignore them), so the parsed ranges are dropped. The request object is not const.
    const_cast<httplib::Request&>(req).ranges.clear();

    if (FOptions.Status != 0 || Down()) {
        const int status = FOptions.Status != 0 ? FOptions.Status : 503;
        res.status = status;
        res.set_content(std::to_string(status) + "\n", "text/plain");
        return;
    }
    if (const TServedText* text = FManifest.Find(req.path)) {
        res.status = 200;
        res.set_content(text->Body, text->Type);
        return;
    }
    if (req.path != FOptions.UrlPath) {
        res.status = 404;
        res.set_content("not found\n", "text/plain");
        return;
    }

    const std::uint64_t size = FBody->Size();
    if (!FOptions.NoLastModified) {
        res.set_header("Last-Modified", HttpDate(FOptions.MTime.value_or(FBody->MTime())));
    }
    res.set_header("Accept-Ranges", FOptions.IgnoreRange ? "none" : "bytes");

    TByteRange range;
    if (!FOptions.IgnoreRange && req.has_header("Range")) {
        range = ResolveRange(req.get_header_value("Range"), size);
    }
    if (range.Kind == TByteRange::TKind::Unsatisfiable) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        return;
    }
    std::uint64_t first = 0;
    std::uint64_t length = size;
    res.status = 200;
    if (range.Kind == TByteRange::TKind::Partial) {
        first = range.First;
        length = range.Last - range.First + 1;
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(range.First) + "-" +
                                            std::to_string(range.Last) + "/" +
                                            std::to_string(size));
    }
    if (length == 0) {
        res.set_content("", BodyType);
        return;
    }

    ProvideBody(req, res, first, length);
}

// The body [first, first + length) of the response, sent piece by piece as the client reads.
void TMirrorServer::ProvideBody(const httplib::Request& req, httplib::Response& res,
                                std::uint64_t first, std::uint64_t length) {
    auto transfer = std::make_shared<TTransfer>();
    transfer->First = first;
    transfer->Cut = FOptions.DropAfter && req.method == "GET" && TakeDropTicket();

    if (FOptions.NoContentLength) {
        res.set_chunked_content_provider(
            BodyType, [this, transfer, length](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= length) {
                    sink.done();
                    return true;
                }
                return SendPiece(*transfer, offset, length - offset, sink);
            });
    } else {
        res.set_content_provider(
            static_cast<std::size_t>(length), BodyType,
            [this, transfer](std::size_t offset, std::size_t remaining, httplib::DataSink& sink) {
                return SendPiece(*transfer, offset, remaining, sink);
            });
    }
}

bool TMirrorServer::SendPiece(TTransfer& t, std::uint64_t sent, std::uint64_t remaining,
                              httplib::DataSink& sink) {
    if (FStopping) {
        return false;
    }
    if (!t.Started) {
        t.Started = true;
        t.Start = Clock::now();
        t.Buffer.resize(Piece);
    }
    std::uint64_t n = std::min<std::uint64_t>(Piece, remaining);
    if (t.Cut) {
        if (sent >= *FOptions.DropAfter) {
            return false; // closes the connection in the middle of the body
        }
        n = std::min(n, *FOptions.DropAfter - sent);
    }
    if (FOptions.DownAfter) {
        const std::uint64_t total = FBodyBytes;
        if (total >= *FOptions.DownAfter) {
            return false;
        }
        n = std::min(n, *FOptions.DownAfter - total);
    }
    if (FOptions.StallAfter) {
        if (sent >= *FOptions.StallAfter) {
            Nap(LongestStall); // the connection stays open and silent
            return false;
        }
        n = std::min(n, *FOptions.StallAfter - sent);
    }
    if (FOptions.Rate != 0) {
        // Small pieces, each sent when the pace allows it.
        n = std::min(n, std::max<std::uint64_t>(1, FOptions.Rate / 20));
        auto due =
            t.Start + std::chrono::nanoseconds(static_cast<std::int64_t>(
                          static_cast<double>(sent) * 1e9 / static_cast<double>(FOptions.Rate)));
        Nap(due - Clock::now());
        if (FStopping) {
            return false;
        }
    }
    std::span<char> piece(t.Buffer.data(), static_cast<std::size_t>(n));
    if (!FBody->Read(t.First + sent, piece)) {
        return false;
    }
    FBodyBytes += n;
    return sink.write(piece.data(), piece.size());
}

} // namespace mirror

} // namespace corvina

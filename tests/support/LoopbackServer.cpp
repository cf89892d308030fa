/*
 * Serves one configurable file over loopback HTTP and injects faults into the answers. Handle runs
 * on the library's threads: it counts the request, copies the options, settles status and headers,
 * and lets SendBody register a provider that calls SendPiece until the body ends or a fault cuts
 * it. FFileMutex guards the options, FMutex the range headers and the stop flag, and the counters
 * are atomic. Routes must be added before Start, and Stop wakes sleeping handlers before joining
 * the thread.
 */
#include "tests/support/LoopbackServer.h"

#include "tests/support/Loopback.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace corvina {

namespace testing {
namespace {

std::int64_t SizeOf(const TServedFile& file) {
    return file.VirtualSize > 0 ? file.VirtualSize : static_cast<std::int64_t>(file.Data.size());
}

} // namespace

TLoopbackServer::TLoopbackServer() : FServer(std::make_unique<httplib::Server>()) {}

TLoopbackServer::TLoopbackServer(const TTlsFiles& tls)
    : FServer(std::make_unique<httplib::SSLServer>(tls.Certificate.c_str(), tls.Key.c_str())) {}

TLoopbackServer::TLoopbackServer(std::string fileData, const std::string& pattern)
    : TLoopbackServer() {
    FFile.Data = std::move(fileData);
    ServeFile(pattern);
    Start();
}

TLoopbackServer::~TLoopbackServer() {
    Stop();
}

void TLoopbackServer::ServeFile(const std::string& pattern) {
    FServer->Get(pattern,
                 [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); });
}

void TLoopbackServer::Start() {
    // Binding before the thread starts means the port is known when Start returns. The loop then
    // waits up to about 10 seconds (5000 times 2 ms) for the server to run.
    FPort = FServer->bind_to_any_port("127.0.0.1");
    FThread = std::thread([this] { FServer->listen_after_bind(); });
    for (int i = 0; i < 5000 && !FServer->is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void TLoopbackServer::Stop() {
    {
        // The flag changes under the mutex Sleep waits with, so a handler cannot check it, miss
        // the notification and then sleep its full time.
        std::lock_guard<std::mutex> lock(FMutex);
        FStopping = true;
    }
    FWake.notify_all();
    FServer->stop();
    if (FThread.joinable()) {
        FThread.join();
    }
}

std::string TLoopbackServer::Host() const {
    return "127.0.0.1:" + std::to_string(FPort);
}

std::string TLoopbackServer::Url(const std::string& path, const char* scheme) const {
    return LoopbackUrl(FPort, path, scheme);
}

char TLoopbackServer::VirtualByte(std::int64_t offset) {
    // The top byte of the product depends on the whole offset: 0 gives 0x00, 1 gives 0x9E, 2 gives
    // 0x3C. Misplaced data therefore shows up in a comparison.
    const auto x = static_cast<std::uint64_t>(offset) * 0x9E3779B97F4A7C15ull;
    return static_cast<char>(x >> 56);
}

std::vector<std::string> TLoopbackServer::RangeHeaders() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FRangeHeaders;
}

int TLoopbackServer::Record(const httplib::Request& req) {
    ++FRequests;
    if (req.method == "HEAD") {
        ++FHeads;
        // GETs are numbered from 1, so a HEAD can never match SlowAnswerOfGet.
        return 0;
    }
    const int get = ++FGets;
    std::lock_guard<std::mutex> lock(FMutex);
    FRangeHeaders.push_back(req.has_header("Range") ? "Range:" + req.get_header_value("Range")
                                                    : "");
    return get;
}

void TLoopbackServer::Handle(const httplib::Request& req, httplib::Response& res) {
    const int get = Record(req);
    // The copy lets the lock go at the end of this statement, so the delays below do not block a
    // test that changes the options.
    const TServedFile file = *Options();
    if (file.SlowAnswerOfGet > 0 && get == file.SlowAnswerOfGet) {
        Sleep(file.SlowAnswerMs);
    }
    if (req.method == "HEAD" && file.HeadDelayMs > 0) {
        Sleep(file.HeadDelayMs);
    }
    if (req.method == "GET" && file.GetAnswerDelayMs > 0) {
        Sleep(file.GetAnswerDelayMs);
    }
    // This comes before FailStatus, so HeadStatus wins for a HEAD when both are set.
    if (req.method == "HEAD" && file.HeadStatus > 0) {
        res.status = file.HeadStatus;
        return;
    }
    if (file.FailStatus > 0 || Down(file)) {
        res.status = file.FailStatus > 0 ? file.FailStatus : 503;
        return;
    }
    const std::int64_t size = SizeOf(file);
    std::int64_t start = 0;
    std::int64_t end = size; // one past the last byte sent
    bool bounded = false;    // "bytes=START-LAST": a part even from byte 0
    const std::string range = req.get_header_value("Range");
    if (!file.IgnoreRange && range.rfind("bytes=", 0) == 0) {
        char* rest = nullptr;
        // With a size of 1000, "bytes=100-199" gives start 100 and end 200, and "bytes=100-"
        // leaves end at 1000. A last byte beyond the file is cut to its size.
        start = std::strtoll(range.c_str() + 6, &rest, 10);
        if (rest != nullptr && rest[0] == '-' && rest[1] >= '0' && rest[1] <= '9') {
            end = std::min<std::int64_t>(size, std::strtoll(rest + 1, nullptr, 10) + 1);
            bounded = true;
        }
    }
    const std::string time = Changed(file) ? file.ChangedTime : file.LastModified;
    // The client's part belongs to another version of the file, so it gets the whole body with 200
    // instead of a range that would not fit.
    if (req.has_header("If-Range") && req.get_header_value("If-Range") != time) {
        start = 0;
        end = size;
        bounded = false;
    }
    // "bytes=0-" asks for everything and gets 200, while "bytes=0-99" is bounded and gets 206.
    res.status = start > 0 || bounded ? 206 : 200;
    if (res.status == 206) {
        res.set_header("Content-Range", "bytes " + std::to_string(start + file.RangeStartError) +
                                            "-" + std::to_string(end - 1) + "/" +
                                            std::to_string(size));
    }
    if (file.SendLength) {
        res.set_header("Content-Length", std::to_string(end - start));
    }
    // The server library says "bytes" on its own unless the answer says something.
    res.set_header("Accept-Ranges", file.AcceptRanges ? "bytes" : "none");
    if (!time.empty()) {
        res.set_header("Last-Modified", time);
    }
    if (req.method != "HEAD") {
        SendBody(file, start, end, res);
    }
}

// The body from a provider, unless MaxBodies are being sent: then 503, "come back in a second".
void TLoopbackServer::SendBody(const TServedFile& file, std::int64_t start, std::int64_t end,
                               httplib::Response& res) {
    // Counting before comparing keeps two GETs arriving together from both taking the last place.
    // With MaxBodies 2 a third raises the count to 3, is refused and puts it back to 2.
    if (file.MaxBodies > 0 && ++FBodies > file.MaxBodies) {
        --FBodies;
        ++FRefusals;
        res = {};
        res.status = 503;
        res.set_header("Retry-After", "1");
        return;
    }
    // The provider runs after Handle has returned, so it holds its own copy of the options. Later
    // changes to them do not touch a body under way.
    auto provider = [this, file, start, end](std::size_t offset, httplib::DataSink& sink) {
        return SendPiece(file, start, end, static_cast<std::int64_t>(offset), sink);
    };
    // Gives the place back however the transfer ended. Whether it was counted is fixed now, to
    // match the increment above.
    auto sent = [this, counted = file.MaxBodies > 0](bool) {
        if (counted) {
            --FBodies;
        }
    };
    // Without a Content-Length the body goes chunked, as real servers send it.
    if (file.SendLength) {
        res.set_content_provider("application/octet-stream", provider, sent);
    } else {
        res.set_chunked_content_provider("application/octet-stream", provider, sent);
    }
}

bool TLoopbackServer::Changed(const TServedFile& file) const {
    // A negative limit switches this off, while 0 holds from the very first request.
    return file.ChangeAfterTotal >= 0 && FBodyBytes >= file.ChangeAfterTotal;
}

bool TLoopbackServer::Down(const TServedFile& file) const {
    return file.DownAfterTotal >= 0 && FBodyBytes >= file.DownAfterTotal;
}

bool TLoopbackServer::SendPiece(const TServedFile& file, std::int64_t start, std::int64_t end,
                                std::int64_t sent, httplib::DataSink& sink) {
    if (sent == 0 && file.DelayBeforeBodyMs > 0) {
        Sleep(file.DelayBeforeBodyMs);
    }
    if (sent > 0 && file.DelayBetweenChunksMs > 0) {
        Sleep(file.DelayBetweenChunksMs);
    }
    if (file.DropAfter >= 0 && sent >= file.DropAfter) {
        return false;
    }
    if (file.StallAfter >= 0 && sent >= file.StallAfter) {
        Sleep(file.StallMs);
        return false;
    }
    if (Down(file)) {
        return false;
    }
    // The piece is cut so that faults hit the exact byte. With DropAfter 100000 and chunks of
    // 65536, the pieces are 65536 and 34464 bytes, and the next call returns false.
    std::int64_t n =
        std::min<std::int64_t>(static_cast<std::int64_t>(file.ChunkSize), end - start - sent);
    if (file.DownAfterTotal >= 0) {
        // Other connections add to FBodyBytes as well and may already have passed the limit, hence
        // the floor of 0.
        n = std::max<std::int64_t>(0, std::min(n, file.DownAfterTotal - FBodyBytes));
    }
    if (file.DropAfter >= 0) {
        n = std::min(n, file.DropAfter - sent);
    }
    if (file.StallAfter >= 0) {
        n = std::min(n, file.StallAfter - sent);
    }
    if (n > 0 && file.VirtualSize > 0) {
        std::string chunk(static_cast<std::size_t>(n), '\0');
        for (std::int64_t i = 0; i < n; ++i) {
            chunk[static_cast<std::size_t>(i)] = VirtualByte(start + sent + i);
        }
        if (!sink.write(chunk.data(), chunk.size())) {
            return false;
        }
    } else if (n > 0 &&
               !sink.write((Changed(file) ? file.ChangedData : file.Data).data() + start + sent,
                           static_cast<std::size_t>(n))) {
        return false;
    }
    // Counted only after a successful write. This total drives Down and Changed for all
    // connections.
    FBodyBytes += n;
    if (start + sent + n >= end) {
        sink.done();
    }
    return true;
}

void TLoopbackServer::Sleep(int ms) {
    std::unique_lock<std::mutex> lock(FMutex);
    // Waiting releases FMutex, so other requests can still be recorded. Once FStopping is set,
    // this returns at once.
    FWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FStopping; });
}

} // namespace testing

} // namespace corvina

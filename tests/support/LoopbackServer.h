#pragma once

// An HTTP server (cpp-httplib) on 127.0.0.1 and a port the system picked, running on its own
// thread. Tests add routes of their own, or let it serve one file with its own handling of HEAD
// and ranges, so that faults can be switched on: no Content-Length, no Last-Modified, ranges
// ignored, a wrong Content-Range, delays, a dropped connection, a stall, an error status.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvina {

namespace testing {

// What the served file answers; changed through TLoopbackServer::Options.
struct TServedFile {
    std::string Data;
    std::string LastModified = "Wed, 21 Oct 2015 07:28:00 GMT"; // empty: none
    bool SendLength = true;                                     // else the body goes chunked
    bool IgnoreRange = false;                                   // answer 200 with the whole body
    std::int64_t RangeStartError = 0; // added to the Content-Range start of a 206
    int DelayBeforeBodyMs = 0;        // before the first body byte of a GET
    std::int64_t DropAfter = -1;      // close the connection after so many body bytes
    std::int64_t StallAfter = -1;     // stop sending after so many body bytes ...
    int StallMs = 0;                  // ... for this long (cut short when stopping)
    std::size_t ChunkSize = std::size_t{64} * 1024;
    int DelayBetweenChunksMs = 0; // before every chunk but the first
    std::int64_t VirtualSize = 0; // above 0: serve VirtualByte(i) instead of Data
    int FailStatus = 0;           // above 0: every request gets this status and no body
    int HeadStatus = 0;           // above 0: every HEAD gets this status (GET as usual)
    int HeadDelayMs = 0;          // before the answer to a HEAD
    bool AcceptRanges = true; // "Accept-Ranges: bytes" (also when IgnoreRange lies), else "none"
    // Once this many body bytes went out in all (all connections together), every connection
    // is dropped and every request gets 503: a server that goes away in the middle.
    std::int64_t DownAfterTotal = -1;
    // Above 0: a GET while this many bodies are being sent gets 503 with Retry-After: 1, as a
    // mirror that allows a client only so many connections answers.
    int MaxBodies = 0;
    // Above 0: the answer to the GET of this number (1 for the first) waits SlowAnswerMs before
    // its headers, as when a handshake packet is lost on the way.
    int SlowAnswerOfGet = 0;
    int SlowAnswerMs = 0;
    int GetAnswerDelayMs = 0; // before the headers of every GET's answer
    // Once this many body bytes went out in all, the file is overwritten in place: every body
    // byte from then on, in answers under way too, is ChangedData's, the time is ChangedTime,
    // and a range whose If-Range names another time comes whole (200).
    std::int64_t ChangeAfterTotal = -1;
    std::string ChangedData;
    std::string ChangedTime = "Thu, 22 Oct 2015 07:28:00 GMT";
};

class TLoopbackServer {
public:
    // The certificate and the key of a server over TLS (PEM files).
    struct TTlsFiles {
        std::string Certificate;
        std::string Key;
    };

    TLoopbackServer();
    explicit TLoopbackServer(const TTlsFiles& tls);
    // Serves fileData at the paths matching pattern and starts.
    explicit TLoopbackServer(std::string fileData, const std::string& pattern = "/file");
    ~TLoopbackServer();
    TLoopbackServer(const TLoopbackServer&) = delete;
    TLoopbackServer& operator=(const TLoopbackServer&) = delete;

    // Routes are added before Start.
    httplib::Server& Routes() { return *FServer; }
    bool Valid() const { return FServer->is_valid(); }
    // GET and HEAD of Options() at the paths matching pattern (a regular expression).
    void ServeFile(const std::string& pattern = "/file");

    void Start();
    // Ends every wait of the served file and the server; the server does not start again.
    void Stop();

    int Port() const { return FPort; }
    std::string Host() const; // "127.0.0.1:PORT"
    std::string Url(const std::string& path = "/file", const char* scheme = "http") const;

    // The served file's answers, under the server's lock for as long as the access lives:
    // `server.Options()->IgnoreRange = true;`. Each request reads them once, when it arrives.
    class TOptionsAccess {
    public:
        TOptionsAccess(std::mutex& mutex, TServedFile& file) : FLock(mutex), FFile(file) {}
        TServedFile* operator->() const { return &FFile; }
        TServedFile& operator*() const { return FFile; }

    private:
        std::unique_lock<std::mutex> FLock;
        TServedFile& FFile;
    };
    TOptionsAccess Options() { return {FFileMutex, FFile}; }
    // The content of a virtual file: cheap to compute at any offset.
    static char VirtualByte(std::int64_t offset);

    // Requests of the served file so far.
    int Requests() const { return FRequests; }
    int Gets() const { return FGets; }
    int Heads() const { return FHeads; }
    // Body bytes sent so far, all responses together.
    std::int64_t BodyBytes() const { return FBodyBytes; }
    // GETs refused because MaxBodies were being sent.
    int Refusals() const { return FRefusals; }
    // "Range:" + value, one per GET ("" when it had none).
    std::vector<std::string> RangeHeaders() const;

private:
    void Handle(const httplib::Request& req, httplib::Response& res);
    // Counts the request; the number of a GET (1 for the first), 0 for a HEAD.
    int Record(const httplib::Request& req);
    void SendBody(const TServedFile& file, std::int64_t start, std::int64_t end,
                  httplib::Response& res);
    // One piece of the body from offset `sent` on; false ends the connection.
    // `end` is one past the last byte of the answer.
    bool SendPiece(const TServedFile& file, std::int64_t start, std::int64_t end, std::int64_t sent,
                   httplib::DataSink& sink);
    bool Down(const TServedFile& file) const;
    bool Changed(const TServedFile& file) const;
    void Sleep(int ms);

    std::unique_ptr<httplib::Server> FServer;
    std::thread FThread;
    int FPort = 0;
    TServedFile FFile; // guarded by FFileMutex
    std::mutex FFileMutex;
    std::atomic<int> FRequests{0};
    std::atomic<int> FGets{0};
    std::atomic<int> FHeads{0};
    std::atomic<std::int64_t> FBodyBytes{0};
    std::atomic<int> FBodies{0}; // bodies being sent
    std::atomic<int> FRefusals{0};
    mutable std::mutex FMutex;
    std::vector<std::string> FRangeHeaders;
    std::condition_variable FWake;
    bool FStopping = false;
};

} // namespace testing

} // namespace corvina

#pragma once

#include "tools/mirror/BodySource.h"
#include "tools/mirror/ManifestFiles.h"
#include "tools/mirror/MirrorOptions.h"

#include <atomic>
#include <cstdio>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <string>

namespace corvina {

namespace mirror {

// An HTTP server on 127.0.0.1 that serves one body at one path, misbehaving on request.
class TMirrorServer {
public:
    TMirrorServer(const TMirrorOptions& options, std::unique_ptr<TBodySource> body);

    // Binds to 127.0.0.1 and the configured port (0: any free one). Returns the port, or -1.
    int Bind();
    // Serves until Stop; false when the server could not run.
    bool Run();
    // Ends Run: stalled and paced responses give up, the listening socket closes. Thread-safe.
    void Stop();

    // Opens the request log when one is configured; false with error set when it cannot be.
    bool OpenLog(std::string& error);
    // Reads the manifest and signature to serve beside the body; false with error set when they
    // cannot be read.
    bool LoadManifest(std::string& error) { return FManifest.Load(FOptions, error); }

private:
    struct TFileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    struct TTransfer;

    void Handle(const httplib::Request& req, httplib::Response& res);
    void ProvideBody(const httplib::Request& req, httplib::Response& res, std::uint64_t first,
                     std::uint64_t length);
    void Record(const httplib::Request& req);
    bool TakeDropTicket();
    bool Down() const;
    // Sends the next piece of a body; false ends the response and closes the connection.
    bool SendPiece(TTransfer& t, std::uint64_t sent, std::uint64_t remaining,
                   httplib::DataSink& sink);
    // Sleeps up to the given time, returning early when the server stops.
    void Nap(std::chrono::nanoseconds duration) const;

    TMirrorOptions FOptions;
    std::unique_ptr<TBodySource> FBody;
    TManifestFiles FManifest;
    httplib::Server FServer;
    std::atomic<bool> FStopping{false};
    std::atomic<std::uint64_t> FDropsDone{0};
    std::atomic<std::uint64_t> FBodyBytes{0}; // all responses together
    std::mutex FLogLock;
    std::unique_ptr<std::FILE, TFileCloser> FLog;
};

} // namespace mirror

} // namespace corvina

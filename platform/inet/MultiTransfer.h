#pragma once

// Several transfers at once on one libcurl multi handle, driven from the calling thread: each
// is a GET of one object path on a connection of the request layer, optionally for a byte range
// and with If-Range, whose body goes to the owner's body handler straight from libcurl's write
// callback (no copy in between). The owner drives everything with Step, which waits at most the
// time it is given, so that it keeps control (reports, a stop) while nothing arrives.
//
// Each transfer has the idle bound of its connection: nothing from the server for that long ends
// it with CURLE_OPERATION_TIMEDOUT.

#include "platform/inet/InetRequest.h"
#include "platform/inet/ResponseHeaders.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace corvina {

namespace platform::inet {

// The final response's status line and headers, as far as the owner needs them.
struct TResponseHead {
    int Status = 0;
    std::string Reason; // the status line's reason phrase
    THeaderList Headers;
    std::string Url; // the URL that gave this answer (the last redirect's target)
    // The value of a header (first of that name, letter case ignored).
    bool Header(const std::string& name, std::string& value) const;
};

struct TTransferRequest {
    std::shared_ptr<TConnection> Connection;
    std::string ObjectPath;
    bool Secure = false;
    bool HeadOnly = false;                // HEAD instead of GET
    std::int64_t First = -1;              // the range's first byte; -1: no range
    std::int64_t Last = -1;               // its last byte; -1: to the end
    std::vector<std::string> HeaderLines; // "Name:value", sent as they are (If-Range among them)
    // At the first body byte (or at the end when there is none): false ends the transfer.
    std::function<bool(const TResponseHead&)> OnHead;
    // Every piece of the body; false ends the transfer (reported with CURLE_WRITE_ERROR).
    std::function<bool(const char* data, std::size_t size)> OnBody;
};

class TMultiTransfer {
public:
    using TId = std::uint64_t;

    struct TDone {
        TId Id = 0;
        int Code = 0; // CURLcode: 0 when the body ended normally
        std::string Message;
        bool HeadSeen = false;
    };

    TMultiTransfer();
    ~TMultiTransfer();
    TMultiTransfer(const TMultiTransfer&) = delete;
    TMultiTransfer& operator=(const TMultiTransfer&) = delete;

    // Starts a transfer; 0 (Error set) when it could not be started.
    TId Add(TTransferRequest request, TLastError& error);
    // Ends a transfer now; it is not reported as done.
    void Remove(TId id);
    std::size_t Count() const { return FTransfers.size(); }

    // Runs the transfers, waiting on their sockets at most waitMs when nothing is to be done,
    // and returns those that ended (removed from this object).
    std::vector<TDone> Step(int waitMs);

private:
    struct TTransfer;
    std::vector<TDone> Collect();
    void CheckIdle(std::vector<TDone>& done);

    struct TMultiHandle;
    std::unique_ptr<TMultiHandle> FMulti;
    std::map<TId, std::unique_ptr<TTransfer>> FTransfers;
    TId FNextId = 1;
};

} // namespace platform::inet

} // namespace corvina

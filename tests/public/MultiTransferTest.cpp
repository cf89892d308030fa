// Several ranged transfers at once on one multi handle, against real loopback servers.

#include "platform/inet/MultiTransfer.h"

#include "platform/inet/InetRequest.h"
#include "tests/support/LoopbackServer.h"

#include <algorithm>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace corvina {

using namespace testing;
using platform::inet::TConnection;
using platform::inet::TInternet;
using platform::inet::TLastError;
using platform::inet::TMultiTransfer;
using platform::inet::TResponseHead;
using platform::inet::TTransferRequest;

namespace {

// Byte i is (i * 131 + seed * 7 + i / 251) & 0xff. Without the last term the bytes would repeat
// every 256, and a piece written 256 bytes off its place would still compare equal. With seed 1,
// byte 0 is 7 while byte 256 is 8.
std::string Pattern(std::size_t size, int seed) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        data[i] =
            static_cast<char>((i * 131 + static_cast<std::size_t>(seed) * 7 + i / 251) & 0xff);
    }
    return data;
}

// Each call opens a session of its own, so the timeout and the trace given here touch no transfer
// on another connection. Both are set before the connection is made from the session.
std::shared_ptr<TConnection> ConnectTo(const TLoopbackServer& server, std::int32_t timeoutMs,
                                       TInternet::THeaderTrace trace = nullptr) {
    TLastError error;
    auto internet = TInternet::Open("multi-test", platform::inet::otDirect, "", error);
    internet->SetTimeout(timeoutMs);
    internet->SetHeaderTrace(std::move(trace));
    return TConnection::Connect(internet, "127.0.0.1", static_cast<std::uint16_t>(server.Port()),
                                "", "", error);
}

// One ranged transfer that copies its body into `out` at its offset and notes its status.
struct TPart {
    // Both ends are inclusive, as in an HTTP Range header: {1000, 200000} means 199001 bytes.
    TPart(std::int64_t first, std::int64_t last) : First(first), Last(last) {}
    std::int64_t First = 0;
    std::int64_t Last = 0;
    int Status = 0;
    std::string ContentRange;
    // Stays -1 until RunAll sees the transfer end. CURLE_OK is 0, so a transfer that never ended
    // can't pass for a good one.
    int Code = -1;
};

// The callbacks hold `part` and `out` by reference, so both must outlive the transfer, and the
// vector that holds the part must not grow meanwhile.
TTransferRequest RequestFor(const std::shared_ptr<TConnection>& connection, TPart& part,
                            std::string& out) {
    TTransferRequest request;
    request.Connection = connection;
    request.ObjectPath = "/file";
    request.First = part.First;
    request.Last = part.Last;
    // With If-Range a server sends the range if the file still matches the date, and otherwise the
    // whole file with a 200, which OnHead turns down.
    request.HeaderLines = {"If-Range:Wed, 21 Oct 2015 07:28:00 GMT"};
    // Shared, so that copies of the callback go on from one write position instead of each
    // starting again at part.First.
    auto offset = std::make_shared<std::int64_t>(part.First);
    request.OnHead = [&part](const TResponseHead& head) {
        part.Status = head.Status;
        head.Header("Content-Range", part.ContentRange);
        // Returning false ends the transfer before its body is stored. A 200 carries the file from
        // byte 0, which would land at part.First.
        return head.Status == 206;
    };
    request.OnBody = [&out, offset](const char* data, std::size_t size) {
        // As many bytes are replaced as are put in, so `out` keeps its length and the other parts'
        // bytes keep their places.
        out.replace(static_cast<std::size_t>(*offset), size, data, size);
        *offset += static_cast<std::int64_t>(size);
        return true;
    };
    return request;
}

// Drives until every transfer has ended, noting each one's code.
void RunAll(TMultiTransfer& multi, std::vector<TPart>& parts,
            const std::vector<TMultiTransfer::TId>& ids) {
    // The limit on rounds turns a transfer that hangs into a failed check of its Code instead of
    // an endless test.
    for (int i = 0; i < 2000 && multi.Count() > 0; ++i) {
        for (const auto& done : multi.Step(50)) {
            for (std::size_t k = 0; k < ids.size(); ++k) {
                // Transfers may end in any order, so the id finds the part: ids[k] belongs to
                // parts[k].
                if (ids[k] == done.Id) {
                    parts[k].Code = done.Code;
                }
            }
        }
    }
}

} // namespace

// Four ranges from two servers at once put the file together; the headers of the session with
// a trace go to it.
TEST(MultiTransferTest, RangesFromTwoServersMakeTheFile) {
    const std::string data = Pattern(3 * 1024 * 1024 + 17, 1);
    TLoopbackServer a(data);
    TLoopbackServer b(data);
    b.Options()->ChunkSize = std::size_t{16} * 1024;
    std::vector<std::string> traced;
    const auto ca = ConnectTo(a, 5000, [&traced](bool outgoing, const std::string& line) {
        traced.push_back((outgoing ? "> " : "< ") + line);
    });
    const auto cb = ConnectTo(b, 5000);
    // 3145745 / 4 gives 786436 with one byte left over, so the last range runs to the end of the
    // data and is 786437 bytes long.
    const std::int64_t q = static_cast<std::int64_t>(data.size()) / 4;
    std::vector<TPart> parts = {{0, q - 1},
                                {q, 2 * q - 1},
                                {2 * q, 3 * q - 1},
                                {3 * q, static_cast<std::int64_t>(data.size()) - 1}};
    // Full size from the start, so that the parts can be written in whatever order they arrive.
    std::string out(data.size(), '\0');
    TMultiTransfer multi;
    std::vector<TMultiTransfer::TId> ids;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        TLastError error;
        // Parts 0 and 2 go to server a, 1 and 3 to b. An id of 0 means that the transfer was not
        // added.
        ids.push_back(multi.Add(RequestFor(k % 2 == 0 ? ca : cb, parts[k], out), error));
        ASSERT_NE(ids.back(), 0U) << error.Message;
    }
    EXPECT_EQ(multi.Count(), 4U);
    RunAll(multi, parts, ids);
    for (const TPart& part : parts) {
        EXPECT_EQ(part.Code, CURLE_OK);
        EXPECT_EQ(part.Status, 206);
        EXPECT_EQ(part.ContentRange, "bytes " + std::to_string(part.First) + "-" +
                                         std::to_string(part.Last) + "/" +
                                         std::to_string(data.size()));
    }
    EXPECT_TRUE(out == data);
    const auto count = [&traced](const std::string& line) {
        return std::count(traced.begin(), traced.end(), line);
    };
    // Two and not four: just the session of `ca` has a trace, and it carries parts 0 and 2.
    EXPECT_EQ(count("> GET /file HTTP/1.1"), 2);
    EXPECT_EQ(count("> Range: bytes=0-" + std::to_string(q - 1)), 1);
    EXPECT_EQ(count("< HTTP/1.1 206 Partial Content"), 2);
}

// Three transfers with the same range share one handle: one succeeds, one is refused by its own
// OnHead, and one runs into its session's timeout. The two failures must leave the first
// transfer's bytes and code alone.
TEST(MultiTransferTest, RefusedHeadAndIdleServerEndTheirTransfersOnly) {
    const std::string data = Pattern(std::size_t{512} * 1024, 2);
    TLoopbackServer good(data);
    TLoopbackServer whole(data);
    whole.Options()->IgnoreRange = true;
    TLoopbackServer stall(data);
    stall.Options()->StallAfter = 1000;
    stall.Options()->StallMs = 10000;
    std::vector<TPart> parts = {{1000, 200000}, {1000, 200000}, {1000, 200000}};
    std::string out(data.size(), '\0');
    // The failing transfers write here. All servers hold the same data, so in `out` their bytes
    // could hide a gap left by the good one.
    std::string scratch(data.size(), '\0');
    TMultiTransfer multi;
    std::vector<TMultiTransfer::TId> ids;
    TLastError error;
    ids.push_back(multi.Add(RequestFor(ConnectTo(good, 5000), parts[0], out), error));
    ids.push_back(multi.Add(RequestFor(ConnectTo(whole, 5000), parts[1], scratch), error));
    // 400 ms is far below the server's stall of 10000, so the client gives up first.
    ids.push_back(multi.Add(RequestFor(ConnectTo(stall, 400), parts[2], scratch), error));
    RunAll(multi, parts, ids);
    EXPECT_EQ(parts[0].Code, CURLE_OK);
    EXPECT_EQ(out.substr(1000, 199001), data.substr(1000, 199001));
    EXPECT_EQ(parts[1].Status, 200);
    // libcurl's code for a callback that refuses what it is given; here OnHead said no to the 200.
    EXPECT_EQ(parts[1].Code, CURLE_WRITE_ERROR);
    EXPECT_EQ(parts[2].Code, CURLE_OPERATION_TIMEDOUT);
}

} // namespace corvina

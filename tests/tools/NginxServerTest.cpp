// The nginx launcher that the download tests use.

#include "tests/tools/support/NginxServer.h"

#include "tests/support/Files.h"
#include "tests/tools/support/HttpProbe.h"
#include "tests/tools/support/MirrorProcess.h"
#include "tools/mirror/GeneratedPackage.h"

#include <gtest/gtest.h>
#include <thread>

namespace corvina {

using namespace testing;

namespace {

// Reads the second half of a 200000-byte file, so the range, the body and the logged byte count
// can each be told from those of a full answer.
TEST(NginxServerTest, ServesANonAsciiPathWithRangesAndLogsThem) {
    TNginxServer nginx(CORVINA_NGINX_SERVE);
    // The leading slash has to go: joining a path with an absolute one would discard DocRoot and
    // point outside the server's folder.
    const auto file = nginx.DocRoot() / MirrorPackagePath.substr(1);
    std::filesystem::create_directories(file.parent_path());
    ASSERT_EQ(mirror::WritePackage(file, 0, 200000), "");

    TProbeRequest request(nginx.Url(MirrorPackagePath));
    request.Range = "100000-";
    auto r = Probe(request);
    ASSERT_EQ(r.Code, CURLE_OK);
    EXPECT_EQ(r.Status, 206);
    EXPECT_EQ(r.Headers["content-range"], "bytes 100000-199999/200000");
    std::string expected(100000, '\0');
    mirror::FillPackage(100000, std::span(expected.data(), expected.size()));
    EXPECT_EQ(r.Body, expected);

    // nginx writes its access log line after the response; give it a moment.
    std::string log;
    // At most 100 rounds of 20 ms, about 2 seconds. Waiting for the newline makes sure that a
    // complete line is checked, not a half-written one.
    for (int i = 0; i < 100 && log.find('\n') == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        log = ReadFile(nginx.AccessLog());
    }
    EXPECT_NE(log.find("Range:bytes=100000- 206 100000"), std::string::npos) << log;
}

TEST(NginxServerTest, TwoServersGetTheirOwnPortsAndStopCleanly) {
    int first = 0;
    {
        TNginxServer a(CORVINA_NGINX_SERVE);
        // Started while the first is still running, so the two cannot share a port.
        TNginxServer b(CORVINA_NGINX_SERVE);
        EXPECT_NE(a.Port(), b.Port());
        // Kept outside the block because the server object is gone when the port is tried again.
        first = a.Port();
        EXPECT_EQ(Probe(a.Url("/missing")).Status, 404);
    }
    // Stopped: nothing answers on the port any more.
    EXPECT_EQ(Probe("http://127.0.0.1:" + std::to_string(first) + "/").Code, CURLE_COULDNT_CONNECT);
}

} // namespace

} // namespace corvina

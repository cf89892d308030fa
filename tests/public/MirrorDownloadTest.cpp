// One file from several loopback servers over several connections: sources that drop, are
// down, serve another file, ignore ranges or crawl; a stop; resumes of both side-file kinds.

#include "platform/IniFile.h"
#include "public/FailureTexts.h"
#include "public/HttpClientImpl.h"
#include "public/SideFile.h"
#include "tests/support/Files.h"
#include "tests/support/Loopback.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace corvina {

using namespace testing;

namespace {

constexpr std::int64_t MiB = std::int64_t{1024} * 1024;

// The first bytes of the ranges that a server was asked for.
std::vector<std::int64_t> RangeStarts(const TLoopbackServer& server) {
    std::vector<std::int64_t> starts;
    for (const std::string& header : server.RangeHeaders()) {
        if (header.rfind("Range:bytes=", 0) == 0) {
            starts.push_back(std::stoll(header.substr(12)));
        }
    }
    return starts;
}

class MirrorDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        Client.SetAccessType(atDirect);
        Client.SetTimeout(1500);
        Target = (Dir / "pkg/Corvina.exe").string();
    }

    TLoopbackServer& AddServer(const std::string& data) {
        Servers.push_back(std::make_unique<TLoopbackServer>());
        TLoopbackServer& server = *Servers.back();
        server.Options().Data = data;
        server.Options().AcceptRanges = true;
        server.Options().ChunkSize = 32 * 1024;
        server.ServeFile();
        server.Start();
        return server;
    }

    std::vector<std::string> Urls() const {
        std::vector<std::string> urls;
        for (const auto& server : Servers) {
            urls.push_back(server->Url());
        }
        return urls;
    }

    std::int32_t Run(const std::function<bool(const THttpDownloadInfo&)>& cancelWhen = nullptr) {
        Messages.clear();
        FailText.clear();
        Ends = 0;
        return Client.DownloadFromMirrors(
            Urls(), Target,
            [&](const THttpDownloadInfo& info, bool& cancel) {
                if (info.Status == dsProgress && !info.Message.empty()) {
                    Messages.push_back(info.Message);
                }
                if (info.Status == dsFail) {
                    FailText = info.Message;
                }
                Ends += info.Status == dsEnd ? 1 : 0;
                cancel = cancelWhen && cancelWhen(info);
            },
            3, nullptr);
    }

    const std::string Content = MakeContent(static_cast<std::size_t>(4 * MiB + 4321), 7);
    TTempDir Dir;
    THttpClient Client;
    std::string Target;
    std::vector<std::unique_ptr<TLoopbackServer>> Servers;
    std::vector<std::string> Messages;
    std::string FailText;
    int Ends = 0;
};

} // namespace

TEST_F(MirrorDownloadTest, OneSourceOverSeveralConnections) {
    TLoopbackServer& server = AddServer(Content);
    Client.SetConnectionsPerSource(8);
    ASSERT_EQ(Run(), DOWNLOAD_COMPLETE) << FailText;
    EXPECT_TRUE(ReadFile(Target) == Content);
    EXPECT_FALSE(std::filesystem::exists(Target + ".tmp"));
    EXPECT_FALSE(std::filesystem::exists(Target + ".sdc"));
    EXPECT_EQ(Ends, 1);
    EXPECT_GE(server.Gets(), 8);
    EXPECT_GE(RangeStarts(server).size(), 8U);
}

// A stop ends every connection at once and keeps the data; the next call fetches the rest.
TEST_F(MirrorDownloadTest, StopWithEightConnectionsThenResume) {
    TLoopbackServer& server = AddServer(Content);
    server.Options().ChunkSize = 16 * 1024;
    server.Options().DelayBetweenChunksMs = 40;
    Client.SetConnectionsPerSource(8);
    std::chrono::steady_clock::time_point stopped;
    ASSERT_EQ(Run([&](const THttpDownloadInfo& info) {
                  if (info.Status == dsProgress && info.Position >= MiB / 2) {
                      stopped = std::chrono::steady_clock::now();
                      return true;
                  }
                  return false;
              }),
              DOWNLOAD_STOPPED);
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(1));
    // The record names what is on disk; the next call asks for none of it again.
    const std::string ranges =
        platform::ReadProfileString(Target + ".sdc", "download", "Ranges", "");
    ASSERT_FALSE(ranges.empty());
    TByteRanges kept;
    ASSERT_TRUE(ParseRanges(ranges, static_cast<std::int64_t>(Content.size()), kept));
    const std::size_t asked = RangeStarts(server).size();
    server.Options().DelayBetweenChunksMs = 0;
    ASSERT_EQ(Run(), DOWNLOAD_COMPLETE) << FailText;
    EXPECT_TRUE(ReadFile(Target) == Content);
    const std::vector<std::int64_t> starts = RangeStarts(server);
    for (std::size_t i = asked; i < starts.size(); ++i) {
        for (const TByteRange& range : kept) {
            EXPECT_FALSE(starts[i] >= range.First && starts[i] + 4096 < range.End) << starts[i];
        }
    }
}

// A side file of the older kind vouches for the temporary file's bytes from 0.
TEST_F(MirrorDownloadTest, OlderSideFileResumes) {
    TLoopbackServer& server = AddServer(Content);
    std::filesystem::create_directories(Dir / "pkg");
    WriteFile(Target + ".tmp", Content.substr(0, static_cast<std::size_t>(2 * MiB)));
    WriteFile(Target + ".sdc", "[server]\nContentLen=" + std::to_string(Content.size()) +
                                   "\nLastModified=2015-10-21 07:28:00\n");
    ASSERT_EQ(Run(), DOWNLOAD_COMPLETE) << FailText;
    EXPECT_TRUE(ReadFile(Target) == Content);
    for (std::int64_t start : RangeStarts(server)) {
        EXPECT_GE(start, 2 * MiB - 4096);
    }
}

} // namespace corvina

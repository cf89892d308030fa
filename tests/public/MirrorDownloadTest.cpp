// One file from several loopback servers over several connections: sources that drop, are
// down, serve another file, ignore ranges or crawl; a stop; resumes of both side-file kinds.

#include "platform/IniFile.h"
#include "platform/SafeFile.h"
#include "public/client/HttpClientImpl.h"
#include "public/engine/SideFile.h"
#include "public/face/FailureTexts.h"
#include "tests/public/ManifestOf.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/Loopback.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/SignInPortal.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/evp.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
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
        Client.SetResume(true);
        Client.SetAccessType(atDirect);
        Client.SetTimeout(1500);
        Target = (Dir / "pkg/Corvina.exe").string();
    }

    TLoopbackServer& AddServer(const std::string& data) {
        Servers.push_back(std::make_unique<TLoopbackServer>());
        TLoopbackServer& server = *Servers.back();
        server.Options()->Data = data;
        server.Options()->ChunkSize = std::size_t{32} * 1024;
        server.ServeFile();
        server.Start();
        return server;
    }

    // From now on, the trace lines that contain `text`.
    // The trace lines that hold any of the texts, collected as the call runs.
    const std::vector<std::string>& TraceLinesWith(std::vector<std::string> texts) {
        Client.SetOnHeaderTrace([this, texts](bool, const std::string& line) {
            for (const std::string& text : texts) {
                if (line.find(text) != std::string::npos) {
                    Traced.push_back(line);
                    return;
                }
            }
        });
        return Traced;
    }

    std::vector<std::string> Urls() const {
        std::vector<std::string> urls;
        for (const auto& server : Servers) {
            urls.push_back(server->Url());
        }
        return urls;
    }

    std::int32_t Run(const std::function<bool(const THttpDownloadInfo&)>& cancelWhen = nullptr) {
        return RunWith(Urls(), cancelWhen);
    }

    std::int32_t
    RunWith(const std::vector<std::string>& urls,
            const std::function<bool(const THttpDownloadInfo&)>& cancelWhen = nullptr) {
        Messages.clear();
        FailText.clear();
        FailKind = TFailureKind::None;
        Ends = 0;
        return Client.DownloadFromMirrors(
            urls, Target,
            [&](const THttpDownloadInfo& info, bool& cancel) {
                if (info.Status == dsProgress && !info.Message.empty()) {
                    Messages.push_back(info.Message);
                }
                if (info.Status == dsFail) {
                    FailText = info.Message;
                    FailKind = info.Failure;
                }
                Ends += info.Status == dsEnd ? 1 : 0;
                if (info.Status == dsEnd) {
                    EndAt = {info.Position, info.Total};
                }
                cancel = cancelWhen && cancelWhen(info);
            },
            3, nullptr);
    }

    const std::string Content = MakeContent(static_cast<std::size_t>(4 * MiB + 4321), 7);
    std::vector<std::string> Traced;
    TTempDir Dir;
    THttpClient Client;
    std::string Target;
    std::vector<std::unique_ptr<TLoopbackServer>> Servers;
    std::vector<std::string> Messages;
    std::string FailText;
    TFailureKind FailKind = TFailureKind::None;
    int Ends = 0;
    std::pair<std::int64_t, std::int64_t> EndAt; // position and total of the dsEnd report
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
    server.Options()->ChunkSize = std::size_t{16} * 1024;
    server.Options()->DelayBetweenChunksMs = 40;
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
    server.Options()->DelayBetweenChunksMs = 0;
    ASSERT_EQ(Run(), DOWNLOAD_COMPLETE) << FailText;
    EXPECT_TRUE(ReadFile(Target) == Content);
    const std::vector<std::int64_t> starts = RangeStarts(server);
    for (std::size_t i = asked; i < starts.size(); ++i) {
        for (const TByteRange& range : kept) {
            EXPECT_FALSE(starts[i] >= range.First && starts[i] + 4096 < range.End) << starts[i];
        }
    }
}

// Outside resume mode no side file is kept: an old one goes, and a stopped call writes none.
TEST_F(MirrorDownloadTest, OutsideResumeModeNoSideFile) {
    TLoopbackServer& server = AddServer(Content);
    server.Options()->DelayBetweenChunksMs = 20;
    Client.SetResume(false);
    std::filesystem::create_directories(Dir / "pkg");
    WriteFile(Target + ".sdc", "[download]\nVersion=2\nContentLen=1\nRanges=\n");
    ASSERT_EQ(Run([](const THttpDownloadInfo& info) {
                  return info.Status == dsProgress && info.Position >= MiB;
              }),
              DOWNLOAD_STOPPED);
    EXPECT_TRUE(std::filesystem::exists(Target + ".tmp"));
    EXPECT_FALSE(std::filesystem::exists(Target + ".sdc"));
}

// A connection that drops is tried again after a pause, from the byte where it stopped.
TEST_F(MirrorDownloadTest, DroppedConnectionResumesWhereItStopped) {
    TLoopbackServer& server = AddServer(Content);
    server.Options()->DropAfter = MiB;
    Client.SetConnectionsPerSource(1);
    ASSERT_EQ(Run(), DOWNLOAD_COMPLETE) << FailText;
    EXPECT_TRUE(ReadFile(Target) == Content);
    const std::vector<std::int64_t> starts = RangeStarts(server);
    ASSERT_GE(starts.size(), 4U);
    EXPECT_EQ(starts[0], 0);
    EXPECT_EQ(starts[1], MiB);
    EXPECT_EQ(starts[2], 2 * MiB);
    EXPECT_EQ(starts[3], 3 * MiB);
}

// Lines as users meet them. A first line whose host never answers holds nothing up: the second
// one serves the file while the first one's probe still waits (its timeout is far off).
TEST_F(MirrorDownloadTest, DeadFirstLineDelaysNothing) {
    TBlackHole dead;
    AddServer(Content);
    const auto timeout = std::chrono::seconds(40);
    Client.SetTimeout(static_cast<std::int32_t>(timeout / std::chrono::milliseconds(1)));
    const auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(RunWith({dead.Url(), Servers[0]->Url()}), DOWNLOAD_COMPLETE) << FailText;
    EXPECT_LT(std::chrono::steady_clock::now() - began, timeout / 2)
        << "it waited for the dead line";
    EXPECT_TRUE(ReadFile(Target) == Content);
    for (const std::string& message : Messages) {
        EXPECT_EQ(message.find(dead.Url()), std::string::npos) << "it never failed: " << message;
    }
}

// A mirror that allows two connections and refuses more (503, Retry-After) is not asked for more
// again and again: it keeps serving with two, beside the other line.
TEST_F(MirrorDownloadTest, MirrorThatAllowsTwoConnectionsIsAskedForNoMore) {
    TLoopbackServer& limited = AddServer(Content);
    TLoopbackServer& other = AddServer(Content);
    for (TLoopbackServer* server : {&limited, &other}) {
        server->Options()->ChunkSize = std::size_t{16} * 1024;
        server->Options()->DelayBetweenChunksMs = 40; // a download of a few seconds
    }
    limited.Options()->MaxBodies = 2;
    Client.SetConnectionsPerSource(4);
    Client.SetConnectionsInAll(8);
    ASSERT_EQ(Run(), DOWNLOAD_COMPLETE) << FailText;
    EXPECT_TRUE(ReadFile(Target) == Content);
    EXPECT_GE(limited.Refusals(), 1) << "it did refuse";
    EXPECT_LE(limited.Refusals(), 4);
    EXPECT_GT(limited.BodyBytes(), 0) << "it still served";
    for (const std::string& message : Messages) {
        EXPECT_EQ(message.find(SourceDroppedPrefix), std::string::npos) << message;
    }
}

// A slow line gives its work to the fast one: the fast line takes over the slow one's segments
// as it runs out of its own.
TEST_F(MirrorDownloadTest, SlowLineGivesItsWorkToTheFastOne) {
    TLoopbackServer& slow = AddServer(Content);
    slow.Options()->ChunkSize = std::size_t{16} * 1024;
    slow.Options()->DelayBetweenChunksMs = 100;
    AddServer(Content);
    Client.SetConnectionsPerSource(4);
    Client.SetConnectionsInAll(4);
    ASSERT_EQ(Run(), DOWNLOAD_COMPLETE) << FailText;
    EXPECT_TRUE(ReadFile(Target) == Content);
    EXPECT_LT(slow.BodyBytes(), static_cast<std::int64_t>(Content.size()) / 4);
}

// A first line that trickles (2 KiB a second a connection) beside a good one: near the end the
// good line races each of its connections for the rest of its segment, and the download never
// waits for the trickle's last bytes (at its speed, 64 KiB alone would take half a minute).
TEST_F(MirrorDownloadTest, TricklingLineIsRacedForItsLastBytes) {
    Client.SetTimeout(60000);
    TLoopbackServer& trickle = AddServer(Content);
    trickle.Options()->ChunkSize = std::size_t{2} * 1024;
    trickle.Options()->DelayBetweenChunksMs = 1000;
    AddServer(Content);
    Client.SetConnectionsPerSource(2);
    Client.SetConnectionsInAll(4);
    const std::vector<std::string>& beaten = TraceLinesWith({" beaten at"});
    ASSERT_EQ(Run(), DOWNLOAD_COMPLETE) << FailText;
    Client.SetOnHeaderTrace(nullptr);
    EXPECT_TRUE(ReadFile(Target) == Content);
    EXPECT_GE(beaten.size(), 2u) << ::testing::PrintToString(beaten); // each trickling one
    EXPECT_LT(trickle.BodyBytes(), 64 * 1024);
}

// A first line whose probe answers at once and whose every range answer comes 5 s late (a
// trickling line's answers come late too): while the good line is busy, the late line's
// connections move to it before their answers come, and the download never waits for them.
TEST_F(MirrorDownloadTest, LateAnswersMoveToTheGoodLine) {
    Client.SetTimeout(20000);
    TLoopbackServer& late = AddServer(Content);
    late.Options()->GetAnswerDelayMs = 5000;
    {
        auto good = AddServer(Content).Options(); // 4 MB/s a connection: busy for a while
        good->ChunkSize = std::size_t{16} * 1024;
        good->DelayBetweenChunksMs = 4;
    }
    Client.SetConnectionsPerSource(4);
    Client.SetConnectionsInAll(4);
    const std::vector<std::string>& moved = TraceLinesWith({" moves off source 0"});
    ASSERT_EQ(Run(), DOWNLOAD_COMPLETE) << FailText;
    Client.SetOnHeaderTrace(nullptr);
    EXPECT_TRUE(ReadFile(Target) == Content);
    EXPECT_FALSE(moved.empty());
    EXPECT_EQ(late.BodyBytes(), 0);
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

// Data of an earlier call is compared where new bytes meet it, at both ends of a gap: here the
// bytes after the gap are wrong, and they are fetched again.
TEST_F(MirrorDownloadTest, ResumedDataIsComparedAfterTheGap) {
    AddServer(Content);
    const auto size = static_cast<std::int64_t>(Content.size());
    std::string onDisk = Content.substr(0, static_cast<std::size_t>(MiB)) +
                         std::string(static_cast<std::size_t>(MiB), '\0') +
                         std::string(static_cast<std::size_t>(size - 2 * MiB), 'x');
    std::filesystem::create_directories(Dir / "pkg");
    WriteFile(Target + ".tmp", onDisk);
    WriteFile(Target + ".sdc", "[download]\nVersion=2\nContentLen=" + std::to_string(size) +
                                   "\nLastModified=2015-10-21 07:28:00\nRanges=0-" +
                                   std::to_string(MiB - 1) + "," + std::to_string(2 * MiB) + "-" +
                                   std::to_string(size - 1) + "\n");
    ASSERT_EQ(Run(), DOWNLOAD_COMPLETE) << FailText;
    EXPECT_TRUE(ReadFile(Target) == Content);
    ASSERT_FALSE(Messages.empty());
    EXPECT_NE(Messages[0].find(OverlapMismatch), std::string::npos) << Messages[0];
}

// Two sources, the second joins the first; each case breaks one of them. The file is always
// the first source's, and a file of both never takes the target's name unchecked.
TEST_F(MirrorDownloadTest, TwoSourcesOneMisbehaves) {
    struct TCase {
        const char* Name;
        std::function<void(TServedFile& first, TServedFile& second)> Break;
        bool FirstDown;          // nothing listens at the first URL
        bool ExpectMismatch;     // a report names the seam that did not match
        bool SecondServesLittle; // the second source sent less than half of the file
        // A report says the second source was dropped (unset: either may happen).
        std::optional<bool> SecondDropped = std::nullopt;
    };
    const std::int64_t size = static_cast<std::int64_t>(Content.size());
    std::string other = Content;
    for (std::size_t i = 0; i < other.size(); i += 512) {
        other[i] = static_cast<char>(other[i] ^ 0x5a);
    }
    const std::vector<TCase> cases = {
        {"second drops after 20%",
         [&](TServedFile&, TServedFile& b) { b.DownAfterTotal = size / 5; }, false, false, true},
        {"first down from the start", [](TServedFile&, TServedFile&) {}, true, false, false, false},
        {"second serves another file of the same size and time",
         [&](TServedFile&, TServedFile& b) { b.Data = other; }, false, true, false, true},
        {"second answers a range with the whole file",
         [](TServedFile&, TServedFile& b) { b.IgnoreRange = true; }, false, false, false, true},
        {"first serves no ranges: one connection from it",
         [](TServedFile& a, TServedFile&) {
             a.AcceptRanges = false;
             a.IgnoreRange = true;
         },
         false, false, true},
        {"second crawls",
         [](TServedFile&, TServedFile& b) {
             b.ChunkSize = std::size_t{8} * 1024;
             b.DelayBetweenChunksMs = 100;
         },
         false, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Servers.clear();
        std::filesystem::remove_all(Dir / "pkg");
        AddServer(Content);
        AddServer(Content);
        c.Break(*Servers[0]->Options(), *Servers[1]->Options());
        if (c.FirstDown) {
            Servers[0]->Stop();
        }
        ASSERT_EQ(Run(), DOWNLOAD_COMPLETE) << FailText;
        EXPECT_TRUE(ReadFile(Target) == Content);
        EXPECT_FALSE(std::filesystem::exists(Target + ".tmp"));
        bool mismatch = false;
        bool secondDropped = false;
        for (const std::string& message : Messages) {
            mismatch = mismatch || message.find(OverlapMismatch) != std::string::npos;
            secondDropped =
                secondDropped || (message.rfind(SourceDroppedPrefix, 0) == 0 &&
                                  message.find("[" + Servers[1]->Url() + "]") != std::string::npos);
        }
        EXPECT_EQ(mismatch, c.ExpectMismatch);
        if (c.SecondDropped) {
            EXPECT_EQ(secondDropped, *c.SecondDropped);
        }
        if (c.SecondServesLittle) {
            EXPECT_LT(Servers[1]->BodyBytes(), size / 2);
        }
        if (c.FirstDown) {
            EXPECT_GE(Servers[1]->Gets(), 4);
        }
    }
}

// A mirror whose file is overwritten in place while it sends: what it sent from then on is
// another file's, and its next range comes whole. Every byte it wrote in this call that no
// check confirmed is fetched again from the other source.
TEST_F(MirrorDownloadTest, SourceOverwrittenInPlaceLosesWhatItSent) {
    // One byte in 16 KiB differs: the 4 KiB seams rarely see it.
    std::string other = Content;
    for (std::size_t i = 8192; i < other.size(); i += 16384) {
        other[i] = static_cast<char>(other[i] ^ 0x5a);
    }
    // The first line is slow (16 KiB every 40 ms a connection): the second takes on more work,
    // and its next range request after the change meets the new file. (Work is shared only where
    // that saves time enough for a request: a first line only a little slower would keep its own.)
    {
        auto first = AddServer(Content).Options();
        first->ChunkSize = std::size_t{16} * 1024;
        first->DelayBetweenChunksMs = 40;
    }
    {
        auto second = AddServer(Content).Options();
        second->ChunkSize = std::size_t{16} * 1024;
        second->DelayBetweenChunksMs = 1;
        second->ChangeAfterTotal = static_cast<std::int64_t>(Content.size()) / 4;
        second->ChangedData = other;
    }
    ASSERT_EQ(Run(), DOWNLOAD_COMPLETE) << FailText;
    EXPECT_TRUE(ReadFile(Target) == Content);
}

// Near the end, a connection whose answer is long overdue (a handshake packet lost on the way)
// gives its segment back, and a free connection fetches it meanwhile.
TEST_F(MirrorDownloadTest, OverdueAnswerGivesItsSegmentBack) {
    Client.SetTimeout(10000);
    {
        auto options = AddServer(Content).Options();
        options->SlowAnswerOfGet = 4; // the last of the first round of connections
        options->SlowAnswerMs = 5000;
    }
    const std::vector<std::string>& stalled = TraceLinesWith({" stalled"});
    ASSERT_EQ(Run(), DOWNLOAD_COMPLETE) << FailText;
    EXPECT_TRUE(ReadFile(Target) == Content);
    EXPECT_EQ(stalled.size(), 1u) << ::testing::PrintToString(stalled);
    Client.SetOnHeaderTrace(nullptr);
}

// A server that holds the rest of every answer after its first 256 KiB for 20 s: near the end a
// connection whose body went silent is raced for the rest of its segment (or gives it back),
// instead of waiting for the idle bound.
TEST_F(MirrorDownloadTest, SilentBodyNearTheEndGivesItsRestBack) {
    Client.SetTimeout(10000);
    Client.SetConnectionsPerSource(2);
    Client.SetConnectionsInAll(4);
    AddServer(Content);
    {
        auto options = AddServer(Content).Options();
        options->StallAfter = std::int64_t{256} * 1024;
        options->StallMs = 20000;
    }
    const std::vector<std::string>& endGame = TraceLinesWith({" stalled", " raced from"});
    ASSERT_EQ(Run(), DOWNLOAD_COMPLETE) << FailText;
    Client.SetOnHeaderTrace(nullptr);
    EXPECT_TRUE(ReadFile(Target) == Content);
    EXPECT_FALSE(endGame.empty());
    for (const std::string& message : Messages) {
        EXPECT_EQ(message.find(NetworkReadFailedPrefix), std::string::npos) << message;
    }
}

// No source left: the call fails and names each source with its last failure.
TEST_F(MirrorDownloadTest, NoSourceLeftNamesEach) {
    AddServer(Content).Options()->FailStatus = 404;
    AddServer(Content).Stop();
    ASSERT_EQ(Run(), DOWNLOAD_FAILED);
    EXPECT_EQ(Client.GetLastErrorText(), FailText);
    EXPECT_EQ(FailKind, TFailureKind::SourcesFailed);
    EXPECT_EQ(Client.GetLastFailureKind(), TFailureKind::SourcesFailed);
    for (const std::string& url : Urls()) {
        EXPECT_NE(FailText.find("[" + url + "]"), std::string::npos) << FailText;
    }
    EXPECT_NE(FailText.find("[404]"), std::string::npos) << FailText;
    EXPECT_EQ(Ends, 1);
}

// With the package's digest, a file of both sources that overlaps did not catch is checked as a
// whole and fetched again from the first source alone.
TEST_F(MirrorDownloadTest, DigestCatchesWhatTheSeamsMissed) {
    std::string hex = Sha256Hex(Content);
    std::transform(hex.begin(), hex.end(), hex.begin(), [](char c) { return std::toupper(c); });
    Client.SetPackageDigest(hex);
    // One connection each: the second source takes the second half and fetches its first bytes
    // itself; one byte differs there. The first source is slow, so the second one also takes
    // part of the first half, whose seams compare bytes that agree: no overlap sees the byte.
    Client.SetConnectionsPerSource(1);
    std::string other = Content;
    other[Content.size() / 2 + 1000] ^= 1;
    AddServer(Content).Options()->DelayBetweenChunksMs = 5;
    AddServer(other);
    ASSERT_EQ(Run(), DOWNLOAD_COMPLETE) << FailText;
    EXPECT_TRUE(ReadFile(Target) == Content);
    ASSERT_FALSE(Messages.empty());
    EXPECT_NE(Messages[0].find(DigestMismatch), std::string::npos) << Messages[0];
}

// What the probe decides before any range is asked for: a target that already holds the file
// (unless asked again), a file over the size limit, a target another download holds, a HEAD the
// server refuses (asked again as GET), data of an earlier call (used in resume mode only).
TEST_F(MirrorDownloadTest, ProbeDecidesBeforeAnyRange) {
    struct TCase {
        const char* Name;
        std::function<void(platform::TFileLock&)> Arrange;
        std::int32_t Result;
        TFailure Failure; // its kind and text; None: none
        bool Fetched;
        std::optional<bool> AskedFromByteZero = std::nullopt;
    };
    const auto completeTarget = [this](platform::TFileLock&) {
        std::filesystem::create_directories(Dir / "pkg");
        WriteFile(Target, Content);
        SetMTime(Target, 1445412480); // the servers' Last-Modified
    };
    const auto earlierData = [this](bool resume) {
        std::filesystem::create_directories(Dir / "pkg");
        WriteFile(Target + ".tmp", Content.substr(0, static_cast<std::size_t>(MiB)));
        WriteFile(Target + ".sdc",
                  "[download]\nVersion=2\nContentLen=" + std::to_string(Content.size()) +
                      "\nLastModified=2015-10-21 07:28:00\nRanges=0-1048575\n");
        Client.SetResume(resume);
    };
    const std::vector<TCase> cases = {
        {"target complete", completeTarget, DOWNLOAD_COMPLETE, TFailure(), false},
        {"target complete beside a side file without data",
         [&](platform::TFileLock& lock) {
             completeTarget(lock);
             WriteFile(Target + ".sdc", "[download]\nVersion=2\nContentLen=1\n");
         },
         DOWNLOAD_COMPLETE, TFailure(), false},
        {"earlier data longer than the file, recorded whole",
         [&](platform::TFileLock&) {
             earlierData(true);
             WriteFile(Target + ".tmp", Content + "trailing bytes of another program");
             WriteFile(Target + ".sdc",
                       "[download]\nVersion=2\nContentLen=" + std::to_string(Content.size()) +
                           "\nLastModified=2015-10-21 07:28:00\nRanges=0-" +
                           std::to_string(Content.size() - 1) + "\n");
         },
         DOWNLOAD_COMPLETE, TFailure(), false},
        {"target complete, asked again",
         [&](platform::TFileLock& lock) {
             completeTarget(lock);
             Client.SetRedownload(true);
         },
         DOWNLOAD_COMPLETE, TFailure(), true},
        {"over the size limit",
         [this](platform::TFileLock&) {
             Client.SetMaxFileSize(static_cast<std::int64_t>(Content.size()) - 1);
         },
         DOWNLOAD_FAILED, TFailure(TFailureKind::SizeLimit, SizeLimit), false},
        {"target held by another download",
         [this](platform::TFileLock& lock) {
             std::filesystem::create_directories(Dir / "pkg");
             ASSERT_EQ(lock.TryLock(Target + ".lock"), 0);
         },
         DOWNLOAD_FAILED, TFailure(TFailureKind::FileInUse, FileInUseText(Target)), false},
        {"HEAD refused",
         [this](platform::TFileLock&) {
             for (const auto& server : Servers) {
                 server->Options()->HeadStatus = 405;
             }
         },
         DOWNLOAD_COMPLETE, TFailure(), true},
        {"earlier data, resume mode", [&](platform::TFileLock&) { earlierData(true); },
         DOWNLOAD_COMPLETE, TFailure(), true, false},
        {"earlier data, not in resume mode", [&](platform::TFileLock&) { earlierData(false); },
         DOWNLOAD_COMPLETE, TFailure(), true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Servers.clear();
        AddServer(Content);
        AddServer(Content);
        std::filesystem::remove_all(Dir / "pkg");
        Client.Reset();
        SetUp();
        platform::TFileLock lock;
        c.Arrange(lock);
        EXPECT_EQ(Run(), c.Result) << FailText;
        EXPECT_EQ(FailText, c.Failure.Text);
        EXPECT_EQ(FailKind, c.Failure.Kind);
        EXPECT_EQ(Client.GetLastFailureKind(), c.Failure.Kind);
        EXPECT_EQ(!RangeStarts(*Servers[0]).empty() || !RangeStarts(*Servers[1]).empty(),
                  c.Fetched);
        if (c.Result == DOWNLOAD_COMPLETE) {
            EXPECT_TRUE(ReadFile(Target) == Content);
            EXPECT_FALSE(std::filesystem::exists(Target + ".sdc"));
            EXPECT_FALSE(std::filesystem::exists(Target + ".tmp"));
            EXPECT_EQ(EndAt,
                      std::make_pair(std::int64_t(Content.size()), std::int64_t(Content.size())));
        }
        if (c.AskedFromByteZero) {
            std::vector<std::int64_t> starts = RangeStarts(*Servers[0]);
            const std::vector<std::int64_t> more = RangeStarts(*Servers[1]);
            starts.insert(starts.end(), more.begin(), more.end());
            EXPECT_EQ(std::count(starts.begin(), starts.end(), 0) > 0, *c.AskedFromByteZero);
        }
    }
}

// The download killed at many points, each time followed by a call that must give the file.
TEST_F(MirrorDownloadTest, KilledAnywhereThenRerunGivesTheFile) {
    AddServer(Content).Options()->DelayBetweenChunksMs = 5;
    AddServer(Content).Options()->DelayBetweenChunksMs = 5;
    for (int i = 1; i <= 20; ++i) {
        SCOPED_TRACE(i);
        {
            std::vector<std::string> argv = {FETCH_CHILD, Target};
            for (const std::string& url : Urls()) {
                argv.push_back(url);
            }
            TChildProcess child(argv);
            std::this_thread::sleep_for(std::chrono::milliseconds(12 * i));
            child.Signal(SIGKILL);
            child.Wait(std::chrono::seconds(10));
        }
        if (i % 2 == 0) {
            ASSERT_EQ(Run(), DOWNLOAD_COMPLETE) << FailText;
            ASSERT_TRUE(ReadFile(Target) == Content);
            std::filesystem::remove(Target);
        }
    }
}

// With a manifest every piece is hashed where it lands: wrong bytes anywhere (not only at a seam,
// also under a record of an earlier call) are fetched again, a source that keeps sending them
// goes, and where no source gives the right bytes nothing takes the target's name.
TEST_F(MirrorDownloadTest, ManifestPiecesAreCheckedWhereTheyLand) {
    constexpr std::int64_t Piece = MiB / 4;
    std::string patched = Content; // 1 MiB of other bytes, across piece boundaries
    for (std::int64_t i = 3 * MiB / 2; i < 5 * MiB / 2; ++i) {
        patched[static_cast<std::size_t>(i)] ^= 0x33;
    }
    struct TCase {
        const char* Name;
        std::string First, Second; // what each line serves
        std::function<void()> Arrange;
        std::int32_t Result;
        bool OldDataBlamed = false; // a report says data of an earlier call was wrong
    };
    const std::vector<TCase> cases = {
        {"second line serves 1 MiB of other bytes", Content, patched, nullptr, DOWNLOAD_COMPLETE},
        {"first line does", patched, Content, nullptr, DOWNLOAD_COMPLETE},
        {"both lines do", patched, patched, nullptr, DOWNLOAD_FAILED},
        {"wrong bytes under the record of an earlier call", Content, Content,
         [&] {
             std::filesystem::create_directories(Dir / "pkg");
             WriteFile(Target + ".tmp", patched.substr(0, static_cast<std::size_t>(3 * MiB)));
             WriteFile(Target + ".sdc",
                       "[download]\nVersion=2\nContentLen=" + std::to_string(Content.size()) +
                           "\nLastModified=2015-10-21 07:28:00\nRanges=0-" +
                           std::to_string(3 * MiB - 1) + "\n");
         },
         DOWNLOAD_COMPLETE, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Servers.clear();
        std::filesystem::remove_all(Dir / "pkg");
        // Paced, so that a connection cut off has little in flight: the bytes sent are about
        // the bytes fetched.
        for (const std::string* served : {&c.First, &c.Second}) {
            auto options = AddServer(*served).Options();
            options->ChunkSize = std::size_t{16} * 1024;
            options->DelayBetweenChunksMs = 1;
        }
        Client.SetManifest(ManifestOf(Content, Piece));
        if (c.Arrange) {
            c.Arrange();
        }
        ASSERT_EQ(Run(), c.Result) << FailText;
        const bool oldDataBlamed = std::any_of(Messages.begin(), Messages.end(), [](auto& m) {
            return m == ResumeRefusedPrefix + std::string(PieceMismatch);
        });
        EXPECT_EQ(oldDataBlamed, c.OldDataBlamed);
        if (c.Result == DOWNLOAD_FAILED) {
            EXPECT_EQ(FailText.rfind(ChecksFailedEverywhere, 0), 0u) << FailText;
            EXPECT_EQ(FailKind, TFailureKind::ChecksFailedEverywhere);
            EXPECT_FALSE(std::filesystem::exists(Target));
            continue;
        }
        EXPECT_TRUE(ReadFile(Target) == Content);
        // Only what was wrong came twice: 1 MiB, at most a piece more at each end, and what was
        // in flight on the connections cut off (far less than a fetch of the whole file again).
        const std::int64_t sent = Servers[0]->BodyBytes() + Servers[1]->BodyBytes();
        EXPECT_LE(sent, static_cast<std::int64_t>(Content.size()) + 2 * MiB + 2 * Piece);
        for (std::size_t i = 0; i < 2; ++i) {
            const std::string dropped =
                SourceDroppedPrefix + std::string(PieceMismatch) + "[" + Servers[i]->Url() + "]";
            const bool liar = (i == 0 ? c.First : c.Second) != Content;
            if (!liar) {
                EXPECT_EQ(std::count(Messages.begin(), Messages.end(), dropped), 0);
                continue;
            }
            // A wrong piece is fetched again from the other line, never from the liar.
            std::vector<std::int64_t> starts = RangeStarts(*Servers[i]);
            std::sort(starts.begin(), starts.end());
            EXPECT_EQ(std::adjacent_find(starts.begin(), starts.end()), starts.end());
        }
    }
}

// With a manifest every piece right is the file right: its digest of the whole (another file's
// here) is not hashed, and no thread hashes the whole file. A published digest still has the
// whole file hashed, and held to it.
TEST_F(MirrorDownloadTest, EveryPieceRightIsTheFileRight) {
    AddServer(Content);
    AddServer(Content);
    auto manifest = ManifestOf(Content, MiB / 4);
    manifest->Sha256 = Sha256Hex("another file");
    struct TCase {
        const char* Name;
        std::string Digest; // the published one
        std::int32_t Result;
    };
    const TCase cases[] = {
        {"no published digest", "", DOWNLOAD_COMPLETE},
        {"the published digest the file's", Sha256Hex(Content), DOWNLOAD_COMPLETE},
        {"another published digest", Sha256Hex("another file"), DOWNLOAD_FAILED},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove_all(Dir / "pkg");
        Traced.clear();
        TraceLinesWith({"* whole file"});
        Client.SetManifest(manifest);
        Client.SetPackageDigest(c.Digest);
        ASSERT_EQ(Run(), c.Result) << FailText;
        Client.SetOnHeaderTrace(nullptr);
        EXPECT_EQ(Traced.size(), c.Digest.empty() ? 0u : 1u);
        EXPECT_EQ(std::filesystem::exists(Target), c.Result == DOWNLOAD_COMPLETE);
        if (c.Result == DOWNLOAD_COMPLETE) {
            EXPECT_TRUE(ReadFile(Target) == Content);
        }
    }
    Client.SetPackageDigest("");
}

// A manifest of another size than the lines serve: nothing is fetched, nothing could be checked.
TEST_F(MirrorDownloadTest, ManifestOfAnotherSizeFetchesNothing) {
    AddServer(Content);
    AddServer(Content);
    Client.SetManifest(ManifestOf(Content + "x", MiB / 4));
    ASSERT_EQ(Run(), DOWNLOAD_FAILED);
    EXPECT_EQ(FailText.rfind(ChecksFailedEverywhere, 0), 0u) << FailText;
    EXPECT_EQ(FailKind, TFailureKind::ChecksFailedEverywhere);
    EXPECT_TRUE(RangeStarts(*Servers[0]).empty() && RangeStarts(*Servers[1]).empty());
}

// Lines on a network with a sign-in portal, or that serve another file: a web page is never the
// package, and under a manifest every line is judged by its size; the call fails only where no
// line serves the file.
TEST_F(MirrorDownloadTest, PortalsAndOtherFilesNeverDecideTheDownload) {
    enum TLine : std::uint8_t { Good, Portal, RedirectingPortal, OtherFile };
    struct TCase {
        const char* Name;
        std::vector<TLine> Lines;
        bool Manifest;
        std::int32_t Result;
        TFailure Failure;
        bool PageUrlTold; // the client tells the page's URL (the end of the redirect)
    };
    const TFailure noLine =
        FailureWith(TFailureKind::ChecksFailedEverywhere, " " + std::string(SizeMismatch));
    const TCase cases[] = {
        {"portal first", {Portal, Good}, false, DOWNLOAD_COMPLETE, {}, true},
        {"portal second", {Good, Portal}, false, DOWNLOAD_COMPLETE, {}, true},
        {"portal first, manifest", {Portal, Good}, true, DOWNLOAD_COMPLETE, {}, true},
        {"redirecting portal first, manifest",
         {RedirectingPortal, Good},
         true,
         DOWNLOAD_COMPLETE,
         {},
         true},
        {"another size first, manifest", {OtherFile, Good}, true, DOWNLOAD_COMPLETE, {}, false},
        {"portal everywhere",
         {Portal, RedirectingPortal},
         false,
         DOWNLOAD_FAILED,
         TFailureKind::WebPage,
         true},
        {"portal everywhere, manifest",
         {RedirectingPortal, Portal},
         true,
         DOWNLOAD_FAILED,
         TFailureKind::WebPage,
         true},
        {"another size everywhere, manifest",
         {OtherFile, OtherFile},
         true,
         DOWNLOAD_FAILED,
         noLine,
         false},
    };
    const std::string other = MakeContent(static_cast<std::size_t>(16 * MiB), 9);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Servers.clear();
        std::vector<std::unique_ptr<TSignInPortal>> portals;
        std::vector<std::string> urls;
        std::vector<std::string> pageUrls{""}; // told where no page was met
        for (const TLine line : c.Lines) {
            if (line == Portal || line == RedirectingPortal) {
                portals.push_back(std::make_unique<TSignInPortal>(line == RedirectingPortal));
                urls.push_back(portals.back()->Url());
                pageUrls.push_back(line == RedirectingPortal ? portals.back()->PageUrl()
                                                             : urls.back());
            } else {
                urls.push_back(AddServer(line == Good ? Content : other).Url());
            }
        }
        Client.SetRefuseWebPages(true);
        Client.SetManifest(c.Manifest ? ManifestOf(Content, MiB / 4) : nullptr);
        const std::vector<std::string>& dropped = TraceLinesWith({"dropped"});
        Traced.clear();
        ASSERT_EQ(RunWith(urls), c.Result) << FailText;
        EXPECT_EQ(FailKind, c.Failure.Kind);
        EXPECT_EQ(FailText, c.Failure.Text);
        EXPECT_EQ(ReadFile(Target), c.Result == DOWNLOAD_COMPLETE ? Content : "");
        if (c.Result == DOWNLOAD_COMPLETE) {
            // The line left out is named with why, in a notice and in the trace.
            ASSERT_EQ(Messages.size(), 1u);
            EXPECT_EQ(Messages[0].rfind(SourceDroppedPrefix, 0), 0u) << Messages[0];
            ASSERT_EQ(dropped.size(), 1u);
        }
        const auto told = std::find(pageUrls.begin(), pageUrls.end(), Client.GetLastWebPageUrl());
        EXPECT_EQ(told == pageUrls.begin(), !c.PageUrlTold) << Client.GetLastWebPageUrl();
        EXPECT_NE(told, pageUrls.end()) << Client.GetLastWebPageUrl();
        ASSERT_TRUE(Client.DeleteDownloadFiles(Target) || c.Result != DOWNLOAD_COMPLETE);
    }
}

// The one-source call never publishes a web page as the file where the client refuses them; a
// client that does not may fetch a page as any file.
TEST_F(MirrorDownloadTest, OneSourceCallRefusesAWebPage) {
    TSignInPortal portal(true);
    Client.SetRefuseWebPages(true);
    EXPECT_EQ(Client.Download(portal.Url(), Target, nullptr, 0, nullptr), DOWNLOAD_FAILED);
    EXPECT_EQ(Client.GetLastFailureKind(), TFailureKind::WebPage);
    EXPECT_EQ(Client.GetLastWebPageUrl(), portal.PageUrl());
    EXPECT_FALSE(std::filesystem::exists(Target));
    Client.SetRefuseWebPages(false);
    EXPECT_EQ(Client.Download(portal.Url(), Target, nullptr, 0, nullptr), DOWNLOAD_COMPLETE);
    EXPECT_EQ(ReadFile(Target), TSignInPortal::Page());
    EXPECT_EQ(Client.GetLastWebPageUrl(), "");
}

// Downloads whose files would meet (T writes T.tmp, T.tmp's target; T.sdc is T's record) never
// run at once: the second is refused at once, and the first gives its file.
TEST_F(MirrorDownloadTest, DownloadsWhoseFilesMeetAreRefused) {
    AddServer(Content).Options()->DelayBetweenChunksMs = 20;
    std::atomic<bool> running{false};
    std::int32_t first = DOWNLOAD_FAILED;
    std::thread download([&] {
        first = Run([&](const THttpDownloadInfo& info) {
            running = running || info.Position > 0;
            return false;
        });
    });
    while (!running) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (const std::string& other : {Target + ".tmp", Target + ".sdc"}) {
        SCOPED_TRACE(other);
        THttpClient client;
        client.SetAccessType(atDirect);
        client.SetResume(true);
        std::string failure;
        const auto onProgress = [&](const THttpDownloadInfo& info, bool&) {
            failure = info.Status == dsFail ? info.Message : failure;
        };
        EXPECT_EQ(client.Download(Servers[0]->Url(), other, onProgress, 0, nullptr),
                  DOWNLOAD_FAILED);
        EXPECT_EQ(failure, FileInUseText(other));
    }
    download.join();
    ASSERT_EQ(first, DOWNLOAD_COMPLETE) << FailText;
    EXPECT_TRUE(ReadFile(Target) == Content);
}

} // namespace corvina

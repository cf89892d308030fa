// How a download call ends, whatever its phases did: the finishing steps also after an
// exception, the conclusion guarded against a callback that throws, and the outcome that the
// client applies afterwards. No network: the phases are stand-ins.

#include "public/engine/DownloadCore.h"

#include "platform/IniFile.h"
#include "public/client/HttpClientImpl.h"
#include "tests/support/TempDir.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace corvina {

using namespace testing;

namespace {

class TNoNetwork final : public IDownloadHost {
public:
    bool CreateInternetConnect(std::string&, std::shared_ptr<platform::inet::TInternet>&,
                               std::shared_ptr<platform::inet::TConnection>&, TFailure&,
                               bool&) override {
        return false;
    }
    bool SendRequest(platform::inet::TRequest*, std::int32_t, const IByteStreamPtr&) override {
        return false;
    }
    const std::string& LastErrorText() const override { return FNoError; }
    IHttpClient& Client() override { return FClient; }

private:
    THttpClient FClient;
    std::string FNoError;
};

// Phases that write five bytes into a new temporary file, then do what the case says.
class TStandIn final : public IDownloadPhases {
public:
    TStandIn(TDownloadCore& core, std::function<void(TDownloadCore&)> then)
        : FCore(core), FThen(std::move(then)) {}
    void RunPhases() override {
        if (FCore.TakeLock() && FCore.CreateTempFile() &&
            FCore.StartRecordNow({true, 10, 0, ""}, {}) &&
            ::write(FCore.TempFd(), "12345", 5) == 5) {
            FThen(FCore);
        }
    }
    void EndTransfer() override { Ended = true; }
    TByteRanges DataOnDisk() const override { return {{0, 5}}; }
    TDownloadPoint Point() const override { return {5, 10}; }
    bool Ended = false;

private:
    TDownloadCore& FCore;
    std::function<void(TDownloadCore&)> FThen;
};

TEST(DownloadCore, EndsTheSameWayWhateverThePhasesDid) {
    struct TCase {
        const char* Name;
        std::function<void(TDownloadCore&)> Then;
        TDownloadStatus ThrowAt; // the callback throws at this report (dsBegin: never)
        bool WithCallback;
        std::string Shape; // the statuses reported, in order
        std::optional<std::string> LastError;
        TFailureKind Kind; // of the outcome, and of the first dsFail or dsError report
    };
    const auto fail = [](TDownloadCore& core) {
        core.Fail({TFailureKind::SizeMismatch, "failed"});
    };
    const auto throws = [](TDownloadCore&) { throw std::runtime_error("broken"); };
    const TFailureKind failed = TFailureKind::SizeMismatch;
    const TFailureKind unexpected = TFailureKind::Unexpected;
    const std::vector<TCase> cases = {
        {"a failure", fail, dsBegin, true, "BFE", "failed", failed},
        {"an exception in a phase", throws, dsBegin, true, "BEX", "broken", unexpected},
        {"a callback that throws at dsFail", fail, dsFail, true, "BFX", "callback", failed},
        {"a callback that throws at dsEnd", fail, dsEnd, true, "BFEX", "callback", failed},
        {"no callback: the client's error text stays", fail, dsBegin, false, "", std::nullopt,
         failed},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        const std::string target = (dir / "T.exe").string();
        std::string shape;
        std::optional<TFailureKind> told;
        const TDownloadProgressEvent onProgress = [&](const THttpDownloadInfo& info, bool&) {
            shape += "BPEFX"[info.Status];
            if ((info.Status == dsFail || info.Status == dsError) && !told) {
                told = info.Failure;
            }
            if (info.Status == c.ThrowAt && c.ThrowAt != dsBegin) {
                throw std::runtime_error("callback");
            }
        };
        const TDownloadProgressEvent callback = c.WithCallback ? onProgress : nullptr;
        TNoNetwork host;
        TDownloadSettings settings;
        settings.Resume = true;
        TDownloadCore core(host, settings, target, callback, 0);
        TStandIn job(core, c.Then);
        const TDownloadOutcome outcome = core.Run(job);
        EXPECT_EQ(outcome.Result, DOWNLOAD_FAILED);
        EXPECT_EQ(shape, c.Shape);
        EXPECT_EQ(outcome.LastError, c.LastError);
        EXPECT_EQ(outcome.Failure, c.Kind);
        EXPECT_EQ(told.value_or(c.Kind), c.Kind);
        // Finished in every case: the transfer ended, the bytes on disk recorded for later.
        EXPECT_TRUE(job.Ended);
        EXPECT_EQ(platform::ReadProfileString(target + ".sdc", "download", "Ranges", ""), "0-4");
    }
}

} // namespace

} // namespace corvina

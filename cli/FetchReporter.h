#pragma once

#include "public/face/HttpClientIntf.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace corvina {

namespace fetch {

// Shows the reports of one download and remembers what the exit status needs. Without an
// output (quiet) it shows nothing.
class TFetchReporter {
public:
    TFetchReporter(std::FILE* out, bool terminal) : FOut(out), FTerminal(terminal) {}

    // The progress callback: shows the report and asks to stop once a stop signal came. Off a
    // terminal every report is one line, progress lines at most one a second.
    void Report(const THttpDownloadInfo& info, bool& cancel);

    // Failure texts of dsFail and dsError reports, in the order they came, and their kinds.
    const std::vector<std::string>& Failures() const { return FFailures; }
    const std::vector<TFailureKind>& FailureKinds() const { return FFailureKinds; }
    bool Cancelled() const { return FCancelled; }

private:
    void Draw(const THttpDownloadInfo& info, bool force);
    // A progress line may be written now (not a terminal): the first, then one a second.
    bool LineDue();

    std::FILE* FOut;
    bool FTerminal;
    bool FLineShown = false;
    bool FCancelled = false;
    std::chrono::steady_clock::time_point FLastDraw{};
    std::chrono::steady_clock::time_point FLastLine{};
    std::string FLastSpeedText;
    std::string FLastRemainingText;
    std::vector<std::string> FFailures;
    std::vector<TFailureKind> FFailureKinds;
};

// The exit status of a failure of this kind: ExitUnverified (3) where the package's checks
// failed or nothing could verify it, 1 otherwise.
int ExitStatusOf(TFailureKind kind);

// The exit status for a Download result: 0 complete, 2 stopped on request, by the kinds of the
// reported failures when it failed (ExitStatusOf: ExitUnverified for any unverified one).
int ExitStatus(std::int32_t result, const TFetchReporter& reporter);

// The tool's own line after the client's size-limit failure: the limit and how to raise it.
std::string SizeLimitHint(std::int64_t limit);
// What the fetcher says where every line answered with a web page: a sign-in portal's, at `url`.
std::string SignInPageHint(const std::string& url);

} // namespace fetch

} // namespace corvina

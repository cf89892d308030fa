#pragma once

#include "platform/UniqueFd.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace corvina {

namespace testing {

// How a child process ended.
struct TExit {
    bool Exited = false; // normal exit (Code valid); else killed by Signal
    int Code = -1;
    int Signal = 0;
};

struct TSpawnOptions {
    bool PipeStdout = false;                         // read it with ReadLine
    std::filesystem::path StdoutFile;                // else: redirect stdout here (empty: inherit)
    std::filesystem::path StderrFile;                // empty: inherit
    std::optional<unsigned long long> FileSizeLimit; // RLIMIT_FSIZE, with SIGXFSZ ignored
    // Changes to the inherited environment: "NAME=value" sets, a bare "NAME" removes.
    std::vector<std::string> Environment;
};

// One child process, killed and reaped at the latest when this object goes.
class TChildProcess {
public:
    TChildProcess(const std::vector<std::string>& argv, const TSpawnOptions& options = {});
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    pid_t Pid() const { return FPid; }
    bool Running() const { return !FExit.has_value(); }

    // One line of the piped stdout without its newline; empty when none came in time.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);

    void Signal(int signal) const;
    // Waits up to timeout for the end; empty when still running.
    std::optional<TExit> Wait(std::chrono::milliseconds timeout);
    // SIGTERM, a grace period, then SIGKILL; always reaps.
    TExit Stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

private:
    pid_t FPid = -1;
    platform::TUniqueFd FStdout;
    std::string FPending;
    std::optional<TExit> FExit;
};

// The path of a program in the folders of PATH; empty when none of them has it.
std::filesystem::path FindProgram(const std::string& name);

// Runs a program to its end and tells how it ended; after `timeout` it is stopped (Stop).
TExit RunProgram(const std::vector<std::string>& argv, const TSpawnOptions& options = {},
                 std::chrono::milliseconds timeout = std::chrono::seconds(30));

} // namespace testing

} // namespace corvina

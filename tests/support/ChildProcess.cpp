/*
 * Starts child processes for tests, collects their output and reports how they ended. The
 * constructor prepares arguments, environment and output files, forks, and leaves the exec to
 * ExecChild. From then on FExit decides everything: while it is empty the process has not been
 * reaped, so it may be signalled, waited for, and killed by the destructor. Wait is the method
 * that fills it, and Stop and RunProgram are built on Wait. FPending carries output that was read
 * but not yet returned from one ReadLine call to the next.
 */
#include "tests/support/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace corvina {

namespace testing {
namespace {

using Clock = std::chrono::steady_clock;

TExit Decode(int status) {
    TExit e;
    if (WIFEXITED(status)) {
        e.Exited = true;
        e.Code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        e.Signal = WTERMSIG(status);
    }
    return e;
}

// The parent's environment with the given changes applied.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& changes) {
    // Without a "=" find gives npos and substr keeps the whole string, so the change "HOME" and
    // the entry "HOME=/root" both yield "HOME" and match.
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry(*e);
        bool changed = false;
        for (const auto& c : changes) {
            changed = changed || nameOf(c) == nameOf(entry);
        }
        if (!changed) {
            env.push_back(std::move(entry));
        }
    }
    // A bare name is skipped here after its old entry was dropped above, and that is what removes
    // the variable.
    for (const auto& c : changes) {
        if (c.find('=') != std::string::npos) {
            env.push_back(c);
        }
    }
    return env;
}

// The pointers borrow the buffers of the given strings, so that vector must stay alive and
// unchanged until the exec. The closing null is the end mark execve expects in both arrays.
std::vector<char*> Pointers(const std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (const auto& s : strings) {
        out.push_back(const_cast<char*>(s.c_str()));
    }
    out.push_back(nullptr);
    return out;
}

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecChild(char* const* argv, char* const* envp, int stdoutFd, int stderrFd,
                            const TSpawnOptions& options) {
    if (stdoutFd >= 0 && ::dup2(stdoutFd, STDOUT_FILENO) < 0) {
        ::_exit(127);
    }
    if (stderrFd >= 0 && ::dup2(stderrFd, STDERR_FILENO) < 0) {
        ::_exit(127);
    }
    // An ignored signal stays ignored across execve, so a write past the limit fails with EFBIG in
    // the program instead of killing it.
    if (options.FileSizeLimit) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{*options.FileSizeLimit, *options.FileSizeLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            ::_exit(127);
        }
    }
    // The test runner may have blocked or ignored signals; the child starts clean.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    ::execve(argv[0], argv, envp);
    ::_exit(127);
}

// Close-on-exec keeps this descriptor out of the new program. The copy dup2 makes on 1 or 2 does
// not carry the flag and stays open.
platform::TUniqueFd OpenOutput(const std::filesystem::path& path) {
    platform::TUniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd.Valid()) {
        throw std::runtime_error("cannot create " + path.string() + ": " + std::strerror(errno));
    }
    return fd;
}

} // namespace

TChildProcess::TChildProcess(const std::vector<std::string>& argv, const TSpawnOptions& options) {
    // Everything that allocates memory happens before the fork, since the child may not allocate
    // between fork and exec.
    std::vector<char*> args = Pointers(argv);
    std::vector<std::string> environment = ChildEnvironment(options.Environment);
    std::vector<char*> envp = Pointers(environment);

    platform::TUniqueFd readEnd, writeEnd, stdoutFile, stderrFile;
    if (options.PipeStdout) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        readEnd.Reset(fds[0]);
        writeEnd.Reset(fds[1]);
    } else if (!options.StdoutFile.empty()) {
        stdoutFile = OpenOutput(options.StdoutFile);
    }
    if (!options.StderrFile.empty()) {
        stderrFile = OpenOutput(options.StderrFile);
    }
    // The pipe wins when both PipeStdout and StdoutFile are given. A negative descriptor tells
    // ExecChild to keep the inherited stream.
    int outFd = options.PipeStdout ? writeEnd.Get() : stdoutFile.Get();

    FPid = ::fork();
    if (FPid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (FPid == 0) {
        ExecChild(args.data(), envp.data(), outFd, stderrFile.Get(), options);
    }
    // Only the parent gets here, because ExecChild never returns.
    FStdout = std::move(readEnd);
}

// Running() only says that no Wait has seen the end yet, so a child that finished unnoticed is
// reaped here too and leaves no zombie.
TChildProcess::~TChildProcess() {
    if (Running()) {
        Signal(SIGKILL);
        int status = 0;
        while (::waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

void TChildProcess::Signal(int signal) const {
    // Once the child is reaped the system may give its pid to another process, which a late signal
    // would hit.
    if (!FExit) {
        ::kill(FPid, signal);
    }
}

std::optional<std::string> TChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (true) {
        // Buffered lines come first, so one read that brought several lines serves several calls,
        // even with a timeout of zero.
        if (auto nl = FPending.find('\n'); nl != std::string::npos) {
            std::string line = FPending.substr(0, nl);
            FPending.erase(0, nl + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (!FStdout.Valid() || left.count() <= 0) {
            return std::nullopt;
        }
        pollfd p{FStdout.Get(), POLLIN, 0};
        // A timeout and an interrupted poll both go back to the top, where the time left is
        // computed afresh and decides.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[4096];
        ssize_t n = ::read(FStdout.Get(), buffer, sizeof buffer);
        if (n <= 0) {
            FStdout.Reset(); // end of output
            continue;
        }
        FPending.append(buffer, static_cast<std::size_t>(n));
    }
}

std::optional<TExit> TChildProcess::Wait(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (!FExit) {
        int status = 0;
        // The status is asked for before the deadline is checked, so a timeout of zero still polls
        // once.
        pid_t r = ::waitpid(FPid, &status, WNOHANG);
        if (r == FPid) {
            FExit = Decode(status);
            break;
        }
        if (r < 0 && errno != EINTR) {
            // When waitpid fails for good, an empty result (not exited, signal 0) is stored so
            // that neither this loop nor a later call goes on waiting.
            FExit = TExit{};
            break;
        }
        if (Clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return FExit;
}

TExit TChildProcess::Stop(std::chrono::milliseconds grace) {
    // For a child already reaped this does nothing, and Wait returns the stored result at once.
    Signal(SIGTERM);
    if (auto e = Wait(grace)) {
        return *e;
    }
    Signal(SIGKILL);
    return Wait(std::chrono::seconds(30)).value_or(TExit{});
}

std::filesystem::path FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "";
    while (!folders.empty()) {
        // For "/usr/bin:/bin" end is 8, and 9 characters go, leaving "/bin". There find gives
        // npos, end becomes 4, and the rest is removed, which ends the loop. Empty entries, as in
        // "a::b", have end 0 and are skipped.
        const std::size_t end = std::min(folders.find(':'), folders.size());
        const std::filesystem::path candidate =
            std::filesystem::path(folders.substr(0, end)) / name;
        if (end > 0 && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        folders.remove_prefix(std::min(end + 1, folders.size()));
    }
    return {};
}

TExit RunProgram(const std::vector<std::string>& argv, const TSpawnOptions& options,
                 std::chrono::milliseconds timeout) {
    TChildProcess child(argv, options);
    if (auto exit = child.Wait(timeout)) {
        return *exit;
    }
    return child.Stop();
}

} // namespace testing

} // namespace corvina

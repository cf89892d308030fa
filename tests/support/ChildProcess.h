#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testsupport {

// A child process started with posix_spawn; killed and reaped when the object goes.
class TChildProcess {
public:
    // Starts `program` with `args`; `extraEnv` entries ("NAME=value") override the inherited
    // environment, and a "NAME" entry without '=' removes that variable. Standard error goes to
    // `stderrPath` when given.
    TChildProcess(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::string>& extraEnv = {},
                  const std::string& stderrPath = {}) {
        std::vector<std::string> argStore{program};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<std::string> envStore = MergedEnvironment(extraEnv);
        std::vector<char*> argv = Pointers(argStore);
        std::vector<char*> envp = Pointers(envStore);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!stderrPath.empty()) {
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        if (posix_spawn(&FPid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
            FPid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~TChildProcess() {
        if (Running()) {
            Kill(SIGKILL);
        }
    }
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    bool Started() const { return FPid > 0; }
    bool Running() const { return FPid > 0 && !FStatus.has_value(); }

    // Waits up to `timeout` for the child to end; returns its exit status, 128 + signal number
    // for a signal, or -1 when it is still running.
    int Wait(std::chrono::milliseconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (Running()) {
            int status = 0;
            pid_t r = ::waitpid(FPid, &status, WNOHANG);
            if (r == FPid) {
                FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return FStatus.value_or(-1);
    }

    void Kill(int sig) {
        if (Running()) {
            ::kill(FPid, sig);
            Wait(std::chrono::seconds(10));
        }
    }

    pid_t Pid() const { return FPid; }

private:
    static std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
        auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            std::string entry(*e);
            bool overridden = false;
            for (const auto& x : extra) {
                overridden = overridden || nameOf(x) == nameOf(entry);
            }
            if (!overridden) {
                env.push_back(entry);
            }
        }
        for (const auto& x : extra) {
            if (x.find('=') != std::string::npos) {
                env.push_back(x);
            }
        }
        return env;
    }
    static std::vector<char*> Pointers(std::vector<std::string>& strings) {
        std::vector<char*> out;
        for (auto& s : strings) {
            out.push_back(s.data());
        }
        out.push_back(nullptr);
        return out;
    }

    pid_t FPid = -1;
    std::optional<int> FStatus;
};

} // namespace testsupport

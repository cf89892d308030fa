/*
 * Runs the minisign program as a child process to make a key pair and to sign texts with it. The
 * constructor makes the pair and keeps the outcome, and Sign() passes message and signature
 * through files in the same folder. Both go through Run(), which counts a run as good when the
 * program exited by itself with status 0.
 */
#include "tests/support/MinisignKeys.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"

#include <sstream>

namespace corvina {

namespace testing {

TMinisignKeys::TMinisignKeys(const std::filesystem::path& dir, const std::string& name)
    : FDir(dir), FName(name) {
    // The check comes first, so Run() is not reached with an empty program path. -W makes a key
    // without a password, so no prompt waits for input.
    FValid =
        HasMinisign() && Run({"-G", "-W", "-p", PublicKeyFile(), "-s", FDir / (FName + ".key")});
}

std::string TMinisignKeys::PublicKeyLine() const {
    std::istringstream lines(ReadFile(PublicKeyFile()));
    for (std::string line; std::getline(lines, line);) {
        // A public key file opens with an untrusted comment line, so the key is searched for by
        // its start.
        if (line.rfind("RW", 0) == 0) {
            return line;
        }
    }
    return "";
}

std::string TMinisignKeys::Sign(const std::string& message,
                                const std::string& trustedComment) const {
    const std::filesystem::path file = FDir / (FName + ".message");
    WriteFile(file, message);
    // Calls share one message file and one signature file per key name, so the signature of the
    // previous message goes first.
    std::filesystem::remove(file.string() + ".minisig");
    if (!Run({"-S", "-s", FDir / (FName + ".key"), "-m", file, "-x", file.string() + ".minisig",
              "-t", trustedComment})) {
        return "";
    }
    return ReadFile(file.string() + ".minisig");
}

bool TMinisignKeys::Run(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{FindProgram("minisign").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    TSpawnOptions options;
    options.StdoutFile = FDir / "minisign.out";
    options.StderrFile = FDir / "minisign.err";
    const TExit exit = RunProgram(argv, options);
    return exit.Exited && exit.Code == 0;
}

bool HasMinisign() {
    return !FindProgram("minisign").empty();
}

} // namespace testing

} // namespace corvina

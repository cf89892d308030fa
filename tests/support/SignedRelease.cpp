#include "tests/support/SignedRelease.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"

#include <vector>

namespace corvina {

namespace testing {

namespace {

bool Run(const TTempDir& dir, const std::vector<std::string>& args,
         std::vector<std::string> environment = {}) {
    TSpawnOptions options;
    options.StdoutFile = dir / "run.out";
    options.StderrFile = dir / "run.err";
    options.Environment = std::move(environment);
    const TExit exit = RunProgram(args, options);
    return exit.Exited && exit.Code == 0;
}

} // namespace

TSigningKey::TSigningKey() {
    const std::filesystem::path minisign = FindProgram("minisign");
    if (minisign.empty() ||
        !Run(FDir, {minisign.string(), "-G", "-W", "-p", FDir / "key.pub", "-s", FDir / "key"})) {
        return;
    }
    const std::string pub = ReadFile(FDir / "key.pub"); // a comment line, then the key's
    const auto start = pub.find('\n') + 1;
    FPublicKey = pub.substr(start, pub.find('\n', start) - start);
}

TRelease TSigningKey::Release(const std::string& data, const std::string& fileName) const {
    const std::filesystem::path package = FDir / fileName;
    WriteFile(package, data);
    if (!Run(FDir, {"/bin/bash", CORVINA_SIGN_PACKAGE, package.string(), (FDir / "key").string()},
             {std::string("CORVINA_MANIFEST=") + CORVINA_MANIFEST})) {
        return {};
    }
    return {ReadFile(package.string() + ".meta4"), ReadFile(package.string() + ".meta4.minisig")};
}

} // namespace testing

} // namespace corvina

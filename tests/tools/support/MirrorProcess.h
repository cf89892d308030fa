#pragma once

#include "forms/DownloadLines.h"
#include "tests/support/ChildProcess.h"

#include <memory>
#include <string>
#include <vector>

namespace corvina {

namespace testing {

// The path the program downloads from, as the mirror serves it (decoded).
inline const std::string MirrorPackagePath = PackagePath;

// corvina-mirror started on a free loopback port and stopped when this object goes.
class TMirrorProcess {
public:
    // mirrorBinary: the corvina-mirror executable; args: its switches (without --port).
    TMirrorProcess(const std::string& mirrorBinary, std::vector<std::string> args);
    ~TMirrorProcess();

    int Port() const { return FPort; }
    // http://127.0.0.1:PORT followed by the percent-encoded path.
    std::string Url(const std::string& path = MirrorPackagePath) const;
    TChildProcess& Process() { return *FProcess; }

private:
    std::unique_ptr<TChildProcess> FProcess;
    int FPort = 0;
};

} // namespace testing

} // namespace corvina

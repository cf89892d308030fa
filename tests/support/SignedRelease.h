#pragma once

#include "tests/support/MinisignKeys.h"

#include <filesystem>
#include <string>

namespace corvina {

namespace testing {

// What a vendor publishes beside a package: its manifest and the manifest's signature.
struct TRelease {
    std::string Manifest;
    std::string Signature;
};

// The release of `data` as a file named `fileName`, made in `dir` the way a vendor makes it: the
// manifest written by corvina-manifest, signed with `keys`. Empty texts where either failed.
TRelease MakeRelease(const TMinisignKeys& keys, const std::filesystem::path& dir,
                     const std::string& data, const std::string& fileName);

} // namespace testing

} // namespace corvina

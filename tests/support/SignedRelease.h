#pragma once

#include "tests/support/TempDir.h"

#include <string>

namespace corvina {

namespace testing {

// What a vendor publishes beside a package: its manifest and the manifest's signature.
struct TRelease {
    std::string Manifest;
    std::string Signature;
};

// A vendor's signing key made at test time with Debian's minisign (a pair without a password in
// a private folder), and the releases it signs the way a vendor does: tools/sign-package.sh.
class TSigningKey {
public:
    TSigningKey(); // Valid() is false when minisign is missing or failed
    bool Valid() const { return !FPublicKey.empty(); }

    // The public key's "RW..." line, as the build setting takes it.
    const std::string& PublicKey() const { return FPublicKey; }
    // The release of `data` as a file named `fileName`; empty texts where signing failed.
    TRelease Release(const std::string& data, const std::string& fileName) const;

private:
    TTempDir FDir;
    std::string FPublicKey;
};

} // namespace testing

} // namespace corvina

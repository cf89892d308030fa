#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvina {

namespace testing {

// A minisign key pair without a password, made by Debian's minisign at test time in a folder of
// the test, and the signatures it makes.
class TMinisignKeys {
public:
    // Makes NAME.pub and NAME.key in `dir`; Valid() says whether minisign made them.
    TMinisignKeys(const std::filesystem::path& dir, const std::string& name);

    bool Valid() const { return FValid; }
    std::filesystem::path PublicKeyFile() const { return FDir / (FName + ".pub"); }
    // The key's base64 line ("RW...").
    std::string PublicKeyLine() const;
    // The .minisig file of `message`, prehashed, with the trusted comment; empty on failure.
    std::string Sign(const std::string& message,
                     const std::string& trustedComment = "file:package.meta4") const;

private:
    bool Run(const std::vector<std::string>& args) const;

    std::filesystem::path FDir;
    std::string FName;
    bool FValid = false;
};

// Whether minisign is on PATH; the cases that need it skip without it.
bool HasMinisign();

} // namespace testing

} // namespace corvina

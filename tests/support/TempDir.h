#pragma once

#include <filesystem>
#include <string>

namespace corvina {

namespace testing {

// A private folder under $TMPDIR (else /tmp), removed with everything in it when this object goes.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    std::filesystem::path operator/(const std::string& name) const { return FPath / name; }

private:
    std::filesystem::path FPath;
};

} // namespace testing

} // namespace corvina

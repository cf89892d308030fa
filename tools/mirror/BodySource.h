#pragma once

#include "platform/UniqueFd.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace corvina {

namespace mirror {

// The bytes a mirror serves: read by offset from any server thread at once.
class TBodySource {
public:
    virtual ~TBodySource() = default;
    virtual std::uint64_t Size() const = 0;
    // The time the body was last changed, as Unix seconds.
    virtual std::time_t MTime() const = 0;
    // Fills out with the bytes at offset; false when they cannot be read.
    virtual bool Read(std::uint64_t offset, std::span<char> out) const = 0;
};

// A file on disk, opened once; its size and time are taken at opening.
class TFileSource final : public TBodySource {
public:
    // Empty with error set when path cannot be opened as a regular file.
    static std::unique_ptr<TFileSource> Open(const std::filesystem::path& path, std::string& error);

    std::uint64_t Size() const override { return FSize; }
    std::time_t MTime() const override { return FMTime; }
    bool Read(std::uint64_t offset, std::span<char> out) const override;

private:
    TFileSource(platform::TUniqueFd fd, std::uint64_t size, std::time_t mtime)
        : FFd(std::move(fd)), FSize(size), FMTime(mtime) {}

    platform::TUniqueFd FFd;
    std::uint64_t FSize;
    std::time_t FMTime;
};

// The generated package of a given size (see GeneratedPackage.h); no disk involved.
class TPackageSource final : public TBodySource {
public:
    explicit TPackageSource(std::uint64_t size) : FSize(size) {}

    std::uint64_t Size() const override { return FSize; }
    // A fixed time, so that every run of the mirror serves the same Last-Modified.
    std::time_t MTime() const override { return 1700000000; }
    bool Read(std::uint64_t offset, std::span<char> out) const override;

private:
    std::uint64_t FSize;
};

} // namespace mirror

} // namespace corvina

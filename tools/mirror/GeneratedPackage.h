#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace corvina {

// A reproducible stand-in for the installer package: byte N of the package depends only on N, so a
// package of any size can be served, written or checked without keeping it anywhere.
namespace mirror {

// Fills out with the package bytes that start at offset.
void FillPackage(std::uint64_t offset, std::span<char> out);

// Writes the package bytes [from, to) into path at the same offsets (the file is created when
// missing and not truncated, so a prefix or a tail can be laid over a sparse file).
// Returns an empty text on success, else what failed.
std::string WritePackage(const std::filesystem::path& path, std::uint64_t from, std::uint64_t to);

// Checks that path is exactly size bytes long and that its bytes from `from` on are the package's.
// Returns an empty text when they are, else the first difference.
std::string VerifyPackage(const std::filesystem::path& path, std::uint64_t size,
                          std::uint64_t from = 0);

} // namespace mirror

} // namespace corvina

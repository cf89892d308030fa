#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace corvina {

namespace mirror {

// The manifest of the generated package of `size` bytes served at `urlPath`: the file name is
// the path's last part, the piece length the writer's default, the date `published` (Unix
// seconds). "" with the document in `manifest`, else what failed.
std::string GeneratedManifest(std::uint64_t size, const std::string& urlPath,
                              std::int64_t published, std::string& manifest);

// That manifest written to `target`: "" when it is, else what failed.
std::string WriteGeneratedManifest(const std::filesystem::path& target, std::uint64_t size,
                                   const std::string& urlPath, std::int64_t published);

} // namespace mirror

} // namespace corvina

#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace corvina {

namespace testing {

// The whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Creates or truncates the file and writes data into it.
void WriteFile(const std::filesystem::path& path, const std::string& data);

// Sets the file's modification time to whole Unix seconds.
void SetMTime(const std::filesystem::path& path, std::int64_t seconds);

// Reproducible content that differs at every offset that matters.
std::string MakeContent(std::size_t size, unsigned seed = 1);

} // namespace testing

} // namespace corvina

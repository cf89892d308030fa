#pragma once

#include "tests/support/ChildProcess.h"

// Helpers of the client tests: a temporary folder and file helpers.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace corvina {

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with its content at the end.
using testsupport::TTempDir;

inline std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& name, const std::string& data) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Reproducible content that differs at every offset that matters.
inline std::string MakeContent(std::size_t size, unsigned seed = 1) {
    std::string data(size, '\0');
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        data[i] = static_cast<char>(x >> 24);
    }
    return data;
}

} // namespace testing_support

} // namespace corvina

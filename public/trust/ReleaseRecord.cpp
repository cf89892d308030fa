/*
 * Keeps one publication time per package file name in an INI section. RecordRelease and
 * NewestRelease both pass the name through KeyOf, so they meet at the same key. Recording does not
 * compare with the time already stored: that is up to the caller.
 */
#include "public/trust/ReleaseRecord.h"

#include "platform/IniFile.h"
#include "platform/Text.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace corvina {

namespace {

constexpr char Section[] = "published";

// A file name as an INI key: the bytes that would end or split a key, or that trimming would
// lose, written as %XX.
std::string KeyOf(std::string_view fileName) {
    // The percent sign is escaped too, so different names keep different keys: "a b" becomes
    // "a%20b", while "a%20b" becomes "a%2520b".
    constexpr std::string_view Special = "%=[];# ";
    std::string key;
    for (const char c : fileName) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || Special.find(c) != std::string_view::npos) {
            key += '%';
            key += "0123456789ABCDEF"[byte >> 4];
            key += "0123456789ABCDEF"[byte & 15];
        } else {
            key += c;
        }
    }
    return key;
}

} // namespace

std::optional<std::int64_t> NewestRelease(const std::string& releaseFile,
                                          const std::string& fileName) {
    const std::string text = platform::ReadProfileString(releaseFile, Section, KeyOf(fileName), "");
    return platform::ParseDecimal<std::int64_t>(text);
}

bool RecordRelease(const std::string& releaseFile, const std::string& fileName,
                   std::int64_t publishedUnix) {
    const std::filesystem::path folder = std::filesystem::path(releaseFile).parent_path();
    std::error_code ec;
    // A bare file name has no parent to create. An error here is not returned; the write below
    // decides the result.
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ec);
    }
    return platform::WriteProfileString(releaseFile, Section, KeyOf(fileName),
                                        std::to_string(publishedUnix));
}

} // namespace corvina

/*
 * Reads and changes single values in an INI file, holding no state between calls. Both public
 * functions load all lines with ReadLines and walk them in order, using SectionName and KeyValue
 * to tell the kinds of line apart. The writer changes or adds lines in memory and hands the whole
 * text to ReplaceFile, so other lines keep their place.
 */
#include "platform/IniFile.h"

#include "platform/Text.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace corvina {

namespace platform {

namespace {

// Names of sections and keys compare regardless of case and of surrounding blanks.
bool SameName(std::string_view a, std::string_view b) {
    return EqualNoCase(Trim(a), Trim(b));
}

// "[name]" → name; false for any other line.
bool SectionName(std::string_view line, std::string_view& name) {
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[') {
        return false;
    }
    const size_t close = line.find(']');
    if (close == std::string_view::npos) {
        return false;
    }
    // For "[ab]" close is 3, so two characters from index 1 are taken; text after the bracket is
    // ignored. The name is a view into the caller's line and is valid only as long as that line.
    name = line.substr(1, close - 1);
    return true;
}

// "key=value" → key, value; false for any other line.
bool KeyValue(std::string_view line, std::string_view& key, std::string_view& value) {
    // The first '=' splits the line, so "a=b=c" gives key "a" and value "b=c".
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
        return false;
    }
    key = Trim(line.substr(0, eq));
    value = Trim(line.substr(eq + 1));
    return true;
}

bool ReadLines(const std::string& fileName, std::vector<std::string>& lines) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return true;
}

// Replaces the file's content with `text` through a new file renamed over it; errno tells
// why when it fails.
bool ReplaceFile(const std::string& fileName, const std::string& text) {
    // The new file sits in the same folder because rename can replace a file in one step only
    // within one file system.
    const std::string tempName = fileName + ".new";
    FILE* f = std::fopen(tempName.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Later calls to fclose and unlink may change errno, so the reason for a failed write is kept
    // here and put back before returning.
    int saved = errno;
    // fclose writes out what stdio still buffers, so a full disk may show only here. After a
    // failed fwrite the earlier error is the one reported.
    if (std::fclose(f) != 0 && written) {
        saved = errno;
        ::unlink(tempName.c_str());
        errno = saved;
        return false;
    }
    if (!written) {
        ::unlink(tempName.c_str());
        errno = saved;
        return false;
    }
    if (std::rename(tempName.c_str(), fileName.c_str()) != 0) {
        saved = errno;
        ::unlink(tempName.c_str());
        errno = saved;
        return false;
    }
    return true;
}

} // namespace

std::string ReadProfileString(const std::string& fileName, const std::string& section,
                              const std::string& key, const std::string& defaultValue) {
    std::vector<std::string> lines;
    if (!ReadLines(fileName, lines)) {
        return defaultValue;
    }
    bool inSection = false;
    for (const std::string& line : lines) {
        std::string_view name, lineKey, value;
        if (SectionName(line, name)) {
            // Each header decides anew, so a section that appears twice is searched in both places
            // and the first matching key wins.
            inSection = SameName(name, section);
        } else if (inSection && KeyValue(line, lineKey, value) && SameName(lineKey, key)) {
            std::string result(value);
            if (result.size() > 255) {
                result.resize(255);
            }
            return result;
        }
    }
    return defaultValue;
}

bool WriteProfileString(const std::string& fileName, const std::string& section,
                        const std::string& key, const std::string& value) {
    std::vector<std::string> lines;
    ReadLines(fileName, lines);
    const std::string entry = key + "=" + value;
    bool done = false;
    bool inSection = false;
    size_t sectionEnd = 0; // index after the last line of the matching section
    bool found = false;
    for (size_t i = 0; i < lines.size() && !done; ++i) {
        std::string_view name, lineKey, lineValue;
        if (SectionName(lines[i], name)) {
            if (inSection) {
                // Only the first matching section is changed. The reader meets that one first too,
                // so it finds an entry added here.
                break;
            }
            inSection = SameName(name, section);
            if (inSection) {
                found = true;
                sectionEnd = i + 1;
            }
        } else if (inSection) {
            if (KeyValue(lines[i], lineKey, lineValue) && SameName(lineKey, key)) {
                // The whole line is replaced, so the key takes the caller's spelling.
                lines[i] = entry;
                done = true;
            } else if (!IsBlankText(lines[i])) {
                // Blank lines do not move the end: for "[a]", "x=1", "", "[b]" it stays 2, and a
                // new key goes before the blank line.
                sectionEnd = i + 1;
            }
        }
    }
    if (!done) {
        if (found) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), entry);
        } else {
            lines.push_back("[" + section + "]");
            lines.push_back(entry);
        }
    }
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return ReplaceFile(fileName, text);
}

} // namespace platform

} // namespace corvina

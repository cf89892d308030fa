/*
 * Converts between a side record and its INI text, and reads and replaces the file that holds it.
 * ParseSideFile collects both known sections line by line through TSection::Take and picks one at
 * the end, whereas FormatSideFile writes just the section of the record's version. The ranges stay
 * text inside the record; ParseRanges and FormatRanges translate between last bytes in the text
 * and one-past-the-end values in memory. WriteSideFile builds the new file completely before the
 * rename, so a reader finds either the old record or the new one.
 */
#include "public/engine/SideFile.h"

#include "platform/SafeFile.h"
#include "platform/Text.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <unistd.h>

namespace corvina {

namespace {

// Names of sections and keys compare regardless of case and of surrounding blanks.
bool SameName(std::string_view name, std::string_view wanted) {
    // Only name is trimmed, so wanted has to come without blanks around it.
    return platform::EqualNoCase(platform::Trim(name), wanted);
}

} // namespace

namespace {

// The keys of one section, the first of each counting, as with the profile-file reader.
struct TSection {
    TSideRecord Record;
    bool HaveLength = false;
    bool HaveTime = false;
    bool HaveTag = false;
    bool HaveVersion = false;
    bool HaveRanges = false;
    std::string VersionText;

    void Take(std::string_view key, std::string_view value) {
        // Handled before the general cut, since a list of ranges may be longer than 255 bytes.
        if (SameName(key, "Ranges")) {
            if (!HaveRanges) {
                Record.Ranges.assign(platform::Trim(value.substr(0, RangesTextLimit)));
                HaveRanges = true;
            }
            return;
        }
        if (value.size() > 255) {
            value = platform::Trim(value.substr(0, 255));
        }
        std::string* target = nullptr;
        bool* seen = nullptr;
        if (SameName(key, "ContentLen")) {
            target = &Record.ContentLen;
            seen = &HaveLength;
        } else if (SameName(key, "LastModified")) {
            target = &Record.LastModified;
            seen = &HaveTime;
        } else if (SameName(key, "ETag")) {
            target = &Record.ETag;
            seen = &HaveTag;
        } else if (SameName(key, "Version")) {
            target = &VersionText;
            seen = &HaveVersion;
        }
        // An unknown key has no target and is ignored, and so is a repeated key, even when its
        // first value was empty.
        if (target != nullptr && !*seen) {
            target->assign(value);
            *seen = true;
        }
    }
};

} // namespace

TSideRecord ParseSideFile(const std::string& text) {
    // Both sections are kept until the whole text is read, because a download section with
    // Version=2 may follow a server section.
    TSection server;
    TSection download;
    TSection* current = nullptr;
    std::string_view rest(text);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // The last line may lack its line feed; rest then becomes empty and ends the loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const std::string_view trimmed = platform::Trim(line);
        if (trimmed.size() >= 2 && trimmed.front() == '[') {
            const std::size_t close = trimmed.find(']');
            if (close != std::string_view::npos) {
                const std::string_view name = trimmed.substr(1, close - 1);
                // Keys under an unknown section are skipped until a known one begins. A section
                // that appears twice goes on filling the same TSection.
                current = SameName(name, "server")     ? &server
                          : SameName(name, "download") ? &download
                                                       : nullptr;
                continue;
            }
        }
        // The first equals sign divides the line, so a value such as an entity tag may contain
        // more of them.
        const std::size_t eq = line.find('=');
        if (current != nullptr && eq != std::string_view::npos) {
            current->Take(line.substr(0, eq), platform::Trim(line.substr(eq + 1)));
        }
    }
    const bool v2 = download.VersionText == "2";
    const TSection& chosen = v2 ? download : server;
    TSideRecord record = chosen.Record;
    if (!chosen.HaveLength) {
        // DecideResume accepts only server lengths above 0, so a record with this default never
        // matches there.
        record.ContentLen = "0";
    }
    record.Version = v2 ? 2 : 1;
    if (!v2) {
        // A Ranges key in a server section has no meaning for version 1 and is dropped.
        record.Ranges.clear();
    }
    return record;
}

std::string FormatSideFile(const TSideRecord& record) {
    const bool v2 = record.Version == 2;
    std::string text = v2 ? "[download]\nVersion=2\n" : "[server]\n";
    text += "ContentLen=" + record.ContentLen + "\nLastModified=" + record.LastModified + "\n";
    if (!record.ETag.empty()) {
        text += "ETag=" + record.ETag + "\n";
    }
    if (v2) {
        text += "Ranges=" + record.Ranges + "\n";
    }
    return text;
}

bool ParseRanges(const std::string& text, std::int64_t size, TByteRanges& ranges) {
    ranges.clear();
    std::string_view rest = platform::Trim(text);
    std::int64_t next = 0; // the first byte a further range may start at
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = platform::Trim(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const std::size_t dash = item.find('-');
        const auto first = platform::ParseDecimal<std::int64_t>(item.substr(0, dash));
        const auto last = dash == std::string_view::npos
                              ? std::nullopt
                              : platform::ParseDecimal<std::int64_t>(item.substr(dash + 1));
        // One bad item rejects the whole list. With size 300, "0-99,200-299" gives 0 to 100 and
        // 200 to 300, while "0-99,50-149" fails because 50 is below next, which is 100. As last is
        // below size, adding 1 to it cannot overflow.
        if (!first || !last || *first < next || *last < *first || *last >= size) {
            ranges.clear();
            return false;
        }
        ranges.push_back({*first, *last + 1});
        next = *last + 1;
    }
    return true;
}

std::string FormatRanges(const TByteRanges& ranges) {
    std::string text;
    for (const TByteRange& range : ranges) {
        std::string item = std::to_string(range.First) + "-" + std::to_string(range.End - 1);
        // The 1 stands for the comma and is counted for the first item too. Leaving ranges out is
        // harmless to the record's truth: it claims fewer bytes than are on disk, never more.
        if (text.size() + 1 + item.size() > RangesTextLimit) {
            break;
        }
        text += (text.empty() ? "" : ",") + item;
    }
    return text;
}

bool ReadSideFile(const std::string& name, TSideRecord& record) {
    std::string text;
    if (!platform::ReadSmallFile(name, SideFileLimit, text)) {
        return false;
    }
    record = ParseSideFile(text);
    return true;
}

int WriteSideFile(const std::string& name, const TSideRecord& record) {
    const std::string text = FormatSideFile(record);
    const std::string newName = name + ".new";
    // Whatever an earlier call (or anyone else) left under the new name goes first; the file is
    // then created afresh, so that nothing is written through a planted link.
    ::unlink(newName.c_str());
    platform::TUniqueFd fd;
    // O_EXCL makes the open fail if something has taken the name again since the unlink.
    int rc = platform::OpenRegular(newName, O_WRONLY | O_CREAT | O_EXCL, fd);
    if (rc != 0) {
        return rc;
    }
    std::size_t done = 0;
    // A write may take only part of the text, so it continues from done. An interrupted call is
    // repeated, and one that writes nothing ends with EIO instead of looping forever.
    while (done < text.size()) {
        const ssize_t n = ::write(fd.Get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // The error is stored before unlink, which may overwrite errno.
            rc = n < 0 ? errno : EIO;
            ::unlink(newName.c_str());
            return rc;
        }
        done += static_cast<std::size_t>(n);
    }
    // Flushed before the rename, so that after a crash the final name does not stand for a record
    // whose contents never reached the disk.
    if (::fsync(fd.Get()) != 0) {
        rc = errno;
        ::unlink(newName.c_str());
        return rc;
    }
    fd.Reset();
    if (::rename(newName.c_str(), name.c_str()) != 0) {
        rc = errno;
        ::unlink(newName.c_str());
        return rc;
    }
    // The rename is a change to the folder, so the folder needs its own flush.
    platform::SyncFolderOf(name);
    return 0;
}

} // namespace corvina

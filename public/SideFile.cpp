/*
 * Converts between a download's record and its INI text, and moves that text to and from disk.
 * Reading passes the file's text through the parser, which skips lines it cannot use, so only the
 * file access itself can fail. Writing builds the whole text first, puts it in a new file and
 * renames that over the old one, so a failed write leaves the earlier record in place.
 */
#include "public/SideFile.h"

#include "platform/SafeFile.h"
#include "platform/Text.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace corvina {

namespace {

// Names of sections and keys compare regardless of case and of surrounding blanks.
bool SameName(std::string_view name, std::string_view wanted) {
    return platform::EqualNoCase(platform::Trim(name), wanted);
}

} // namespace

TSideRecord ParseSideFile(const std::string& text) {
    TSideRecord record;
    record.ContentLen = "0";
    bool inServer = false;
    bool haveLength = false;
    bool haveTime = false;
    bool haveTag = false;
    std::string_view rest(text);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // A last line without a line feed empties the rest, which ends the loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const std::string_view trimmed = platform::Trim(line);
        if (trimmed.size() >= 2 && trimmed.front() == '[') {
            const std::size_t close = trimmed.find(']');
            if (close != std::string_view::npos) {
                // For "[server]" the bracket is found at 7, so the six characters from 1 are
                // compared. Another section's header turns inServer off again.
                inServer = SameName(trimmed.substr(1, close - 1), "server");
                continue;
            }
        }
        const std::size_t eq = line.find('=');
        if (!inServer || eq == std::string_view::npos) {
            continue;
        }
        const std::string_view key = line.substr(0, eq);
        std::string_view value = platform::Trim(line.substr(eq + 1));
        if (value.size() > 255) {
            // The cut can leave a blank at the end, hence the second trim.
            value = platform::Trim(value.substr(0, 255));
        }
        // The first of each key counts, as with the profile-file reader.
        if (!haveLength && SameName(key, "ContentLen")) {
            record.ContentLen.assign(value);
            haveLength = true;
        } else if (!haveTime && SameName(key, "LastModified")) {
            record.LastModified.assign(value);
            haveTime = true;
        } else if (!haveTag && SameName(key, "ETag")) {
            record.ETag.assign(value);
            haveTag = true;
        }
    }
    return record;
}

std::string FormatSideFile(const TSideRecord& record) {
    std::string text = "[server]\nContentLen=" + record.ContentLen +
                       "\nLastModified=" + record.LastModified + "\n";
    if (!record.ETag.empty()) {
        text += "ETag=" + record.ETag + "\n";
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
    int rc = platform::OpenRegular(newName, O_WRONLY | O_CREAT | O_EXCL, fd);
    if (rc != 0) {
        return rc;
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd.Get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // The error is saved before unlink, which may change errno. A write of zero bytes sets
            // no errno, so EIO stands in.
            rc = n < 0 ? errno : EIO;
            ::unlink(newName.c_str());
            return rc;
        }
        done += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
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
    platform::SyncFolderOf(name);
    return 0;
}

} // namespace corvina

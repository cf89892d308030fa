#pragma once

// The side file of a download (T.sdc): what the server said about the bytes in the temporary
// file. An INI text, section "server", keys "ContentLen", "LastModified" and, when the server
// gave one, "ETag". Files written before the ETag key existed still read (without it).

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvina {

struct TSideRecord {
    std::string ContentLen;   // decimal, as written; "0" when missing
    std::string LastModified; // "yyyy-mm-dd hh:nn:ss"; empty when missing
    std::string ETag;         // the entity tag as the server sent it; empty when none
};

// A side file larger than this is not one of ours.
constexpr std::size_t SideFileLimit = 4096;

// The record in Text; missing keys take their defaults. Lines as the INI reader takes them:
// "[section]", "key=value" (names without regard to letter case and surrounding blanks), LF or
// CR LF; values longer than 255 bytes are cut there.
TSideRecord ParseSideFile(const std::string& text);

// The text of a record: "[server]", then the keys in the order ContentLen, LastModified, ETag
// (ETag only when not empty).
std::string FormatSideFile(const TSideRecord& record);

// Reads Name: false (Record untouched) when it is missing, a link, not a regular file or larger
// than SideFileLimit.
bool ReadSideFile(const std::string& name, TSideRecord& record);

// Replaces Name in one step: written beside it (Name + ".new", never through a link), flushed,
// renamed over it, the folder flushed. 0 or an errno value (-1 for a name that is not a
// regular file of ours).
int WriteSideFile(const std::string& name, const TSideRecord& record);

} // namespace corvina

#pragma once

// The side file of a download (T.sdc): what the server said about the bytes in the temporary
// file, and which of those bytes are known to be on disk. An INI text.
//
// Version 1, section "server": keys "ContentLen", "LastModified" and, when the server gave one,
// "ETag". The whole temporary file counts as received (files written by older versions).
//
// Version 2, section "download": "Version=2", the same three keys and "Ranges", the byte ranges
// that were flushed to disk before the record was written ("0-1048575,2097152-3145727", first
// and last byte of each, ascending, disjoint; empty when none). A version 2 file has no
// "server" section, so that a reader of version 1 finds no length in it and starts afresh
// instead of trusting a temporary file with holes.

#include "public/trust/ByteRanges.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corvina {

struct TSideRecord {
    std::string ContentLen;   // decimal, as written; "0" when missing
    std::string LastModified; // "yyyy-mm-dd hh:nn:ss"; empty when missing
    std::string ETag;         // the entity tag as the server sent it; empty when none
    int Version = 1;          // 2: Ranges tells what is on disk
    std::string Ranges;       // version 2 only: the text of the ranges on disk
};

// A side file larger than this is not one of ours.
constexpr std::size_t SideFileLimit = 4096;
// The longest Ranges value written: fewer ranges are claimed rather than a longer line.
constexpr std::size_t RangesTextLimit = 2048;

// The record in Text; missing keys take their defaults. Lines as the INI reader takes them:
// "[section]", "key=value" (names without regard to letter case and surrounding blanks), LF or
// CR LF; values longer than 255 bytes are cut there (Ranges: RangesTextLimit). A "download"
// section with "Version=2" wins over a "server" section; any other version there is ignored.
TSideRecord ParseSideFile(const std::string& text);

// The text of a record: version 1 as "[server]" and the keys ContentLen, LastModified, ETag
// (ETag only when not empty); version 2 as "[download]", Version, those keys, Ranges.
std::string FormatSideFile(const TSideRecord& record);

// "a-b,c-d" → ranges, for sizes up to `size`: false (Ranges empty) unless every range is
// well-formed, ascending, disjoint and inside the file.
bool ParseRanges(const std::string& text, std::int64_t size, TByteRanges& ranges);
// The text of ranges, cut after the last whole range that fits RangesTextLimit.
std::string FormatRanges(const TByteRanges& ranges);

// Reads Name: false (Record untouched) when it is missing, a link, not a regular file or larger
// than SideFileLimit.
bool ReadSideFile(const std::string& name, TSideRecord& record);

// Replaces Name in one step: written beside it (Name + ".new", never through a link), flushed,
// renamed over it, the folder flushed. 0 or an errno value (-1 for a name that is not a
// regular file of ours).
int WriteSideFile(const std::string& name, const TSideRecord& record);

} // namespace corvina

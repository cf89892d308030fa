// Fuzz entry for the side-file reader: any text must neither crash nor break the invariants
// checked here (values of at most 255 bytes without line breaks, Ranges of at most
// RangesTextLimit, a record written and read again is the same record). Built with libFuzzer under
// clang (tools/fuzz/run-fuzz.sh sidefile) and replayed over tools/fuzz/sidefile-corpus by a plain
// main in the tests.

#include "public/engine/SideFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace corvina {

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void CheckValue(const std::string& value, std::size_t limit = 255) {
    Check(value.size() <= limit);
    Check(value.find('\n') == std::string::npos);
    Check(value.empty() || (value.front() != ' ' && value.back() != ' ' && value.back() != '\r'));
}

} // namespace

// C linkage keeps the entry point's symbol name global.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const TSideRecord record = ParseSideFile(text);
    CheckValue(record.ContentLen);
    CheckValue(record.LastModified);
    CheckValue(record.ETag);
    CheckValue(record.Ranges, RangesTextLimit);
    Check(record.Version == 1 || record.Version == 2);
    Check(record.Version == 2 || record.Ranges.empty());
    TByteRanges ranges;
    if (ParseRanges(record.Ranges, INT64_MAX, ranges)) {
        Check(ParseRanges(FormatRanges(ranges), INT64_MAX, ranges));
    }
    const TSideRecord again = ParseSideFile(FormatSideFile(record));
    Check(again.ContentLen == record.ContentLen);
    Check(again.LastModified == record.LastModified);
    Check(again.ETag == record.ETag);
    Check(again.Version == record.Version);
    Check(again.Ranges == record.Ranges);
    Check(FormatSideFile(record).size() <= std::size_t{768} + RangesTextLimit + 64);
    return 0;
}

} // namespace corvina

// Fuzz entry for the side-file reader: any text must neither crash nor break the invariants
// checked here (values of at most 255 bytes without line breaks, a record written and read again
// is the same record). Built with libFuzzer under clang (tools/fuzz/run-fuzz.sh sidefile) and
// replayed over tools/fuzz/sidefile-corpus by a plain main in the tests.

#include "public/SideFile.h"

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

void CheckValue(const std::string& value) {
    Check(value.size() <= 255);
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
    const TSideRecord again = ParseSideFile(FormatSideFile(record));
    Check(again.ContentLen == record.ContentLen);
    Check(again.LastModified == record.LastModified);
    Check(again.ETag == record.ETag);
    Check(FormatSideFile(record).size() <= 3 * 256 + 64);
    return 0;
}

} // namespace corvina

/*
 * Decides from the side record, the state of the temporary file and the server's validators which
 * bytes can be kept. DecideResume first compares the record with the server, then checks the
 * file's kind, and only then asks VouchedRanges for the ranges.
 */
#include "public/engine/ResumeDecision.h"

#include "public/request/DateTime.h"

#include <algorithm>

namespace corvina {

namespace {

bool RecordMatches(const TSideRecord& record, const TValidators& server) {
    return record.ContentLen == std::to_string(server.Length) &&
           (server.LastModified == 0 ||
            record.LastModified == FormatDateTime(server.LastModified)) &&
           (record.ETag.empty() || server.ETag.empty() || record.ETag == server.ETag);
}

// The ranges the record names as flushed, cut at the end of the file on disk.
TByteRanges VouchedRanges(const TSideRecord& record, std::int64_t length, std::int64_t onDisk) {
    TByteRanges ranges;
    if (record.Version != 2) {
        if (onDisk > 0 && onDisk <= length) {
            ranges.push_back({0, onDisk});
        }
        return ranges;
    }
    // Malformed text leaves ranges empty, so nothing is vouched for.
    ParseRanges(record.Ranges, length, ranges);
    for (TByteRange& range : ranges) {
        // With 2500 bytes on disk, 2000 to 3000 shrinks to 2000 to 2500; with 1500 on disk its end
        // falls before its start and it is erased below.
        range.End = std::min(range.End, onDisk);
    }
    std::erase_if(ranges, [](const TByteRange& range) { return range.End <= range.First; });
    return ranges;
}

} // namespace

TResumeDecision DecideResume(const std::optional<TSideRecord>& record, const TTempFileState& temp,
                             const TValidators& server) {
    TResumeDecision decision;
    if (!record || !temp.Exists || server.Length <= 0 || !RecordMatches(*record, server)) {
        return decision;
    }
    decision.Matches = true;
    decision.RecordTag = record->ETag;
    if (!temp.Regular) {
        // Matches stays true here, which tells this case from a record that does not fit.
        decision.NotRegular = true;
        return decision;
    }
    decision.Vouched = VouchedRanges(*record, server.Length, temp.Size);
    return decision;
}

} // namespace corvina

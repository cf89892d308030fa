/*
 * Start fixes the name, validators and descriptor; each Note then flushes the data, replaces the
 * side file and remembers the ranges it wrote, so unchanged ranges cost no I/O.
 */
#include "public/engine/SideRecorder.h"

#include "platform/TickCount.h"

#include <cerrno>
#include <unistd.h>

namespace corvina {

void TSideRecorder::Start(const std::string& name, const TSideRecord& base, int fd) {
    FName = name;
    FBase = base;
    FBase.Version = 2;
    FFd = fd;
    FLast = platform::TickCount();
    FWritten.clear();
    FAny = false;
}

int TSideRecorder::Note(const TByteRanges& ranges, bool now) {
    if (FFd < 0 || (FAny && ranges == FWritten)) {
        return 0;
    }
    const std::uint64_t tick = platform::TickCount();
    if (!now && tick - FLast < IntervalMs) {
        return 0;
    }
    // Set before the work, so a failed flush or write also waits out IntervalMs; FWritten keeps
    // its old value, so the same ranges are tried again.
    FLast = tick;
    // The data first: what the record names must survive a crash before the record does.
    if (!ranges.empty() && ::fdatasync(FFd) != 0) {
        return errno;
    }
    TSideRecord record = FBase;
    record.Ranges = FormatRanges(ranges);
    const int rc = WriteSideFile(FName, record);
    if (rc == 0) {
        FWritten = ranges;
        FAny = true;
    }
    return rc;
}

} // namespace corvina

#pragma once

// Keeps the side file of a download in step with the data on disk: the ranges a record names are
// flushed (fdatasync of the temporary file) before the record is written, and the record is
// replaced (written beside, flushed, renamed) at most once every IntervalMs unless asked to now.
// So a record never claims bytes that a crash could still take away.

#include "public/engine/SideFile.h"

#include <cstdint>
#include <string>

namespace corvina {

class TSideRecorder {
public:
    static constexpr std::uint64_t IntervalMs = 1000;

    // The side file Name describes the data in Fd (not owned) with the validators of Base
    // (written as version 2 with the ranges given later).
    void Start(const std::string& name, const TSideRecord& base, int fd);
    bool Started() const { return FFd >= 0; }

    // Records Ranges when IntervalMs have passed since the last record, or at once with `now`
    // (skipped when they are what the last record said). 0 or an errno value.
    int Note(const TByteRanges& ranges, bool now = false);

private:
    std::string FName;
    TSideRecord FBase;
    int FFd = -1;
    std::uint64_t FLast = 0;
    TByteRanges FWritten;
    bool FAny = false;
};

} // namespace corvina

#pragma once

// Which bytes of the temporary file an earlier call left usable: those its side file vouches
// for, when the record describes the server's file as it is now. No I/O, so that the rules can
// be read (and tested) in one place:
// - The record matches when it tells the server's length, the server's time where the server
//   tells one, and the server's entity tag where both have one.
// - A record of version 2 vouches for its ranges, never past the end of the file on disk; one
//   of version 1 for the whole file from byte 0, unless the file is longer than the length.
// - A temporary file that is not a regular file under a matching record is refused, never
//   used or followed.

#include "public/engine/SideFile.h"
#include "public/request/Validators.h"

#include <cstdint>
#include <optional>
#include <string>

namespace corvina {

// The temporary file as lstat found it.
struct TTempFileState {
    bool Exists = false;
    bool Regular = false;
    std::int64_t Size = 0;
};

struct TResumeDecision {
    bool Matches = false;    // the record describes the server's file and a temporary file is there
    TByteRanges Vouched;     // ascending, disjoint, within the file on disk
    std::string RecordTag;   // the matching record's entity tag (If-Range, check of a part)
    bool NotRegular = false; // the record matches, but the temporary file is not a regular one
};

// Nothing is vouched for without a record, a temporary file or a server length above 0.
TResumeDecision DecideResume(const std::optional<TSideRecord>& record, const TTempFileState& temp,
                             const TValidators& server);

} // namespace corvina

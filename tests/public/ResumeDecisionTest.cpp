// What the side file of an earlier call vouches for, as the server's file is now: the rules that
// both download calls follow before they continue any data on disk.

#include "public/engine/ResumeDecision.h"

#include "public/request/DateTime.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace corvina {

namespace {

constexpr std::int64_t Length = 1000;
const double ServerTime = DateTimeFromUnix(1445412480); // 2015-10-21 07:28:00

// A record that agrees with Server() in length and time, so a case changes just the one field it
// is about. The empty last field means it carries no ranges, and in version 1 the file's own size
// tells how far the data reaches.
TSideRecord Version1(const std::string& tag = "") {
    return {std::to_string(Length), FormatDateTime(ServerTime), tag, 1, ""};
}

// The same record in version 2, where the vouched bytes come from the listed ranges and no longer
// from the file's size alone.
TSideRecord Version2(const std::string& ranges) {
    return {std::to_string(Length), FormatDateTime(ServerTime), "", 2, ranges};
}

TValidators Server(const std::string& tag = "") {
    return {true, Length, ServerTime, tag};
}

TEST(ResumeDecision, RecordAgainstServerAndFileOnDisk) {
    // Matches and Vouched are separate answers: a record can match and still vouch for nothing, as
    // with an empty file or ranges that are out of order. In the rows where the record does not
    // match, Vouched is empty too.
    struct TCase {
        const char* Name;
        std::optional<TSideRecord> Record;
        TTempFileState Temp;
        TValidators Server;
        bool Matches;
        TByteRanges Vouched;
        // The default lets rows leave this out. It is expected true just where the record matches
        // but the path is not a regular file; under a record that does not match it stays false.
        bool NotRegular = false;
    };
    const TTempFileState file600{true, true, 600};
    TSideRecord otherLength = Version1();
    otherLength.ContentLen = "999";
    TSideRecord otherTime = Version1();
    otherTime.LastModified = "2015-10-22 07:28:00";
    // A time of 0 stands for a server that told none, so the record's other time no longer counts
    // against it.
    const TValidators serverWithoutTime{true, Length, 0, ""};
    const TValidators serverWithoutLength{false, 0, ServerTime, ""};
    // Ranges in a record include their last byte, while Vouched excludes its end. With 600 bytes
    // on disk, "0-399,500-699,800-999" becomes {0, 400} and {500, 600}: the second range is cut at
    // 600 and the third, which starts past the end, falls away. One bad range, such as "0-1000"
    // for a length of 1000, voids the whole list.
    const std::vector<TCase> cases = {
        {"no record", std::nullopt, file600, Server(), false, {}},
        {"no temporary file", Version1(), {}, Server(), false, {}},
        {"server tells no length", Version1(), file600, serverWithoutLength, false, {}},
        {"another length", otherLength, file600, Server(), false, {}},
        {"another time", otherTime, file600, Server(), false, {}},
        {"server without time: the record's is not compared",
         otherTime,
         file600,
         serverWithoutTime,
         true,
         {{0, 600}}},
        {"another tag", Version1("\"a\""), file600, Server("\"b\""), false, {}},
        {"tag on one side only", Version1("\"a\""), file600, Server(), true, {{0, 600}}},
        {"version 1: the file from 0", Version1(), file600, Server(), true, {{0, 600}}},
        {"version 1: the whole file",
         Version1(),
         {true, true, Length},
         Server(),
         true,
         {{0, Length}}},
        {"version 1: a file longer than the length",
         Version1(),
         {true, true, Length + 1},
         Server(),
         true,
         {}},
        {"version 1: an empty file", Version1(), {true, true, 0}, Server(), true, {}},
        {"version 2: ranges cut at the file's end",
         Version2("0-399,500-699,800-999"),
         file600,
         Server(),
         true,
         {{0, 400}, {500, 600}}},
        {"version 2: a range not at 0", Version2("100-199"), file600, Server(), true, {{100, 200}}},
        {"version 2: nothing flushed", Version2(""), file600, Server(), true, {}},
        {"version 2: ranges past the length", Version2("0-1000"), file600, Server(), true, {}},
        {"version 2: ranges out of order", Version2("500-599,0-99"), file600, Server(), true, {}},
        {"not a regular file under a matching record",
         Version1(),
         {true, false, 600},
         Server(),
         true,
         {},
         true},
        {"not a regular file under another record",
         otherLength,
         {true, false, 600},
         Server(),
         false,
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TResumeDecision decision = DecideResume(c.Record, c.Temp, c.Server);
        EXPECT_EQ(decision.Matches, c.Matches);
        EXPECT_EQ(decision.Vouched, c.Vouched);
        EXPECT_EQ(decision.NotRegular, c.NotRegular);
    }
}

// The tag of a matching record comes back: a continued range asks If-Range with it.
TEST(ResumeDecision, MatchingRecordGivesItsTag) {
    const TTempFileState file{true, true, 600};
    EXPECT_EQ(DecideResume(Version1("\"a\""), file, Server()).RecordTag, "\"a\"");
    // Without a match the tag comes back empty, so the old one cannot end up in a request for the
    // changed file.
    EXPECT_EQ(DecideResume(Version1("\"a\""), file, Server("\"b\"")).RecordTag, "");
}

} // namespace

} // namespace corvina

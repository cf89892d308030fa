// The piece checks with the hashes on threads of their own: every piece is told once, right or
// wrong; a wrong one rewritten is hashed again; the whole file's hash, where asked for, follows
// the right pieces, and every piece right is the file right without it. Pieces written in order
// are hashed from the bytes as written; any other is read back.

#include "public/trust/PieceCheck.h"

#include "platform/UniqueFd.h"
#include "public/trust/PieceRecheck.h"
#include "tests/public/ManifestOf.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

namespace corvina {

namespace {

constexpr std::int64_t Piece = 16384;

// Checks until the worker has told every piece handed to it; what it told, by piece start.
std::map<std::int64_t, bool> CheckAll(TPieceCheck& check, int fd) {
    std::map<std::int64_t, bool> told;
    const auto complete = [](std::int64_t, std::int64_t) { return true; };
    for (int round = 0; round < 5000; ++round) {
        for (const TPieceCheck::TChecked& checked : check.CheckComplete(fd, complete)) {
            EXPECT_EQ(told.count(checked.Range.First), 0u) << "told twice: " << checked.Range.First;
            told[checked.Range.First] = checked.Right;
        }
        if (!check.Busy()) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(check.Busy());
    return told;
}

TEST(PieceCheck, HashedAsideEveryPieceIsToldOnceAndTheWholeFollows) {
    const std::string content = testing::MakeContent(static_cast<std::size_t>(4 * Piece + 100));
    std::string wrong = content;
    wrong[static_cast<std::size_t>(2 * Piece + 7)] ^= 1;
    for (const bool wholeFile : {true, false}) {
        SCOPED_TRACE(wholeFile ? "with the whole file" : "pieces only");
        testing::TTempDir dir;
        testing::WriteFile(dir / "f", wrong);
        const platform::TUniqueFd fd(::open((dir / "f").c_str(), O_RDWR | O_CLOEXEC));
        ASSERT_TRUE(fd.Valid());

        TPieceCheck check(testing::ManifestOf(content, Piece));
        check.HashAside(fd.Get(), wholeFile);
        check.Written(0, static_cast<std::int64_t>(content.size()));
        const std::map<std::int64_t, bool> first = CheckAll(check, fd.Get());
        EXPECT_EQ(first, (std::map<std::int64_t, bool>{{0, true},
                                                       {Piece, true},
                                                       {2 * Piece, false},
                                                       {3 * Piece, true},
                                                       {4 * Piece, true}}));
        EXPECT_EQ(check.RightPrefix(), 2 * Piece);
        EXPECT_FALSE(check.AllRight());

        // The wrong piece comes again, right this time.
        ASSERT_EQ(::pwrite(fd.Get(), content.data() + 2 * Piece, Piece, 2 * Piece), Piece);
        check.Written(2 * Piece, 3 * Piece);
        EXPECT_EQ(CheckAll(check, fd.Get()), (std::map<std::int64_t, bool>{{2 * Piece, true}}));
        EXPECT_EQ(check.RightPrefix(), static_cast<std::int64_t>(content.size()));
        EXPECT_TRUE(check.AllRight());
        EXPECT_EQ(check.WholeSha256(), wholeFile ? testing::Sha256Hex(content) : "");
        check.StopHashing();
    }
}

// A write as the transfer makes it: to disk, then told with its bytes. Wrong: its last byte is
// not the package's.
struct TWrite {
    std::int64_t At = 0;
    std::int64_t Size = 0;
    bool Wrong = false;
};

std::vector<TWrite> InOrder(std::int64_t first, std::int64_t end) {
    constexpr std::int64_t Step = 7000; // writes that cross piece ends
    std::vector<TWrite> writes;
    for (std::int64_t at = first; at < end; at += Step) {
        writes.push_back({at, std::min(Step, end - at)});
    }
    return writes;
}

std::vector<TWrite> Joined(std::initializer_list<std::vector<TWrite>> parts) {
    std::vector<TWrite> writes;
    for (const std::vector<TWrite>& part : parts) {
        writes.insert(writes.end(), part.begin(), part.end());
    }
    return writes;
}

// Each row's writes, then a byte on disk changed behind the check's back in every piece that
// should have been hashed from the bytes as written: those are told by what was written, the
// others by what the disk holds.
TEST(PieceCheck, PiecesWrittenInOrderAreHashedAsWrittenTheOthersReadBack) {
    const std::string content = testing::MakeContent(static_cast<std::size_t>(4 * Piece + 100));
    const auto size = static_cast<std::int64_t>(content.size());
    struct TCase {
        const char* Name;
        std::vector<TWrite> Writes;
        std::set<std::int64_t> Wrong;    // pieces told wrong
        std::set<std::int64_t> Streamed; // hashed as written
    };
    const TCase cases[] = {
        {"in order", InOrder(0, size), {}, {0, 1, 2, 3, 4}},
        {"a wrong byte",
         Joined({InOrder(0, 35000), {{35000, 5000, true}}, InOrder(40000, size)}),
         {2},
         {0, 1, 2, 3, 4}},
        {"out of order",
         Joined({InOrder(0, Piece),
                 {{Piece + 9000, Piece - 9000}, {Piece, 9000}},
                 InOrder(2 * Piece, size)}),
         {},
         {0, 2, 3, 4}},
        {"part rewritten mid-stream",
         Joined({InOrder(0, 2 * Piece),
                 {{2 * Piece, 5000, true}, {2 * Piece, 5000}},
                 InOrder(2 * Piece + 5000, size)}),
         {},
         {0, 1, 3, 4}},
        {"two writers overlapping",
         Joined({InOrder(0, 3 * Piece),
                 {{3 * Piece, 8000, true}, {3 * Piece + 4000, Piece - 4000}},
                 InOrder(4 * Piece, size)}),
         {},
         {0, 1, 2, 4}},
        {"written again after its stream ended",
         Joined({InOrder(0, size), {{0, 100, true}}}),
         {0},
         {1, 2, 3, 4}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        testing::TTempDir dir;
        testing::WriteFile(dir / "f", std::string(content.size(), '\0'));
        const platform::TUniqueFd fd(::open((dir / "f").c_str(), O_RDWR | O_CLOEXEC));
        ASSERT_TRUE(fd.Valid());
        TPieceCheck check(testing::ManifestOf(content, Piece));
        check.HashAside(fd.Get(), false);
        for (const TWrite& write : c.Writes) {
            std::string bytes = content.substr(static_cast<std::size_t>(write.At),
                                               static_cast<std::size_t>(write.Size));
            bytes.back() ^= write.Wrong ? 1 : 0;
            ASSERT_EQ(::pwrite(fd.Get(), bytes.data(), bytes.size(), write.At), write.Size);
            check.Written(write.At, bytes);
            EXPECT_TRUE(bytes.empty()) << "the bytes are taken";
        }
        for (const std::int64_t piece : c.Streamed) {
            const char changed =
                static_cast<char>(content[static_cast<std::size_t>(piece * Piece)] ^ 1);
            ASSERT_EQ(::pwrite(fd.Get(), &changed, 1, piece * Piece), 1);
        }
        std::map<std::int64_t, bool> wanted;
        for (std::int64_t piece = 0; piece < 5; ++piece) {
            wanted[piece * Piece] = c.Wrong.count(piece) == 0;
        }
        EXPECT_EQ(CheckAll(check, fd.Get()), wanted);
        check.StopHashing();
    }
}

// The right pieces as byte ranges: runs that join as pieces come right and part where pieces
// are forgotten.
TEST(PieceCheck, RightPiecesJoinAndPartAsRanges) {
    const std::string content = testing::MakeContent(static_cast<std::size_t>(7 * Piece + 100));
    std::string wrong = content;
    wrong[static_cast<std::size_t>(2 * Piece)] ^= 1;
    wrong[static_cast<std::size_t>(5 * Piece + 1)] ^= 1;
    testing::TTempDir dir;
    testing::WriteFile(dir / "f", wrong);
    const platform::TUniqueFd fd(::open((dir / "f").c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(fd.Valid());
    const auto size = static_cast<std::int64_t>(content.size());

    TPieceCheck check(testing::ManifestOf(content, Piece));
    check.Written(0, size);
    CheckAll(check, fd.Get());
    EXPECT_EQ(check.Verified(),
              (TByteRanges{{0, 2 * Piece}, {3 * Piece, 5 * Piece}, {6 * Piece, size}}));
    ASSERT_EQ(::pwrite(fd.Get(), content.data() + 2 * Piece, Piece, 2 * Piece), Piece);
    check.Written(2 * Piece, 3 * Piece);
    CheckAll(check, fd.Get());
    EXPECT_EQ(check.Verified(), (TByteRanges{{0, 5 * Piece}, {6 * Piece, size}}));
    check.ForgetFrom(4 * Piece);
    EXPECT_EQ(check.Verified(), (TByteRanges{{0, 4 * Piece}}));
    EXPECT_EQ(check.RightPrefix(), 4 * Piece);
}

// The re-check before a package opens: every piece on any number of threads, the size exact.
TEST(PieceRecheck, EveryPieceOnSeveralThreads) {
    const std::string content = testing::MakeContent(static_cast<std::size_t>(9 * Piece + 100));
    const auto manifest = testing::ManifestOf(content, Piece);
    std::string lastByte = content;
    lastByte.back() ^= 1;
    std::string firstByte = content;
    firstByte.front() ^= 1;
    struct TCase {
        const char* Name;
        std::string Data;
        bool Right;
    };
    const TCase cases[] = {
        {"right", content, true},
        {"last byte changed", lastByte, false},
        {"first byte changed", firstByte, false},
        {"a byte longer", content + "x", false},
        {"a byte shorter", content.substr(0, content.size() - 1), false},
    };
    testing::TTempDir dir;
    for (const TCase& c : cases) {
        testing::WriteFile(dir / "f", c.Data);
        for (const unsigned threads : {0U, 1U, 3U, 64U}) {
            EXPECT_EQ(FileHasPieces((dir / "f").string(), *manifest, threads), c.Right)
                << c.Name << ", " << threads << " threads";
        }
    }
    EXPECT_FALSE(FileHasPieces((dir / "missing").string(), *manifest, 2));
}

} // namespace

} // namespace corvina

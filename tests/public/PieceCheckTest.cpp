// The piece checks with the hashes on threads of their own: every piece is told once, right or
// wrong; a wrong one rewritten is hashed again; the whole file's hash, where asked for, follows
// the right pieces, and every piece right is the file right without it.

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
#include <thread>
#include <unistd.h>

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

// The generated package and the mirror's --write and --verify modes.

#include "tools/mirror/GeneratedPackage.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>

namespace corvina {

using namespace testing;

namespace {

// The string gets its full size first because FillPackage writes through the span into storage
// that must already exist. The result is the expected content of any slice, worked out without a
// file.
std::string Bytes(std::uint64_t offset, std::size_t count) {
    std::string bytes(count, '\0');
    mirror::FillPackage(offset, std::span(bytes.data(), count));
    return bytes;
}

TEST(GeneratedPackageTest, AnySliceMatchesTheWholeAtItsOffset) {
    const std::string whole = Bytes(0, 256);
    // Offsets 0 to 19 and counts on both sides of 8 make slices start and end inside, on and
    // across 8-byte steps. The furthest slice ends at 19 + 33 = 52, well within the 256 bytes of
    // the whole.
    for (std::size_t offset = 0; offset < 20; ++offset) {
        for (std::size_t count : {0u, 1u, 7u, 8u, 9u, 33u}) {
            EXPECT_EQ(Bytes(offset, count), whole.substr(offset, count))
                << "offset " << offset << " count " << count;
        }
    }
    // Not a short repeating pattern: distant words differ, also across the 4 GiB mark.
    EXPECT_NE(Bytes(0, 64), Bytes(4096, 64));
    // Both windows start 32 bytes before a multiple of 4 GiB, so an offset cut to 32 bits would
    // give the same bytes for both.
    EXPECT_NE(Bytes(4294967296ull - 32, 64), Bytes(4294967296ull * 2 - 32, 64));
}

TEST(GeneratedPackageTest, VerifyFindsTheFirstWrongByteAndAWrongSize) {
    TTempDir dir;
    const auto file = dir / "p.bin";
    ASSERT_EQ(mirror::WritePackage(file, 0, 100000), "");
    EXPECT_EQ(mirror::VerifyPackage(file, 100000), "");
    EXPECT_NE(mirror::VerifyPackage(file, 100001).find("is 100000 bytes long"), std::string::npos);

    {
        // Opening for both in and out keeps the existing content, where out alone would empty the
        // file. The block closes the stream, so the changed byte is in the file before the next
        // check.
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(70001);
        // The complement differs from the right byte whatever that byte is.
        f.put(static_cast<char>(~Bytes(70001, 1)[0]));
    }
    EXPECT_NE(mirror::VerifyPackage(file, 100000).find("at offset 70001"), std::string::npos);
    // Checking only a tail past the damage passes.
    EXPECT_EQ(mirror::VerifyPackage(file, 100000, 70002), "");
}

TEST(GeneratedPackageTest, WriteLaysATailOverASparseFile) {
    TTempDir dir;
    const auto file = dir / "sparse.bin";
    // The tail starts at 4 GiB + 2000, so seeking, writing and checking all need 64-bit offsets.
    const std::uint64_t size = (4ull << 30) + 5000;
    ASSERT_EQ(mirror::WritePackage(file, size - 3000, size), "");
    EXPECT_EQ(std::filesystem::file_size(file), size);
    EXPECT_EQ(mirror::VerifyPackage(file, size, size - 3000), "");
    // One byte earlier lies in the hole, which reads as zero instead of package content.
    EXPECT_NE(mirror::VerifyPackage(file, size, size - 3001), "");
}

TEST(GeneratedPackageTest, CommandLineWriteAndVerify) {
    TTempDir dir;
    const auto file = (dir / "cli.bin").string();
    auto run = [](std::vector<std::string> args) {
        args.insert(args.begin(), CORVINA_MIRROR);
        TChildProcess child(args);
        return child.Wait(std::chrono::seconds(30)).value_or(TExit{}).Code;
    };
    EXPECT_EQ(run({"--package", "3M", "--write", file}), 0);
    EXPECT_EQ(std::filesystem::file_size(file), 3u << 20);
    EXPECT_EQ(run({"--package", "3M", "--verify", file}), 0);
    // The file holds 3145728 bytes, so a 2M package fails on size and the exit status is 1.
    EXPECT_EQ(run({"--package", "2M", "--verify", file}), 1);
    // Rewrites 1024 bytes in place, from 1048576 up to 1049600. The full check after it shows that
    // the bytes around them survived and the file kept its size.
    EXPECT_EQ(run({"--package", "3M", "--write", file, "--from", "1M", "--to", "1025K"}), 0);
    EXPECT_EQ(run({"--package", "3M", "--verify", file}), 0);
}

} // namespace

} // namespace corvina

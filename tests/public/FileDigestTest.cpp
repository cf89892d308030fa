// Hashing a file whole and in pieces in one read: piece edges against the read buffer's, the last
// short piece, no pieces for an empty file.

#include "public/trust/FileDigest.h"

#include "platform/UniqueFd.h"
#include "tests/public/ManifestOf.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>

namespace corvina {

namespace {

// Checks whole-file and per-piece SHA-256 of a file read through a descriptor. DigestsOf writes
// the content to a file in a temporary directory, opens it read-only and returns what
// FdSha256Pieces filled in; a failed read is reported through EXPECT_TRUE, since a function that
// returns a value cannot use ASSERT. The tests compare these digests with known values or with
// hashes of the same bytes in memory.
TFileDigests DigestsOf(const std::string& content, std::int64_t pieceLength) {
    testing::TTempDir dir;
    testing::WriteFile(dir / "f", content);
    const platform::TUniqueFd fd(::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC));
    TFileDigests digests;
    EXPECT_TRUE(FdSha256Pieces(fd.Get(), pieceLength, digests));
    return digests;
}

TEST(FileDigest, PiecesOfKnownTexts) {
    TFileDigests d = DigestsOf("abc", 1);
    EXPECT_EQ(d.Size, 3);
    EXPECT_EQ(d.Sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(d.PieceSha256,
              (std::vector<std::string>{
                  "ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb",
                  "3e23e8160039594a33894f6564e1b1348bbd7a0088d42c4acb73eeaed59c009d",
                  "2e7d2c03a9507ae265ecf5b5356885a53393a2029d241394997265a1a25aefc6"}));
    // An empty file still has a whole digest, that of zero bytes, but no pieces.
    d = DigestsOf("", 16384);
    EXPECT_EQ(d.Sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_TRUE(d.PieceSha256.empty());
    // A piece length of 0 asks for no pieces, even though the file has data.
    EXPECT_TRUE(DigestsOf("abc", 0).PieceSha256.empty());
}

// Piece lengths that end pieces inside, at and across the 1 MiB reads, and a file that ends on a
// piece edge.
TEST(FileDigest, PiecesAcrossReadBuffers) {
    // 2621440 bytes, two and a half reads of 1 MiB; a fifth of it is 524288, so that length ends
    // exactly on the file's end.
    const std::string content = testing::MakeContent((std::size_t{5} << 20) / 2);
    for (std::int64_t length :
         {std::int64_t{16384}, std::int64_t{786432}, std::int64_t{1} << 20, std::int64_t{3} << 20,
          static_cast<std::int64_t>(content.size()) / 5}) {
        const TFileDigests d = DigestsOf(content, length);
        ASSERT_EQ(d.Size, static_cast<std::int64_t>(content.size()));
        EXPECT_EQ(d.Sha256, testing::Sha256Hex(content));
        // Rounded up to count the short last piece: 2621440 bytes in pieces of 786432 make 4, the
        // last of 262144.
        const std::size_t pieces = (content.size() + length - 1) / length;
        ASSERT_EQ(d.PieceSha256.size(), pieces) << length;
        for (std::size_t i = 0; i < pieces; ++i) {
            EXPECT_EQ(d.PieceSha256[i], testing::Sha256Hex(content.substr(i * length, length)))
                << length << " piece " << i;
        }
    }
}

TEST(FileDigest, WholeFileMatchIgnoresCase) {
    testing::TTempDir dir;
    testing::WriteFile(dir / "f", "abc");
    const platform::TUniqueFd fd(::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(
        FdHasSha256(fd.Get(), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"));
    EXPECT_FALSE(FdHasSha256(fd.Get(), std::string(64, '0')));
}

} // namespace

} // namespace corvina

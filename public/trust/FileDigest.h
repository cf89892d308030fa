#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvina {

class TSha256;

// True when the SHA-256 of the whole file behind fd (read from offset 0 with pread) equals
// sha256Hex (64 hex digits, either case). False when it cannot be read.
bool FdHasSha256(int fd, const std::string& sha256Hex);

// What one read of a file gives: its length, the SHA-256 of the whole and of each piece, in
// lower-case hex.
struct TFileDigests {
    std::int64_t Size = 0;
    std::string Sha256;
    std::vector<std::string> PieceSha256;
};

// Reads the file behind fd from offset 0 to its end with pread, once, and hashes the whole and
// every pieceLength bytes (the last piece may be shorter; an empty file has none). pieceLength 0
// hashes no pieces. False when the file cannot be read.
bool FdSha256Pieces(int fd, std::int64_t pieceLength, TFileDigests& digests);

// Two digests in hex are the same, letter case ignored.
bool SameHex(const std::string& a, const std::string& b);

// Hashes the bytes [first, end) of the file behind fd on into `hash`; false when they cannot all
// be read. `buffer` is the caller's, reused from call to call.
bool FdRangeUpdate(int fd, std::int64_t first, std::int64_t end, std::vector<char>& buffer,
                   TSha256& hash);

// The SHA-256 of the bytes [first, end) of the file behind fd, in lower-case hex; empty when
// they cannot all be read. `buffer` is the caller's, reused from call to call.
std::string FdRangeSha256(int fd, std::int64_t first, std::int64_t end, std::vector<char>& buffer);

} // namespace corvina

/*
 * Computes SHA-256 digests of a file through its descriptor, either of the whole with its pieces
 * in one pass or of a byte range. Reading goes by explicit offsets, so the descriptor's own
 * position neither matters nor moves. A failed read or hash comes back as false or as an empty
 * string.
 */
#include "public/trust/FileDigest.h"

#include "public/trust/Sha256.h"

#include <algorithm>
#include <cctype>
#include <sys/types.h>
#include <unistd.h>

namespace corvina {

bool FdSha256Pieces(int fd, std::int64_t pieceLength, TFileDigests& digests) {
    digests = {};
    TSha256 whole, piece;
    std::int64_t inPiece = 0; // bytes of the current piece hashed so far
    std::vector<char> buffer(std::size_t{1} << 20);
    for (;;) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), digests.Size);
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        whole.Update(buffer.data(), static_cast<std::size_t>(n));
        for (ssize_t used = 0; pieceLength > 0 && used < n;) {
            // A piece may span reads and a read may span pieces: with 400000-byte pieces, a first
            // full read of 1048576 bytes gives 400000, 400000 and 248576, and the next read begins
            // with the missing 151424.
            const auto take =
                static_cast<ssize_t>(std::min<std::int64_t>(n - used, pieceLength - inPiece));
            piece.Update(buffer.data() + used, static_cast<std::size_t>(take));
            used += take;
            inPiece += take;
            if (inPiece == pieceLength) {
                digests.PieceSha256.push_back(piece.FinalHex());
                if (digests.PieceSha256.back().empty()) {
                    return false;
                }
                piece.Restart();
                inPiece = 0;
            }
        }
        digests.Size += n;
    }
    // A file that ends on a piece boundary leaves nothing here, so no empty piece is added.
    if (inPiece > 0) {
        digests.PieceSha256.push_back(piece.FinalHex());
    }
    digests.Sha256 = whole.FinalHex();
    return whole.Valid() && piece.Valid();
}

bool FdRangeUpdate(int fd, std::int64_t first, std::int64_t end, std::vector<char>& buffer,
                   TSha256& hash) {
    if (buffer.empty()) {
        buffer.resize(std::size_t{1} << 20);
    }
    for (std::int64_t at = first; at < end;) {
        const auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(end - at, static_cast<std::int64_t>(buffer.size())));
        const ssize_t n = ::pread(fd, buffer.data(), want, at);
        // Reaching the end of the file before `end` is a failure too; `hash` may then have taken
        // in part of the range.
        if (n <= 0) {
            return false;
        }
        hash.Update(buffer.data(), static_cast<std::size_t>(n));
        at += n;
    }
    return hash.Valid();
}

std::string FdRangeSha256(int fd, std::int64_t first, std::int64_t end, std::vector<char>& buffer) {
    TSha256 hash;
    return FdRangeUpdate(fd, first, end, buffer, hash) ? hash.FinalHex() : std::string();
}

bool SameHex(const std::string& a, const std::string& b) {
    // Different lengths never match. tolower needs the cast because a negative char is outside its
    // range.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

bool FdHasSha256(int fd, const std::string& sha256Hex) {
    TFileDigests digests;
    if (!FdSha256Pieces(fd, 0, digests)) {
        return false;
    }
    return SameHex(digests.Sha256, sha256Hex);
}

} // namespace corvina

/*
 * Checks a finished file against its manifest's piece hashes in parallel. FileHasPieces first
 * compares piece count and file size, then splits the pieces into runs, one of them for the
 * calling thread. The runs share one descriptor and one atomic flag, which CheckRun reads before
 * each piece.
 */
#include "public/trust/PieceRecheck.h"

#include "platform/SafeFile.h"
#include "public/trust/FileDigest.h"

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace corvina {

namespace {

// Hashes the pieces [first, end) of the file behind fd; clears `right` at the first wrong one
// and stops once it is clear.
void CheckRun(int fd, const TManifest& manifest, std::size_t first, std::size_t end,
              std::atomic<bool>& right) {
    std::vector<char> buffer;
    for (std::size_t piece = first; piece < end && right; ++piece) {
        const std::int64_t from = static_cast<std::int64_t>(piece) * manifest.PieceLength;
        const std::int64_t to = std::min(from + manifest.PieceLength, manifest.Size);
        if (FdRangeSha256(fd, from, to, buffer) != manifest.PieceSha256[piece]) {
            right = false;
        }
    }
}

} // namespace

bool FileHasPieces(const std::string& path, const TManifest& manifest, unsigned threads) {
    platform::TUniqueFd fd;
    struct stat st {};
    const std::int64_t length = manifest.PieceLength;
    // The piece count must be the size divided by the length, rounded up: 250 bytes in pieces of
    // 100 need 249 / 100 + 1 = 3. Passing also means at least one piece, which the clamp below
    // needs.
    const bool covered =
        length > 0 && manifest.Size > 0 &&
        (manifest.Size - 1) / length + 1 == static_cast<std::int64_t>(manifest.PieceSha256.size());
    if (!covered || platform::OpenRegular(path, O_RDONLY, fd) != 0 || ::fstat(fd.Get(), &st) != 0 ||
        st.st_size != manifest.Size) {
        return false;
    }
    const std::size_t pieces = manifest.PieceSha256.size();
    const std::size_t runs = std::clamp<std::size_t>(threads, 1, pieces);
    std::atomic<bool> right{true};
    std::vector<std::jthread> workers;
    // Ten pieces in four runs split at 0, 2, 5, 7 and 10, without gap or overlap.
    for (std::size_t run = 1; run < runs; ++run) {
        workers.emplace_back(CheckRun, fd.Get(), std::cref(manifest), run * pieces / runs,
                             (run + 1) * pieces / runs, std::ref(right));
    }
    CheckRun(fd.Get(), manifest, 0, pieces / runs, right);
    // Destroying a jthread joins it; the flag is final only after that.
    workers.clear(); // joined
    return right;
}

} // namespace corvina
